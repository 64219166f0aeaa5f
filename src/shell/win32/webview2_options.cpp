// WebView2 asks its options object for each setting; this one answers from
// fixed values and refuses to be changed (the SDK's own options class is
// built on WRL, which mingw-w64 does not have).
#include "shell/win32/webview2_options.h"

#include <string_view>
#include <utility>

#include "shell/win32/webview2_com.h"

namespace wshell::win32 {
namespace {

// The oldest runtime the engine needs, the one WebView2 SDK 1.0.2903.40 was
// released with: older runtimes lack interfaces the engine cannot do
// without, so the loader passes them over. What newer SDKs add (the
// profile's permissions of the SDK pinned in cmake/webview2/webview2.csproj)
// is asked for through QueryInterface and done without on runtimes that
// lack it, so this stays when the pin moves.
constexpr std::wstring_view kTargetRuntimeVersion = L"131.0.2903.40";

HRESULT giveString(std::wstring_view text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = taskCopy(text);
  return *value == nullptr ? E_OUTOFMEMORY : S_OK;
}

class SchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit SchemeRegistration(CustomScheme scheme) : m_scheme(std::move(scheme)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override { return giveString(m_scheme.name, name); }
  // Secure: an https page may fetch it without mixed-content blocking.
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* secure) override {
    if (secure == nullptr) return E_POINTER;
    *secure = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) return E_POINTER;
    *count = 0;
    *origins = nullptr;
    const std::size_t size = m_scheme.allowedOrigins.size();
    if (size == 0) return S_OK;
    auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(size * sizeof(LPWSTR)));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < size; ++i) {
      array[i] = taskCopy(m_scheme.allowedOrigins[i]);
      if (array[i] == nullptr) {
        for (std::size_t j = 0; j < i; ++j) CoTaskMemFree(array[j]);
        CoTaskMemFree(array);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(size);
    *origins = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_NOTIMPL; }
  // "scheme://host/...": a URL with a host, as the page API's endpoint is.
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* hasAuthority) override {
    if (hasAuthority == nullptr) return E_POINTER;
    *hasAuthority = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_NOTIMPL; }

 private:
  CustomScheme m_scheme;
};

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  explicit EnvironmentOptions(std::vector<CustomScheme> schemes) {
    for (auto& scheme : schemes) {
      m_schemes.push_back(
          ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(new SchemeRegistration(std::move(scheme))));
    }
  }

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return giveString(L"", value); }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return giveString(L"", value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return giveString(kTargetRuntimeVersion, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return E_NOTIMPL; }

  HRESULT STDMETHODCALLTYPE
  GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) return E_POINTER;
    *count = 0;
    *registrations = nullptr;
    if (m_schemes.empty()) return S_OK;
    auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(m_schemes.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (array == nullptr) return E_OUTOFMEMORY;
    // The caller owns the array and one reference to each entry.
    for (std::size_t i = 0; i < m_schemes.size(); ++i) {
      array[i] = m_schemes[i].get();
      array[i]->AddRef();
    }
    *count = static_cast<UINT32>(m_schemes.size());
    *registrations = array;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32, ICoreWebView2CustomSchemeRegistration**) override {
    return E_NOTIMPL;
  }

 private:
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> m_schemes;
};

}  // namespace

ComPtr<ICoreWebView2EnvironmentOptions> makeEnvironmentOptions(std::vector<CustomScheme> schemes) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(std::move(schemes)));
}

}  // namespace wshell::win32
