#include "shell/win32/drop_target.h"

#include <shellapi.h>

#include <utility>

#include "shell/win32/com_object.h"
#include "shell/win32/win32_text.h"

namespace wshell::win32 {
namespace {

// A medium the data object handed out, released when this goes.
class Medium {
 public:
  Medium() = default;
  ~Medium() {
    if (m_held) ReleaseStgMedium(&m_medium);
  }
  Medium(const Medium&) = delete;
  Medium& operator=(const Medium&) = delete;
  STGMEDIUM* put() {
    m_held = true;
    return &m_medium;
  }
  const STGMEDIUM& get() const { return m_medium; }

 private:
  STGMEDIUM m_medium{};
  bool m_held = false;
};

// A lock on a global memory block, undone when this goes.
class LockedMemory {
 public:
  explicit LockedMemory(HGLOBAL memory) : m_memory(memory), m_data(GlobalLock(memory)) {}
  ~LockedMemory() {
    if (m_data != nullptr) GlobalUnlock(m_memory);
  }
  LockedMemory(const LockedMemory&) = delete;
  LockedMemory& operator=(const LockedMemory&) = delete;
  void* data() const { return m_data; }

 private:
  HGLOBAL m_memory;
  void* m_data;
};

}  // namespace

std::vector<std::string> droppedPaths(IDataObject* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  Medium medium;
  if (FAILED(data->GetData(&format, medium.put())) || medium.get().tymed != TYMED_HGLOBAL) return paths;
  const LockedMemory lock(medium.get().hGlobal);
  auto* drop = static_cast<HDROP>(lock.data());
  if (drop == nullptr) return paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    if (!path.empty()) paths.push_back(toUtf8(path));
  }
  return paths;
}

// The COM object OLE calls during a drag over the window.
class DropRegistration::Target final : public ComObject<IDropTarget> {
 public:
  Target(HWND window, Sink sink) : m_window(window), m_sink(std::move(sink)) {}

  // Nothing more is reported.
  void detach() { m_sink = nullptr; }

  // A drag that carries files may copy them here; any other is refused,
  // so that the source shows that it cannot be dropped. Every drag is
  // reported all the same, one without files with none, as on Linux.
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    std::vector<std::string> paths = droppedPaths(data);
    m_effect = paths.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
    answer(effect);
    report(event::DragEnter{std::move(paths), clientPosition(point)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL point, DWORD* effect) override {
    answer(effect);
    report(event::DragOver{clientPosition(point)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DragLeave() override {
    report(event::DragLeave{});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) override {
    answer(effect);
    report(event::DragDrop{droppedPaths(data), clientPosition(point)});
    return S_OK;
  }

 private:
  // The effect chosen at the drag's start, where the source allows it.
  void answer(DWORD* effect) const {
    if (effect != nullptr) *effect = (*effect & m_effect) != 0 ? m_effect : DROPEFFECT_NONE;
  }
  // OLE gives screen coordinates; in a per-monitor aware process they are
  // physical pixels, as the client area's are.
  PhysicalPosition clientPosition(POINTL point) const {
    POINT client{point.x, point.y};
    ScreenToClient(m_window, &client);
    return PhysicalPosition{client.x, client.y};
  }
  void report(const WindowEvent& event) {
    if (m_sink) m_sink(event);
  }

  HWND m_window;
  Sink m_sink;
  DWORD m_effect = DROPEFFECT_NONE;
};

DropRegistration::DropRegistration(HWND window, Sink sink)
    : m_window(window), m_target(ComPtr<Target>::adopt(new Target(window, std::move(sink)))) {
  m_registered = SUCCEEDED(RegisterDragDrop(window, m_target.get()));
}

DropRegistration::~DropRegistration() {
  if (m_registered) RevokeDragDrop(m_window);
  m_target->detach();
}

}  // namespace wshell::win32
