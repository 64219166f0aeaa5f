// The core's table of format and separator characters was generated from
// ICU (scripts/make-unicode-classes.sh); when the machine's ICU moves to a
// new Unicode version this says to generate it again.
#include "shell/core/format_characters.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace wshell {
namespace {

TEST(DownloadName, FormatCharactersAgreeWithIcu) {
  std::size_t differences = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const auto category = u_charType(c);
    const bool icu = category == U_FORMAT_CHAR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
    if (icu != isFormatCharacter(static_cast<char32_t>(c)) && ++differences <= 5)
      ADD_FAILURE() << "U+" << std::hex << c << (icu ? " is" : " is not") << " Cf, Zl or Zp to ICU";
  }
  EXPECT_EQ(differences, 0u) << "run scripts/make-unicode-classes.sh";
}

}  // namespace
}  // namespace wshell
