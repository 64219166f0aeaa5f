// Images in the pages' resource tables: made from pixels, decoded from the
// application's own icon file, read back, closed; each page sees only its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "default_window_icon.h"
#include "shell/core/families/image.h"
#include "shell/core/families/image_family.h"
#include "shell/core/families/resource_table.h"
#include "shell/core/families/resources_family.h"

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
       rgbaPrefix + "the image is too large: 4294967296 x 4294967296 pixels"},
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
