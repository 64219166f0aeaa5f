// Image files decoded by the Windows Imaging Component, which reads every
// format of ImageFormat (an icon's single bitmap included) and converts to
// straight RGBA, as the core's images are.
#include <windows.h>
#include <wincodec.h>

#include <limits>
#include <vector>

#include "shell/core/platform.h"
#include "shell/win32/com_ptr.h"
#include "shell/win32/win32_handle.h"
#include "shell/win32/win32_text.h"

namespace wshell {
namespace {

using win32::ComPtr;
using win32::comError;

class WicImageDecoder final : public ImageDecoder {
 public:
  Result<Image> decode(std::span<const std::uint8_t> bytes, ImageFormat) const override {
    // The families decode on workers: each call is in an apartment of its own.
    win32::ComApartment apartment;
    if (bytes.size() > std::numeric_limits<DWORD>::max()) return fail("the image file is too large");

    ComPtr<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory.put()));
    if (FAILED(result)) return comError(result);
    ComPtr<IWICStream> stream;
    if (result = factory->CreateStream(stream.put()); FAILED(result)) return comError(result);
    // WIC reads the bytes in place and never writes them.
    result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
    if (FAILED(result)) return comError(result);
    ComPtr<IWICBitmapDecoder> decoder;
    result = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    if (FAILED(result)) return comError(result);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (result = decoder->GetFrame(0, frame.put()); FAILED(result)) return comError(result);

    // The header's word, before any pixel is decoded.
    UINT width = 0;
    UINT height = 0;
    if (result = frame->GetSize(&width, &height); FAILED(result)) return comError(result);
    if (auto fits = checkImageSize(width, height); !fits) return fits.error();

    ComPtr<IWICFormatConverter> converter;
    if (result = factory->CreateFormatConverter(converter.put()); FAILED(result)) return comError(result);
    result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (FAILED(result)) return comError(result);
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    result = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba.size()), rgba.data());
    if (FAILED(result)) return comError(result);
    return Image(width, height, std::move(rgba));
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> makeImageDecoder() { return std::make_unique<WicImageDecoder>(); }

}  // namespace wshell
