// Images in the pages' resource tables: made from pixels, decoded from the
// application's own icon file, read back, closed; each page sees only its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "default_window_icon.h"
#include "shell/core/families/page_images.h"
#include "shell/core/families/image_family.h"
#include "shell/core/families/resource_table.h"
#include "shell/core/families/resources_family.h"
#include "shell/core/platform.h"

namespace {

using wshell::Caller;
using wshell::Json;

std::vector<std::uint8_t> iconFile() {
  auto bytes = wshell::readImageFile(QERP_SOURCE_DIR "/icons/icon.ico");
  EXPECT_TRUE(bytes.ok()) << (bytes ? "" : bytes.error().message);
  return bytes ? bytes.value() : std::vector<std::uint8_t>{};
}

// The stored bytes of image `index` of an icon file.
std::vector<std::uint8_t> iconEntry(const std::vector<std::uint8_t>& file, std::size_t index) {
  const auto at = [&](std::size_t offset) {
    return std::uint32_t{file[offset]} | std::uint32_t{file[offset + 1]} << 8 | std::uint32_t{file[offset + 2]} << 16 |
           std::uint32_t{file[offset + 3]} << 24;
  };
  const std::size_t entry = 6 + 16 * index;
  const std::size_t size = at(entry + 8), offset = at(entry + 12);
  return {file.begin() + static_cast<std::ptrdiff_t>(offset), file.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

Json bytesJson(std::span<const std::uint8_t> bytes) { return Json(std::vector<std::uint8_t>(bytes.begin(), bytes.end())); }

class ImageFamilyTest : public ::testing::Test {
 protected:
  // The reply's value, or "error: " + its text.
  Json call(std::string_view command, Json args, std::uint64_t page = 1) {
    const Caller caller{"main", "main", page};
    auto reply = command == "close" ? resources.invoke(command, std::move(args), caller) : images.invoke(command, std::move(args), caller);
    if (!reply) return "(not found)";
    return reply->ok() ? reply->value() : Json("error: " + reply->error().message);
  }

  std::unique_ptr<wshell::ImageDecoder> decoder = wshell::makeImageDecoder();
  wshell::ResourceTable table;
  wshell::ImageFamily images{table, *decoder};
  wshell::ResourcesFamily resources{table};
};

TEST_F(ImageFamilyTest, GivesBackThePixelsItWasMadeFrom) {
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const Json rid = call("new", {{"rgba", rgba}, {"width", 3}, {"height", 2}});
  ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();
  EXPECT_EQ(call("rgba", {{"rid", rid}}), Json(rgba));
  EXPECT_EQ(call("size", {{"rid", rid}}), Json::parse(R"({"width":3,"height":2})"));
}

TEST_F(ImageFamilyTest, SendsThePixelsOfNoImageLargerThanAReplyCarries) {
  // Black, 2049 x 2048: within the budget, a few pixels over what a reply carries.
  auto file = wshell::readImageFile(QERP_SOURCE_DIR "/tests/unit/images/reply-2049x2048.png");
  ASSERT_TRUE(file.ok());
  const Json rid = call("from_bytes", {{"bytes", bytesJson(file.value())}});
  ASSERT_TRUE(rid.is_number_unsigned()) << rid.dump();
  EXPECT_EQ(call("size", {{"rid", rid}}), Json::parse(R"({"width":2049,"height":2048})"));
  EXPECT_EQ(call("rgba", {{"rid", rid}}),
            "error: invalid args `rid` for command `rgba`: the image is too large to send: 2049 x 2048 pixels (at "
            "most 4194304 in one reply)");
}

TEST_F(ImageFamilyTest, DecodesTheApplicationsIcon) {
  const std::vector<std::uint8_t> file = iconFile();
  ASSERT_FALSE(file.empty());

  // The whole icon file: its largest image.
  const Json icon = call("from_bytes", {{"bytes", bytesJson(file)}});
  EXPECT_EQ(call("size", {{"rid", icon}}), Json::parse(R"({"width":256,"height":256})"));
  EXPECT_EQ(call("rgba", {{"rid", icon}}).size(), 256u * 256u * 4u);

  // Its first image on its own, a PNG file: the pixels of the compiled-in
  // default window icon, which the build took from that very image.
  const Json first = call("from_bytes", {{"bytes", bytesJson(iconEntry(file, 0))}});
  EXPECT_EQ(call("size", {{"rid", first}}), Json::parse(R"({"width":32,"height":32})"));
  EXPECT_EQ(call("rgba", {{"rid", first}}), bytesJson(qerp::kDefaultWindowIconRgba));

  const Json fromPath = call("from_path", {{"path", QERP_SOURCE_DIR "/icons/icon.ico"}});
  EXPECT_EQ(call("rgba", {{"rid", fromPath}}), call("rgba", {{"rid", icon}}));
}

TEST_F(ImageFamilyTest, DecodesAnIconImageStoredAsABitmap) {
  // A 2 x 2 icon of 32-bit pixels, stored bottom row first as blue, green,
  // red, alpha, followed by its (unused) transparency mask.
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0,                     // header: one image
                                   2, 2, 0, 0, 1, 0, 32, 0, 64, 0, 0, 0, 22, 0, 0, 0,  // directory entry
                                   40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 32, 0,   // bitmap header: 2 x (2 + 2)
                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> bottom = {255, 0, 0, 255, 0, 0, 0, 0};       // blue, transparent
  const std::vector<std::uint8_t> top = {0, 0, 255, 255, 0, 255, 0, 128};      // red, half green
  ico.insert(ico.end(), bottom.begin(), bottom.end());
  ico.insert(ico.end(), top.begin(), top.end());
  ico.insert(ico.end(), 8, 0);  // mask: two rows of 4 bytes

  const Json rid = call("from_bytes", {{"bytes", ico}});
  EXPECT_EQ(call("rgba", {{"rid", rid}}), Json({255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 0, 0, 0, 0}));
}

TEST_F(ImageFamilyTest, RefusesWhatItCannotUse) {
  const std::string rgbaPrefix = "error: invalid args `rgba` for command `new`: ";
  const struct {
    std::string command;
    Json args;
    std::string reply;
  } cases[] = {
      {"new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, rgbaPrefix + "expected 4 bytes (width x height x 4), found 3"},
      {"new", {{"rgba", Json::array()}, {"width", 0}, {"height", 1}}, rgbaPrefix + "an image is at least 1 x 1 pixels"},
      {"new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}, rgbaPrefix + "invalid value: integer `256`, expected u8"},
      {"new", {{"rgba", {1, 2, 3, -1}}, {"width", 1}, {"height", 1}}, rgbaPrefix + "invalid value: integer `-1`, expected u8"},
      {"new", {{"rgba", {1, 2, 3, 0.5}}, {"width", 1}, {"height", 1}},
       rgbaPrefix + "invalid type: floating point `0.5`, expected u8"},
      {"new", {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       rgbaPrefix + "invalid type: string \"AAAA\", expected a sequence"},
      {"new", {{"rgba", {0, 0, 0, 0}}, {"width", 1}},
       "error: invalid args `height` for command `new`: command new missing required key height"},
      {"new", {{"rgba", Json::array()}, {"width", 4294967296u}, {"height", 4294967296u}},
       rgbaPrefix + "the image is too large: 4294967296 x 4294967296 pixels (at most 33554432)"},
      {"new", {{"rgba", Json::array()}, {"width", 8192}, {"height", 4097}},
       rgbaPrefix + "the image is too large: 8192 x 4097 pixels (at most 33554432)"},
      {"from_bytes", {{"bytes", {1, 2, 3}}},
       "error: unsupported image format: expected the bytes of a PNG, ICO, JPEG, GIF or BMP file"},
      {"from_bytes", {{"bytes", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}}}, "error: cannot decode the image: "},
      {"from_bytes", {{"bytes", {0, 0, 1, 0, 0, 0}}}, "error: invalid icon file: it holds no image"},
      {"from_bytes", {{"bytes", {0, 0, 1, 0, 1, 0, 16, 16}}}, "error: invalid icon file: its directory is cut short"},
      {"from_path", {{"path", "/nonexistent/icon.png"}}, "error: cannot read `/nonexistent/icon.png`: "},
      {"from_path", {{"path", "/dev/zero"}}, "error: cannot read `/dev/zero`: not a regular file"},
      {"rgba", {{"rid", 999}}, "error: invalid args `rid` for command `rgba`: unknown resource id 999"},
      {"size", {{"rid", "1"}}, "error: invalid args `rid` for command `size`: invalid type: string \"1\", expected u64"},
  };
  for (const auto& [command, args, reply] : cases) {
    const Json got = call(command, args);
    ASSERT_TRUE(got.is_string()) << command << " " << args.dump() << " gave " << got.dump();
    EXPECT_TRUE(got.get<std::string>().starts_with(reply)) << command << " " << args.dump() << " gave " << got.dump();
  }
}

// The largest single allocation made while `body` runs, seen through the
// address sanitizer's allocation hooks; nothing when the build has none.
// Hooks can be installed but never removed, and they run on every thread:
// hence the two atomics, the only state they can reach.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
std::atomic<bool> watchingAllocations{false};
std::atomic<std::size_t> largestAllocation{0};

template <class Body>
std::optional<std::size_t> largestAllocationDuring(Body&& body) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(
      [](const volatile void*, std::size_t size) {
        if (!watchingAllocations.load()) return;
        std::size_t seen = largestAllocation.load();
        while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
        }
      },
      [](const volatile void*) {});
  if (!installed) return std::nullopt;
  largestAllocation = 0;
  watchingAllocations = true;
  body();
  watchingAllocations = false;
  return largestAllocation.load();
}
#else
template <class Body>
std::optional<std::size_t> largestAllocationDuring(Body&& body) {
  body();
  return std::nullopt;
}
#endif

std::vector<std::uint8_t> fixture(const std::string& name) {
  auto bytes = wshell::readImageFile(QERP_SOURCE_DIR "/tests/unit/images/" + name);
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes ? bytes.value() : std::vector<std::uint8_t>{};
}

// Files of a few dozen bytes whose headers claim images over the pixel budget
// (tests/unit/images/make_oversized.py): refused on the header's word, and
// no pixel buffer is allocated for them; the largest allocation stays far
// below even one row's worth of the pixels claimed.
TEST_F(ImageFamilyTest, RefusesAnImageOverTheBudgetOnItsHeaderAlone) {
  const struct {
    const char* file;
    const char* reply;
  } cases[] = {
      {"oversized-8193.png", "error: the image is too large: 8193 x 8193 pixels (at most 33554432)"},
      {"oversized-10000.gif", "error: the image is too large: 10000 x 10000 pixels (at most 33554432)"},
      {"oversized-10000.bmp", "error: the image is too large: 10000 x 10000 pixels (at most 33554432)"},
      {"oversized-10000.jpg", "error: the image is too large: 10000 x 10000 pixels (at most 33554432)"},
  };
  constexpr std::size_t kFarBelowThePixels = std::size_t{4} << 20;
  for (const auto& c : cases) {
    const Json bytes = bytesJson(fixture(c.file));
    Json reply;
    const auto largest = largestAllocationDuring([&] { reply = call("from_bytes", {{"bytes", bytes}}); });
    EXPECT_EQ(reply, c.reply) << c.file;
    if (largest) {
      EXPECT_LT(*largest, kFarBelowThePixels) << c.file;
    }
  }
}

TEST(PixelBudget, HoldsUpTo32MiPixels) {
  EXPECT_TRUE(wshell::checkImageSize(8192, 4096).ok());
  EXPECT_TRUE(wshell::checkImageSize(1, 33554432).ok());
  for (const auto& [width, height] : {std::pair<std::uint64_t, std::uint64_t>{8192, 4097}, {1, 33554433},
                                      {std::uint64_t{1} << 32, std::uint64_t{1} << 32}}) {
    const auto within = wshell::checkImageSize(width, height);
    ASSERT_FALSE(within.ok()) << width << " x " << height;
    EXPECT_EQ(within.error().message, "the image is too large: " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels (at most 33554432)");
  }
}

// The image of an icon file is held against the budget on its own header
// (the directory can only say "256 or less"), before the decoder sees it.
TEST(IconImages, AreRefusedOnTheirOwnHeaderBeforeDecoding) {
  class CountingDecoder final : public wshell::ImageDecoder {
   public:
    wshell::Result<wshell::Image> decode(std::span<const std::uint8_t>, wshell::ImageFormat) const override {
      ++calls;
      return wshell::fail("decoded");
    }
    mutable int calls = 0;
  };
  const auto icon = [](std::vector<std::uint8_t> stored) {
    std::vector<std::uint8_t> file = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};  // one 256 x 256 entry
    for (std::uint32_t value : {static_cast<std::uint32_t>(stored.size()), std::uint32_t{22}}) {
      for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    file.insert(file.end(), stored.begin(), stored.end());
    return file;
  };
  // A PNG file's signature and IHDR chunk: 10000 x 10000, RGBA.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                         0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  // A bitmap info header: 10000 wide, 2 x 10000 rows (colours and mask), 32 bits.
  std::vector<std::uint8_t> bitmap = {40, 0, 0, 0, 0x10, 0x27, 0, 0, 0x20, 0x4e, 0, 0, 1, 0, 32, 0};
  bitmap.resize(40);
  // The same stored top down: a negative height.
  std::vector<std::uint8_t> topDown = bitmap;
  topDown[8] = 0xe0, topDown[9] = 0xb1, topDown[10] = 0xff, topDown[11] = 0xff;
  // The old core header: 16-bit sizes.
  const std::vector<std::uint8_t> core = {12, 0, 0, 0, 0x10, 0x27, 0x20, 0x4e, 1, 0, 32, 0};

  for (const auto& stored : {png, bitmap, topDown, core}) {
    CountingDecoder decoder;
    const auto image = wshell::decodeImage(icon(stored), decoder);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error().message, "the image is too large: 10000 x 10000 pixels (at most 33554432)");
    EXPECT_EQ(decoder.calls, 0);
  }
}

TEST_F(ImageFamilyTest, ClosesOnlyTheCallersOwnImages) {
  const Json mine = call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}, 1);
  const Json theirs = call("new", {{"rgba", {5, 6, 7, 8}}, {"width", 1}, {"height", 1}}, 2);
  ASSERT_NE(mine, theirs);

  // Another page's id is not there for this page, to read or to close.
  const std::string unknown = "error: invalid args `rid` for command `";
  EXPECT_EQ(call("size", {{"rid", theirs}}, 1), unknown + "size`: unknown resource id " + theirs.dump());
  EXPECT_EQ(call("close", {{"rid", theirs}}, 1), unknown + "close`: unknown resource id " + theirs.dump());
  EXPECT_EQ(call("rgba", {{"rid", theirs}}, 2), Json({5, 6, 7, 8}));

  EXPECT_EQ(call("close", {{"rid", mine}}, 1), Json(nullptr));
  EXPECT_EQ(call("rgba", {{"rid", mine}}, 1), unknown + "rgba`: unknown resource id " + mine.dump());
  EXPECT_EQ(call("close", {{"rid", mine}}, 1), unknown + "close`: unknown resource id " + mine.dump());

  // A page that goes takes its images along; ids are not given out again.
  table.forgetPage(2);
  EXPECT_EQ(call("rgba", {{"rid", theirs}}, 2), unknown + "rgba`: unknown resource id " + theirs.dump());
  const Json next = call("new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}, 2);
  EXPECT_GT(next.get<std::uint64_t>(), theirs.get<std::uint64_t>());
}

TEST(ResourceTable, RefusesAResourceOfAnotherKind) {
  struct Other final : wshell::Resource {};
  wshell::ResourceTable table;
  const auto id = table.add(1, std::make_shared<Other>());
  Json args = {{"rid", id}};
  const auto found = wshell::resourceArgument<wshell::Image>(table, wshell::CommandArgs("rgba", args), "rid", 1, "an image");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message,
            "invalid args `rid` for command `rgba`: resource id " + std::to_string(id) + " is not an image");
}

}  // namespace
