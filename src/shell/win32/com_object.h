// The objects of ours that the system or WebView2 calls through a COM
// interface: IUnknown written once for all of them.
#pragma once

#include <unknwn.h>

#include <atomic>

namespace wshell::win32 {

// IUnknown for an object of ours that implements `Interfaces`: reference
// counted, deleted with its last reference. The count is atomic because COM
// lets any thread release a reference, though WebView2 calls on the loop.
// COM interfaces have no virtual destructor by design (no one deletes through
// them); this object deletes itself through its own virtual one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) *object = static_cast<IUnknown*>(static_cast<First*>(this));
    ((iid == __uuidof(Interfaces) ? void(*object = static_cast<Interfaces*>(this)) : void()), ...);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  template <class T, class...>
  struct Head {
    using type = T;
  };
  using First = typename Head<Interfaces...>::type;

  std::atomic<ULONG> m_references{1};
};
#pragma GCC diagnostic pop

}  // namespace wshell::win32
