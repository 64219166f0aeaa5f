// Paths as text, by the rules of one system: nothing here touches the file
// system; `.` and `..` are worked out on the text alone. One implementation
// serves both rule sets, which differ only in how a path begins (its root)
// and which characters separate its parts.
//
// POSIX: `/` separates; a path that begins with `/` is absolute.
//
// Windows: `\` separates and `/` is taken for it; results are written with
// `\`. A path begins with one of
//   `C:\`             a drive's root (the letter in either case): absolute
//   `C:`              the current folder of drive C: relative
//   `\`               the root of the current drive: relative
//   `\\server\share\` a network share (UNC): absolute
//   `\\.\X\`          a device or volume, worked out like any other path
//   `\\?\X\`          the same, verbatim: the system takes what follows the
//                     prefix as it stands, so only `\` separates there and
//                     neither `.` nor `..` is worked out (`\\?\UNC\server\share\`
//                     is a share written that way).
// Absolute means fully qualified: a path whose meaning does not depend on the
// current drive or folder; `\x` and `C:x` are not.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace wshell::paths {

enum class Rules { Posix, Windows };

// The rules of the system this build is for.
#ifdef _WIN32
inline constexpr Rules kNativeRules = Rules::Windows;
#else
inline constexpr Rules kNativeRules = Rules::Posix;
#endif

// Runs of separators made one, `.` parts dropped, `..` taking away the part
// before it (kept at the start of a path without a root, dropped at a root).
// A trailing separator stays; an empty result is "." (after `C:`, "C:.").
std::string normalize(Rules rules, std::string_view path);

// The non-empty parts joined with the separator, then normalized; "." when
// there are none.
std::string join(Rules rules, std::span<const std::string> parts);

// Starting at `cwd` (absolute), each part in turn: an absolute one replaces
// what there is, a relative one is appended. On Windows `\x` starts at the
// root of the drive (or share) reached so far, and `D:x` continues there when
// it is the same drive and starts at `D:\` otherwise (the current folders of
// other drives are the command prompt's, not the process's). Normalized,
// without a trailing separator.
std::string resolve(Rules rules, std::span<const std::string> parts, std::string_view cwd);

// Everything before the last part: "/a/b/" gives "/a", "a" gives ".", "/"
// gives "/", "C:\a" gives "C:\", "C:a" gives "C:".
std::string dirname(Rules rules, std::string_view path);

// The last part, without trailing separators; without `ext` too when it ends
// in `ext` and is longer than it (on Windows `ext` is matched in either case).
std::string basename(Rules rules, std::string_view path, std::string_view ext = {});

// The last part's extension from its last `.` on (".txt"); "" when it has
// none or when its only `.` starts it (".profile").
std::string extname(Rules rules, std::string_view path);

bool isAbsolute(Rules rules, std::string_view path);

}  // namespace wshell::paths
