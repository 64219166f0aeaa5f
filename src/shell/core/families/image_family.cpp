// The image commands, and how from_path reads a file.
#include "shell/core/families/image_family.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "shell/core/args.h"
#include "shell/core/families/builtin_commands.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/family_args.h"
#include "shell/core/families/shapes.h"

namespace wshell {

Result<std::vector<std::uint8_t>> readImageFile(const std::string& path) {
  const auto cannot = [&](const std::string& why) { return fail("cannot read `" + path + "`: " + why); };
  // Only a regular file: a device or a pipe could keep the read going forever.
  std::error_code error;
  // Follows symbolic links, so a link to a regular file is accepted. The error_code forms report
  // failures as a refusal instead of throwing.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) return cannot(error.message());
  if (!std::filesystem::is_regular_file(status)) return cannot("not a regular file");
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return cannot(error.message());
  // Tested before the buffer is allocated, so a huge file costs no memory. The limit is 64 << 20,
  // or 67108864 bytes, and a file of exactly that size is still read.
  if (size > kMaxImageFileBytes) return cannot("larger than " + std::to_string(kMaxImageFileBytes) + " bytes");

  std::ifstream file(path, std::ios::binary);
  if (!file) return cannot("it cannot be opened");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The size was taken before the file was opened. A file that shrank since then is refused here,
  // and one that grew is read only up to the old size. An empty file passes with no bytes, and
  // decodeImage then refuses it as an unknown format.
  if (file.gcount() != static_cast<std::streamsize>(bytes.size())) return cannot("it was cut short while reading");
  return bytes;
}

namespace {

// What every image command is handed.
struct ImageCall {
  // The references point at the family's members and at locals of invoke, so a call must not be
  // kept beyond the command it was made for.
  ResourceTable& table;
  const ImageDecoder& decoder;
  ImageFileReader readFile;
  const Caller& caller;
  const CommandArgs& args;
};

// The one way into the table, so every image there is within the pixel
// budget, and with it every `rgba` reply. A decoder refuses larger ones
// before it decodes; this holds one to it that did not.
Reply keep(ImageCall& call, Image image) {
  TRY(checkImageSize(image.width, image.height));
  // Filed under the caller's page, the same page imageArgument looks under when the image is asked
  // for again.
  return Json(call.table.add(call.caller.page, std::make_shared<Image>(std::move(image))));
}

// The shared pointer keeps the image alive while a command reads it, whatever happens to its table
// entry meanwhile.
Result<std::shared_ptr<Image>> imageArgument(ImageCall& call) {
  return resourceArgument<Image>(call.table, call.args, "rid", call.caller.page, "an image");
}

constexpr CommandEntry<ImageCall> kImageCommands[] = {
    {"new",
     [](ImageCall& call) -> Reply {
       std::vector<std::uint8_t> rgba = TRY(requiredBytes(call.args, "rgba"));
       // Both sides are read as 64 bits, so an oversized number meets the pixel budget whole
       // before imageFromPixels narrows it to 32 bits.
       const std::uint64_t width = TRY(call.args.required<std::uint64_t>("width"));
       const std::uint64_t height = TRY(call.args.required<std::uint64_t>("height"));
       Result<Image> image = imageFromPixels(std::move(rgba), width, height);
       // Covers a zero side, too many pixels and a wrong byte count alike; a 2 x 2 image, for
       // instance, needs exactly 16 bytes.
       if (!image) return call.args.invalid("rgba", image.error().message);
       return keep(call, std::move(image).value());
     }},
    {"from_bytes",
     [](ImageCall& call) -> Reply {
       const std::vector<std::uint8_t> bytes = TRY(requiredBytes(call.args, "bytes"));
       return keep(call, TRY(decodeImage(bytes, call.decoder)));
     }},
    {"from_path",
     [](ImageCall& call) -> Reply {
       const std::string path = TRY(call.args.required<std::string>("path"));
       const std::vector<std::uint8_t> bytes = TRY(call.readFile(path));
       // The format is told from the leading bytes, so the file's extension plays no part.
       return keep(call, TRY(decodeImage(bytes, call.decoder)));
     }},
    {"rgba",
     [](ImageCall& call) -> Reply {
       const std::shared_ptr<Image> image = TRY(imageArgument(call));
       // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass the test
       // below.
       const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
       // A limit on the reply, apart from the budget for keeping an image: an image refused here
       // stays in the table and still answers `size`.
       if (pixels > kMaxReplyPixels) {
         return call.args.invalid("rid", "the image is too large to send: " + std::to_string(image->width) + " x " +
                                             std::to_string(image->height) + " pixels (at most " +
                                             std::to_string(kMaxReplyPixels) + " in one reply)");
       }
       return Json(image->rgba);
     }},
    {"size",
     [](ImageCall& call) -> Reply {
       const std::shared_ptr<Image> image = TRY(imageArgument(call));
       return toJson(PhysicalSize{image->width, image->height});
     }},
};
static_assert(answersExactly(kImageCommands, ImageFamily::kCommands),
              "the table must answer exactly the commands of its list in builtin_commands.h");

}  // namespace

std::optional<Reply> ImageFamily::invoke(std::string_view command, Json&& json, const Caller& caller) {
  // Has to be built before the call, which only refers to it.
  const CommandArgs args(command, json);
  ImageCall call{m_table, m_decoder, m_readFile, caller, args};
  return runCommand(kImageCommands, command, call);
}

}  // namespace wshell
