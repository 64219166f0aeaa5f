// The icon file's layout and the compiled-in default window icon, held
// against icon.ico itself and against a second, independent PNG decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "default_window_icon.h"
#include "ico_file.h"

namespace {

using qerp::icons::IcoImage;

// Returns an empty list after recording a failure, because gtest's ASSERT macros need a function
// that returns void. The calling test goes on running, so each caller must check the list before
// it indexes it or takes its front.
std::vector<IcoImage> iconFileImages() {
  auto file = qerp::icons::readWholeFile(QERP_TEST_ICON_FILE);
  if (!file) ADD_FAILURE() << file.error().message;
  if (!file) return {};
  auto images = qerp::icons::readIcoImages(*file);
  if (!images) ADD_FAILURE() << images.error().message;
  return images ? *images : std::vector<IcoImage>{};
}

std::vector<std::uint8_t> compiledInPixels() {
  return {qerp::kDefaultWindowIconRgba.begin(), qerp::kDefaultWindowIconRgba.end()};
}

TEST(IconFile, HoldsSixPngRgbaImagesInOrder) {
  const auto images = iconFileImages();
  // Directory order, not sorted by size. The 32 must stay first: both DefaultWindowIcon tests take
  // images.front() as the source of the compiled-in pixels.
  const std::vector<std::uint32_t> expectedSizes{32, 16, 24, 48, 64, 256};
  // Stops here on a wrong count, since the loop indexes expectedSizes by image number; a failed
  // read, which gives no images, ends here too.
  ASSERT_EQ(images.size(), expectedSizes.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i + 1));
    EXPECT_EQ(images[i].width, expectedSizes[i]);
    EXPECT_EQ(images[i].height, expectedSizes[i]);
    EXPECT_EQ(images[i].planes, 1);
    EXPECT_EQ(images[i].bitCount, 32);
    // The size is stored twice, in the icon's directory and in the PNG's own header, and either
    // could be wrong alone, so both are held against the list.
    const auto png = qerp::icons::readPngHeader(images[i].data);
    ASSERT_TRUE(png) << png.error().message;
    EXPECT_EQ(png->width, expectedSizes[i]);
    EXPECT_EQ(png->height, expectedSizes[i]);
    EXPECT_EQ(png->bitDepth, 8);
    EXPECT_EQ(png->colourType, qerp::icons::kPngColourTypeRgba);
  }
}

TEST(DefaultWindowIcon, EqualsTheDecodedFirstImageOfTheIconFile) {
  const auto images = iconFileImages();
  ASSERT_FALSE(images.empty());
  const auto decoded = qerp::icons::decodePngToRgba(images.front().data);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(decoded->width, qerp::kDefaultWindowIconSize);
  EXPECT_EQ(decoded->height, qerp::kDefaultWindowIconSize);
  EXPECT_EQ(decoded->pixels, compiledInPixels());
}

// netpbm's decoder writes straight RGBA rows top to bottom after a text
// header; agreeing with it shows that the compiled-in pixels are neither
// premultiplied nor flipped.
TEST(DefaultWindowIcon, AgreesWithAnIndependentDecoder) {
  const std::string pngtopam = QERP_TEST_PNGTOPAM;
  ASSERT_FALSE(pngtopam.empty()) << "pngtopam is missing: install Debian's netpbm package";
  const auto images = iconFileImages();
  ASSERT_FALSE(images.empty());

  // The random suffix keeps runs that share the temporary directory out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qerp-icon-test-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  const auto png = dir / "first.png";
  const auto pam = dir / "first.pam";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the command reads the file.
  std::ofstream(png, std::ios::binary)
      .write(reinterpret_cast<const char*>(images.front().data.data()),
             static_cast<std::streamsize>(images.front().data.size()));
  const auto command = "'" + pngtopam + "' -alphapam '" + png.string() + "' > '" + pam.string() + "'";
  const int status = std::system(command.c_str());
  auto bytes = qerp::icons::readWholeFile(pam.c_str());
  // Removed before the assertions below, because a failed ASSERT returns at once and would leave
  // the folder behind.
  std::filesystem::remove_all(dir);
  // Checked before the bytes: the shell creates the output file even when the decoder fails, so a
  // readable but empty file proves nothing.
  ASSERT_EQ(status, 0) << command;
  ASSERT_TRUE(bytes) << bytes.error().message;

  const std::string header(bytes->begin(), bytes->end());
  const std::string end = "ENDHDR\n";
  const auto body = header.find(end);
  ASSERT_NE(body, std::string::npos);
  EXPECT_NE(header.find("WIDTH 32\nHEIGHT 32\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n"), std::string::npos);
  // What follows the header is pixels alone, for 32 by 32 RGBA 32 * 32 * 4 = 4096 bytes.
  const std::vector<std::uint8_t> independent(bytes->begin() + static_cast<std::ptrdiff_t>(body + end.size()),
                                              bytes->end());
  EXPECT_EQ(independent, compiledInPixels());

  // Premultiplying would change only pixels that are partly transparent and
  // coloured; the artwork's anti-aliased edges must hold some.
  bool partlyTransparent = false;
  for (std::size_t i = 0; i + 3 < independent.size(); i += 4) {
    const auto alpha = independent[i + 3];
    // For example, a channel of 200 under alpha 128 would become about 100 if premultiplied, so
    // one such pixel is enough to make the comparison above tell the two forms apart.
    partlyTransparent |= alpha > 0 && alpha < 255 && std::max({independent[i], independent[i + 1], independent[i + 2]}) > 0;
  }
  EXPECT_TRUE(partlyTransparent);
}

// The name becomes the test's suffix, so it must be unique and made of letters and digits.
struct BrokenIcon {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// gtest finds this by argument-dependent lookup, so it must stay in BrokenIcon's namespace;
// without it a failure would print the raw bytes.
void PrintTo(const BrokenIcon& icon, std::ostream* out) { *out << icon.name; }

class IcoReader : public testing::TestWithParam<BrokenIcon> {};

TEST_P(IcoReader, RefusesBrokenFiles) {
  const auto images = qerp::icons::readIcoImages(GetParam().bytes);
  EXPECT_FALSE(images) << GetParam().name;
}

// A 6-byte header and one 16-byte entry put the first image at offset 22. ImagePastTheEnd claims 9
// bytes there but holds 3. OffsetPastTheEnd asks for 2 bytes at 0xffffffff, where a 32-bit sum
// would wrap to 1 and seem to lie inside the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, IcoReader,
    testing::Values(
        BrokenIcon{"Empty", {}},
        BrokenIcon{"CursorNotIcon", {0, 0, 2, 0, 0, 0}},
        BrokenIcon{"DirectoryCutShort", {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0}},
        BrokenIcon{"ImagePastTheEnd",
                   {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0, 9, 0, 0, 0, 22, 0, 0, 0, 1, 2, 3}},
        BrokenIcon{"OffsetPastTheEnd", {0, 0, 1, 0, 1, 0, 32, 32, 0, 0, 1, 0, 32, 0,
                                        2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}}),
    [](const testing::TestParamInfo<BrokenIcon>& param) { return std::string(param.param.name); });

TEST(IcoReader, ReadsZeroSizeAs256AndKeepsTheStoredBytes) {
  // The width and height bytes are 0, which an icon directory uses for 256 as one byte cannot hold
  // it. The 3 bytes at offset 22 are no PNG, so the reader must hand them over without looking
  // inside.
  const std::vector<std::uint8_t> file{0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 3, 0, 0, 0, 22, 0, 0, 0, 7, 8, 9};
  const auto images = qerp::icons::readIcoImages(file);
  ASSERT_TRUE(images) << images.error().message;
  ASSERT_EQ(images->size(), 1u);
  EXPECT_EQ((*images)[0].width, 256u);
  EXPECT_EQ((*images)[0].height, 256u);
  EXPECT_EQ((*images)[0].data, (std::vector<std::uint8_t>{7, 8, 9}));
}

}  // namespace
