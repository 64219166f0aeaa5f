#include "shell/core/families/path_text.h"

#include <optional>
#include <vector>

namespace wshell::paths {

namespace {

// How a path begins.
enum class Start {
  Relative,       // "a", or nothing
  Absolute,       // "/", "C:\", "\\server\share\", "\\?\C:\"
  RootRelative,   // "\": the root of the current drive
  DriveRelative,  // "C:": the current folder of that drive
};

struct Head {
  std::size_t length = 0;  // of the root in the text
  Start start = Start::Relative;
  bool verbatim = false;  // "\\?\": taken as it stands

  // Whether `..` stops here.
  bool rooted() const { return start == Start::Absolute || start == Start::RootRelative; }
};

bool isSeparator(Rules rules, bool verbatim, char c) {
  if (rules == Rules::Posix) return c == '/';
  return c == '\\' || (c == '/' && !verbatim);
}

char separatorOf(Rules rules) { return rules == Rules::Posix ? '/' : '\\'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

bool isDriveLetter(char c) { return asciiLower(c) >= 'a' && asciiLower(c) <= 'z'; }

// The position after `count` parts of `path` from `from`, each with the
// separator that ends it; the end of the path when it ends before.
std::size_t afterParts(std::string_view path, std::size_t from, int count, bool verbatim) {
  std::size_t at = from;
  for (int i = 0; i < count && at < path.size(); ++i) {
    while (at < path.size() && !isSeparator(Rules::Windows, verbatim, path[at])) ++at;
    if (at < path.size()) ++at;
  }
  return at;
}

Head windowsHead(std::string_view path) {
  const auto separatorAt = [&](std::size_t i) { return i < path.size() && isSeparator(Rules::Windows, false, path[i]); };
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
    return separatorAt(2) ? Head{3, Start::Absolute} : Head{2, Start::DriveRelative};
  }
  if (!separatorAt(0)) return {};
  if (!separatorAt(1)) return {1, Start::RootRelative};
  // "\\.\X\" and "\\?\X\": a device or volume namespace; "UNC\server\share\"
  // names a share there.
  if (path.size() >= 4 && (path[2] == '.' || path[2] == '?') && separatorAt(3)) {
    const bool verbatim = path.substr(0, 4) == R"(\\?\)";
    const std::size_t first = afterParts(path, 4, 1, verbatim);
    std::string_view name = path.substr(4, first - 4);
    if (!name.empty() && isSeparator(Rules::Windows, verbatim, name.back())) name.remove_suffix(1);
    const int parts = equalIgnoringCase(name, "UNC") ? 3 : 1;
    return {afterParts(path, 4, parts, verbatim), Start::Absolute, verbatim};
  }
  // "\\server\share\"; without a server name the separators are one.
  if (path.size() > 2 && !separatorAt(2)) return {afterParts(path, 2, 2, false), Start::Absolute};
  return {1, Start::RootRelative};
}

Head headOf(Rules rules, std::string_view path) {
  if (rules == Rules::Windows) return windowsHead(path);
  return path.starts_with('/') ? Head{1, Start::Absolute} : Head{};
}

// `text` with the rules' own separator where the rules take another.
std::string withSeparators(Rules rules, const Head& head, std::string_view text) {
  std::string out(text);
  if (rules == Rules::Windows && !head.verbatim) {
    for (char& c : out) {
      if (c == '/') c = '\\';
    }
  }
  return out;
}

// The end of `path` without its trailing separators, never inside its root.
std::size_t trimmedEnd(Rules rules, const Head& head, std::string_view path) {
  std::size_t end = path.size();
  while (end > head.length && isSeparator(rules, head.verbatim, path[end - 1])) --end;
  return end;
}

// The position of the last separator after the root and before `end`.
std::optional<std::size_t> lastSeparator(Rules rules, const Head& head, std::string_view path, std::size_t end) {
  for (std::size_t i = end; i > head.length; --i) {
    if (isSeparator(rules, head.verbatim, path[i - 1])) return i - 1;
  }
  return std::nullopt;
}

// What `\x` starts from: the drive ("C:") or share ("\\server\share") of an
// absolute `path`, or nothing.
std::string_view driveOf(Rules rules, std::string_view path) {
  const Head head = headOf(rules, path);
  if (head.start != Start::Absolute) return {};
  std::string_view drive = path.substr(0, head.length);
  while (!drive.empty() && isSeparator(rules, head.verbatim, drive.back())) drive.remove_suffix(1);
  return drive;
}

}  // namespace

bool isAbsolute(Rules rules, std::string_view path) { return headOf(rules, path).start == Start::Absolute; }

std::string normalize(Rules rules, std::string_view path) {
  if (path.empty()) return ".";
  const Head head = headOf(rules, path);
  // The system works out nothing in a verbatim path: neither does this.
  if (head.verbatim) return std::string(path);
  const char separator = separatorOf(rules);

  std::vector<std::string_view> kept;
  std::size_t start = head.length;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !isSeparator(rules, false, path[end])) ++end;
    const std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!head.rooted()) {
        kept.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = end + 1;
  }

  std::string out = withSeparators(rules, head, path.substr(0, head.length));
  // A share's root is written with the separator that ends it.
  if (head.start == Start::Absolute && out.back() != separator) out += separator;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += separator;
    out += kept[i];
  }
  if (kept.empty() && !head.rooted()) out += '.';
  if (isSeparator(rules, false, path.back()) && out.back() != separator) out += separator;
  return out;
}

std::string join(Rules rules, std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += separatorOf(rules);
    joined += part;
  }
  return joined.empty() ? "." : normalize(rules, joined);
}

std::string resolve(Rules rules, std::span<const std::string> parts, std::string_view cwd) {
  const char separator = separatorOf(rules);
  std::string path(cwd);
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    switch (headOf(rules, part).start) {
      case Start::Absolute: path = part; break;
      case Start::Relative: path = path + separator + part; break;
      case Start::RootRelative: path = std::string(driveOf(rules, path)) + part; break;
      case Start::DriveRelative: {
        const std::string_view drive = std::string_view(part).substr(0, 2);
        const std::string_view rest = std::string_view(part).substr(2);
        if (equalIgnoringCase(driveOf(rules, path), drive)) {
          path = path + separator + std::string(rest);
        } else {
          path = std::string(drive) + separator + std::string(rest);
        }
        break;
      }
    }
  }
  std::string out = normalize(rules, path);
  const Head head = headOf(rules, out);
  if (out.size() > head.length && isSeparator(rules, head.verbatim, out.back())) out.pop_back();
  return out;
}

std::string dirname(Rules rules, std::string_view path) {
  const Head head = headOf(rules, path);
  const std::optional<std::size_t> last = lastSeparator(rules, head, path, trimmedEnd(rules, head, path));
  if (!last) return head.length == 0 ? "." : withSeparators(rules, head, path.substr(0, head.length));
  // Keeping the separators of the root keeps the root when the parent is the root.
  std::size_t end = *last;
  while (end > head.length && isSeparator(rules, head.verbatim, path[end - 1])) --end;
  return withSeparators(rules, head, path.substr(0, end));
}

std::string basename(Rules rules, std::string_view path, std::string_view ext) {
  const Head head = headOf(rules, path);
  const std::size_t end = trimmedEnd(rules, head, path);
  const std::optional<std::size_t> last = lastSeparator(rules, head, path, end);
  const std::size_t begin = last ? *last + 1 : head.length;
  std::string_view name = path.substr(begin, end - begin);
  if (!ext.empty() && name.size() > ext.size()) {
    const std::string_view tail = name.substr(name.size() - ext.size());
    if (rules == Rules::Windows ? equalIgnoringCase(tail, ext) : tail == ext) name.remove_suffix(ext.size());
  }
  return std::string(name);
}

std::string extname(Rules rules, std::string_view path) {
  const std::string name = basename(rules, path);
  if (name == "." || name == "..") return "";
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

}  // namespace wshell::paths
