// The `image` command family: images made from pixels, from an image file's
// bytes or from a file, kept in the caller's resource table, and read back
// as pixels or size.
#pragma once

#include "shell/core/command.h"
#include "shell/core/families/command_table.h"
#include "shell/core/families/page_images.h"
#include "shell/core/families/resource_table.h"

namespace wshell {

// Image files larger than this are not read.
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{64} << 20;

// The bytes of the regular file at `path` (at most kMaxImageFileBytes).
Result<std::vector<std::uint8_t>> readImageFile(const std::string& path);

// How from_path reads a file: readImageFile, or in the fuzz targets a reader
// that touches no file, so that fuzzed paths never reach the file system.
using ImageFileReader = Result<std::vector<std::uint8_t>> (*)(const std::string& path);

class ImageFamily final : public BuiltinCommandFamily<BuiltinFamily::Image> {
 public:
  // `table` and `decoder` must outlive the family.
  ImageFamily(ResourceTable& table, const ImageDecoder& decoder, ImageFileReader readFile = readImageFile)
      : m_table(table), m_decoder(decoder), m_readFile(readFile) {}

  std::optional<Reply> invoke(std::string_view command, Json&& args, const Caller& caller) override;

 private:
  ResourceTable& m_table;
  const ImageDecoder& m_decoder;
  ImageFileReader m_readFile;
};

}  // namespace wshell
