// A console program of the window tests, run in the same Wine prefix as the
// program under test, that drags files onto its window through OLE as a file
// manager does (DoDragDrop with the files as CF_HDROP):
//   drop_files TITLE X Y drop PATH...   the pointer at client point X, Y of
//   drop_files TITLE X Y leave PATH...  the window titled TITLE, moving one
//                                       pixel down and right on each turn of
//                                       the drag; after a few turns the files
//                                       are dropped where it is, or the drag
//                                       is called off (the target is left)
// Prints the effect the drag ended with ("copy" or "none") and the client
// point where it ended ("copy 205 155"). Exit code 1
// when no such window exists or the drag could not start, 2 for a wrong
// command line.
#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "shell/win32/com_object.h"
#include "shell/win32/com_ptr.h"

namespace {

using wshell::win32::ComObject;
using wshell::win32::ComPtr;

// The turns of the drag before it ends: enough for the target to see it move.
constexpr int kTurns = 6;

// The files as CF_HDROP: a DROPFILES header, then the paths, each ended by
// a null, and a null after the last.
class Files final : public ComObject<IDataObject> {
 public:
  explicit Files(std::vector<std::wstring> paths) : m_paths(std::move(paths)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
    std::size_t characters = 1;
    for (const auto& path : m_paths) characters += path.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
    if (memory == nullptr) return E_OUTOFMEMORY;
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* text = reinterpret_cast<wchar_t*>(header + 1);
    for (const auto& path : m_paths) {
      std::wmemcpy(text, path.c_str(), path.size() + 1);
      text += path.size() + 1;
    }
    *text = L'\0';
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    if (format == nullptr) return E_POINTER;
    return format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return SHCreateStdEnumFmtEtc(1, &format, out);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

 private:
  std::vector<std::wstring> m_paths;
};

// Keeps the drag going for kTurns turns, moving the pointer, then drops or
// calls it off where the pointer is.
class Source final : public ComObject<IDropSource> {
 public:
  explicit Source(bool drop) : m_drop(drop) {}
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL, DWORD) override {
    if (++m_turns < kTurns) {
      // The pointer moves on, one pixel down and right each turn.
      POINT pointer{};
      GetCursorPos(&pointer);
      SetCursorPos(pointer.x + 1, pointer.y + 1);
      return S_OK;
    }
    return m_drop ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

 private:
  bool m_drop;
  int m_turns = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 6) return 2;
  const std::wstring ending = argv[4];
  if (ending != L"drop" && ending != L"leave") return 2;
  HWND window = FindWindowW(nullptr, argv[1]);
  if (window == nullptr) return 1;
  POINT point{static_cast<LONG>(std::wcstol(argv[2], nullptr, 10)), static_cast<LONG>(std::wcstol(argv[3], nullptr, 10))};
  ClientToScreen(window, &point);
  if (FAILED(OleInitialize(nullptr))) return 1;
  SetForegroundWindow(window);
  SetCursorPos(point.x, point.y);

  HRESULT result = E_FAIL;
  DWORD effect = DROPEFFECT_NONE;
  {
    const auto files = ComPtr<Files>::adopt(new Files(std::vector<std::wstring>(argv + 5, argv + argc)));
    const auto source = ComPtr<Source>::adopt(new Source(ending == L"drop"));
    result = DoDragDrop(files.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, &effect);
  }
  OleUninitialize();
  if (FAILED(result)) {
    std::printf("DoDragDrop failed: 0x%08lx\n", static_cast<unsigned long>(result));
    return 1;
  }
  POINT end{};
  GetCursorPos(&end);
  ScreenToClient(window, &end);
  std::printf("%s %ld %ld\n", effect == DROPEFFECT_COPY ? "copy" : "none", end.x, end.y);
  return 0;
}
