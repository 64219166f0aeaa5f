// The tables of cases that both editions must answer alike: the `open`
// check's patterns, the URL code and the path text under each rule set. The
// Linux unit tests assert them (test_link_opening.cpp, test_url.cpp,
// test_families_path.cpp) and the Windows edition's console check
// (tests/windows/edition_cases.cpp) runs them under Wine, so the two editions
// are held to one list.
#pragma once

#include <string_view>

namespace qerp::cases {

struct PathCase {
  std::string_view path;
  bool accepted;
};

// The default pattern: web, mail and phone links only.
inline constexpr PathCase kDefaultPattern[] = {
    {"https://ab", true},
    {"http://ab", true},
    {"https://a", false},  // one word character and nothing after it
    {"https://", false},
    {"https://-ab", false},
    {"https://.ab", false},
    {"https:/ab", false},
    {"mailto:ab", true},
    {"mailto:someone@example.com?subject=hi", true},
    {"mailto:a", false},
    {"mailto:?to=ab", false},
    {"tel:12", true},
    {"tel:+8610", false},
    {"HTTPS://ab", false},
    {"Mailto:ab", false},
    {"file:///etc/passwd", false},
    {"ftp://ab/file", false},
    {"javascript:alert(1)", false},
    {" https://ab", false},  // anchored at the start
    {"https://ab/a path with blanks and \"quotes\"", true},
    {"https://例子.测试/", true},  // Chinese characters are word characters
    {"https://a\nb", false},      // the character after the word characters is not a line break
    {"https://ab\nanything", true},
};

// Beyond the unit tests' list, for the engines alone: the other line ends
// ICU knows, word characters of other scripts and outside the BMP, marks and
// connector punctuation, and what is not a word character.
inline constexpr PathCase kDefaultPatternEdges[] = {
    {"https://a\rb", false},
    {"https://a\vb", false},
    {"https://a\fb", false},
    {"https://a\u0085b", false},
    {"https://a\u2028b", false},
    {"https://a\u2029b", false},
    {"https://a\u00A0b", true},       // a no-break space is a character like any other for `.`
    {"https://\U00020000x", true},    // CJK extension B, outside the BMP
    {"https://\U00012028x", true},    // its low 16 bits are LINE SEPARATOR's
    {"https://e\u0301", true},        // e and a combining acute accent: a letter and a mark
    {"https://_x", true},             // connector punctuation
    {"https://\u203Fx", true},        // UNDERTIE, connector punctuation too
    {"https://\u0663\u0664", true},   // Arabic-Indic digits
    {"https://\u200Cx", true},        // ZERO WIDTH NON-JOINER counts as a word character
    {"https://\u00B7x", false},       // MIDDLE DOT does not
    {"https://\u3000x", false},       // IDEOGRAPHIC SPACE does not
    {"https://😀x", false},           // an emoji is not a word character
    {"tel:\uFF11\uFF10", true},       // full-width digits
    {"mailto:Ωx", true},
};

// An `open` text of the application's own: it must match the whole path.
inline constexpr std::string_view kCustomPattern = R"(^https://erp\.example\.com/.*$)";
inline constexpr PathCase kCustomPatternCases[] = {
    {"https://erp.example.com/a b", true},
    {"https://erp.example.com/", true},
    {"https://erp.example.com.evil.test/", false},
    {"xhttps://erp.example.com/", false},
    {"mailto:ab", false},
};

// The pattern of a switched-off `open`: it matches nothing.
inline constexpr PathCase kMatchNothingCases[] = {{"https://ab", false}, {"", false}, {"\n", false}};

// URLs: parts, refusals, RFC 3986 joins and origins.
inline constexpr std::string_view kNotAbsoluteUrls[] = {
    "", "index.html", "/login", "//host/x", "https://host:99999/", "https://host:8x/", "https://ho st/", "null",
    "https://[::1/"};

struct JoinCase {
  std::string_view reference;
  std::string_view expected;
};
// RFC 3986, section 5.4.1's normal examples and some abnormal ones of 5.4.2,
// against kJoinBase.
inline constexpr std::string_view kJoinBase = "http://a/b/c/d;p?q";
inline constexpr JoinCase kJoins[] = {
    {"g:h", "g:h"},         {"g", "http://a/b/c/g"},         {"./g", "http://a/b/c/g"},
    {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},          {"//g", "http://g"},
    {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
    {"", "http://a/b/c/d;p?q"}, {"..", "http://a/b/"},         {"../../g", "http://a/g"},
    {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},      {"g;x=1/../y", "http://a/b/c/y"},
};

struct OriginCase {
  std::string_view url;
  std::string_view origin;
};
inline constexpr OriginCase kOrigins[] = {
    {"https://erp.example.com/login", "https://erp.example.com"},
    {"HTTPS://ERP.Example.com:443/login?x", "https://erp.example.com"},
    {"https://localhost:47443/login", "https://localhost:47443"},
    {"http://localhost:443/", "http://localhost:443"},
    {"http://[::1]:8080/x", "http://[::1]:8080"},
};

struct SameOriginCase {
  std::string_view other;
  bool same;
};
// Against kSameOriginStart.
inline constexpr std::string_view kSameOriginStart = "https://erp.example.com/login";
inline constexpr SameOriginCase kSameOrigins[] = {
    {"https://erp.example.com", true},       {"https://erp.example.com:443/x?y", true},
    {"HTTPS://ERP.EXAMPLE.COM/", true},      {"http://erp.example.com", false},
    {"https://erp.example.com:444", false},  {"https://www.erp.example.com", false},
};

// Names of the `open` command's `with`, compared in full Unicode lower case,
// and the program each one names ("" for none).
struct ProgramCase {
  std::string_view name;
  std::string_view program;
};

inline constexpr ProgramCase kProgramNames[] = {
    {"FireFox", "firefox"},
    {"Google Chrome", "google-chrome"},
    {"\u212Ade-open", "kde-open"},       // KELVIN SIGN lower-cases to k
    {"F\u0130refox", ""},                // U+0130 lower-cases to i and a combining dot
    {"\uFF26irefox", ""},                // a full-width F stays itself
    {"\xFF" "firefox", ""},              // not UTF-8
    {"google-chrome", ""},
};

// Path text (shell/core/families/path_text.h), by each rule set.
struct NormalizeCase {
  std::string_view path, normalized;
};

struct SplitCase {
  std::string_view path, dirname, basename, extname;
  bool absolute;
};

// Joined, and resolved from the table's current folder; empty parts count
// as none.
struct PathListCase {
  std::string_view parts[4];
  std::string_view joined, resolved;
};

inline constexpr NormalizeCase kPosixNormalize[] = {
    {"", "."},           {".", "."},           {"./", "./"},         {"/", "/"},
    {"//a//b/", "/a/b/"}, {"/a/./b/../c", "/a/c"}, {"/../a", "/a"},     {"a/../..", ".."},
    {"a/../", "./"},      {"../../a/b/..", "../../a"}, {"a/b/../../..", ".."}, {"下载/./报表.xlsx", "下载/报表.xlsx"},
    {"a\\b\\..", "a\\b\\.."},  // `\` is a character of a name
};

inline constexpr SplitCase kPosixSplit[] = {
    {"/home/u/report.xlsx", "/home/u", "report.xlsx", ".xlsx", true},
    {"/home/u/", "/home", "u", "", true},
    {"/a", "/", "a", "", true},
    {"/", "/", "", "", true},
    {"//a//b//", "//a", "b", "", true},
    {"a", ".", "a", "", false},
    {"a/b.tar.gz", "a", "b.tar.gz", ".gz", false},
    {".profile", ".", ".profile", "", false},
    {"a/..", "a", "..", "", false},
    {"name.", ".", "name.", ".", false},
    {"", ".", "", "", false},
    {"报表/二月.pdf", "报表", "二月.pdf", ".pdf", false},
    {"C:\\x.txt", ".", "C:\\x.txt", ".txt", false},
};

inline constexpr std::string_view kPosixCwd = "/work";
inline constexpr PathListCase kPosixLists[] = {
    {{}, ".", "/work"},
    {{"a", "b"}, "a/b", "/work/a/b"},
    {{"/a", "/b"}, "/a/b", "/b"},
    {{"", "a", "", "b/"}, "a/b/", "/work/a/b"},
    {{"a", "..", "..", "c"}, "../c", "/c"},
    {{"/x/y", "../z", "."}, "/x/z", "/x/z"},
};

inline constexpr NormalizeCase kWindowsNormalize[] = {
    {"", "."},
    {R"(C:\a\.\b\..\c)", R"(C:\a\c)"},
    {"C:/a//b/", R"(C:\a\b\)"},                       // either separator, one written; the trailing one kept
    {R"(a/b\c)", R"(a\b\c)"},
    {R"(c:\..\..\a)", R"(c:\a)"},                    // `..` stops at the drive's root
    {R"(C:..\a)", R"(C:..\a)"},                        // and goes on above a drive's current folder
    {"C:", "C:."},
    {R"(C:a\..)", "C:."},
    {R"(\a\..\..\b)", R"(\b)"},                    // the current drive's root
    {R"(\\\a)", R"(\a)"},                             // no server: one separator
    {R"(\\server\share\..\x)", R"(\\server\share\x)"},  // a share is a root
    {"//server/share", R"(\\server\share\)"},
    {R"(a\..\..\b/)", R"(..\b\)"},
    {R"(\\.\C:\a\..\b)", R"(\\.\C:\b)"},
    {R"(\\?\C:\a\..\b/c)", R"(\\?\C:\a\..\b/c)"},  // verbatim
    {R"(\\?\UNC\server\share\a)", R"(\\?\UNC\server\share\a)"},
    {"下载/./报表.xlsx", R"(下载\报表.xlsx)"},
};

inline constexpr SplitCase kWindowsSplit[] = {
    {R"(C:\Users\x\report.xlsx)", R"(C:\Users\x)", "report.xlsx", ".xlsx", true},
    {"C:/Users/x/", R"(C:\Users)", "x", "", true},
    {R"(C:\a)", R"(C:\)", "a", "", true},
    {R"(C:\)", R"(C:\)", "", "", true},
    {"c:", "c:", "", "", false},
    {"C:x.txt", "C:", "x.txt", ".txt", false},
    {R"(\x)", R"(\)", "x", "", false},
    {R"(\\server\share\dir\f.txt)", R"(\\server\share\dir)", "f.txt", ".txt", true},
    {R"(\\server\share\)", R"(\\server\share\)", "", "", true},
    {R"(\\server\share)", R"(\\server\share)", "", "", true},
    {R"(\\?\C:\a\b.txt)", R"(\\?\C:\a)", "b.txt", ".txt", true},
    {R"(\\?\UNC\srv\sh\f)", R"(\\?\UNC\srv\sh\)", "f", "", true},
    {R"(\\.\pipe\name)", R"(\\.\pipe\)", "name", "", true},
    {R"(a\b/c.tar.gz)", R"(a\b)", "c.tar.gz", ".gz", false},
    {R"(C:\dir\.profile)", R"(C:\dir)", ".profile", "", true},
    {R"(C:\dir\name.)", R"(C:\dir)", "name.", ".", true},
    {R"(..\)", ".", "..", "", false},
    {"", ".", "", "", false},
};

inline constexpr std::string_view kWindowsCwd = R"(C:\work)";
inline constexpr PathListCase kWindowsLists[] = {
    {{}, ".", R"(C:\work)"},
    {{"a", "b"}, R"(a\b)", R"(C:\work\a\b)"},
    {{"C:/a", "b\\"}, R"(C:\a\b\)", R"(C:\a\b)"},
    {{R"(\x)", "y"}, R"(\x\y)", R"(C:\x\y)"},                    // from the current drive's root
    {{"c:x"}, "c:x", R"(C:\work\x)"},                             // the same drive, in either case
    {{"D:x"}, "D:x", R"(D:\x)"},                                   // another drive, from its root
    {{R"(\\srv\sh\a)", R"(..\..)", R"(\b)"}, R"(\\srv\sh\b)", R"(\\srv\sh\b)"},  // the share's root
    {{"a", "..", "..", "c"}, R"(..\c)", R"(C:\c)"},
    {{R"(C:\)", ".."}, R"(C:\)", R"(C:\)"},
};

}  // namespace qerp::cases
