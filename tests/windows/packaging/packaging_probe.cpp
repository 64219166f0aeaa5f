// Reads back through Win32, under Wine, what the Windows packaging produced:
//
//   packaging_probe resources EXE ICON_FILE MANIFEST_FILE
//     the executable's icon group, version information and manifest, held
//     against icon.ico, the product's names and version (compiled in from
//     cmake/product.cmake) and the manifest's source file: one line per
//     check, exit code 1 when one fails.
//   packaging_probe state UNINSTALL_SUBKEY SHORTCUT
//     what an installation left, as JSON: the key's values under HKCU and
//     under HKLM (strings as strings, DWORDs as numbers; null when there is
//     no key) and the shortcut's target, folder and icon (null when none).
//   packaging_probe run COMMAND_LINE
//     runs the command line, unquoted as a user types it, and ends with its
//     exit code.
//   packaging_probe version EXE
//     a file's version numbers and version strings as JSON.
//   packaging_probe icons EXE
//     the images of a file's only icon group as JSON.
//   packaging_probe folders
//     the known folders an installation uses, as JSON.
//   packaging_probe products UPGRADE_CODE
//     the products Windows Installer has installed under an UpgradeCode, as
//     JSON: product code, version, name, installation folder.
//   packaging_probe entries DISPLAY_NAME
//     the entries among the installed programs (HKLM and HKCU) that show
//     DISPLAY_NAME, as JSON: root, key, version.
//
// The resources are read the ways the system reads them (the loader's
// resource lookup, the version API the file's properties use, an activation
// context made from the manifest), not by parsing the file, so that a
// resource the linker wrote but Windows would not find fails here.

// The wide forms of RT_ICON and the other resource types, then windows.h as
// the Windows backend includes it, which the system headers below need first.
#ifndef UNICODE
#define UNICODE
#endif
#include "shell/win32/win32_text.h"

#include <msi.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "shell/core/families/ico.h"
#include "shell/win32/com_ptr.h"

namespace {

using wshell::win32::ComPtr;
using wshell::win32::toUtf8;
using Bytes = std::vector<std::uint8_t>;

constexpr WORD kLanguageEnUs = 1033;
constexpr WORD kIconGroupId = 32512;
// An icon group: GRPICONDIR (reserved, type, count), then GRPICONDIRENTRYs
// (width, height, colours, reserved, planes, bit count, size, image id).
constexpr std::size_t kGroupEntrySize = 14;

// The checks that failed so far; the exit code says whether there was one.
int g_failures = 0;

void check(bool ok, std::string_view what, const std::string& detail = {}) {
  if (!ok) ++g_failures;
  std::printf("%s %.*s%s%s\n", ok ? "ok  " : "FAIL", static_cast<int>(what.size()), what.data(),
              detail.empty() ? "" : ": ", detail.c_str());
}

std::wstring wide(std::string_view utf8) { return wshell::win32::toWide(utf8).value_or(L"?"); }

std::string lastError() { return wshell::win32::osError(GetLastError()).message; }

Bytes readFile(const wchar_t* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ModuleCloser {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// The names (as numbers) under which `type` is stored, each with its languages.
struct Entry {
  WORD id = 0;
  std::vector<WORD> languages;
};

std::vector<Entry> entries(HMODULE module, const wchar_t* type) {
  std::vector<Entry> found;
  EnumResourceNamesW(
      module, type,
      [](HMODULE m, LPCWSTR t, LPWSTR name, LONG_PTR out) -> BOOL {
        auto& list = *reinterpret_cast<std::vector<Entry>*>(out);
        Entry entry{IS_INTRESOURCE(name) ? static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)) : WORD{0}, {}};
        EnumResourceLanguagesW(
            m, t, name,
            [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages) -> BOOL {
              reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
              return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&entry.languages));
        list.push_back(std::move(entry));
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&found));
  return found;
}

void checkOnlyEntry(HMODULE module, const wchar_t* type, WORD id, std::string_view what) {
  const auto found = entries(module, type);
  const bool ok = found.size() == 1 && found[0].id == id && found[0].languages == std::vector<WORD>{kLanguageEnUs};
  std::string seen;
  for (const auto& entry : found) {
    seen += (seen.empty() ? "" : ", ") + std::to_string(entry.id) + " in";
    for (const WORD language : entry.languages) seen += " " + std::to_string(language);
  }
  check(ok, std::string(what) + " is the only one, " + std::to_string(id) + " in language 1033",
        ok ? "" : "found " + (seen.empty() ? std::string("none") : seen));
}

std::span<const std::uint8_t> resource(HMODULE module, const wchar_t* type, WORD id, WORD language = kLanguageEnUs) {
  HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
  return data ? std::span<const std::uint8_t>(data, SizeofResource(module, found)) : std::span<const std::uint8_t>();
}

void checkIconGroup(HMODULE module, const wchar_t* exe, const wchar_t* iconFile) {
  checkOnlyEntry(module, RT_GROUP_ICON, kIconGroupId, "icon group");
  const Bytes ico = readFile(iconFile);
  const auto directory = wshell::readIcoDirectory(ico);
  if (!std::holds_alternative<std::vector<wshell::IcoEntry>>(directory)) {
    check(false, "icon.ico is read", "not an icon file");
    return;
  }
  const auto& expected = std::get<std::vector<wshell::IcoEntry>>(directory);

  const auto group = resource(module, RT_GROUP_ICON, kIconGroupId);
  const bool headerOk = group.size() >= 6 && wshell::readLe16(group, 0) == 0 && wshell::readLe16(group, 2) == 1 &&
                        wshell::readLe16(group, 4) == expected.size() &&
                        group.size() == 6 + kGroupEntrySize * expected.size();
  check(headerOk, "icon group lists as many images as icon.ico",
        std::to_string(expected.size()) + " expected, group of " + std::to_string(group.size()) + " bytes");
  if (!headerOk) return;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::size_t at = 6 + kGroupEntrySize * i;
    const std::uint32_t width = group[at] ? group[at] : 256;
    const std::uint32_t height = group[at + 1] ? group[at + 1] : 256;
    const std::uint16_t planes = wshell::readLe16(group, at + 4);
    const std::uint16_t bits = wshell::readLe16(group, at + 6);
    const std::uint32_t size = wshell::readLe32(group, at + 8);
    const std::uint16_t id = wshell::readLe16(group, at + 12);
    const auto stored = resource(module, RT_ICON, id);
    const auto source = wshell::icoStoredImage(ico, expected[i]);
    const std::string name = "icon image " + std::to_string(i + 1) + " (" + std::to_string(expected[i].width) + " px)";
    check(width == expected[i].width && height == expected[i].height && planes == expected[i].planes &&
              bits == expected[i].bitCount && size == expected[i].size,
          name + " has icon.ico's size, planes, bit count and length",
          std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(planes) + " plane(s), " +
              std::to_string(bits) + " bits, " + std::to_string(size) + " bytes");
    check(source && stored.size() == source->size() && std::equal(stored.begin(), stored.end(), source->begin()),
          name + " (icon " + std::to_string(id) + ") holds icon.ico's bytes");
  }
  // What the shell shows for the file: the one icon group.
  check(ExtractIconExW(exe, -1, nullptr, nullptr, 0) == 1, "the shell finds one icon in the file");
}

// The strings of a version resource, in the order the resource holds them.
constexpr const wchar_t* kVersionKeys[] = {L"CompanyName",    L"FileDescription", L"FileVersion",
                                           L"LegalCopyright", L"ProductName",     L"ProductVersion"};

std::wstring versionString(std::span<const std::uint8_t> block, const std::wstring& key) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\000004b0\\" + key;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) return L"<missing>";
  return std::wstring(static_cast<const wchar_t*>(value), length > 0 ? length - 1 : 0);
}

void checkVersion(HMODULE module, const wchar_t* exe) {
  checkOnlyEntry(module, RT_VERSION, 1, "version information");
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  Bytes block(size);
  if (size == 0 || !GetFileVersionInfoW(exe, 0, size, block.data())) {
    check(false, "version information is read", lastError());
    return;
  }

  unsigned major = 0, minor = 0, patch = 0;
  std::sscanf(QERP_PROBE_VERSION, "%u.%u.%u", &major, &minor, &patch);
  const DWORD versionMs = MAKELONG(minor, major);
  const DWORD versionLs = MAKELONG(0, patch);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    check(false, "fixed version information is read");
    return;
  }
  check(fixed->dwSignature == VS_FFI_SIGNATURE, "fixed part's signature");
  check(fixed->dwFileVersionMS == versionMs && fixed->dwFileVersionLS == versionLs,
        "file version " QERP_PROBE_VERSION ".0");
  check(fixed->dwProductVersionMS == versionMs && fixed->dwProductVersionLS == versionLs,
        "product version " QERP_PROBE_VERSION ".0");
  check(fixed->dwFileFlagsMask == 0x3F && fixed->dwFileFlags == 0, "file flags mask 0x3F, no flags");
  check(fixed->dwFileOS == VOS_NT_WINDOWS32 && fixed->dwFileType == VFT_APP && fixed->dwFileSubtype == 0,
        "an application for Windows NT, 32-bit interface");

  void* translation = nullptr;
  WORD pair[2] = {0xFFFF, 0xFFFF};
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &length) && length == sizeof pair) {
    std::memcpy(pair, translation, sizeof pair);
  }
  check(pair[0] == 0x0000 && pair[1] == 0x04B0,
        "one translation: language neutral, Unicode");

  const struct {
    const wchar_t* key;
    const char* value;
  } kStrings[] = {
      {L"CompanyName", QERP_PROBE_AUTHORS},       {L"FileDescription", QERP_PROBE_DISPLAY_NAME},
      {L"FileVersion", QERP_PROBE_VERSION},       {L"LegalCopyright", QERP_PROBE_COPYRIGHT},
      {L"ProductName", QERP_PROBE_DISPLAY_NAME}, {L"ProductVersion", QERP_PROBE_VERSION},
  };
  for (const auto& [key, value] : kStrings) {
    const std::wstring found = versionString(block, key);
    check(found == wide(value), toUtf8(key) + " is \"" + value + "\"", "found \"" + toUtf8(found) + "\"");
  }
}

// The file of the common controls that LoadLibrary gives in the current
// activation context, in lower case.
std::string commonControlsFile() {
  Module controls(LoadLibraryW(L"comctl32.dll"));
  wchar_t file[MAX_PATH] = {};
  if (controls) GetModuleFileNameW(controls.get(), file, MAX_PATH);
  std::string lower = toUtf8(file);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

void checkManifest(HMODULE module, const wchar_t* exe, const wchar_t* manifestFile) {
  checkOnlyEntry(module, RT_MANIFEST, 1, "manifest");
  const auto stored = resource(module, RT_MANIFEST, 1);
  const Bytes source = readFile(manifestFile);
  check(!source.empty() && stored.size() == source.size() && std::equal(stored.begin(), stored.end(), source.begin()),
        "manifest holds resources/app.manifest's bytes, nothing else");

  // Its one dependency at work: the common controls 6 assembly, which this
  // program (no manifest of its own) does not get. The assembly's folder
  // tells, as it does on Windows; Wine's copy reports version 5 from
  // DllGetVersion, so the version cannot.
  constexpr std::string_view kVersion6 = "microsoft.windows.common-controls_6595b64144ccf1df_6.";
  const std::string without = commonControlsFile();
  ACTCTXW context{};
  context.cbSize = sizeof context;
  context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  context.lpSource = exe;
  context.lpResourceName = MAKEINTRESOURCEW(1);
  HANDLE activation = CreateActCtxW(&context);
  if (activation == INVALID_HANDLE_VALUE) {
    check(false, "the manifest makes an activation context", lastError());
    return;
  }
  ULONG_PTR cookie = 0;
  std::string with;
  if (ActivateActCtx(activation, &cookie)) {
    with = commonControlsFile();
    DeactivateActCtx(0, cookie);
  }
  ReleaseActCtx(activation);
  check(with.find(kVersion6) != std::string::npos && without.find(kVersion6) == std::string::npos,
        "the manifest selects common controls 6", with + " with it, " + without + " without");
}

int resources(const wchar_t* exe, const wchar_t* iconFile, const wchar_t* manifestFile) {
  Module module(LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module) {
    check(false, "the executable is loaded", lastError());
    return 1;
  }
  checkIconGroup(module.get(), exe, iconFile);
  checkVersion(module.get(), exe);
  checkManifest(module.get(), exe, manifestFile);
  return g_failures == 0 ? 0 : 1;
}

struct ComApartment {
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
};

// A shortcut's target, working folder and icon, or null when there is no
// such shortcut.
nlohmann::json shortcut(const wchar_t* path) {
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return nullptr;
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.put())))) {
    return "no shell link object";
  }
  const auto file = link.query<IPersistFile>();
  if (!file || FAILED(file->Load(path, STGM_READ))) return "not a shortcut";
  wchar_t target[MAX_PATH] = {};
  wchar_t folder[MAX_PATH] = {};
  wchar_t icon[MAX_PATH] = {};
  int iconIndex = -1;
  // From the item list, which holds the target's name in UTF-16: Wine keeps
  // the path beside it in the ANSI code page, where the product's name is lost.
  PIDLIST_ABSOLUTE item = nullptr;
  if (SUCCEEDED(link->GetIDList(&item)) && item) {
    SHGetPathFromIDListW(item, target);
    CoTaskMemFree(item);
  }
  link->GetWorkingDirectory(folder, MAX_PATH);
  link->GetIconLocation(icon, MAX_PATH, &iconIndex);
  return {{"target", toUtf8(target)}, {"folder", toUtf8(folder)}, {"icon", toUtf8(icon)}, {"iconIndex", iconIndex}};
}

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};

// A key's values (strings as strings, expandable ones as {"expand": text},
// DWORDs as numbers, others by their type), or null when there is no such key.
nlohmann::json registryKey(HKEY root, const wchar_t* subkey) {
  HKEY opened = nullptr;
  const LSTATUS status = RegOpenKeyExW(root, subkey, 0, KEY_READ | KEY_WOW64_64KEY, &opened);
  if (status != ERROR_SUCCESS) {
    return status == ERROR_FILE_NOT_FOUND ? nlohmann::json(nullptr)
                                          : nlohmann::json(wshell::win32::osError(static_cast<DWORD>(status)).message);
  }
  const std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(opened);
  nlohmann::json values = nlohmann::json::object();
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD nameLength = static_cast<DWORD>(std::size(name));
    DWORD type = 0;
    BYTE data[4096];
    DWORD dataLength = sizeof data;
    if (RegEnumValueW(key.get(), index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS) break;
    const std::string valueName = toUtf8(std::wstring_view(name, nameLength));
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring_view text(reinterpret_cast<const wchar_t*>(data), dataLength / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
      if (type == REG_SZ) {
        values[valueName] = toUtf8(text);
      } else {
        values[valueName] = {{"expand", toUtf8(text)}};
      }
    } else if (type == REG_DWORD) {
      DWORD number = 0;
      std::memcpy(&number, data, sizeof number);
      values[valueName] = number;
    } else {
      values[valueName] = {{"type", type}};
    }
  }
  return values;
}

// What an installation left: its entry among the installed programs in
// either root, and its shortcut.
int state(const wchar_t* uninstallKey, const wchar_t* shortcutFile) {
  ComApartment com;
  const nlohmann::json out = {{"HKCU", registryKey(HKEY_CURRENT_USER, uninstallKey)},
                              {"HKLM", registryKey(HKEY_LOCAL_MACHINE, uninstallKey)},
                              {"shortcut", shortcut(shortcutFile)}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// Runs a command line as the system would, taken as it is (an unquoted /D=
// with spaces included), and returns its exit code once it has ended.
int run(const wchar_t* commandLine) {
  std::wstring line = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "cannot start %s: %s\n", toUtf8(commandLine).c_str(), lastError().c_str());
    return 125;
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.get(), &code);
  return static_cast<int>(code);
}

// The version information's fixed versions and the strings of its neutral
// table, as the file's properties show them.
int version(const wchar_t* exe) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  Bytes block(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (size == 0 || !GetFileVersionInfoW(exe, 0, size, block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
    std::fprintf(stderr, "no version information: %s\n", lastError().c_str());
    return 1;
  }
  const auto dotted = [](DWORD high, DWORD low) {
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
  };
  nlohmann::json strings = nlohmann::json::object();
  for (const wchar_t* key : kVersionKeys) strings[toUtf8(key)] = toUtf8(versionString(block, key));
  const nlohmann::json out = {{"fileVersion", dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS)},
                              {"productVersion", dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS)},
                              {"strings", strings}};
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// The images of a file's only icon group (what the shell shows for it), in
// the group's order, as JSON: width, height, bit count and the bytes in hex.
int icons(const wchar_t* exe) {
  Module module(LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  const auto groups = module ? entries(module.get(), RT_GROUP_ICON) : std::vector<Entry>();
  if (groups.size() != 1 || groups[0].languages.size() != 1) {
    std::fprintf(stderr, "not one icon group in one language\n");
    return 1;
  }
  const WORD language = groups[0].languages[0];
  const auto group = resource(module.get(), RT_GROUP_ICON, groups[0].id, language);
  nlohmann::json images = nlohmann::json::array();
  for (std::size_t at = 6; at + kGroupEntrySize <= group.size(); at += kGroupEntrySize) {
    std::string hex;
    for (const std::uint8_t byte : resource(module.get(), RT_ICON, wshell::readLe16(group, at + 12), language)) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", byte);
      hex += pair;
    }
    images.push_back({{"width", group[at] ? group[at] : 256},
                      {"height", group[at + 1] ? group[at + 1] : 256},
                      {"bitCount", wshell::readLe16(group, at + 6)},
                      {"bytes", hex}});
  }
  std::printf("%s\n", images.dump().c_str());
  return 0;
}

// The known folders an installation goes to, as this user sees them.
int folders() {
  const struct {
    const char* name;
    const KNOWNFOLDERID& id;
  } kFolders[] = {{"LocalAppData", FOLDERID_LocalAppData},
                  {"ProgramFiles", FOLDERID_ProgramFiles},
                  {"Programs", FOLDERID_Programs},
                  {"CommonPrograms", FOLDERID_CommonPrograms}};
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, id] : kFolders) {
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) out[name] = toUtf8(path);
    CoTaskMemFree(path);
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// What Windows Installer itself knows of the products of an UpgradeCode:
// what an upgrade finds and what the installed-programs list comes from.
// msi.dll is loaded here, not linked: it brings in the common controls 5,
// after which `resources` could no longer see the manifest select 6.
int products(const wchar_t* upgradeCode) {
  const Module msi(LoadLibraryW(L"msi.dll"));
  const auto enumRelated = msi ? reinterpret_cast<decltype(&MsiEnumRelatedProductsW)>(
                                     reinterpret_cast<void*>(GetProcAddress(msi.get(), "MsiEnumRelatedProductsW")))
                               : nullptr;
  const auto getInfo = msi ? reinterpret_cast<decltype(&MsiGetProductInfoW)>(
                                 reinterpret_cast<void*>(GetProcAddress(msi.get(), "MsiGetProductInfoW")))
                           : nullptr;
  if (!enumRelated || !getInfo) {
    std::fprintf(stderr, "no msi.dll\n");
    return 1;
  }
  const auto productInfo = [getInfo](const wchar_t* product, const wchar_t* property) {
    wchar_t value[1024] = L"";
    DWORD size = static_cast<DWORD>(std::size(value));
    return getInfo(product, property, value, &size) == ERROR_SUCCESS ? std::wstring(value, size) : std::wstring();
  };
  nlohmann::json out = nlohmann::json::array();
  wchar_t product[39] = L"";
  for (DWORD index = 0; enumRelated(upgradeCode, 0, index, product) == ERROR_SUCCESS; ++index) {
    out.push_back({{"productCode", toUtf8(product)},
                   {"version", toUtf8(productInfo(product, INSTALLPROPERTY_VERSIONSTRING))},
                   {"name", toUtf8(productInfo(product, INSTALLPROPERTY_INSTALLEDPRODUCTNAME))},
                   {"location", toUtf8(productInfo(product, INSTALLPROPERTY_INSTALLLOCATION))}});
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// The installed programs' entries showing a name, in both roots, as the
// installed-programs list gathers them.
int entries(const wchar_t* displayName) {
  constexpr wchar_t kUninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [root, rootName] : {std::pair{HKEY_LOCAL_MACHINE, "HKLM"}, std::pair{HKEY_CURRENT_USER, "HKCU"}}) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, kUninstall, 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS) continue;
    const std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(opened);
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
      DWORD length = static_cast<DWORD>(std::size(name));
      if (RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      const std::wstring subkey = std::wstring(kUninstall) + L"\\" + name;
      const nlohmann::json values = registryKey(root, subkey.c_str());
      if (values.is_object() && values.value("DisplayName", "") == toUtf8(displayName)) {
        out.push_back({{"root", rootName}, {"key", toUtf8(name)}, {"version", values.value("DisplayVersion", "")}});
      }
    }
  }
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring_view command = argc > 1 ? argv[1] : L"";
  if (command == L"resources" && argc == 5) return resources(argv[2], argv[3], argv[4]);
  if (command == L"state" && argc == 4) return state(argv[2], argv[3]);
  if (command == L"run" && argc == 3) return run(argv[2]);
  if (command == L"version" && argc == 3) return version(argv[2]);
  if (command == L"icons" && argc == 3) return icons(argv[2]);
  if (command == L"folders" && argc == 2) return folders();
  if (command == L"products" && argc == 3) return products(argv[2]);
  if (command == L"entries" && argc == 3) return entries(argv[2]);
  std::fprintf(stderr,
               "usage: packaging_probe resources EXE ICON_FILE MANIFEST_FILE\n"
               "       packaging_probe state UNINSTALL_SUBKEY SHORTCUT\n"
               "       packaging_probe run COMMAND_LINE\n"
               "       packaging_probe version EXE\n"
               "       packaging_probe icons EXE\n"
               "       packaging_probe folders\n"
               "       packaging_probe products UPGRADE_CODE\n"
               "       packaging_probe entries DISPLAY_NAME\n");
  return 2;
}
