// The stand-in WebView2 runtime of the Windows tests: what its two sources
// share. The program under test loads WebView2Loader.dll from its own folder;
// the tests put this one there, which makes the COM objects the program uses
// and behaves as WebView2's documentation (WebView2.idl of the pinned SDK)
// says, nothing more: every modelled behaviour cites the IDL sentence it
// follows. It runs no JavaScript and loads nothing from a network: the test
// says what the pages do (open frames, post calls, navigate) through the
// control channel (channel.cpp) and reads back, as JSON lines, everything the
// program did.
//
// The objects are written against the SDK's C interfaces (CINTERFACE): a
// vtable of the SDK's own struct type, every entry first set to a stub of
// its own that records the call as not modelled and returns E_NOTIMPL, then
// the modelled entries set by name, so the compiler checks each signature.
// On x64 the caller removes the arguments, so a stub with fewer parameters
// than its entry is safe to call.
#pragma once

#define CINTERFACE
#define COBJMACROS
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <WebView2.h>
// clang-format on

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <nlohmann/json.hpp>

namespace standin {

using Json = nlohmann::json;

// ---- The control channel (channel.cpp) ----------------------------------

// Connects to the test and makes the UI thread's message window, once, on
// the thread that calls it first (the program's UI thread).
void startChannel();
// One JSON line to the test, at once.
void record(Json event);
// Runs `task` later on the UI thread, from its message queue.
void post(std::function<void()> task);
// What the failure plan says for `step` ("environment", "controller",
// "script", "navigate") and `when` ("now": the call's own HRESULT; "late":
// the completion handler's).
std::optional<HRESULT> planned(std::string_view step, std::string_view when);
// The plan's entry for `step` as it was given; null without one.
Json planEntry(std::string_view step);
// Merges `more` into the failure plan.
void extendPlan(const Json& more);
// A command of the test, on the UI thread (objects.cpp).
void handleCommand(const Json& command);

// An HRESULT by name ("E_ACCESSDENIED", "ERROR_DISK_FULL" for its
// HRESULT_FROM_WIN32, or a number) and back.
std::optional<HRESULT> hresultNamed(const Json& name);
std::string hresultName(HRESULT result);

// ---- Text -------------------------------------------------------------------

std::string utf8(std::wstring_view text);
std::wstring wide(std::string_view text);
inline std::string utf8(const wchar_t* text) { return text == nullptr ? std::string() : utf8(std::wstring_view(text)); }
// A copy in task memory, which the caller frees with CoTaskMemFree.
LPWSTR taskString(std::wstring_view text);
inline HRESULT giveString(std::wstring_view text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = taskString(text);
  return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// ---- COM objects --------------------------------------------------------------

// An object of the stand-in: reference counted, with one face (an interface
// pointer) per interface family it implements.
class Object {
 public:
  explicit Object(const char* name) : m_name(name) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ULONG addRef() { return ++m_references; }
  ULONG release() {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  // The face that answers `iid`, or nullptr.
  virtual void* face(REFIID iid) = 0;
  const char* name() const { return m_name; }

 private:
  const char* m_name;
  std::atomic<ULONG> m_references{1};
};

// What an interface pointer of ours points to: the vtable, then the object.
struct Face {
  const void* lpVtbl;
  Object* owner;
};

template <class Implementation, class Interface>
Implementation& self(Interface* face) {
  return *static_cast<Implementation*>(reinterpret_cast<Face*>(face)->owner);
}

std::string iidText(REFIID iid);
void recordRefusedQuery(const Object& object, REFIID iid);
void recordNotModelled(const char* interfaceName, std::size_t slot);

template <class Interface>
HRESULT STDMETHODCALLTYPE queryInterface(Interface* face, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  Object* owner = reinterpret_cast<Face*>(face)->owner;
  *out = IsEqualIID(iid, IID_IUnknown) ? static_cast<void*>(face) : owner->face(iid);
  if (*out == nullptr) {
    recordRefusedQuery(*owner, iid);
    return E_NOINTERFACE;
  }
  owner->addRef();
  return S_OK;
}
template <class Interface>
ULONG STDMETHODCALLTYPE addRef(Interface* face) {
  return reinterpret_cast<Face*>(face)->owner->addRef();
}
template <class Interface>
ULONG STDMETHODCALLTYPE release(Interface* face) {
  return reinterpret_cast<Face*>(face)->owner->release();
}

template <class Interface>
using VtableOf = std::remove_const_t<std::remove_pointer_t<decltype(Interface::lpVtbl)>>;

template <class Interface, std::size_t Slot>
HRESULT STDMETHODCALLTYPE notModelled(Interface*) {
  recordNotModelled(typeid(Interface).name(), Slot);
  return E_NOTIMPL;
}

template <class Interface, std::size_t... Slots>
VtableOf<Interface> stubVtable(std::index_sequence<Slots...>) {
  using Entry = HRESULT(STDMETHODCALLTYPE*)(Interface*);
  const Entry entries[] = {&notModelled<Interface, Slots>...};
  VtableOf<Interface> table;
  static_assert(sizeof entries == sizeof table, "a vtable is an array of entries");
  std::memcpy(static_cast<void*>(&table), entries, sizeof table);
  table.QueryInterface = &queryInterface<Interface>;
  table.AddRef = &addRef<Interface>;
  table.Release = &release<Interface>;
  return table;
}

// A vtable of `Interface` whose every entry but IUnknown's is "not modelled".
template <class Interface>
VtableOf<Interface> stubVtable() {
  return stubVtable<Interface>(std::make_index_sequence<sizeof(VtableOf<Interface>) / sizeof(void*)>());
}

// A counted reference to a COM interface (ours or the program's).
template <class Interface>
class Ref {
 public:
  Ref() = default;
  // Takes a reference of its own.
  static Ref share(Interface* pointer) {
    Ref ref;
    ref.m_pointer = pointer;
    if (pointer != nullptr) unknown(pointer)->lpVtbl->AddRef(unknown(pointer));
    return ref;
  }
  // Takes over the caller's reference.
  static Ref adopt(Interface* pointer) {
    Ref ref;
    ref.m_pointer = pointer;
    return ref;
  }
  Ref(const Ref& other) : Ref(share(other.m_pointer)) {}
  Ref(Ref&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(m_pointer, other.m_pointer);
    return *this;
  }
  ~Ref() {
    if (m_pointer != nullptr) unknown(m_pointer)->lpVtbl->Release(unknown(m_pointer));
  }
  Interface* get() const { return m_pointer; }
  explicit operator bool() const { return m_pointer != nullptr; }
  Interface** put() {
    *this = Ref();
    return &m_pointer;
  }
  // A reference for an out parameter.
  Interface* giveOut() const { return share(m_pointer).release(); }
  Interface* release() { return std::exchange(m_pointer, nullptr); }

 private:
  static IUnknown* unknown(Interface* pointer) { return reinterpret_cast<IUnknown*>(pointer); }
  Interface* m_pointer = nullptr;
};

}  // namespace standin
