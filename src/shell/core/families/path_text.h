// Paths as text, in the POSIX form: `/` separates, a path that begins with
// `/` is absolute. Nothing here touches the file system; `.` and `..` are
// worked out on the text alone.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace wshell::paths {

// Runs of `/` made one, `.` parts dropped, `..` taking away the part before
// it (and kept at the start of a relative path, dropped at the root). A
// trailing `/` stays; an empty result is ".".
std::string normalize(std::string_view path);

// The non-empty parts joined with `/`, then normalized; "." when there are none.
std::string join(std::span<const std::string> parts);

// Starting at `cwd`, each part in turn: an absolute one replaces what there
// is, a relative one is appended. Normalized, without a trailing `/`.
std::string resolve(std::span<const std::string> parts, std::string_view cwd);

// Everything before the last part: "/a/b/" gives "/a", "a" gives ".", "/" gives "/".
std::string dirname(std::string_view path);

// The last part, without trailing `/`; without `ext` too when it ends in
// `ext` and is longer than it.
std::string basename(std::string_view path, std::string_view ext = {});

// The last part's extension from its last `.` on (".txt"); "" when it has
// none or when its only `.` starts it (".profile").
std::string extname(std::string_view path);

bool isAbsolute(std::string_view path);

}  // namespace wshell::paths
