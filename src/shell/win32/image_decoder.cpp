// Image files decoded by the Windows Imaging Component, which reads every
// format of ImageFormat (an icon's single bitmap included) and converts to
// straight RGBA, as the core's images are.
#include <windows.h>
#include <wincodec.h>

#include <limits>
#include <vector>

#include "shell/core/platform.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/com_result.h"
#include "shell/win32/win32_handle.h"
#include "shell/win32/win32_text.h"

namespace wshell {
namespace {

using win32::ComPtr;
using win32::comResult;

class WicImageDecoder final : public ImageDecoder {
 public:
  Result<Image> decode(std::span<const std::uint8_t> bytes, ImageFormat) const override {
    // The families decode on workers: each call is in an apartment of its own.
    win32::ComApartment apartment;
    if (bytes.size() > std::numeric_limits<DWORD>::max()) return fail("the image file is too large");

    ComPtr<IWICImagingFactory> factory;
    TRY(comResult(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.put()))));
    ComPtr<IWICStream> stream;
    TRY(comResult(factory->CreateStream(stream.put())));
    // WIC reads the bytes in place and never writes them.
    TRY(comResult(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))));
    ComPtr<IWICBitmapDecoder> decoder;
    TRY(comResult(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                   decoder.put())));
    ComPtr<IWICBitmapFrameDecode> frame;
    TRY(comResult(decoder->GetFrame(0, frame.put())));

    // The header's word, before any pixel is decoded.
    UINT width = 0;
    UINT height = 0;
    TRY(comResult(frame->GetSize(&width, &height)));
    TRY(checkImageSize(width, height));

    ComPtr<IWICFormatConverter> converter;
    TRY(comResult(factory->CreateFormatConverter(converter.put())));
    TRY(comResult(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr,
                                        0.0, WICBitmapPaletteTypeCustom)));
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    TRY(comResult(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data())));
    return Image(width, height, std::move(rgba));
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> makeImageDecoder() { return std::make_unique<WicImageDecoder>(); }

}  // namespace wshell
