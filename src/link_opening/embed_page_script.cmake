# cmake -DINPUT=page_script.js -DOUTPUT=page_script_embedded.cpp -P embed_page_script.cmake
# Writes the page script into a C++ source as bytes, so that any text the
# script holds survives unchanged.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from page_script.js at build time. Do not edit.
#include <string_view>

namespace qerp {
namespace {
constexpr char kBytes[] = {
    ${bytes}
};
}  // namespace
extern const std::string_view kLinkOpeningPageScript;
const std::string_view kLinkOpeningPageScript(kBytes, sizeof kBytes);
}  // namespace qerp
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
