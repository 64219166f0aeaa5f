#include "shell/core/families/image_family.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "shell/core/args.h"
#include "shell/core/families/family_args.h"
#include "shell/core/families/shapes.h"

namespace wshell {

Result<std::vector<std::uint8_t>> readImageFile(const std::string& path) {
  const auto cannot = [&](const std::string& why) { return fail("cannot read `" + path + "`: " + why); };
  // Only a regular file: a device or a pipe could keep the read going forever.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return cannot(error.message());
  if (!std::filesystem::is_regular_file(status)) return cannot("not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return cannot(error.message());
  if (size > kMaxImageFileBytes) return cannot("larger than " + std::to_string(kMaxImageFileBytes) + " bytes");

  std::ifstream file(path, std::ios::binary);
  if (!file) return cannot("it cannot be opened");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file.gcount() != static_cast<std::streamsize>(bytes.size())) return cannot("it was cut short while reading");
  return bytes;
}

std::optional<Reply> ImageFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  const CommandArgs args(command, json);
  // The one way into the table, so every image there is within the pixel
  // budget, and with it every `rgba` reply. A decoder refuses larger ones
  // before it decodes; this holds one to it that did not.
  const auto keep = [&](Image image) -> Reply {
    if (Result<void> within = checkImageSize(image.width, image.height); !within) return within.error();
    return Json(m_table.add(caller.pageId, std::make_shared<Image>(std::move(image))));
  };

  if (command == "new") {
    Result<std::vector<std::uint8_t>> rgba = requiredBytes(args, "rgba");
    if (!rgba) return Reply(rgba.error());
    Result<std::uint64_t> width = args.required<std::uint64_t>("width");
    if (!width) return Reply(width.error());
    Result<std::uint64_t> height = args.required<std::uint64_t>("height");
    if (!height) return Reply(height.error());
    Result<Image> image = imageFromPixels(std::move(rgba).value(), *width, *height);
    if (!image) return Reply(args.invalid("rgba", image.error().message));
    return keep(std::move(image).value());
  }
  if (command == "from_bytes") {
    Result<std::vector<std::uint8_t>> bytes = requiredBytes(args, "bytes");
    if (!bytes) return Reply(bytes.error());
    Result<Image> image = decodeImage(*bytes, m_decoder);
    if (!image) return Reply(image.error());
    return keep(std::move(image).value());
  }
  if (command == "from_path") {
    Result<std::string> path = args.required<std::string>("path");
    if (!path) return Reply(path.error());
    Result<std::vector<std::uint8_t>> bytes = m_readFile(*path);
    if (!bytes) return Reply(bytes.error());
    Result<Image> image = decodeImage(*bytes, m_decoder);
    if (!image) return Reply(image.error());
    return keep(std::move(image).value());
  }
  if (command == "rgba" || command == "size") {
    Result<std::shared_ptr<Image>> image = resourceArgument<Image>(m_table, args, "rid", caller.pageId, "an image");
    if (!image) return Reply(image.error());
    if (command == "size") return toJson(PhysicalSize{(*image)->width, (*image)->height});
    const std::uint64_t pixels = std::uint64_t{(*image)->width} * (*image)->height;
    if (pixels > kMaxReplyPixels) {
      return Reply(args.invalid("rid", "the image is too large to send: " + std::to_string((*image)->width) + " x " +
                                           std::to_string((*image)->height) + " pixels (at most " +
                                           std::to_string(kMaxReplyPixels) + " in one reply)"));
    }
    return Json((*image)->rgba);
  }
  return std::nullopt;
}

}  // namespace wshell
