// The stand-in runtime's COM objects and the two exports the program
// resolves. Every behaviour modelled here carries the WebView2.idl sentence
// it follows (quoted, or named by its interface and member); where the IDL
// is silent the stand-in does nothing beyond recording what the program did.
//
// The model: one environment per CreateCoreWebView2EnvironmentWithOptions,
// one controller and web view per CreateCoreWebView2Controller; a web view
// shows a top document (frame 0) and a tree of frames, each with a URL and an
// origin. What the pages do comes from the test's commands (handleCommand,
// at the end): make and navigate frames, navigate the top document, fetch,
// meet a certificate error, ask for a new window, lose a process.
// runtime.h first: it chooses the C form of the COM interfaces.
#include "runtime.h"
// clang-format off
#include <shlwapi.h>
#include <shlobj.h>
#include <knownfolders.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <vector>

namespace standin {
namespace {

constexpr std::wstring_view kBrowserVersion = L"131.0.2903.40";

// ---- Small helpers ----------------------------------------------------------

INT64 g_lastToken = 0;

// The handlers added for one event, each under its token.
template <class Handler>
class Handlers {
 public:
  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) return E_POINTER;
    token->value = ++g_lastToken;
    m_list.emplace_back(token->value, Ref<Handler>::share(handler));
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::erase_if(m_list, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
  }
  // Handlers run in the order they were added; one that a handler removes
  // meanwhile still runs this time, as its copy was taken first.
  template <class... Args>
  void invoke(Args... args) {
    auto copy = m_list;
    for (auto& [token, handler] : copy) handler.get()->lpVtbl->Invoke(handler.get(), args...);
  }
  void clear() { m_list.clear(); }

 private:
  std::vector<std::pair<INT64, Ref<Handler>>> m_list;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "scheme://host[:port]" of an absolute URL with an authority, the default
// port left out; "null" for every other (opaque) one.
std::string originOf(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos) return "null";
  const std::string scheme = lower(std::string(url.substr(0, colon)));
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string host = lower(std::string(authority));
  if ((scheme == "https" && host.ends_with(":443")) || (scheme == "http" && host.ends_with(":80"))) {
    host.resize(host.rfind(':'));
  }
  if (host.empty()) return "null";
  return scheme + "://" + host;
}

std::string hostOf(std::string_view url) {
  const std::string origin = originOf(url);
  if (origin == "null") return {};
  std::string host = origin.substr(origin.find("://") + 3);
  if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
    host.resize(colon);
  }
  return host;
}

// The URI as filters see it: "The wildcard filter is compared to the URI
// after the URI has been normalized, any URI fragment has been removed"
// (ICoreWebView2::AddWebResourceRequestedFilter), and "the cases of request
// URIs and filter URIs with custom schemes will be normalized according to
// generic URI syntax rules" (ICoreWebView2CustomSchemeRegistration).
std::string normalizedUri(std::string_view url) {
  std::string uri(url.substr(0, url.find('#')));
  const auto colon = uri.find("://");
  if (colon == std::string::npos) return uri;
  const auto pathStart = uri.find_first_of("/?", colon + 3);
  const std::string head = lower(uri.substr(0, pathStart));
  const std::string rest = pathStart == std::string::npos ? "/" : uri.substr(pathStart);
  return head + (rest.starts_with("?") ? "/" + rest : rest);
}

// "a glob style wildcard string in which a `*` matches zero or more
// characters and a `?` matches exactly one character. These wildcard
// characters can be escaped using a backslash" (AddWebResourceRequestedFilter).
// AllowedOrigins: "`*` (matches 0 or more characters) and `?` (matches 0 or 1
// character)" (ICoreWebView2CustomSchemeRegistration::GetAllowedOrigins).
bool globMatches(std::string_view pattern, std::string_view text, bool questionMayBeEmpty) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '\\' && pattern.size() > 1) {
    return !text.empty() && text[0] == pattern[1] && globMatches(pattern.substr(2), text.substr(1), questionMayBeEmpty);
  }
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (globMatches(pattern.substr(1), text.substr(skip), questionMayBeEmpty)) return true;
    }
    return false;
  }
  if (pattern[0] == '?') {
    if (questionMayBeEmpty && globMatches(pattern.substr(1), text, true)) return true;
    return !text.empty() && globMatches(pattern.substr(1), text.substr(1), questionMayBeEmpty);
  }
  return !text.empty() && text[0] == pattern[0] && globMatches(pattern.substr(1), text.substr(1), questionMayBeEmpty);
}

template <class Enum>
struct Named {
  const char* name;
  Enum value;
};

const Named<COREWEBVIEW2_WEB_ERROR_STATUS> kWebErrors[] = {
    {"UNKNOWN", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
    {"CERTIFICATE_COMMON_NAME_IS_INCORRECT", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT},
    {"CERTIFICATE_EXPIRED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
    {"CLIENT_CERTIFICATE_CONTAINS_ERRORS", COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS},
    {"CERTIFICATE_REVOKED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
    {"CERTIFICATE_IS_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
    {"SERVER_UNREACHABLE", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
    {"TIMEOUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    {"ERROR_HTTP_INVALID_SERVER_RESPONSE", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {"CONNECTION_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
    {"CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    {"DISCONNECTED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    {"CANNOT_CONNECT", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    {"HOST_NAME_NOT_RESOLVED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
    {"OPERATION_CANCELED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
    {"REDIRECT_FAILED", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
    {"UNEXPECTED_ERROR", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR},
    {"VALID_AUTHENTICATION_CREDENTIALS_REQUIRED", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED},
    {"VALID_PROXY_AUTHENTICATION_REQUIRED", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
};

const Named<COREWEBVIEW2_PROCESS_FAILED_KIND> kProcessKinds[] = {
    {"BROWSER_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
    {"RENDER_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED},
    {"RENDER_PROCESS_UNRESPONSIVE", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE},
    {"FRAME_RENDER_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED},
    {"UTILITY_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED},
    {"SANDBOX_HELPER_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED},
    {"GPU_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED},
    {"PPAPI_PLUGIN_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED},
    {"PPAPI_BROKER_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED},
    {"UNKNOWN_PROCESS_EXITED", COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED},
};

const Named<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> kContexts[] = {
    {"ALL", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL},
    {"DOCUMENT", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
    {"IMAGE", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
    {"SCRIPT", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
    {"XML_HTTP_REQUEST", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
    {"FETCH", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
    {"OTHER", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER},
};

const Named<COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION> kCertificateActions[] = {
    {"ALWAYS_ALLOW", COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW},
    {"CANCEL", COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL},
    {"DEFAULT", COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT},
};

template <class Enum, std::size_t N>
std::optional<Enum> valueNamed(const Named<Enum> (&table)[N], const Json& name) {
  if (!name.is_string()) return std::nullopt;
  for (const auto& entry : table) {
    if (name.get<std::string>() == entry.name) return entry.value;
  }
  return std::nullopt;
}

template <class Enum, std::size_t N>
Json nameOf(const Named<Enum> (&table)[N], Enum value) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return static_cast<long long>(value);
}

bool answersAny(REFIID iid, std::initializer_list<const IID*> iids) {
  return std::any_of(iids.begin(), iids.end(), [&](const IID* known) { return IsEqualIID(iid, *known); });
}

// Everything left in `stream` from where it stands.
std::string readAll(IStream* stream) {
  std::string content;
  if (stream == nullptr) return content;
  char chunk[4096];
  for (;;) {
    ULONG count = 0;
    const HRESULT result = stream->lpVtbl->Read(stream, chunk, sizeof chunk, &count);
    content.append(chunk, count);
    if (FAILED(result) || result == S_FALSE || count == 0) return content;
  }
}

// ---- Deferral ------------------------------------------------------------------

class Deferral final : public Object {
 public:
  explicit Deferral(std::function<void()> done) : Object("Deferral"), m_done(std::move(done)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2Deferral) ? &m_face : nullptr; }
  ICoreWebView2Deferral* iface() { return reinterpret_cast<ICoreWebView2Deferral*>(&m_face); }

 private:
  // "Completes the associated deferred event. Complete should only be run
  // once for each deferral taken." (ICoreWebView2Deferral::Complete) A second
  // run is recorded as the program's misuse. What the completion lets go
  // on runs from the message queue, never inside Complete.
  static HRESULT STDMETHODCALLTYPE complete(ICoreWebView2Deferral* face) {
    auto& deferral = self<Deferral>(face);
    if (!deferral.m_done) {
      record({{"event", "misuse"}, {"what", "Complete ran twice on one deferral"}});
      return E_UNEXPECTED;
    }
    post(std::exchange(deferral.m_done, {}));
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2Deferral> kTable = [] {
    auto table = stubVtable<ICoreWebView2Deferral>();
    table.Complete = &complete;
    return table;
  }();
  std::function<void()> m_done;
  Face m_face{&kTable, this};
};

// Event args whose outcome is read when the handlers have returned without a
// deferral, or when the deferral taken is completed: "If a deferral is
// taken, then the web resource requested is blocked until the deferral is
// completed." (add_WebResourceRequested); the same holds for every event
// whose args offer GetDeferral ("Use this operation to complete the event at
// a later time").
class Deferrable : public Object {
 public:
  using Object::Object;
  // After the handlers ran: the outcome now, or when the deferral completes.
  void handlersReturned(std::function<void()> outcome) {
    m_outcome = std::move(outcome);
    if (!m_deferral) std::exchange(m_outcome, {})();
  }
  // One deferral per event: a second call hands out the same one.
  HRESULT giveDeferral(ICoreWebView2Deferral** out) {
    if (out == nullptr) return E_POINTER;
    if (!m_deferral) {
      addRef();  // the deferral keeps its args until it is completed
      auto* deferral = new Deferral([this] {
        if (m_outcome) std::exchange(m_outcome, {})();
        release();
      });
      m_deferral = Ref<ICoreWebView2Deferral>::adopt(deferral->iface());
    }
    *out = m_deferral.giveOut();
    return S_OK;
  }

 private:
  Ref<ICoreWebView2Deferral> m_deferral;
  std::function<void()> m_outcome;
};

// Property entries of an args object read from, or written to, one of its
// members (named by a pointer to it): a BOOL flag, a text, an enum value,
// and the event's deferral.
template <class Implementation, bool Implementation::*member, class Interface>
HRESULT STDMETHODCALLTYPE getFlag(Interface* face, BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = self<Implementation>(face).*member;
  return S_OK;
}
template <class Implementation, bool Implementation::*member, class Interface>
HRESULT STDMETHODCALLTYPE putFlag(Interface* face, BOOL value) {
  self<Implementation>(face).*member = value != FALSE;
  return S_OK;
}
template <class Implementation, std::wstring Implementation::*member, class Interface>
HRESULT STDMETHODCALLTYPE getText(Interface* face, LPWSTR* value) {
  return giveString(self<Implementation>(face).*member, value);
}
template <class Implementation, auto member, class Interface, class Value>
HRESULT STDMETHODCALLTYPE getValue(Interface* face, Value* value) {
  if (value == nullptr) return E_POINTER;
  *value = self<Implementation>(face).*member;
  return S_OK;
}
template <class Implementation, class Interface>
HRESULT STDMETHODCALLTYPE getDeferral(Interface* face, ICoreWebView2Deferral** deferral) {
  return self<Implementation>(face).giveDeferral(deferral);
}

// ---- Headers ---------------------------------------------------------------------

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

bool sameName(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

const std::wstring* findHeader(const HeaderList& headers, std::wstring_view name) {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return &value;
  }
  return nullptr;
}

Json headersJson(const HeaderList& headers) {
  Json list = Json::array();
  for (const auto& [name, value] : headers) list.push_back({utf8(name), utf8(value)});
  return list;
}

class RequestHeaders final : public Object {
 public:
  explicit RequestHeaders(HeaderList headers) : Object("HttpRequestHeaders"), m_headers(std::move(headers)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2HttpRequestHeaders) ? &m_face : nullptr; }
  ICoreWebView2HttpRequestHeaders* iface() { return reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(&m_face); }
  const HeaderList& headers() const { return m_headers; }

 private:
  static HRESULT STDMETHODCALLTYPE getHeader(ICoreWebView2HttpRequestHeaders* face, LPCWSTR name, LPWSTR* value) {
    const std::wstring* found = findHeader(self<RequestHeaders>(face).m_headers, name == nullptr ? L"" : name);
    if (found == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return giveString(*found, value);
  }
  static HRESULT STDMETHODCALLTYPE contains(ICoreWebView2HttpRequestHeaders* face, LPCWSTR name, BOOL* result) {
    if (result == nullptr) return E_POINTER;
    *result = findHeader(self<RequestHeaders>(face).m_headers, name == nullptr ? L"" : name) != nullptr;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE setHeader(ICoreWebView2HttpRequestHeaders* face, LPCWSTR name, LPCWSTR value) {
    auto& headers = self<RequestHeaders>(face).m_headers;
    std::erase_if(headers, [&](const auto& entry) { return sameName(entry.first, name); });
    headers.emplace_back(name, value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE removeHeader(ICoreWebView2HttpRequestHeaders* face, LPCWSTR name) {
    std::erase_if(self<RequestHeaders>(face).m_headers, [&](const auto& entry) { return sameName(entry.first, name); });
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2HttpRequestHeaders> kTable = [] {
    auto table = stubVtable<ICoreWebView2HttpRequestHeaders>();
    table.GetHeader = &getHeader;
    table.Contains = &contains;
    table.SetHeader = &setHeader;
    table.RemoveHeader = &removeHeader;
    return table;
  }();
  HeaderList m_headers;
  Face m_face{&kTable, this};
};

class ResponseHeaders final : public Object {
 public:
  explicit ResponseHeaders(HeaderList* headers, Object& owner)
      : Object("HttpResponseHeaders"), m_headers(headers), m_owner(owner) {
    m_owner.addRef();
  }
  ~ResponseHeaders() override { m_owner.release(); }
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2HttpResponseHeaders) ? &m_face : nullptr; }
  ICoreWebView2HttpResponseHeaders* iface() { return reinterpret_cast<ICoreWebView2HttpResponseHeaders*>(&m_face); }

 private:
  static HRESULT STDMETHODCALLTYPE appendHeader(ICoreWebView2HttpResponseHeaders* face, LPCWSTR name, LPCWSTR value) {
    self<ResponseHeaders>(face).m_headers->emplace_back(name, value);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE contains(ICoreWebView2HttpResponseHeaders* face, LPCWSTR name, BOOL* result) {
    if (result == nullptr) return E_POINTER;
    *result = findHeader(*self<ResponseHeaders>(face).m_headers, name == nullptr ? L"" : name) != nullptr;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getHeader(ICoreWebView2HttpResponseHeaders* face, LPCWSTR name, LPWSTR* value) {
    const std::wstring* found = findHeader(*self<ResponseHeaders>(face).m_headers, name == nullptr ? L"" : name);
    if (found == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return giveString(*found, value);
  }
  static inline const VtableOf<ICoreWebView2HttpResponseHeaders> kTable = [] {
    auto table = stubVtable<ICoreWebView2HttpResponseHeaders>();
    table.AppendHeader = &appendHeader;
    table.Contains = &contains;
    table.GetHeader = &getHeader;
    return table;
  }();
  HeaderList* m_headers;
  Object& m_owner;
  Face m_face{&kTable, this};
};

// ---- Web resource request and response -----------------------------------------

class Response final : public Object {
 public:
  Response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers)
      : Object("WebResourceResponse"), m_content(Ref<IStream>::share(content)), m_status(status),
        m_reason(reason == nullptr ? L"" : reason) {
    // "The `headers` parameter is the raw response header string delimited
    // by newline." (ICoreWebView2Environment::CreateWebResourceResponse)
    std::wstring_view rest = headers == nullptr ? L"" : headers;
    while (!rest.empty()) {
      const auto end = rest.find(L'\n');
      std::wstring_view line = rest.substr(0, end);
      rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
      if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
      const auto colon = line.find(L':');
      if (colon == std::wstring_view::npos) continue;
      std::wstring_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == L' ') value.remove_prefix(1);
      m_headers.emplace_back(std::wstring(line.substr(0, colon)), std::wstring(value));
    }
  }
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2WebResourceResponse) ? &m_face : nullptr; }
  ICoreWebView2WebResourceResponse* iface() { return reinterpret_cast<ICoreWebView2WebResourceResponse*>(&m_face); }

  // What the page receives.
  Json received() const {
    return {{"status", m_status}, {"reason", utf8(m_reason)}, {"headers", headersJson(m_headers)},
            {"body", readAll(m_content.get())}};
  }

 private:
  static HRESULT STDMETHODCALLTYPE getContent(ICoreWebView2WebResourceResponse* face, IStream** content) {
    if (content == nullptr) return E_POINTER;
    *content = self<Response>(face).m_content.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putContent(ICoreWebView2WebResourceResponse* face, IStream* content) {
    self<Response>(face).m_content = Ref<IStream>::share(content);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getHeaders(ICoreWebView2WebResourceResponse* face,
                                              ICoreWebView2HttpResponseHeaders** headers) {
    if (headers == nullptr) return E_POINTER;
    auto& response = self<Response>(face);
    *headers = (new ResponseHeaders(&response.m_headers, response))->iface();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getStatus(ICoreWebView2WebResourceResponse* face, int* status) {
    if (status == nullptr) return E_POINTER;
    *status = self<Response>(face).m_status;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putStatus(ICoreWebView2WebResourceResponse* face, int status) {
    self<Response>(face).m_status = status;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getReason(ICoreWebView2WebResourceResponse* face, LPWSTR* reason) {
    return giveString(self<Response>(face).m_reason, reason);
  }
  static HRESULT STDMETHODCALLTYPE putReason(ICoreWebView2WebResourceResponse* face, LPCWSTR reason) {
    self<Response>(face).m_reason = reason == nullptr ? L"" : reason;
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2WebResourceResponse> kTable = [] {
    auto table = stubVtable<ICoreWebView2WebResourceResponse>();
    table.get_Content = &getContent;
    table.put_Content = &putContent;
    table.get_Headers = &getHeaders;
    table.get_StatusCode = &getStatus;
    table.put_StatusCode = &putStatus;
    table.get_ReasonPhrase = &getReason;
    table.put_ReasonPhrase = &putReason;
    return table;
  }();
  Ref<IStream> m_content;
  int m_status;
  std::wstring m_reason;
  HeaderList m_headers;
  Face m_face{&kTable, this};
};

class Request final : public Object {
 public:
  Request(std::wstring uri, std::wstring method, HeaderList headers, const std::string& body, bool hasBody)
      : Object("WebResourceRequest"), m_uri(std::move(uri)), m_method(std::move(method)),
        m_headers(Ref<ICoreWebView2HttpRequestHeaders>::adopt((new RequestHeaders(std::move(headers)))->iface())) {
    // "The HTTP request message body as stream. POST data should be here.
    // ... `Null` means no content data." (ICoreWebView2WebResourceRequest::get_Content)
    if (hasBody) {
      m_content = Ref<IStream>::adopt(
          SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    }
  }
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2WebResourceRequest) ? &m_face : nullptr; }
  ICoreWebView2WebResourceRequest* iface() { return reinterpret_cast<ICoreWebView2WebResourceRequest*>(&m_face); }

 private:
  static HRESULT STDMETHODCALLTYPE getUri(ICoreWebView2WebResourceRequest* face, LPWSTR* uri) {
    return giveString(self<Request>(face).m_uri, uri);
  }
  static HRESULT STDMETHODCALLTYPE getMethod(ICoreWebView2WebResourceRequest* face, LPWSTR* method) {
    return giveString(self<Request>(face).m_method, method);
  }
  static HRESULT STDMETHODCALLTYPE getContent(ICoreWebView2WebResourceRequest* face, IStream** content) {
    if (content == nullptr) return E_POINTER;
    *content = self<Request>(face).m_content.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getHeaders(ICoreWebView2WebResourceRequest* face,
                                              ICoreWebView2HttpRequestHeaders** headers) {
    if (headers == nullptr) return E_POINTER;
    *headers = self<Request>(face).m_headers.giveOut();
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2WebResourceRequest> kTable = [] {
    auto table = stubVtable<ICoreWebView2WebResourceRequest>();
    table.get_Uri = &getUri;
    table.get_Method = &getMethod;
    table.get_Content = &getContent;
    table.get_Headers = &getHeaders;
    return table;
  }();
  std::wstring m_uri;
  std::wstring m_method;
  Ref<ICoreWebView2HttpRequestHeaders> m_headers;
  Ref<IStream> m_content;
  Face m_face{&kTable, this};
};

class ResourceRequestedArgs final : public Deferrable {
 public:
  ResourceRequestedArgs(Ref<ICoreWebView2WebResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : Deferrable("WebResourceRequestedEventArgs"), m_request(std::move(request)), m_context(context) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2WebResourceRequestedEventArgs,
                            &IID_ICoreWebView2WebResourceRequestedEventArgs2})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2WebResourceRequestedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(&m_face);
  }
  ICoreWebView2WebResourceResponse* response() const { return m_response.get(); }

 private:
  using Face2 = ICoreWebView2WebResourceRequestedEventArgs2;
  static HRESULT STDMETHODCALLTYPE getRequest(Face2* face, ICoreWebView2WebResourceRequest** request) {
    if (request == nullptr) return E_POINTER;
    *request = self<ResourceRequestedArgs>(face).m_request.giveOut();
    return S_OK;
  }
  // "A placeholder for the web resource response object. If this object is
  // set, the web resource request is completed with the specified response."
  static HRESULT STDMETHODCALLTYPE getResponse(Face2* face, ICoreWebView2WebResourceResponse** response) {
    if (response == nullptr) return E_POINTER;
    *response = self<ResourceRequestedArgs>(face).m_response.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putResponse(Face2* face, ICoreWebView2WebResourceResponse* response) {
    self<ResourceRequestedArgs>(face).m_response = Ref<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getDeferral(Face2* face, ICoreWebView2Deferral** deferral) {
    return self<ResourceRequestedArgs>(face).giveDeferral(deferral);
  }
  static HRESULT STDMETHODCALLTYPE getContext(Face2* face, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
    if (context == nullptr) return E_POINTER;
    *context = self<ResourceRequestedArgs>(face).m_context;
    return S_OK;
  }
  // Requests of documents (pages and their frames) are the DOCUMENT source
  // kind: the stand-in has no workers.
  static HRESULT STDMETHODCALLTYPE getSourceKind(Face2*, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    return S_OK;
  }
  static inline const VtableOf<Face2> kTable = [] {
    auto table = stubVtable<Face2>();
    table.get_Request = &getRequest;
    table.get_Response = &getResponse;
    table.put_Response = &putResponse;
    table.GetDeferral = &getDeferral;
    table.get_ResourceContext = &getContext;
    table.get_RequestedSourceKind = &getSourceKind;
    return table;
  }();
  Ref<ICoreWebView2WebResourceRequest> m_request;
  Ref<ICoreWebView2WebResourceResponse> m_response;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT m_context;
  Face m_face{&kTable, this};
};

// ---- Navigation event args -------------------------------------------------------

class NavigationStartingArgs final : public Object {
 public:
  NavigationStartingArgs(std::wstring uri, UINT64 id, bool user, COREWEBVIEW2_NAVIGATION_KIND kind)
      : Object("NavigationStartingEventArgs"), m_uri(std::move(uri)), m_id(id), m_user(user), m_kind(kind),
        m_headers(Ref<ICoreWebView2HttpRequestHeaders>::adopt((new RequestHeaders({}))->iface())) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2NavigationStartingEventArgs,
                            &IID_ICoreWebView2NavigationStartingEventArgs2,
                            &IID_ICoreWebView2NavigationStartingEventArgs3})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2NavigationStartingEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(&m_face);
  }
  bool cancelled() const { return m_cancel; }

 private:
  using Face3 = ICoreWebView2NavigationStartingEventArgs3;
  static HRESULT STDMETHODCALLTYPE getUri(Face3* face, LPWSTR* uri) {
    return giveString(self<NavigationStartingArgs>(face).m_uri, uri);
  }
  static HRESULT STDMETHODCALLTYPE getUser(Face3* face, BOOL* user) {
    if (user == nullptr) return E_POINTER;
    *user = self<NavigationStartingArgs>(face).m_user;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getRedirected(Face3*, BOOL* redirected) {
    if (redirected == nullptr) return E_POINTER;
    *redirected = FALSE;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getHeaders(Face3* face, ICoreWebView2HttpRequestHeaders** headers) {
    if (headers == nullptr) return E_POINTER;
    *headers = self<NavigationStartingArgs>(face).m_headers.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getCancel(Face3* face, BOOL* cancel) {
    if (cancel == nullptr) return E_POINTER;
    *cancel = self<NavigationStartingArgs>(face).m_cancel;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putCancel(Face3* face, BOOL cancel) {
    self<NavigationStartingArgs>(face).m_cancel = cancel != FALSE;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getId(Face3* face, UINT64* id) {
    if (id == nullptr) return E_POINTER;
    *id = self<NavigationStartingArgs>(face).m_id;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getKind(Face3* face, COREWEBVIEW2_NAVIGATION_KIND* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = self<NavigationStartingArgs>(face).m_kind;
    return S_OK;
  }
  static inline const VtableOf<Face3> kTable = [] {
    auto table = stubVtable<Face3>();
    table.get_Uri = &getUri;
    table.get_IsUserInitiated = &getUser;
    table.get_NavigationKind = &getKind;
    table.get_IsRedirected = &getRedirected;
    table.get_RequestHeaders = &getHeaders;
    table.get_Cancel = &getCancel;
    table.put_Cancel = &putCancel;
    table.get_NavigationId = &getId;
    return table;
  }();
  std::wstring m_uri;
  UINT64 m_id;
  bool m_user;
  COREWEBVIEW2_NAVIGATION_KIND m_kind;
  bool m_cancel = false;
  Ref<ICoreWebView2HttpRequestHeaders> m_headers;
  Face m_face{&kTable, this};
};

class ContentLoadingArgs final : public Object {
 public:
  ContentLoadingArgs(UINT64 id, bool errorPage) : Object("ContentLoadingEventArgs"), m_id(id), m_errorPage(errorPage) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2ContentLoadingEventArgs) ? &m_face : nullptr; }
  ICoreWebView2ContentLoadingEventArgs* iface() { return reinterpret_cast<ICoreWebView2ContentLoadingEventArgs*>(&m_face); }

 private:
  static HRESULT STDMETHODCALLTYPE getErrorPage(ICoreWebView2ContentLoadingEventArgs* face, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = self<ContentLoadingArgs>(face).m_errorPage;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getId(ICoreWebView2ContentLoadingEventArgs* face, UINT64* id) {
    if (id == nullptr) return E_POINTER;
    *id = self<ContentLoadingArgs>(face).m_id;
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2ContentLoadingEventArgs> kTable = [] {
    auto table = stubVtable<ICoreWebView2ContentLoadingEventArgs>();
    table.get_IsErrorPage = &getErrorPage;
    table.get_NavigationId = &getId;
    return table;
  }();
  UINT64 m_id;
  bool m_errorPage;
  Face m_face{&kTable, this};
};

class NavigationCompletedArgs final : public Object {
 public:
  NavigationCompletedArgs(UINT64 id, std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error)
      : Object("NavigationCompletedEventArgs"), m_id(id), m_error(error) {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2NavigationCompletedEventArgs) ? &m_face : nullptr;
  }
  ICoreWebView2NavigationCompletedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(&m_face);
  }

 private:
  static HRESULT STDMETHODCALLTYPE getSuccess(ICoreWebView2NavigationCompletedEventArgs* face, BOOL* success) {
    if (success == nullptr) return E_POINTER;
    *success = !self<NavigationCompletedArgs>(face).m_error.has_value();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getStatus(ICoreWebView2NavigationCompletedEventArgs* face,
                                             COREWEBVIEW2_WEB_ERROR_STATUS* status) {
    if (status == nullptr) return E_POINTER;
    *status = self<NavigationCompletedArgs>(face).m_error.value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getId(ICoreWebView2NavigationCompletedEventArgs* face, UINT64* id) {
    if (id == nullptr) return E_POINTER;
    *id = self<NavigationCompletedArgs>(face).m_id;
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2NavigationCompletedEventArgs> kTable = [] {
    auto table = stubVtable<ICoreWebView2NavigationCompletedEventArgs>();
    table.get_IsSuccess = &getSuccess;
    table.get_WebErrorStatus = &getStatus;
    table.get_NavigationId = &getId;
    return table;
  }();
  UINT64 m_id;
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> m_error;
  Face m_face{&kTable, this};
};

// ---- Other event args ---------------------------------------------------------------

class ProcessFailedArgs final : public Object {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : Object("ProcessFailedEventArgs"), m_kind(kind) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2ProcessFailedEventArgs, &IID_ICoreWebView2ProcessFailedEventArgs2,
                            &IID_ICoreWebView2ProcessFailedEventArgs3})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2ProcessFailedEventArgs* iface() { return reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(&m_face); }

 private:
  using Face3 = ICoreWebView2ProcessFailedEventArgs3;
  static HRESULT STDMETHODCALLTYPE getKind(Face3* face, COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = self<ProcessFailedArgs>(face).m_kind;
    return S_OK;
  }
  // The stand-in's processes only ever end "unexpectedly".
  static HRESULT STDMETHODCALLTYPE getReason(Face3*, COREWEBVIEW2_PROCESS_FAILED_REASON* reason) {
    if (reason == nullptr) return E_POINTER;
    *reason = COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getExitCode(Face3*, int* code) {
    if (code == nullptr) return E_POINTER;
    *code = 1;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getDescription(Face3*, LPWSTR* description) { return giveString(L"", description); }
  static inline const VtableOf<Face3> kTable = [] {
    auto table = stubVtable<Face3>();
    table.get_ProcessFailedKind = &getKind;
    table.get_Reason = &getReason;
    table.get_ExitCode = &getExitCode;
    table.get_ProcessDescription = &getDescription;
    return table;
  }();
  COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
  Face m_face{&kTable, this};
};

class NewWindowArgs final : public Deferrable {
 public:
  NewWindowArgs(std::wstring uri, bool user) : Deferrable("NewWindowRequestedEventArgs"), m_uri(std::move(uri)), m_user(user) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2NewWindowRequestedEventArgs, &IID_ICoreWebView2NewWindowRequestedEventArgs2,
                            &IID_ICoreWebView2NewWindowRequestedEventArgs3})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2NewWindowRequestedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(&m_face);
  }
  bool handled() const { return m_handled; }
  bool newWindowSet() const { return static_cast<bool>(m_newWindow); }

 private:
  using Face3 = ICoreWebView2NewWindowRequestedEventArgs3;
  static HRESULT STDMETHODCALLTYPE getUri(Face3* face, LPWSTR* uri) { return giveString(self<NewWindowArgs>(face).m_uri, uri); }
  static HRESULT STDMETHODCALLTYPE putNewWindow(Face3* face, ICoreWebView2* window) {
    auto& args = self<NewWindowArgs>(face);
    // "After setting new window it cannot be changed and error will be return otherwise."
    if (args.m_newWindow) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    args.m_newWindow = Ref<ICoreWebView2>::share(window);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getNewWindow(Face3* face, ICoreWebView2** window) {
    if (window == nullptr) return E_POINTER;
    *window = self<NewWindowArgs>(face).m_newWindow.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putHandled(Face3* face, BOOL handled) {
    self<NewWindowArgs>(face).m_handled = handled != FALSE;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getHandled(Face3* face, BOOL* handled) {
    if (handled == nullptr) return E_POINTER;
    *handled = self<NewWindowArgs>(face).m_handled;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getUser(Face3* face, BOOL* user) {
    if (user == nullptr) return E_POINTER;
    *user = self<NewWindowArgs>(face).m_user;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getDeferral(Face3* face, ICoreWebView2Deferral** deferral) {
    return self<NewWindowArgs>(face).giveDeferral(deferral);
  }
  static HRESULT STDMETHODCALLTYPE getName(Face3*, LPWSTR* name) { return giveString(L"", name); }
  static inline const VtableOf<Face3> kTable = [] {
    auto table = stubVtable<Face3>();
    table.get_Uri = &getUri;
    table.put_NewWindow = &putNewWindow;
    table.get_NewWindow = &getNewWindow;
    table.put_Handled = &putHandled;
    table.get_Handled = &getHandled;
    table.get_IsUserInitiated = &getUser;
    table.GetDeferral = &getDeferral;
    table.get_Name = &getName;
    return table;
  }();
  std::wstring m_uri;
  bool m_user;
  // "The default value is `FALSE`." (put_Handled)
  bool m_handled = false;
  Ref<ICoreWebView2> m_newWindow;
  Face m_face{&kTable, this};
};

class Certificate final : public Object {
 public:
  explicit Certificate(std::wstring pem) : Object("Certificate"), m_pem(std::move(pem)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2Certificate) ? &m_face : nullptr; }
  ICoreWebView2Certificate* iface() { return reinterpret_cast<ICoreWebView2Certificate*>(&m_face); }

 private:
  static HRESULT STDMETHODCALLTYPE toPem(ICoreWebView2Certificate* face, LPWSTR* pem) {
    return giveString(self<Certificate>(face).m_pem, pem);
  }
  static inline const VtableOf<ICoreWebView2Certificate> kTable = [] {
    auto table = stubVtable<ICoreWebView2Certificate>();
    table.ToPemEncoding = &toPem;
    return table;
  }();
  std::wstring m_pem;
  Face m_face{&kTable, this};
};

class CertificateErrorArgs final : public Deferrable {
 public:
  CertificateErrorArgs(std::wstring uri, std::wstring pem, COREWEBVIEW2_WEB_ERROR_STATUS status)
      : Deferrable("ServerCertificateErrorDetectedEventArgs"), m_uri(std::move(uri)),
        m_certificate(Ref<ICoreWebView2Certificate>::adopt((new Certificate(std::move(pem)))->iface())), m_status(status) {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs) ? &m_face : nullptr;
  }
  ICoreWebView2ServerCertificateErrorDetectedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(&m_face);
  }
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action() const { return m_action; }

 private:
  using Face1 = ICoreWebView2ServerCertificateErrorDetectedEventArgs;
  static HRESULT STDMETHODCALLTYPE getStatus(Face1* face, COREWEBVIEW2_WEB_ERROR_STATUS* status) {
    if (status == nullptr) return E_POINTER;
    *status = self<CertificateErrorArgs>(face).m_status;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getUri(Face1* face, LPWSTR* uri) {
    return giveString(self<CertificateErrorArgs>(face).m_uri, uri);
  }
  static HRESULT STDMETHODCALLTYPE getCertificate(Face1* face, ICoreWebView2Certificate** certificate) {
    if (certificate == nullptr) return E_POINTER;
    *certificate = self<CertificateErrorArgs>(face).m_certificate.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getAction(Face1* face, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* action) {
    if (action == nullptr) return E_POINTER;
    *action = self<CertificateErrorArgs>(face).m_action;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putAction(Face1* face, COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action) {
    self<CertificateErrorArgs>(face).m_action = action;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getDeferral(Face1* face, ICoreWebView2Deferral** deferral) {
    return self<CertificateErrorArgs>(face).giveDeferral(deferral);
  }
  static inline const VtableOf<Face1> kTable = [] {
    auto table = stubVtable<Face1>();
    table.get_ErrorStatus = &getStatus;
    table.get_RequestUri = &getUri;
    table.get_ServerCertificate = &getCertificate;
    table.get_Action = &getAction;
    table.put_Action = &putAction;
    table.GetDeferral = &getDeferral;
    return table;
  }();
  std::wstring m_uri;
  Ref<ICoreWebView2Certificate> m_certificate;
  COREWEBVIEW2_WEB_ERROR_STATUS m_status;
  // "The default value is `COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT`." (get_Action)
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION m_action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
  Face m_face{&kTable, this};
};

// ---- The user's requests: downloads, passwords, permissions, menus, keys ---------------

class DownloadOperation final : public Object {
 public:
  DownloadOperation(std::wstring uri, std::wstring path)
      : Object("DownloadOperation"), m_uri(std::move(uri)), m_path(std::move(path)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2DownloadOperation) ? &m_face : nullptr; }
  ICoreWebView2DownloadOperation* iface() { return reinterpret_cast<ICoreWebView2DownloadOperation*>(&m_face); }
  void setPath(std::wstring path) { m_path = std::move(path); }

 private:
  // "The absolute path to the download file, including file name. Host can
  // change this from `ICoreWebView2DownloadStartingEventArgs`." (ResultFilePath)
  static const VtableOf<ICoreWebView2DownloadOperation> kTable;
  std::wstring m_uri;
  std::wstring m_path;
  Face m_face{&kTable, this};
};

const VtableOf<ICoreWebView2DownloadOperation> DownloadOperation::kTable = [] {
  auto table = stubVtable<ICoreWebView2DownloadOperation>();
  table.get_Uri = &getText<DownloadOperation, &DownloadOperation::m_uri>;
  table.get_ResultFilePath = &getText<DownloadOperation, &DownloadOperation::m_path>;
  return table;
}();

class DownloadStartingArgs final : public Deferrable {
 public:
  DownloadStartingArgs(std::wstring uri, std::wstring path)
      : Deferrable("DownloadStartingEventArgs"), m_path(path),
        m_operation(Ref<ICoreWebView2DownloadOperation>::adopt((new DownloadOperation(std::move(uri), path))->iface())) {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2DownloadStartingEventArgs) ? &m_face : nullptr;
  }
  ICoreWebView2DownloadStartingEventArgs* iface() { return reinterpret_cast<ICoreWebView2DownloadStartingEventArgs*>(&m_face); }
  bool cancelled() const { return m_cancel; }
  bool handled() const { return m_handled; }
  const std::wstring& path() const { return m_path; }

 private:
  using Face1 = ICoreWebView2DownloadStartingEventArgs;
  static HRESULT STDMETHODCALLTYPE getOperation(Face1* face, ICoreWebView2DownloadOperation** operation) {
    if (operation == nullptr) return E_POINTER;
    *operation = self<DownloadStartingArgs>(face).m_operation.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putPath(Face1* face, LPCWSTR path) {
    auto& args = self<DownloadStartingArgs>(face);
    args.m_path = path == nullptr ? L"" : path;
    self<DownloadOperation>(args.m_operation.get()).setPath(args.m_path);
    return S_OK;
  }
  static const VtableOf<Face1> kTable;
  std::wstring m_path;
  Ref<ICoreWebView2DownloadOperation> m_operation;
  bool m_cancel = false;
  // "By default the value is `FALSE` and the default download dialog is shown."
  bool m_handled = false;
  Face m_face{&kTable, this};
};

const VtableOf<DownloadStartingArgs::Face1> DownloadStartingArgs::kTable = [] {
  using Self = DownloadStartingArgs;
  auto table = stubVtable<Face1>();
  table.get_DownloadOperation = &getOperation;
  table.get_Cancel = &getFlag<Self, &Self::m_cancel>;
  table.put_Cancel = &putFlag<Self, &Self::m_cancel>;
  table.get_ResultFilePath = &getText<Self, &Self::m_path>;
  table.put_ResultFilePath = &putPath;
  table.get_Handled = &getFlag<Self, &Self::m_handled>;
  table.put_Handled = &putFlag<Self, &Self::m_handled>;
  table.GetDeferral = &getDeferral<Self>;
  return table;
}();

class AuthenticationResponse final : public Object {
 public:
  AuthenticationResponse() : Object("BasicAuthenticationResponse") {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2BasicAuthenticationResponse) ? &m_face : nullptr;
  }
  ICoreWebView2BasicAuthenticationResponse* iface() {
    return reinterpret_cast<ICoreWebView2BasicAuthenticationResponse*>(&m_face);
  }
  bool given() const { return !m_user.empty() || !m_password.empty(); }

 private:
  using Face1 = ICoreWebView2BasicAuthenticationResponse;
  template <std::wstring AuthenticationResponse::*member>
  static HRESULT STDMETHODCALLTYPE putText(Face1* face, LPCWSTR value) {
    self<AuthenticationResponse>(face).*member = value == nullptr ? L"" : value;
    return S_OK;
  }
  static const VtableOf<Face1> kTable;
  std::wstring m_user;
  std::wstring m_password;
  Face m_face{&kTable, this};
};

const VtableOf<AuthenticationResponse::Face1> AuthenticationResponse::kTable = [] {
  using Self = AuthenticationResponse;
  auto table = stubVtable<Face1>();
  table.get_UserName = &getText<Self, &Self::m_user>;
  table.put_UserName = &putText<&Self::m_user>;
  table.get_Password = &getText<Self, &Self::m_password>;
  table.put_Password = &putText<&Self::m_password>;
  return table;
}();

class AuthenticationArgs final : public Deferrable {
 public:
  AuthenticationArgs(std::wstring uri, std::wstring challenge)
      : Deferrable("BasicAuthenticationRequestedEventArgs"), m_uri(std::move(uri)), m_challenge(std::move(challenge)),
        m_response(Ref<ICoreWebView2BasicAuthenticationResponse>::adopt((new AuthenticationResponse)->iface())) {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2BasicAuthenticationRequestedEventArgs) ? &m_face : nullptr;
  }
  ICoreWebView2BasicAuthenticationRequestedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2BasicAuthenticationRequestedEventArgs*>(&m_face);
  }
  // "Cancel the authentication request. ... If set to true, Response will be
  // ignored." "If the host sets the Cancel property to false but does not
  // provide either UserName or Password properties on the Response
  // property, then WebView2 will show the default authentication challenge
  // dialog prompt to the user." (add_BasicAuthenticationRequested)
  const char* outcome() const {
    if (m_cancel) return "cancelled";
    return self<AuthenticationResponse>(m_response.get()).given() ? "credentials" : "dialog";
  }

 private:
  using Face1 = ICoreWebView2BasicAuthenticationRequestedEventArgs;
  static HRESULT STDMETHODCALLTYPE getResponse(Face1* face, ICoreWebView2BasicAuthenticationResponse** response) {
    if (response == nullptr) return E_POINTER;
    *response = self<AuthenticationArgs>(face).m_response.giveOut();
    return S_OK;
  }
  static const VtableOf<Face1> kTable;
  std::wstring m_uri;
  std::wstring m_challenge;
  Ref<ICoreWebView2BasicAuthenticationResponse> m_response;
  // "False by default." (Cancel)
  bool m_cancel = false;
  Face m_face{&kTable, this};
};

const VtableOf<AuthenticationArgs::Face1> AuthenticationArgs::kTable = [] {
  using Self = AuthenticationArgs;
  auto table = stubVtable<Face1>();
  table.get_Uri = &getText<Self, &Self::m_uri>;
  table.get_Challenge = &getText<Self, &Self::m_challenge>;
  table.get_Response = &getResponse;
  table.get_Cancel = &getFlag<Self, &Self::m_cancel>;
  table.put_Cancel = &putFlag<Self, &Self::m_cancel>;
  table.GetDeferral = &getDeferral<Self>;
  return table;
}();

const Named<COREWEBVIEW2_PERMISSION_KIND> kPermissionKinds[] = {
    {"UNKNOWN_PERMISSION", COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION},
    {"MICROPHONE", COREWEBVIEW2_PERMISSION_KIND_MICROPHONE},
    {"CAMERA", COREWEBVIEW2_PERMISSION_KIND_CAMERA},
    {"GEOLOCATION", COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION},
    {"NOTIFICATIONS", COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS},
    {"CLIPBOARD_READ", COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ},
    // "Indicates permission to access the local network, independently of
    // loopback access. Eligible document requests dispatch
    // `PermissionRequested`." "Indicates permission to access the loopback
    // network, such as localhost, 127.0.0.1, or ::1." (COREWEBVIEW2_PERMISSION_KIND)
    {"LOCAL_NETWORK", COREWEBVIEW2_PERMISSION_KIND_LOCAL_NETWORK},
    {"LOOPBACK_NETWORK", COREWEBVIEW2_PERMISSION_KIND_LOOPBACK_NETWORK},
};

const Named<COREWEBVIEW2_PERMISSION_STATE> kPermissionStates[] = {
    {"DEFAULT", COREWEBVIEW2_PERMISSION_STATE_DEFAULT},
    {"ALLOW", COREWEBVIEW2_PERMISSION_STATE_ALLOW},
    {"DENY", COREWEBVIEW2_PERMISSION_STATE_DENY},
};

class PermissionArgs final : public Deferrable {
 public:
  PermissionArgs(std::wstring origin, COREWEBVIEW2_PERMISSION_KIND kind, bool user)
      : Deferrable("PermissionRequestedEventArgs"), m_origin(std::move(origin)), m_kind(kind), m_user(user) {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2PermissionRequestedEventArgs) ? &m_face : nullptr;
  }
  ICoreWebView2PermissionRequestedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2PermissionRequestedEventArgs*>(&m_face);
  }
  COREWEBVIEW2_PERMISSION_STATE state() const { return m_state; }

 private:
  using Face1 = ICoreWebView2PermissionRequestedEventArgs;
  static HRESULT STDMETHODCALLTYPE putState(Face1* face, COREWEBVIEW2_PERMISSION_STATE state) {
    self<PermissionArgs>(face).m_state = state;
    return S_OK;
  }
  // Uri: "The origin of the web content that requests the permission."
  static const VtableOf<Face1> kTable;
  std::wstring m_origin;
  COREWEBVIEW2_PERMISSION_KIND m_kind;
  bool m_user;
  // "The default value is `COREWEBVIEW2_PERMISSION_STATE_DEFAULT`." (State)
  COREWEBVIEW2_PERMISSION_STATE m_state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  Face m_face{&kTable, this};
};

const VtableOf<PermissionArgs::Face1> PermissionArgs::kTable = [] {
  using Self = PermissionArgs;
  auto table = stubVtable<Face1>();
  table.get_Uri = &getText<Self, &Self::m_origin>;
  table.get_PermissionKind = &getValue<Self, &Self::m_kind>;
  table.get_IsUserInitiated = &getFlag<Self, &Self::m_user>;
  table.get_State = &getValue<Self, &Self::m_state>;
  table.put_State = &putState;
  table.GetDeferral = &getDeferral<Self>;
  return table;
}();

// The web view's profile: the permission states stored in it.
// "Sets permission state for the given permission kind and origin
// asynchronously. The change persists across sessions until it is changed by
// another call to `SetPermissionState` ..." "The origin should have a valid
// scheme and host (e.g. "https://www.example.com"), otherwise the method
// fails with `E_INVALIDARG`. Additional URI parts like path and fragment are
// ignored." (ICoreWebView2Profile4::SetPermissionState)
class Profile final : public Object {
 public:
  explicit Profile(int webview) : Object("CoreWebView2Profile"), m_webview(webview) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2Profile, &IID_ICoreWebView2Profile2, &IID_ICoreWebView2Profile3,
                            &IID_ICoreWebView2Profile4})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2Profile* iface() { return reinterpret_cast<ICoreWebView2Profile*>(&m_face); }
  // The state stored for `kind` and the origin of `uri`; DEFAULT when none.
  COREWEBVIEW2_PERMISSION_STATE stored(COREWEBVIEW2_PERMISSION_KIND kind, const std::string& uri) const {
    const auto found = m_states.find({kind, originOf(uri)});
    return found == m_states.end() ? COREWEBVIEW2_PERMISSION_STATE_DEFAULT : found->second;
  }

 private:
  using Face4 = ICoreWebView2Profile4;
  // "scheme://host[:port]" of `uri`, or empty when it has no scheme and host.
  static std::string originOf(const std::string& uri) {
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos || scheme == 0) return {};
    const auto end = uri.find_first_of("/?#", scheme + 3);
    const std::string origin = uri.substr(0, end);
    return origin.size() > scheme + 3 ? origin : std::string();
  }
  static HRESULT STDMETHODCALLTYPE setPermissionState(Face4* face, COREWEBVIEW2_PERMISSION_KIND kind, LPCWSTR origin,
                                                      COREWEBVIEW2_PERMISSION_STATE state,
                                                      ICoreWebView2SetPermissionStateCompletedHandler* handler) {
    auto& profile = self<Profile>(face);
    const std::string given = utf8(origin);
    const std::string key = originOf(given);
    record({{"event", "set_permission_state"}, {"webview", profile.m_webview}, {"kind", nameOf(kPermissionKinds, kind)},
            {"origin", given}, {"state", nameOf(kPermissionStates, state)}, {"valid", !key.empty()}});
    if (key.empty()) return E_INVALIDARG;
    // "Setting the state to `COREWEBVIEW2_PERMISSION_STATE_DEFAULT` will
    // erase any state saved in the profile and restore the default behavior."
    if (state == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) {
      profile.m_states.erase({kind, key});
    } else {
      profile.m_states[{kind, key}] = state;
    }
    if (handler != nullptr) {
      auto done = Ref<ICoreWebView2SetPermissionStateCompletedHandler>::share(handler);
      post([done] { done.get()->lpVtbl->Invoke(done.get(), S_OK); });
    }
    return S_OK;
  }
  static inline const VtableOf<Face4> kTable = [] {
    auto table = stubVtable<Face4>();
    table.SetPermissionState = &setPermissionState;
    return table;
  }();
  int m_webview;
  std::map<std::pair<COREWEBVIEW2_PERMISSION_KIND, std::string>, COREWEBVIEW2_PERMISSION_STATE> m_states;
  Face m_face{&kTable, this};
};

class MenuItems;

class MenuItem final : public Object {
 public:
  MenuItem(std::wstring name, INT32 id, Ref<ICoreWebView2ContextMenuItemCollection> children)
      : Object("ContextMenuItem"), m_name(std::move(name)), m_id(id), m_children(std::move(children)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2ContextMenuItem) ? &m_face : nullptr; }
  ICoreWebView2ContextMenuItem* iface() { return reinterpret_cast<ICoreWebView2ContextMenuItem*>(&m_face); }
  Json names() const;

 private:
  using Face1 = ICoreWebView2ContextMenuItem;
  static HRESULT STDMETHODCALLTYPE getKind(Face1* face, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = self<MenuItem>(face).m_children ? COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SUBMENU
                                            : COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
    return S_OK;
  }
  // "Gets the list of children menu items through a
  // `ContextMenuItemCollection` if the kind is Submenu. If the kind is not
  // submenu, will return null."
  static HRESULT STDMETHODCALLTYPE getChildren(Face1* face, ICoreWebView2ContextMenuItemCollection** children) {
    if (children == nullptr) return E_POINTER;
    *children = self<MenuItem>(face).m_children.giveOut();
    return S_OK;
  }
  // The stand-in's labels are the names: no localization.
  static const VtableOf<Face1> kTable;
  std::wstring m_name;
  INT32 m_id;
  Ref<ICoreWebView2ContextMenuItemCollection> m_children;
  Face m_face{&kTable, this};
};

const VtableOf<MenuItem::Face1> MenuItem::kTable = [] {
  auto table = stubVtable<Face1>();
  table.get_Name = &getText<MenuItem, &MenuItem::m_name>;
  table.get_Label = &getText<MenuItem, &MenuItem::m_name>;
  table.get_CommandId = &getValue<MenuItem, &MenuItem::m_id>;
  table.get_Kind = &getKind;
  table.get_Children = &getChildren;
  return table;
}();

class MenuItems final : public Object {
 public:
  MenuItems() : Object("ContextMenuItemCollection") {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2ContextMenuItemCollection) ? &m_face : nullptr;
  }
  ICoreWebView2ContextMenuItemCollection* iface() { return reinterpret_cast<ICoreWebView2ContextMenuItemCollection*>(&m_face); }
  // The items a menu description of the test names: a name, or
  // {"name": ..., "children": [...]} for a submenu.
  static Ref<ICoreWebView2ContextMenuItemCollection> from(const Json& list, INT32& lastId) {
    auto* items = new MenuItems;
    for (const auto& entry : list) {
      Ref<ICoreWebView2ContextMenuItemCollection> children;
      std::string name = entry.is_string() ? entry.get<std::string>() : entry.value("name", "");
      if (entry.is_object()) children = from(entry.value("children", Json::array()), lastId);
      items->m_items.push_back(
          Ref<ICoreWebView2ContextMenuItem>::adopt((new MenuItem(wide(name), ++lastId, std::move(children)))->iface()));
    }
    return Ref<ICoreWebView2ContextMenuItemCollection>::adopt(items->iface());
  }
  Json names() const {
    Json list = Json::array();
    for (const auto& item : m_items) list.push_back(self<MenuItem>(item.get()).names());
    return list;
  }

 private:
  using Face1 = ICoreWebView2ContextMenuItemCollection;
  static HRESULT STDMETHODCALLTYPE getCount(Face1* face, UINT32* count) {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<UINT32>(self<MenuItems>(face).m_items.size());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getAt(Face1* face, UINT32 index, ICoreWebView2ContextMenuItem** item) {
    auto& items = self<MenuItems>(face).m_items;
    if (item == nullptr) return E_POINTER;
    if (index >= items.size()) return E_INVALIDARG;
    *item = items[index].giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE removeAt(Face1* face, UINT32 index) {
    auto& items = self<MenuItems>(face).m_items;
    if (index >= items.size()) return E_INVALIDARG;
    items.erase(items.begin() + index);
    return S_OK;
  }
  static const VtableOf<Face1> kTable;
  std::vector<Ref<ICoreWebView2ContextMenuItem>> m_items;
  Face m_face{&kTable, this};
};

const VtableOf<MenuItems::Face1> MenuItems::kTable = [] {
  auto table = stubVtable<Face1>();
  table.get_Count = &getCount;
  table.GetValueAtIndex = &getAt;
  table.RemoveValueAtIndex = &removeAt;
  return table;
}();

Json MenuItem::names() const {
  if (!m_children) return utf8(m_name);
  return {{"name", utf8(m_name)}, {"children", self<MenuItems>(m_children.get()).names()}};
}

class MenuTarget final : public Object {
 public:
  MenuTarget(std::wstring page, std::wstring frame, bool main)
      : Object("ContextMenuTarget"), m_page(std::move(page)), m_frame(std::move(frame)), m_main(main) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2ContextMenuTarget) ? &m_face : nullptr; }
  ICoreWebView2ContextMenuTarget* iface() { return reinterpret_cast<ICoreWebView2ContextMenuTarget*>(&m_face); }

 private:
  // IsRequestedForMainFrame: "Returns TRUE if the context menu was requested
  // on the main frame and FALSE if invoked on another frame." FrameUri:
  // "Gets the uri of the frame. Will match the PageUri if
  // `IsRequestedForMainFrame` is TRUE."
  static const VtableOf<ICoreWebView2ContextMenuTarget> kTable;
  std::wstring m_page;
  std::wstring m_frame;
  bool m_main;
  COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND m_kind = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
  Face m_face{&kTable, this};
};

const VtableOf<ICoreWebView2ContextMenuTarget> MenuTarget::kTable = [] {
  auto table = stubVtable<ICoreWebView2ContextMenuTarget>();
  table.get_Kind = &getValue<MenuTarget, &MenuTarget::m_kind>;
  table.get_IsRequestedForMainFrame = &getFlag<MenuTarget, &MenuTarget::m_main>;
  table.get_PageUri = &getText<MenuTarget, &MenuTarget::m_page>;
  table.get_FrameUri = &getText<MenuTarget, &MenuTarget::m_frame>;
  return table;
}();

class ContextMenuArgs final : public Deferrable {
 public:
  ContextMenuArgs(Ref<ICoreWebView2ContextMenuItemCollection> items, Ref<ICoreWebView2ContextMenuTarget> target)
      : Deferrable("ContextMenuRequestedEventArgs"), m_items(std::move(items)), m_target(std::move(target)) {}
  void* face(REFIID iid) override {
    return IsEqualIID(iid, IID_ICoreWebView2ContextMenuRequestedEventArgs) ? &m_face : nullptr;
  }
  ICoreWebView2ContextMenuRequestedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(&m_face);
  }
  bool handled() const { return m_handled; }
  Json shown() const { return self<MenuItems>(m_items.get()).names(); }

 private:
  using Face1 = ICoreWebView2ContextMenuRequestedEventArgs;
  template <class Interface, Ref<Interface> ContextMenuArgs::*member>
  static HRESULT STDMETHODCALLTYPE getObject(Face1* face, Interface** value) {
    if (value == nullptr) return E_POINTER;
    *value = (self<ContextMenuArgs>(face).*member).giveOut();
    return S_OK;
  }
  static const VtableOf<Face1> kTable;
  Ref<ICoreWebView2ContextMenuItemCollection> m_items;
  Ref<ICoreWebView2ContextMenuTarget> m_target;
  // "The default value is FALSE." (Handled)
  bool m_handled = false;
  Face m_face{&kTable, this};
};

const VtableOf<ContextMenuArgs::Face1> ContextMenuArgs::kTable = [] {
  using Self = ContextMenuArgs;
  auto table = stubVtable<Face1>();
  table.get_MenuItems = &getObject<ICoreWebView2ContextMenuItemCollection, &Self::m_items>;
  table.get_ContextMenuTarget = &getObject<ICoreWebView2ContextMenuTarget, &Self::m_target>;
  table.get_Handled = &getFlag<Self, &Self::m_handled>;
  table.put_Handled = &putFlag<Self, &Self::m_handled>;
  table.GetDeferral = &getDeferral<Self>;
  return table;
}();

// ---- Settings ---------------------------------------------------------------------------

// Records every put_ of the program; the getters answer what was put.
class Settings final : public Object {
 public:
  explicit Settings(int webview) : Object("Settings"), m_webview(webview) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                            &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                            &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2Settings* iface() { return reinterpret_cast<ICoreWebView2Settings*>(&m_face); }
  bool flag(const char* name, bool fallback) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? fallback : found->second.get<bool>();
  }

 private:
  using Face9 = ICoreWebView2Settings9;
  template <class Value>
  HRESULT put(const char* name, Value value) {
    m_values[name] = value;
    record({{"event", "setting"}, {"webview", m_webview}, {"name", name}, {"value", value}});
    return S_OK;
  }
  HRESULT get(const char* name, BOOL* value, bool fallback) {
    if (value == nullptr) return E_POINTER;
    const auto found = m_values.find(name);
    *value = found == m_values.end() ? fallback : found->second.get<bool>();
    return S_OK;
  }
#define STANDIN_BOOL_SETTING(Name, Default)                                                                  \
  static HRESULT STDMETHODCALLTYPE put##Name(Face9* face, BOOL value) {                                      \
    return self<Settings>(face).put(#Name, value != FALSE);                                                  \
  }                                                                                                          \
  static HRESULT STDMETHODCALLTYPE get##Name(Face9* face, BOOL* value) { return self<Settings>(face).get(#Name, value, Default); }
  STANDIN_BOOL_SETTING(IsScriptEnabled, true)
  STANDIN_BOOL_SETTING(IsWebMessageEnabled, true)
  STANDIN_BOOL_SETTING(AreDefaultScriptDialogsEnabled, true)
  STANDIN_BOOL_SETTING(IsStatusBarEnabled, true)
  STANDIN_BOOL_SETTING(AreDevToolsEnabled, true)
  STANDIN_BOOL_SETTING(AreDefaultContextMenusEnabled, true)
  STANDIN_BOOL_SETTING(AreHostObjectsAllowed, true)
  STANDIN_BOOL_SETTING(IsZoomControlEnabled, true)
  STANDIN_BOOL_SETTING(IsBuiltInErrorPageEnabled, true)
  STANDIN_BOOL_SETTING(AreBrowserAcceleratorKeysEnabled, true)
  STANDIN_BOOL_SETTING(IsPasswordAutosaveEnabled, false)
  STANDIN_BOOL_SETTING(IsGeneralAutofillEnabled, true)
  STANDIN_BOOL_SETTING(IsPinchZoomEnabled, true)
  STANDIN_BOOL_SETTING(IsSwipeNavigationEnabled, true)
  STANDIN_BOOL_SETTING(IsReputationCheckingRequired, true)
  STANDIN_BOOL_SETTING(IsNonClientRegionSupportEnabled, false)
#undef STANDIN_BOOL_SETTING
  static HRESULT STDMETHODCALLTYPE putUserAgent(Face9* face, LPCWSTR agent) {
    return self<Settings>(face).put("UserAgent", utf8(agent));
  }
  static HRESULT STDMETHODCALLTYPE putHiddenPdfToolbarItems(Face9* face, COREWEBVIEW2_PDF_TOOLBAR_ITEMS items) {
    return self<Settings>(face).put("HiddenPdfToolbarItems", static_cast<long long>(items));
  }
  static inline const VtableOf<Face9> kTable = [] {
    auto table = stubVtable<Face9>();
#define STANDIN_SET(Name)          \
  table.put_##Name = &put##Name; \
  table.get_##Name = &get##Name;
    STANDIN_SET(IsScriptEnabled)
    STANDIN_SET(IsWebMessageEnabled)
    STANDIN_SET(AreDefaultScriptDialogsEnabled)
    STANDIN_SET(IsStatusBarEnabled)
    STANDIN_SET(AreDevToolsEnabled)
    STANDIN_SET(AreDefaultContextMenusEnabled)
    STANDIN_SET(AreHostObjectsAllowed)
    STANDIN_SET(IsZoomControlEnabled)
    STANDIN_SET(IsBuiltInErrorPageEnabled)
    STANDIN_SET(AreBrowserAcceleratorKeysEnabled)
    STANDIN_SET(IsPasswordAutosaveEnabled)
    STANDIN_SET(IsGeneralAutofillEnabled)
    STANDIN_SET(IsPinchZoomEnabled)
    STANDIN_SET(IsSwipeNavigationEnabled)
    STANDIN_SET(IsReputationCheckingRequired)
    STANDIN_SET(IsNonClientRegionSupportEnabled)
#undef STANDIN_SET
    table.put_UserAgent = &putUserAgent;
    table.put_HiddenPdfToolbarItems = &putHiddenPdfToolbarItems;
    return table;
  }();
  int m_webview;
  std::map<std::string, Json> m_values;
  Face m_face{&kTable, this};
};

// ---- Environment, controller, web view ------------------------------------------------

struct Scheme {
  std::string name;
  bool secure = false;
  bool authority = false;
  std::vector<std::string> origins;
};

class Environment;
class WebView;
class Controller;
std::vector<WebView*> g_webviews;  // every web view made, each kept for the rest of the run

struct Frame {
  int id = 0;
  int parent = -1;
  std::string url;
  std::string origin;
};

struct Filter {
  std::string form;
  std::wstring uri;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds;
};

struct Script {
  int index;
  bool ready = false;
};

// One navigation of the top document (frame 0) or of a frame.
struct Navigation {
  std::string uri;
  int frame = 0;        // the frame navigated; -1: a new frame under `parent`
  int parent = 0;
  bool sandboxed = false;
  bool user = true;
  bool errorPage = false;
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error;
  Json tag;
  UINT64 id = 0;
  COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
  // BACK_OR_FORWARD: the history entry it goes to.
  std::size_t entry = 0;
  // The response is a download (the test's "download" command): its
  // suggested file name.
  std::optional<std::string> download;
};

// ---- Web messages ------------------------------------------------------------

// "Representation of a DOM [File] object passed via WebMessage. You can use
// this object to obtain the path of a File dropped on WebView2."
// (ICoreWebView2File)
class DroppedFile final : public Object {
 public:
  explicit DroppedFile(std::wstring path) : Object("File"), m_path(std::move(path)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2File) ? &m_face : nullptr; }
  IUnknown* iface() { return reinterpret_cast<IUnknown*>(&m_face); }

 private:
  // "Get the absolute file path." (get_Path)
  static HRESULT STDMETHODCALLTYPE getPath(ICoreWebView2File* face, LPWSTR* path) {
    return giveString(self<DroppedFile>(face).m_path, path);
  }
  static inline const VtableOf<ICoreWebView2File> kTable = [] {
    auto table = stubVtable<ICoreWebView2File>();
    table.get_Path = &getPath;
    return table;
  }();
  std::wstring m_path;
  Face m_face{&kTable, this};
};

// "A collection of objects." (ICoreWebView2ObjectCollectionView) "Entries
// in the collection can be `nullptr` if `null` or `undefined` was passed."
// (AdditionalObjects)
class ObjectCollection final : public Object {
 public:
  explicit ObjectCollection(std::vector<Ref<IUnknown>> objects) : Object("ObjectCollectionView"), m_objects(std::move(objects)) {}
  void* face(REFIID iid) override { return IsEqualIID(iid, IID_ICoreWebView2ObjectCollectionView) ? &m_face : nullptr; }
  ICoreWebView2ObjectCollectionView* iface() { return reinterpret_cast<ICoreWebView2ObjectCollectionView*>(&m_face); }

 private:
  static HRESULT STDMETHODCALLTYPE getCount(ICoreWebView2ObjectCollectionView* face, UINT32* count) {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<UINT32>(self<ObjectCollection>(face).m_objects.size());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getValue(ICoreWebView2ObjectCollectionView* face, UINT32 index, IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    auto& objects = self<ObjectCollection>(face).m_objects;
    if (index >= objects.size()) return E_INVALIDARG;
    *value = objects[index].giveOut();
    return S_OK;
  }
  static inline const VtableOf<ICoreWebView2ObjectCollectionView> kTable = [] {
    auto table = stubVtable<ICoreWebView2ObjectCollectionView>();
    table.get_Count = &getCount;
    table.GetValueAtIndex = &getValue;
    return table;
  }();
  std::vector<Ref<IUnknown>> m_objects;
  Face m_face{&kTable, this};
};

class WebMessageArgs final : public Object {
 public:
  WebMessageArgs(std::wstring source, std::wstring json, std::optional<std::wstring> text,
                 std::vector<Ref<IUnknown>> objects)
      : Object("WebMessageReceivedEventArgs"), m_source(std::move(source)), m_json(std::move(json)),
        m_text(std::move(text)), m_objects(std::move(objects)) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2WebMessageReceivedEventArgs, &IID_ICoreWebView2WebMessageReceivedEventArgs2})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2WebMessageReceivedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(&m_face);
  }

 private:
  using Face2 = ICoreWebView2WebMessageReceivedEventArgs2;
  // "The URI of the document that sent this web message." (get_Source)
  static HRESULT STDMETHODCALLTYPE getSource(Face2* face, LPWSTR* uri) { return giveString(self<WebMessageArgs>(face).m_source, uri); }
  // "The message posted from the WebView content to the host converted to a
  // JSON string." (get_WebMessageAsJson)
  static HRESULT STDMETHODCALLTYPE getJson(Face2* face, LPWSTR* json) { return giveString(self<WebMessageArgs>(face).m_json, json); }
  // "If the message posted is some other kind of JavaScript type this
  // method fails with the following error. E_INVALIDARG" (TryGetWebMessageAsString)
  static HRESULT STDMETHODCALLTYPE getString(Face2* face, LPWSTR* text) {
    auto& args = self<WebMessageArgs>(face);
    if (!args.m_text) {
      if (text != nullptr) *text = nullptr;
      return E_INVALIDARG;
    }
    return giveString(*args.m_text, text);
  }
  // "Any DOM object type that can be natively representable that has been
  // passed in to `additionalObjects` parameter will be accessible here."
  // (AdditionalObjects)
  static HRESULT STDMETHODCALLTYPE getObjects(Face2* face, ICoreWebView2ObjectCollectionView** value) {
    if (value == nullptr) return E_POINTER;
    *value = (new ObjectCollection(self<WebMessageArgs>(face).m_objects))->iface();
    return S_OK;
  }
  static inline const VtableOf<Face2> kTable = [] {
    auto table = stubVtable<Face2>();
    table.get_Source = &getSource;
    table.get_WebMessageAsJson = &getJson;
    table.TryGetWebMessageAsString = &getString;
    table.get_AdditionalObjects = &getObjects;
    return table;
  }();
  std::wstring m_source;
  std::wstring m_json;
  std::optional<std::wstring> m_text;
  std::vector<Ref<IUnknown>> m_objects;
  Face m_face{&kTable, this};
};

class Environment final : public Object {
 public:
  Environment(int number, std::vector<Scheme> schemes, std::wstring userDataFolder)
      : Object("Environment"), m_number(number), m_schemes(std::move(schemes)), m_userDataFolder(std::move(userDataFolder)) {}
  void* face(REFIID iid) override;
  ICoreWebView2Environment* iface() { return reinterpret_cast<ICoreWebView2Environment*>(&m_face); }
  int number() const { return m_number; }
  const std::vector<Scheme>& schemes() const { return m_schemes; }
  // "This decision is cached for the RequestUri's host and the server
  // certificate in the session." (COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW)
  std::vector<std::pair<std::string, std::wstring>>& allowedCertificates() { return m_allowedCertificates; }

 private:
  using Face14 = ICoreWebView2Environment14;
  static HRESULT STDMETHODCALLTYPE createController(Face14* face, HWND parent,
                                                    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
  static HRESULT STDMETHODCALLTYPE createResponse(Face14*, IStream* content, int status, LPCWSTR reason,
                                                  LPCWSTR headers, ICoreWebView2WebResourceResponse** response) {
    if (response == nullptr) return E_POINTER;
    *response = (new Response(content, status, reason, headers))->iface();
    return S_OK;
  }
  // "The browser version info of the current `ICoreWebView2Environment`,
  // including channel name if it is not the WebView2 Runtime. It matches the
  // format of the `GetAvailableCoreWebView2BrowserVersionString` API."
  // (ICoreWebView2Environment::BrowserVersionString): the stand-in is a
  // runtime of the stable channel, so no channel name.
  static HRESULT STDMETHODCALLTYPE version(Face14*, LPWSTR* value) { return giveString(kBrowserVersion, value); }
  // "`FailureReportFolderPath` returns the path of the folder where minidump
  // files are written." (ICoreWebView2Environment11): the stand-in's is a
  // folder of the user data folder, told in a record.
  static HRESULT STDMETHODCALLTYPE failureReportFolder(Face14* face, LPWSTR* value) {
    auto& environment = self<Environment>(face);
    const std::wstring folder = environment.m_userDataFolder + L"\\EBWebView\\Crashpad\\reports";
    record({{"event", "failure_report_folder"}, {"environment", environment.m_number}, {"path", utf8(folder.c_str())}});
    return giveString(folder, value);
  }
  static const VtableOf<Face14> kTable;
  int m_number;
  std::vector<Scheme> m_schemes;
  std::wstring m_userDataFolder;
  std::vector<std::pair<std::string, std::wstring>> m_allowedCertificates;
  Face m_face{&kTable, this};
};

class WebView final : public Object {
 public:
  WebView(Environment& environment, int number)
      : Object("CoreWebView2"), m_environment(environment), m_number(number),
        m_settings(Ref<ICoreWebView2Settings>::adopt((new Settings(number))->iface())),
        m_profile(Ref<ICoreWebView2Profile>::adopt((new Profile(number))->iface())) {
    m_environment.addRef();
  }
  ~WebView() override { m_environment.release(); }
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
                            &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
                            &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11, &IID_ICoreWebView2_12,
                            &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15, &IID_ICoreWebView2_16,
                            &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
                            &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23, &IID_ICoreWebView2_24,
                            &IID_ICoreWebView2_25, &IID_ICoreWebView2_26, &IID_ICoreWebView2_27})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2* iface() { return reinterpret_cast<ICoreWebView2*>(&m_face); }
  int number() const { return m_number; }
  bool closed() const { return m_closed; }
  Environment& environment() { return m_environment; }

  // "After running `Close`, most methods will fail and event handlers stop
  // running. Specifically, the WebView releases the associated references to
  // any associated event handlers when `Close` is run." (ICoreWebView2Controller::Close)
  void close() {
    m_closed = true;
    m_navigationStarting.clear();
    m_frameNavigationStarting.clear();
    m_contentLoading.clear();
    m_navigationCompleted.clear();
    m_frameNavigationCompleted.clear();
    m_resourceRequested.clear();
    m_processFailed.clear();
    m_newWindow.clear();
    m_certificateError.clear();
    m_downloadStarting.clear();
    m_authentication.clear();
    m_permission.clear();
    m_contextMenu.clear();
    m_webMessage.clear();
  }
  // The user closes the print dialog.
  void closePrintDialog() { m_printDialog = false; }
  // The controller's AllowExternalDrop (ICoreWebView2Controller4).
  void allowExternalDrop(bool allowed) { m_externalDrop = allowed; }

  void navigate(Navigation navigation);
  // Back (-1) or forward (+1) in the top document's history, as GoBack,
  // GoForward or the page's history.back() do.
  void traverse(int step, bool user, const Json& tag);
  void downloadStarting(const Navigation& navigation);
  void authenticate(const Json& command);
  void permission(const Json& command);
  void workerNetwork(const Json& command);
  void contextMenu(const Json& command);
  Settings& settings() { return self<Settings>(m_settings.get()); }
  Controller* controller() const { return m_controller; }
  void setController(Controller* controller) { m_controller = controller; }
  void fetch(const Json& command);
  void certificateError(const Json& command);
  void newWindow(const Json& command);
  void webMessage(const Json& command);
  void processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, const Json& tag);
  const Frame* frame(int id) const {
    const auto found = m_frames.find(id);
    return found == m_frames.end() ? nullptr : &found->second;
  }

 private:
  using Face27 = ICoreWebView2_27;
  Json readyScripts() const {
    Json ready = Json::array();
    for (const auto& script : m_scripts) {
      if (script.ready) ready.push_back(script.index);
    }
    return ready;
  }
  bool refusedAfterClose(const char* method) {
    if (!m_closed) return false;
    record({{"event", "after_close"}, {"webview", m_number}, {"method", method}});
    return true;
  }
  void starting(Navigation navigation);
  void commit(Navigation navigation);
  void completed(const Navigation& navigation);
  void dropFramesUnder(int parent);
  bool covered(const Frame& caller, const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

  // -- ICoreWebView2 --
  static HRESULT STDMETHODCALLTYPE getSettings(Face27* face, ICoreWebView2Settings** settings) {
    auto& view = self<WebView>(face);
    if (settings == nullptr) return E_POINTER;
    if (view.refusedAfterClose("get_Settings")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    *settings = view.m_settings.giveOut();
    return S_OK;
  }
  // "The associated `ICoreWebView2Profile` object. ... if this `ICoreWebView2`
  // was created without a `ICoreWebView2ControllerOptions`, then this will be
  // the default `ICoreWebView2Profile` for the corresponding
  // `ICoreWebView2Environment`." (ICoreWebView2_13::get_Profile)
  static HRESULT STDMETHODCALLTYPE getProfile(Face27* face, ICoreWebView2Profile** profile) {
    if (profile == nullptr) return E_POINTER;
    *profile = self<WebView>(face).m_profile.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getSource(Face27* face, LPWSTR* uri) {
    return giveString(wide(self<WebView>(face).m_source), uri);
  }
  // "`TRUE` if the WebView is able to navigate to a previous page in the
  // navigation history." (CanGoBack) "Navigates the WebView to the previous
  // page in the navigation history." (GoBack) and the same forward.
  static HRESULT STDMETHODCALLTYPE canGoBack(Face27* face, BOOL* can) {
    if (can == nullptr) return E_POINTER;
    *can = self<WebView>(face).m_entry > 0;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE canGoForward(Face27* face, BOOL* can) {
    if (can == nullptr) return E_POINTER;
    const auto& view = self<WebView>(face);
    *can = view.m_entry + 1 < view.m_history.size();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE goBack(Face27* face) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("GoBack")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record({{"event", "go_back"}, {"webview", view.m_number}});
    view.traverse(-1, true, Json());
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE goForward(Face27* face) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("GoForward")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record({{"event", "go_forward"}, {"webview", view.m_number}});
    view.traverse(1, true, Json());
    return S_OK;
  }
  // "Opens the print dialog to print the current web page." "Invoking
  // browser or system print dialog doesn't open new print dialog if it is
  // already open." (ICoreWebView2_16::ShowPrintUI) The record says whether
  // one opened; it stays open until the test closes it, as its user would
  // (the test's "close_print_dialog").
  static HRESULT STDMETHODCALLTYPE showPrintUI(Face27* face, COREWEBVIEW2_PRINT_DIALOG_KIND kind) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("ShowPrintUI")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    const bool opened = !std::exchange(view.m_printDialog, true);
    record({{"event", "print_dialog"}, {"webview", view.m_number},
            {"kind", kind == COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM ? "system" : "browser"}, {"opened", opened}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE navigateTo(Face27* face, LPCWSTR uri);
  static HRESULT STDMETHODCALLTYPE navigateToString(Face27* face, LPCWSTR html);
  static HRESULT STDMETHODCALLTYPE reload(Face27* face);
  static HRESULT STDMETHODCALLTYPE addScript(Face27* face, LPCWSTR source,
                                             ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
  static HRESULT STDMETHODCALLTYPE executeScript(Face27* face, LPCWSTR source,
                                                 ICoreWebView2ExecuteScriptCompletedHandler* handler);
  static HRESULT STDMETHODCALLTYPE openDevTools(Face27* face) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("OpenDevToolsWindow")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record({{"event", "devtools_opened"}, {"webview", view.m_number}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE addFilter(Face27* face, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("AddWebResourceRequestedFilter")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    view.m_filters.push_back({"AddWebResourceRequestedFilter", uri == nullptr ? L"" : uri, context,
                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT});
    record({{"event", "filter"}, {"webview", view.m_number}, {"form", "AddWebResourceRequestedFilter"},
            {"uri", utf8(uri)}, {"context", nameOf(kContexts, context)}, {"hr", "S_OK"}});
    return S_OK;
  }
  // "API returns `E_INVALIDARG` if `requestSourceKinds` equals to zero."
  // (ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds)
  static HRESULT STDMETHODCALLTYPE addFilterWithKinds(Face27* face, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("AddWebResourceRequestedFilterWithRequestSourceKinds")) {
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    const HRESULT result = kinds == 0 ? E_INVALIDARG : S_OK;
    if (SUCCEEDED(result)) {
      view.m_filters.push_back({"AddWebResourceRequestedFilterWithRequestSourceKinds", uri == nullptr ? L"" : uri,
                                context, kinds});
    }
    record({{"event", "filter"}, {"webview", view.m_number}, {"form", "AddWebResourceRequestedFilterWithRequestSourceKinds"},
            {"uri", utf8(uri)}, {"context", nameOf(kContexts, context)}, {"kinds", static_cast<unsigned long>(kinds)},
            {"hr", hresultName(result)}});
    return result;
  }
  // "Returns `E_INVALIDARG` for a filter that was never added."
  // (RemoveWebResourceRequestedFilter) "If the filter was added for multiple
  // requestSourceKinds and removed just for one of them the filter remains
  // for the non-removed requestSourceKinds."
  // (RemoveWebResourceRequestedFilterWithRequestSourceKinds)
  HRESULT removeFilter(const char* form, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    const std::wstring text = uri == nullptr ? L"" : uri;
    for (auto it = m_filters.begin(); it != m_filters.end(); ++it) {
      if (it->form != form || it->uri != text || it->context != context || (it->kinds & kinds) == 0) continue;
      it->kinds = static_cast<COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS>(it->kinds & ~kinds);
      if (it->kinds == 0) m_filters.erase(it);
      record({{"event", "filter_removed"}, {"webview", m_number}, {"form", form}, {"uri", utf8(text)}});
      return S_OK;
    }
    return E_INVALIDARG;
  }
  static HRESULT STDMETHODCALLTYPE removeFilterPlain(Face27* face, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    return self<WebView>(face).removeFilter("AddWebResourceRequestedFilter", uri, context,
                                            COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
  }
  static HRESULT STDMETHODCALLTYPE removeFilterWithKinds(Face27* face, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                         COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    return self<WebView>(face).removeFilter("AddWebResourceRequestedFilterWithRequestSourceKinds", uri, context, kinds);
  }

#define STANDIN_EVENT(Name, Handler, member)                                                           \
  static HRESULT STDMETHODCALLTYPE add##Name(Face27* face, Handler* handler, EventRegistrationToken* token) { \
    auto& view = self<WebView>(face);                                                                   \
    if (view.refusedAfterClose("add_" #Name)) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);           \
    return view.member.add(handler, token);                                                             \
  }                                                                                                     \
  static HRESULT STDMETHODCALLTYPE remove##Name(Face27* face, EventRegistrationToken token) {            \
    return self<WebView>(face).member.remove(token);                                                    \
  }
  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, m_navigationStarting)
  STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler, m_frameNavigationStarting)
  STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, m_contentLoading)
  STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, m_navigationCompleted)
  STANDIN_EVENT(FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, m_frameNavigationCompleted)
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, m_resourceRequested)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, m_processFailed)
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, m_newWindow)
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, m_webMessage)
  STANDIN_EVENT(ServerCertificateErrorDetected, ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                m_certificateError)
  STANDIN_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, m_downloadStarting)
  STANDIN_EVENT(BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler, m_authentication)
  STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, m_permission)
  STANDIN_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, m_contextMenu)
#undef STANDIN_EVENT

  // "Runs an asynchronous `DevToolsProtocol` method." The stand-in records
  // the method and its parameters, and completes it with an empty object.
  static HRESULT STDMETHODCALLTYPE callDevTools(Face27* face, LPCWSTR method, LPCWSTR parameters,
                                                ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler) {
    auto& view = self<WebView>(face);
    if (view.refusedAfterClose("CallDevToolsProtocolMethod")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    const Json given = Json::parse(utf8(parameters), nullptr, false);
    // "This function returns E_INVALIDARG if the `methodName` is unknown or
    // the `parametersAsJson` has an error."
    if (given.is_discarded() || !given.is_object()) return E_INVALIDARG;
    record({{"event", "devtools_method"}, {"webview", view.m_number}, {"method", utf8(method)}, {"parameters", given}});
    if (handler != nullptr) {
      post([handler = Ref<ICoreWebView2CallDevToolsProtocolMethodCompletedHandler>::share(handler)] {
        handler.get()->lpVtbl->Invoke(handler.get(), S_OK, L"{}");
      });
    }
    return S_OK;
  }
  static inline const VtableOf<Face27> kTable = [] {
    auto table = stubVtable<Face27>();
    table.CallDevToolsProtocolMethod = &callDevTools;
    table.get_Settings = &getSettings;
    table.get_Profile = &getProfile;
    table.get_Source = &getSource;
    table.Navigate = &navigateTo;
    table.NavigateToString = &navigateToString;
    table.Reload = &reload;
    table.get_CanGoBack = &canGoBack;
    table.get_CanGoForward = &canGoForward;
    table.GoBack = &goBack;
    table.GoForward = &goForward;
    table.AddScriptToExecuteOnDocumentCreated = &addScript;
    table.ExecuteScript = &executeScript;
    table.OpenDevToolsWindow = &openDevTools;
    table.ShowPrintUI = &showPrintUI;
    table.AddWebResourceRequestedFilter = &addFilter;
    table.RemoveWebResourceRequestedFilter = &removeFilterPlain;
    table.AddWebResourceRequestedFilterWithRequestSourceKinds = &addFilterWithKinds;
    table.RemoveWebResourceRequestedFilterWithRequestSourceKinds = &removeFilterWithKinds;
#define STANDIN_EVENT_ENTRY(Name)        \
  table.add_##Name = &add##Name;       \
  table.remove_##Name = &remove##Name;
    STANDIN_EVENT_ENTRY(NavigationStarting)
    STANDIN_EVENT_ENTRY(FrameNavigationStarting)
    STANDIN_EVENT_ENTRY(ContentLoading)
    STANDIN_EVENT_ENTRY(NavigationCompleted)
    STANDIN_EVENT_ENTRY(FrameNavigationCompleted)
    STANDIN_EVENT_ENTRY(WebResourceRequested)
    STANDIN_EVENT_ENTRY(ProcessFailed)
    STANDIN_EVENT_ENTRY(NewWindowRequested)
    STANDIN_EVENT_ENTRY(WebMessageReceived)
    STANDIN_EVENT_ENTRY(ServerCertificateErrorDetected)
    STANDIN_EVENT_ENTRY(DownloadStarting)
    STANDIN_EVENT_ENTRY(BasicAuthenticationRequested)
    STANDIN_EVENT_ENTRY(PermissionRequested)
    STANDIN_EVENT_ENTRY(ContextMenuRequested)
#undef STANDIN_EVENT_ENTRY
    return table;
  }();

  Environment& m_environment;
  int m_number;
  bool m_closed = false;
  bool m_navigateCalled = false;
  Ref<ICoreWebView2Settings> m_settings;
  Ref<ICoreWebView2Profile> m_profile;
  std::vector<Script> m_scripts;
  std::vector<Filter> m_filters;
  std::map<int, Frame> m_frames;
  int m_lastFrame = 0;
  UINT64 m_lastNavigation = 0;
  int m_lastRequest = 0;
  std::string m_source;
  Handlers<ICoreWebView2NavigationStartingEventHandler> m_navigationStarting;
  Handlers<ICoreWebView2NavigationStartingEventHandler> m_frameNavigationStarting;
  Handlers<ICoreWebView2ContentLoadingEventHandler> m_contentLoading;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> m_navigationCompleted;
  Handlers<ICoreWebView2NavigationCompletedEventHandler> m_frameNavigationCompleted;
  Handlers<ICoreWebView2WebResourceRequestedEventHandler> m_resourceRequested;
  Handlers<ICoreWebView2ProcessFailedEventHandler> m_processFailed;
  Handlers<ICoreWebView2NewWindowRequestedEventHandler> m_newWindow;
  Handlers<ICoreWebView2ServerCertificateErrorDetectedEventHandler> m_certificateError;
  Handlers<ICoreWebView2DownloadStartingEventHandler> m_downloadStarting;
  Handlers<ICoreWebView2BasicAuthenticationRequestedEventHandler> m_authentication;
  Handlers<ICoreWebView2PermissionRequestedEventHandler> m_permission;
  Handlers<ICoreWebView2ContextMenuRequestedEventHandler> m_contextMenu;
  // The top document's session history and the entry shown.
  std::vector<std::string> m_history;
  std::size_t m_entry = 0;
  Controller* m_controller = nullptr;
  INT32 m_lastMenuItem = 0;
  Handlers<ICoreWebView2WebMessageReceivedEventHandler> m_webMessage;
  bool m_externalDrop = true;
  bool m_printDialog = false;
  Face m_face{&kTable, this};
};

// The arguments of one AcceleratorKeyPressed event.
class AcceleratorKeyArgs final : public Object {
 public:
  AcceleratorKeyArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, LPARAM lParam)
      : Object("AcceleratorKeyPressedEventArgs"), m_kind(kind), m_key(key), m_lParam(lParam) {}
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs}) ? &m_face : nullptr;
  }
  ICoreWebView2AcceleratorKeyPressedEventArgs* iface() {
    return reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(&m_face);
  }
  bool handled() const { return m_handled; }

 private:
  using Face1 = ICoreWebView2AcceleratorKeyPressedEventArgs;
  static HRESULT STDMETHODCALLTYPE getKind(Face1* face, COREWEBVIEW2_KEY_EVENT_KIND* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = self<AcceleratorKeyArgs>(face).m_kind;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getKey(Face1* face, UINT* key) {
    if (key == nullptr) return E_POINTER;
    *key = self<AcceleratorKeyArgs>(face).m_key;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getLParam(Face1* face, INT* lParam) {
    if (lParam == nullptr) return E_POINTER;
    *lParam = static_cast<INT>(self<AcceleratorKeyArgs>(face).m_lParam);
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getHandled(Face1* face, BOOL* handled) {
    if (handled == nullptr) return E_POINTER;
    *handled = self<AcceleratorKeyArgs>(face).m_handled;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putHandled(Face1* face, BOOL handled) {
    self<AcceleratorKeyArgs>(face).m_handled = handled != FALSE;
    return S_OK;
  }
  static inline const VtableOf<Face1> kTable = [] {
    auto table = stubVtable<Face1>();
    table.get_KeyEventKind = &getKind;
    table.get_VirtualKey = &getKey;
    table.get_KeyEventLParam = &getLParam;
    table.get_Handled = &getHandled;
    table.put_Handled = &putHandled;
    return table;
  }();
  COREWEBVIEW2_KEY_EVENT_KIND m_kind;
  UINT m_key;
  LPARAM m_lParam;
  bool m_handled = false;
  Face m_face{&kTable, this};
};

// The web view's own window inside the parent: it has the keyboard while the
// web view is focused, and its keys go through AcceleratorKeyPressed first.
constexpr wchar_t kViewWindowClass[] = L"qerp.standin.view";

class Controller final : public Object {
 public:
  Controller(Ref<ICoreWebView2> webview, WebView& view, HWND parent)
      : Object("Controller"), m_webview(std::move(webview)), m_view(view), m_parent(parent) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &viewProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kViewWindowClass;
    RegisterClassExW(&windowClass);
    m_window = CreateWindowExW(0, kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (m_window != nullptr) SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_view.setController(this);
  }
  ~Controller() override {
    dropWindow();
    if (m_view.controller() == this) m_view.setController(nullptr);
  }
  void key(const Json& command);
  void wheel(const Json& command);
  void* face(REFIID iid) override {
    return answersAny(iid, {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2, &IID_ICoreWebView2Controller3,
                            &IID_ICoreWebView2Controller4})
               ? &m_face
               : nullptr;
  }
  ICoreWebView2Controller* iface() { return reinterpret_cast<ICoreWebView2Controller*>(&m_face); }

 private:
  using Face4 = ICoreWebView2Controller4;
  void dropWindow() {
    if (m_window == nullptr) return;
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    DestroyWindow(std::exchange(m_window, nullptr));
  }
  static LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    if (controller == nullptr || !key) return DefWindowProcW(window, message, wParam, lParam);
    controller->keyMessage(message, static_cast<UINT>(wParam), lParam);
    return 0;
  }
  // "AcceleratorKeyPressed runs when an accelerator key or key combo is
  // pressed or released while the WebView is focused. A key is considered an
  // accelerator if either of the following conditions are true. Ctrl or Alt
  // is currently being held. The pressed key does not map to a character. A
  // few specific keys are never considered accelerators, such as Shift. The
  // Escape key is always considered an accelerator." A key that is not
  // handled there goes on to the page, which the record says.
  void keyMessage(UINT message, UINT key, LPARAM lParam) {
    const bool modifier = key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LSHIFT ||
                          key == VK_RSHIFT || key == VK_LCONTROL || key == VK_RCONTROL || key == VK_LMENU ||
                          key == VK_RMENU;
    const bool accelerator = !modifier && (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0 ||
                                           MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0 || key == VK_ESCAPE);
    const auto kind = message == WM_KEYDOWN     ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN
                      : message == WM_KEYUP     ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP
                      : message == WM_SYSKEYDOWN ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                                 : COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    bool handled = false;
    if (accelerator) {
      addRef();  // a handler may close the controller
      auto* args = new AcceleratorKeyArgs(kind, key, lParam);
      m_acceleratorKeyPressed.invoke(iface(), args->iface());
      handled = args->handled();
      args->release();
      release();
    }
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    record({{"event", "key"}, {"controller", m_view.number()}, {"key", key}, {"down", down},
            {"accelerator", accelerator}, {"handled", handled}});
  }
  static HRESULT STDMETHODCALLTYPE addAcceleratorKeyPressed(Face4* face,
                                                            ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                            EventRegistrationToken* token) {
    return self<Controller>(face).m_acceleratorKeyPressed.add(handler, token);
  }
  static HRESULT STDMETHODCALLTYPE removeAcceleratorKeyPressed(Face4* face, EventRegistrationToken token) {
    return self<Controller>(face).m_acceleratorKeyPressed.remove(token);
  }
  bool refusedAfterClose(const char* method) {
    if (!m_view.closed()) return false;
    record({{"event", "after_close"}, {"controller", m_view.number()}, {"method", method}});
    return true;
  }
  static HRESULT STDMETHODCALLTYPE getVisible(Face4* face, BOOL* visible) {
    if (visible == nullptr) return E_POINTER;
    *visible = self<Controller>(face).m_visible;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putVisible(Face4* face, BOOL visible) {
    auto& controller = self<Controller>(face);
    if (controller.refusedAfterClose("put_IsVisible")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    controller.m_visible = visible != FALSE;
    record({{"event", "visible"}, {"controller", controller.m_view.number()}, {"value", controller.m_visible}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getBounds(Face4* face, RECT* bounds) {
    if (bounds == nullptr) return E_POINTER;
    *bounds = self<Controller>(face).m_bounds;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putBounds(Face4* face, RECT bounds) {
    auto& controller = self<Controller>(face);
    if (controller.refusedAfterClose("put_Bounds")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    controller.m_bounds = bounds;
    // "The WebView bounds": its window covers them.
    if (controller.m_window != nullptr) {
      MoveWindow(controller.m_window, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                 FALSE);
    }
    record({{"event", "bounds"}, {"controller", controller.m_view.number()},
            {"rect", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE moveFocus(Face4* face, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    auto& controller = self<Controller>(face);
    if (controller.refusedAfterClose("MoveFocus")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // "Moves focus into WebView."
    if (controller.m_window != nullptr) SetFocus(controller.m_window);
    record({{"event", "focus"}, {"controller", controller.m_view.number()}, {"reason", static_cast<int>(reason)}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE parentMoved(Face4* face) {
    auto& controller = self<Controller>(face);
    if (controller.refusedAfterClose("NotifyParentWindowPositionChanged")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    record({{"event", "parent_window_moved"}, {"controller", controller.m_view.number()}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE close(Face4* face) {
    auto& controller = self<Controller>(face);
    record({{"event", "controller_closed"}, {"controller", controller.m_view.number()},
            {"already_closed", controller.m_view.closed()}});
    controller.m_view.close();
    controller.dropWindow();
    controller.m_zoomChanged.clear();
    controller.m_acceleratorKeyPressed.clear();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getWebView(Face4* face, ICoreWebView2** webview) {
    if (webview == nullptr) return E_POINTER;
    *webview = self<Controller>(face).m_webview.giveOut();
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getParent(Face4* face, HWND* parent) {
    if (parent == nullptr) return E_POINTER;
    *parent = self<Controller>(face).m_parent;
    return S_OK;
  }
  // "configure the capability that dragging objects from outside the bounds
  // of webview2 and dropping into webview2 is allowed or disallowed. The
  // default value is TRUE." (ICoreWebView2Controller4::AllowExternalDrop)
  static HRESULT STDMETHODCALLTYPE getAllowExternalDrop(Face4* face, BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = self<Controller>(face).m_allowExternalDrop;
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE putAllowExternalDrop(Face4* face, BOOL value) {
    auto& controller = self<Controller>(face);
    if (controller.refusedAfterClose("put_AllowExternalDrop")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    controller.m_allowExternalDrop = value;
    controller.m_view.allowExternalDrop(value != FALSE);
    record({{"event", "allow_external_drop"}, {"controller", controller.m_view.number()}, {"value", value != FALSE}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE getZoom(Face4* face, double* zoom) {
    if (zoom == nullptr) return E_POINTER;
    *zoom = self<Controller>(face).m_zoom;
    return S_OK;
  }
  // "Specifying a `zoomFactor` less than or equal to `0` is not allowed."
  // "When it is modified using the `ZoomFactor` property, the internal zoom
  // factor is updated immediately and no `ZoomFactorChanged` event is
  // triggered." (add_ZoomFactorChanged)
  static HRESULT STDMETHODCALLTYPE putZoom(Face4* face, double zoom) {
    auto& controller = self<Controller>(face);
    if (controller.refusedAfterClose("put_ZoomFactor")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    if (zoom <= 0) return E_INVALIDARG;
    controller.m_zoom = zoom;
    record({{"event", "zoom"}, {"controller", controller.m_view.number()}, {"value", zoom}, {"by", "host"}});
    return S_OK;
  }
  static HRESULT STDMETHODCALLTYPE addZoomChanged(Face4* face, ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) {
    return self<Controller>(face).m_zoomChanged.add(handler, token);
  }
  static HRESULT STDMETHODCALLTYPE removeZoomChanged(Face4* face, EventRegistrationToken token) {
    return self<Controller>(face).m_zoomChanged.remove(token);
  }
  static inline const VtableOf<Face4> kTable = [] {
    auto table = stubVtable<Face4>();
    table.get_IsVisible = &getVisible;
    table.put_IsVisible = &putVisible;
    table.get_Bounds = &getBounds;
    table.put_Bounds = &putBounds;
    table.MoveFocus = &moveFocus;
    table.NotifyParentWindowPositionChanged = &parentMoved;
    table.Close = &close;
    table.get_CoreWebView2 = &getWebView;
    table.get_ParentWindow = &getParent;
    table.get_AllowExternalDrop = &getAllowExternalDrop;
    table.put_AllowExternalDrop = &putAllowExternalDrop;
    table.add_AcceleratorKeyPressed = &addAcceleratorKeyPressed;
    table.remove_AcceleratorKeyPressed = &removeAcceleratorKeyPressed;
    table.get_ZoomFactor = &getZoom;
    table.put_ZoomFactor = &putZoom;
    table.add_ZoomFactorChanged = &addZoomChanged;
    table.remove_ZoomFactorChanged = &removeZoomChanged;
    return table;
  }();
  Ref<ICoreWebView2> m_webview;
  WebView& m_view;
  HWND m_parent;
  HWND m_window = nullptr;
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> m_acceleratorKeyPressed;
  double m_zoom = 1.0;
  Handlers<ICoreWebView2ZoomFactorChangedEventHandler> m_zoomChanged;
  bool m_visible = true;
  BOOL m_allowExternalDrop = TRUE;
  RECT m_bounds{};
  Face m_face{&kTable, this};
};

int g_lastEnvironment = 0;
int g_lastWebView = 0;

void* Environment::face(REFIID iid) {
  return answersAny(iid, {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2, &IID_ICoreWebView2Environment3,
                          &IID_ICoreWebView2Environment4, &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                          &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8, &IID_ICoreWebView2Environment9,
                          &IID_ICoreWebView2Environment10, &IID_ICoreWebView2Environment11,
                          &IID_ICoreWebView2Environment12, &IID_ICoreWebView2Environment13,
                          &IID_ICoreWebView2Environment14})
             ? &m_face
             : nullptr;
}

HRESULT STDMETHODCALLTYPE Environment::createController(
    Face14* face, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  auto& environment = self<Environment>(face);
  const int number = ++g_lastWebView;
  const HRESULT now = planned("controller", "now").value_or(S_OK);
  record({{"event", "controller"}, {"controller", number}, {"environment", environment.m_number},
          {"hr", hresultName(now)}});
  if (FAILED(now)) return now;
  if (handler == nullptr) return E_POINTER;
  environment.addRef();
  post([&environment, number, parent, handler = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler)] {
    HRESULT result = planned("controller", "late").value_or(S_OK);
    // "The creation will fail with `E_ABORT` if `parentWindow` is destroyed
    // before the creation is finished."
    if (SUCCEEDED(result) && !IsWindow(parent)) result = E_ABORT;
    record({{"event", "controller_completed"}, {"controller", number}, {"hr", hresultName(result)}});
    if (FAILED(result)) {
      handler.get()->lpVtbl->Invoke(handler.get(), result, nullptr);
    } else {
      auto* view = new WebView(environment, number);
      g_webviews.push_back(view);  // the list's reference
      auto* controller = new Controller(Ref<ICoreWebView2>::share(view->iface()), *view, parent);
      handler.get()->lpVtbl->Invoke(handler.get(), S_OK, controller->iface());
      controller->release();
    }
    environment.release();
  });
  return S_OK;
}

const VtableOf<ICoreWebView2Environment14> Environment::kTable = [] {
  auto table = stubVtable<ICoreWebView2Environment14>();
  table.CreateCoreWebView2Controller = &Environment::createController;
  table.CreateWebResourceResponse = &Environment::createResponse;
  table.get_BrowserVersionString = &Environment::version;
  table.get_FailureReportFolderPath = &Environment::failureReportFolder;
  return table;
}();

// ---- Scripts ---------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE WebView::addScript(Face27* face, LPCWSTR source,
                                             ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  auto& view = self<WebView>(face);
  if (view.refusedAfterClose("AddScriptToExecuteOnDocumentCreated")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  const int index = static_cast<int>(view.m_scripts.size());
  const HRESULT now = planned("script", "now").value_or(S_OK);
  record({{"event", "script_added"}, {"webview", view.m_number}, {"index", index}, {"source", utf8(source)},
          {"before_navigate", !view.m_navigateCalled}, {"hr", hresultName(now)}});
  if (FAILED(now)) return now;
  view.m_scripts.push_back({index});
  // "This method runs asynchronously, and you must wait for the completion
  // handler to finish before the injected script is ready to run. When this
  // method completes, the `Invoke` method of the handler is run with the
  // `id` of the injected script."
  view.addRef();
  post([&view, index, handler = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler)] {
    const HRESULT result = planned("script", "late").value_or(S_OK);
    const std::wstring id = std::to_wstring(index + 1);
    if (SUCCEEDED(result)) view.m_scripts[static_cast<std::size_t>(index)].ready = true;
    record({{"event", "script_completed"}, {"webview", view.m_number}, {"index", index}, {"hr", hresultName(result)}});
    if (handler) handler.get()->lpVtbl->Invoke(handler.get(), result, SUCCEEDED(result) ? id.c_str() : nullptr);
    view.release();
  });
  return S_OK;
}

// "Run JavaScript code from the javascript parameter in the current
// top-level document rendered in the WebView." The stand-in runs none: "If
// the result is undefined ... then the result is considered to be null,
// which is encoded in JSON as the string "null"."
HRESULT STDMETHODCALLTYPE WebView::executeScript(Face27* face, LPCWSTR source,
                                                 ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  auto& view = self<WebView>(face);
  if (view.refusedAfterClose("ExecuteScript")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  record({{"event", "script_executed"}, {"webview", view.m_number}, {"source", utf8(source)}});
  if (handler != nullptr) {
    post([handler = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler)] {
      handler.get()->lpVtbl->Invoke(handler.get(), S_OK, L"null");
    });
  }
  return S_OK;
}

// ---- Navigation ---------------------------------------------------------------------------

// "This operation starts a navigation and the corresponding
// `NavigationStarting` event triggers sometime after `Navigate` runs." (Navigate)
HRESULT STDMETHODCALLTYPE WebView::navigateTo(Face27* face, LPCWSTR uri) {
  auto& view = self<WebView>(face);
  if (view.refusedAfterClose("Navigate")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  const HRESULT now = planned("navigate", "now").value_or(S_OK);
  record({{"event", "navigate"}, {"webview", view.m_number}, {"uri", utf8(uri)}, {"hr", hresultName(now)}});
  if (FAILED(now)) return now;
  view.m_navigateCalled = true;
  // The plan's "unreachable" origin stands for a server that is down: its
  // navigations fail as a connection that cannot be made would.
  const Json unreachable = planEntry("unreachable");
  std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> error;
  if (unreachable.is_string() && unreachable.get<std::string>() == originOf(utf8(uri))) {
    error = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
  }
  // "Navigations initiated via WebView2 APIs are considered as user initiated."
  view.navigate({.uri = utf8(uri), .user = true, .error = error});
  return S_OK;
}

// "Initiates a navigation to htmlContent as source HTML of a new document.
// ... The origin of the new page is `about:blank`."
HRESULT STDMETHODCALLTYPE WebView::navigateToString(Face27* face, LPCWSTR html) {
  auto& view = self<WebView>(face);
  if (view.refusedAfterClose("NavigateToString")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  record({{"event", "navigate_to_string"}, {"webview", view.m_number}, {"html", utf8(html)}});
  view.navigate({.uri = "about:blank", .user = true});
  return S_OK;
}

// "Reload the current page. This is similar to navigating to the URI of
// current top level document including all navigation events firing"
HRESULT STDMETHODCALLTYPE WebView::reload(Face27* face) {
  auto& view = self<WebView>(face);
  if (view.refusedAfterClose("Reload")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  record({{"event", "reload"}, {"webview", view.m_number}, {"uri", view.m_source}});
  view.navigate({.uri = view.m_source, .user = true, .kind = COREWEBVIEW2_NAVIGATION_KIND_RELOAD});
  return S_OK;
}

void WebView::navigate(Navigation navigation) {
  navigation.id = ++m_lastNavigation;
  addRef();
  post([this, navigation = std::move(navigation)] {
    if (!m_closed) starting(navigation);
    release();
  });
}

// "`NavigationStarting` runs when the WebView main frame is requesting
// permission to navigate to a different URI." / "`FrameNavigationStarting`
// triggers when a child frame in the WebView requests permission to
// navigate to a different URI." "Navigations will be blocked until all
// `NavigationStarting` event handlers return."
void WebView::starting(Navigation navigation) {
  const bool top = navigation.frame == 0;
  auto* args = new NavigationStartingArgs(wide(navigation.uri), navigation.id, navigation.user, navigation.kind);
  (top ? m_navigationStarting : m_frameNavigationStarting).invoke(iface(), args->iface());
  const bool cancelled = args->cancelled();
  args->release();
  Json event = {{"event", "navigation_starting"}, {"webview", m_number}, {"navigation", navigation.id},
                {"uri", navigation.uri}, {"frame", navigation.frame}, {"cancelled", cancelled}, {"tag", navigation.tag}};
  if (!top) event["parent"] = navigation.parent;
  record(event);
  if (cancelled) {
    // "If set, the navigation is not longer present and the content of the
    // current page is intact. ... A cancelled navigation will fire a
    // `NavigationCompleted` event with a `WebErrorStatus` of
    // `COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED`." (put_Cancel)
    navigation.error = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    addRef();
    post([this, navigation] {
      if (!m_closed) completed(navigation);
      release();
    });
    return;
  }
  addRef();
  post([this, navigation = std::move(navigation)] {
    if (!m_closed) navigation.download ? downloadStarting(navigation) : commit(navigation);
    release();
  });
}

void WebView::dropFramesUnder(int parent) {
  std::vector<int> gone;
  for (const auto& [id, frame] : m_frames) {
    if (frame.parent == parent) gone.push_back(id);
  }
  for (const int id : gone) {
    m_frames.erase(id);
    dropFramesUnder(id);
  }
}

// The new document. Top: "`ContentLoading` triggers before any content is
// loaded, including scripts added with `AddScriptToExecuteOnDocumentCreated`
// ... This operation follows the `NavigationStarting` and `SourceChanged`
// events and precedes the `HistoryChanged` and `NavigationCompleted`
// events." A failed load ends "in an error page" (NavigationCompleted's
// IsSuccess), whose ContentLoading says so: "`TRUE` if the loaded content is
// an error page." The scripts then run in the document, top-level or frame:
// "This method injects a script that runs on all top-level document and
// child frame page navigations" (AddScriptToExecuteOnDocumentCreated), those
// whose completion has run ("you must wait for the completion handler to
// finish before the injected script is ready to run").
void WebView::commit(Navigation navigation) {
  const bool top = navigation.frame == 0;
  const bool errorPage = navigation.error.has_value();
  int id = navigation.frame;
  if (top) {
    m_frames.clear();
    m_source = navigation.uri;
    if (navigation.kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD) {
      m_entry = navigation.entry;
    } else if (navigation.kind == COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT) {
      if (!m_history.empty()) m_history.resize(m_entry + 1);
      m_history.push_back(navigation.uri);
      m_entry = m_history.size() - 1;
    }
    auto* args = new ContentLoadingArgs(navigation.id, errorPage);
    m_contentLoading.invoke(iface(), args->iface());
    args->release();
    record({{"event", "content_loading"}, {"webview", m_number}, {"navigation", navigation.id}, {"error_page", errorPage},
            {"tag", navigation.tag}});
    if (m_closed) return;
  } else if (id < 0) {
    id = ++m_lastFrame;
  } else {
    dropFramesUnder(id);
  }
  // A sandboxed frame's document has an opaque origin, as has an error page
  // and the document of NavigateToString ("The origin of the new page is
  // `about:blank`"), whose Origin header the engine sends as "null".
  const std::string origin = navigation.sandboxed || errorPage ? "null" : originOf(navigation.uri);
  m_frames[id] = Frame{id, top ? -1 : navigation.parent, navigation.uri, origin};
  navigation.frame = id;
  record({{"event", "document"}, {"webview", m_number}, {"frame", id}, {"parent", top ? -1 : navigation.parent},
          {"url", navigation.uri}, {"origin", origin}, {"error_page", errorPage}, {"scripts", readyScripts()},
          {"tag", navigation.tag}});
  addRef();
  post([this, navigation = std::move(navigation)] {
    if (!m_closed) completed(navigation);
    release();
  });
}

// "`NavigationCompleted` runs when the WebView has completely loaded
// (concurrently when `body.onload` runs) or loading stopped with error."
// "`FrameNavigationCompleted` triggers when a child frame has completely
// loaded (concurrently when `body.onload` has triggered) or loading stopped
// with error."
void WebView::completed(const Navigation& navigation) {
  const bool top = navigation.frame == 0;
  auto* args = new NavigationCompletedArgs(navigation.id, navigation.error);
  (top ? m_navigationCompleted : m_frameNavigationCompleted).invoke(iface(), args->iface());
  args->release();
  Json event = {{"event", "navigation_completed"}, {"webview", m_number}, {"navigation", navigation.id},
                {"frame", navigation.frame}, {"success", !navigation.error.has_value()}, {"tag", navigation.tag}};
  if (navigation.error) event["status"] = nameOf(kWebErrors, *navigation.error);
  record(event);
}

// ---- Requests -------------------------------------------------------------------------------

// Which filters hand the request of `caller` to WebResourceRequested:
// AddWebResourceRequestedFilter "will cause the WebResourceRequested event
// to fire only for the main frame and its same-origin iframes", where
// AddWebResourceRequestedFilterWithRequestSourceKinds "will let the event to
// fire for all iframes on the document" for the DOCUMENT source kind. A
// frame is same-origin with the main frame when its origin is the top
// document's, which an opaque origin never is.
bool WebView::covered(const Frame& caller, const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
  const Frame* top = frame(0);
  const std::string normalized = normalizedUri(uri);
  for (const auto& filter : m_filters) {
    if (!globMatches(utf8(filter.uri), normalized, false)) continue;
    if (filter.context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL && filter.context != context) continue;
    if (filter.form == "AddWebResourceRequestedFilter") {
      const bool sameOrigin = top != nullptr && caller.origin != "null" && caller.origin == top->origin;
      if (caller.id == 0 || sameOrigin) return true;
    } else if ((filter.kinds & COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT) != 0) {
      return true;
    }
  }
  return false;
}

void WebView::fetch(const Json& command) {
  const int requestNumber = ++m_lastRequest;
  const Json tag = command.value("tag", Json());
  const Frame* caller = frame(command.value("frame", 0));
  auto failed = [&](const std::string& why) {
    record({{"event", "fetch_failed"}, {"webview", m_number}, {"request", requestNumber}, {"why", why}, {"tag", tag}});
  };
  if (caller == nullptr) return failed("no such frame");
  const std::string uri = command.value("url", "");
  const std::string method = command.value("method", "POST");
  const auto context = valueNamed(kContexts, command.value("context", Json("FETCH")))
                           .value_or(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH);
  // A fetch sends the calling document's origin: "POST requests always
  // contain an Origin header" (ICoreWebView2CustomSchemeRegistration::GetAllowedOrigins).
  const bool withOrigin = command.value("with_origin", true) || method == "POST";
  HeaderList headers;
  if (withOrigin) headers.emplace_back(L"Origin", wide(caller->origin));
  const Json extraHeaders = command.value("headers", Json::object());
  for (const auto& [name, value] : extraHeaders.items()) {
    headers.emplace_back(wide(name), wide(value.get<std::string>()));
  }
  record({{"event", "request"}, {"webview", m_number}, {"request", requestNumber}, {"frame", caller->id},
          {"uri", uri}, {"method", method}, {"origin", withOrigin ? Json(caller->origin) : Json()}, {"tag", tag}});

  const std::string scheme = lower(uri.substr(0, uri.find(':')));
  const Scheme* custom = nullptr;
  for (const auto& registered : m_environment.schemes()) {
    if (lower(registered.name) == scheme) custom = &registered;
  }
  if (custom == nullptr && scheme != "http" && scheme != "https") return failed("unknown scheme " + scheme);
  if (custom != nullptr && withOrigin) {
    // "The origin of any request (requests that have the Origin header) to
    // the custom scheme URI needs to be in this list." "From any opaque
    // origin (Origin header is null), no cross-origin requests are allowed."
    if (caller->origin == "null") return failed("an opaque origin's request to a custom scheme");
    const bool allowed = std::any_of(custom->origins.begin(), custom->origins.end(), [&](const std::string& pattern) {
      return globMatches(pattern, caller->origin, true);
    });
    if (!allowed) return failed("the origin is not among the scheme's allowed origins");
  }
  // "WebResourceRequested runs when the WebView is performing a URL request
  // to a matching URL and resource context and source kind filter" "At least
  // one filter must be added for the event to run." "This is also raised for
  // registered custom URI schemes."
  if (!covered(*caller, uri, context)) {
    return failed(custom != nullptr ? "no filter covers the request: nothing answers the custom scheme"
                                    : "no filter covers the request, and the stand-in has no network");
  }
  const bool hasBody = command.contains("body");
  auto* request = new Request(wide(uri), wide(method), std::move(headers), command.value("body", ""), hasBody);
  auto* args = new ResourceRequestedArgs(Ref<ICoreWebView2WebResourceRequest>::adopt(request->iface()), context);
  addRef();
  post([this, args, requestNumber, tag, custom = custom != nullptr] {
    if (!m_closed) m_resourceRequested.invoke(iface(), args->iface());
    // "The web resource requested may be blocked until the event handler
    // returns if a deferral is not taken on the event args. If a deferral is
    // taken, then the web resource requested is blocked until the deferral
    // is completed."
    args->handlersReturned([this, args, requestNumber, tag, custom] {
      if (ICoreWebView2WebResourceResponse* response = args->response()) {
        Json event = self<Response>(response).received();
        event.update({{"event", "response"}, {"webview", m_number}, {"request", requestNumber}, {"tag", tag}});
        record(event);
      } else {
        record({{"event", "fetch_failed"}, {"webview", m_number}, {"request", requestNumber}, {"tag", tag},
                {"why", custom ? "no response was set: nothing answers the custom scheme"
                               : "no response was set, and the stand-in has no network"}});
      }
    });
    args->release();
    release();
  });
}

// "The ServerCertificateErrorDetected event is raised when the WebView2
// cannot verify server's digital certificate while loading a web page."
// "If you don't handle the event, WebView2 will show the default TLS
// interstitial error page to the user for navigations" (the DEFAULT action).
void WebView::certificateError(const Json& command) {
  const std::string uri = command.value("url", "");
  const std::wstring pem = wide(command.value("pem", ""));
  const Json tag = command.value("tag", Json());
  auto& cache = m_environment.allowedCertificates();
  const std::pair<std::string, std::wstring> key{hostOf(uri), pem};
  // "WebView2 caches the response when action is
  // `COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW` for the
  // RequestUri's host and the server certificate in the session and the
  // `ServerCertificateErrorDetected` event won't be raised again."
  if (std::find(cache.begin(), cache.end(), key) != cache.end()) {
    record({{"event", "certificate_action"}, {"webview", m_number}, {"uri", uri}, {"action", "ALWAYS_ALLOW"},
            {"cached", true}, {"tag", tag}});
    return;
  }
  const auto status = valueNamed(kWebErrors, command.value("status", Json("CERTIFICATE_IS_INVALID")))
                          .value_or(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID);
  auto* args = new CertificateErrorArgs(wide(uri), pem, status);
  addRef();
  post([this, args, uri, key, tag] {
    if (!m_closed) m_certificateError.invoke(iface(), args->iface());
    args->handlersReturned([this, args, uri, key, tag] {
      const auto action = args->action();
      if (action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW) {
        m_environment.allowedCertificates().push_back(key);
      }
      record({{"event", "certificate_action"}, {"webview", m_number}, {"uri", uri},
              {"action", nameOf(kCertificateActions, action)}, {"cached", false}, {"tag", tag}});
    });
    args->release();
    release();
  });
}

// "If this is `FALSE` and no `NewWindow` is set, the WebView opens a popup
// window and it returns as opened `WindowProxy`. If set to `TRUE` and no
// `NewWindow` is set for `window.open`, the opened `WindowProxy` is for an
// testing window object and no window loads." (NewWindowRequestedEventArgs::put_Handled)
void WebView::newWindow(const Json& command) {
  const std::string uri = command.value("url", "");
  const Json tag = command.value("tag", Json());
  auto* args = new NewWindowArgs(wide(uri), command.value("user", true));
  addRef();
  post([this, args, uri, tag] {
    if (!m_closed) m_newWindow.invoke(iface(), args->iface());
    args->handlersReturned([this, args, uri, tag] {
      const char* outcome = args->newWindowSet() ? "the new window shows it"
                            : args->handled()    ? "no window loads"
                                                 : "a popup window opened";
      record({{"event", "new_window"}, {"webview", m_number}, {"uri", uri}, {"handled", args->handled()},
              {"new_window", args->newWindowSet()}, {"outcome", outcome}, {"tag", tag}});
    });
    args->release();
    release();
  });
}

// What the top document's script posts with
// `chrome.webview.postMessageWithAdditionalObjects(json, files)`: the test
// says which document posts (`url`, the top document's by default), the
// message's JSON text and, for the page's drop handler, the paths of the
// files dropped from outside, which the page has as File objects only when
// the drop reached it: "dragging objects from outside the bounds of webview2
// and dropping into webview2 is allowed or disallowed"
// (ICoreWebView2Controller4::AllowExternalDrop), so with it FALSE the page
// posts nothing. "`WebMessageReceived` runs when the
// `ICoreWebView2Settings::IsWebMessageEnabled` setting is set and the
// top-level document of the WebView runs `window.chrome.webview.postMessage`"
// (add_WebMessageReceived), "posted asynchronously to the host process".
void WebView::webMessage(const Json& command) {
  const Json tag = command.value("tag", Json());
  const Json files = command.value("files", Json::array());
  if (!files.empty() && !m_externalDrop) {
    record({{"event", "web_message"}, {"webview", m_number}, {"delivered", false},
            {"why", "external drops are not allowed"}, {"tag", tag}});
    return;
  }
  std::vector<Ref<IUnknown>> objects;
  for (const auto& path : files) {
    if (path.is_null()) {
      objects.emplace_back();
    } else {
      objects.push_back(Ref<IUnknown>::adopt((new DroppedFile(wide(path.get<std::string>())))->iface()));
    }
  }
  const Json message = command.value("message", Json());
  std::optional<std::wstring> text;
  if (message.is_string()) text = wide(message.get<std::string>());
  auto* args = new WebMessageArgs(wide(command.value("url", m_source)), wide(message.dump()), std::move(text),
                                  std::move(objects));
  addRef();
  post([this, args, tag] {
    if (!m_closed) m_webMessage.invoke(iface(), args->iface());
    record({{"event", "web_message"}, {"webview", m_number}, {"delivered", !m_closed}, {"tag", tag}});
    args->release();
    release();
  });
}

// "`ProcessFailed` runs when any of the processes in the WebView2 Process
// Group encounters one of the following conditions" For each kind the
// stand-in does what COREWEBVIEW2_PROCESS_FAILED_KIND says:
// - BROWSER_PROCESS_EXITED: "The WebView automatically moves to the Closed
//   state. The app has to recreate a new WebView to recover from this
//   failure." Every web view of the environment's browser process.
// - RENDER_PROCESS_EXITED: "Any subframes in the WebView will be gone too.
//   A new render process is created automatically and navigated to an error
//   page."
// - FRAME_RENDER_PROCESS_EXITED: "The process exit does not affect the
//   top-level document, only a subset of the subframes within it. The
//   content in these frames is replaced with an error page in the frame."
// - the others leave the documents as they are ("The failed process is
//   recreated automatically", "This failure is not fatal").
void WebView::processFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind, const Json& tag) {
  std::vector<WebView*> affected{this};
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    affected.clear();
    for (WebView* view : g_webviews) {
      if (&view->m_environment == &m_environment && !view->m_closed) affected.push_back(view);
    }
  }
  for (WebView* view : affected) {
    view->addRef();
    post([view, kind, tag] {
      if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
        const std::string url = view->m_source;
        view->m_frames.clear();
        view->m_frames[0] = Frame{0, -1, url, "null"};
        record({{"event", "document"}, {"webview", view->m_number}, {"frame", 0}, {"parent", -1}, {"url", url},
                {"origin", "null"}, {"error_page", true}, {"scripts", Json::array()}, {"tag", tag}});
      } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED) {
        for (auto& [id, frame] : view->m_frames) {
          if (id != 0) frame.origin = "null";
        }
      }
      // Recorded first: what the handlers do follows it.
      record({{"event", "process_failed"}, {"webview", view->m_number}, {"kind", nameOf(kProcessKinds, kind)},
              {"tag", tag}});
      auto* args = new ProcessFailedArgs(kind);
      if (!view->m_closed) view->m_processFailed.invoke(view->iface(), args->iface());
      args->release();
      if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED && !view->m_closed) {
        view->close();
        record({{"event", "webview_closed_by_runtime"}, {"webview", view->m_number}});
      }
      view->release();
    });
  }
}

// ---- The user's requests ----------------------------------------------------------------------

void WebView::traverse(int step, bool user, const Json& tag) {
  const auto target = static_cast<long long>(m_entry) + step;
  if (target < 0 || target >= static_cast<long long>(m_history.size())) return;
  const auto entry = static_cast<std::size_t>(target);
  navigate({.uri = m_history[entry], .user = user, .tag = tag, .kind = COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD,
            .entry = entry});
}

// The stand-in's default path for a download: the user's Downloads known
// folder and the name the response suggests.
std::wstring defaultDownloadPath(const std::string& name) {
  PWSTR folder = nullptr;
  std::wstring path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DEFAULT, nullptr, &folder))) path = folder;
  CoTaskMemFree(folder);
  return path + L"\\" + wide(name);
}

// "This event is raised when a download has begun, blocking the default
// download dialog, but not blocking the progress of the download." "If the
// host chooses to cancel the download, the download is not saved, no dialog
// is shown ... Otherwise, the download is saved to the default path after
// the event completes" (add_DownloadStarting), or where the host put it:
// "If the path points to an existing file, the file will be overwritten. If
// the directory does not exist, it is created." (put_ResultFilePath) The
// record says whether a file was there before.
void WebView::downloadStarting(const Navigation& navigation) {
  auto* args = new DownloadStartingArgs(wide(navigation.uri), defaultDownloadPath(*navigation.download));
  m_downloadStarting.invoke(iface(), args->iface());
  args->handlersReturned([this, args, navigation] {
    Json event = {{"event", "download"}, {"webview", m_number}, {"uri", navigation.uri},
                  {"cancelled", args->cancelled()}, {"handled", args->handled()}, {"tag", navigation.tag}};
    if (!args->cancelled()) {
      const std::wstring& path = args->path();
      event["path"] = utf8(path);
      event["existed"] = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
      const auto slash = path.find_last_of(L'\\');
      if (slash != std::wstring::npos) SHCreateDirectoryExW(nullptr, path.substr(0, slash).c_str(), nullptr);
      HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      event["saved"] = file != INVALID_HANDLE_VALUE;
      if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, navigation.uri.data(), static_cast<DWORD>(navigation.uri.size()), &written, nullptr);
        CloseHandle(file);
      }
    }
    record(event);
  });
  args->release();
}

// "BasicAuthenticationRequested event is raised when WebView encounters a
// Basic HTTP Authentication request ... or a Proxy Authentication request."
// "The URI that led to the authentication challenge. For proxy
// authentication requests, this will be the URI of the proxy server." (Uri)
void WebView::authenticate(const Json& command) {
  const std::string uri = command.value("url", "");
  const Json tag = command.value("tag", Json());
  auto* args = new AuthenticationArgs(wide(uri), wide(command.value("challenge", "Basic realm=\"erp\"")));
  addRef();
  post([this, args, uri, tag] {
    if (!m_closed) m_authentication.invoke(iface(), args->iface());
    args->handlersReturned([this, args, uri, tag] {
      record({{"event", "authentication"}, {"webview", m_number}, {"uri", uri}, {"outcome", args->outcome()},
              {"tag", tag}});
    });
    args->release();
    release();
  });
}

// "`PermissionRequested` runs when content in a WebView requests permission
// to access some privileged resources." Its Uri is "The origin of the web
// content that requests the permission": the requesting frame's.
void WebView::permission(const Json& command) {
  const Json tag = command.value("tag", Json());
  const Frame* requester = frame(command.value("frame", 0));
  if (requester == nullptr) {
    record({{"event", "misuse"}, {"what", "no such frame"}, {"tag", tag}});
    return;
  }
  const auto kind = valueNamed(kPermissionKinds, command.value("kind", Json("NOTIFICATIONS")))
                        .value_or(COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION);
  auto* args = new PermissionArgs(wide(requester->origin), kind, command.value("user", false));
  const std::string origin = requester->origin;
  addRef();
  post([this, args, origin, kind, tag] {
    if (!m_closed) m_permission.invoke(iface(), args->iface());
    args->handlersReturned([this, args, origin, kind, tag] {
      record({{"event", "permission"}, {"webview", m_number}, {"origin", origin}, {"kind", nameOf(kPermissionKinds, kind)},
              {"state", nameOf(kPermissionStates, args->state())}, {"tag", tag}});
    });
    args->release();
    release();
  });
}

// A service or shared worker of `origin` reaching the local network or
// loopback: it raises no event. "Service and shared workers require a stored
// permission grant for their origin set through `SetPermissionState`."
// (COREWEBVIEW2_PERMISSION_KIND_LOCAL_NETWORK; LOOPBACK_NETWORK "uses the same
// worker restrictions")
void WebView::workerNetwork(const Json& command) {
  const auto kind = valueNamed(kPermissionKinds, command.value("kind", Json("LOOPBACK_NETWORK")))
                        .value_or(COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION);
  const std::string origin = command.value("origin", "");
  const auto& profile = self<Profile>(m_profile.get());
  record({{"event", "worker_network"}, {"webview", m_number}, {"origin", origin}, {"kind", nameOf(kPermissionKinds, kind)},
          {"allowed", profile.stored(kind, origin) == COREWEBVIEW2_PERMISSION_STATE_ALLOW},
          {"tag", command.value("tag", Json())}});
}

// "`ContextMenuRequested` event is raised when a context menu is requested
// by the user" "If after the event handler or deferral completes `Handled`
// is set to FALSE then WebView will display a context menu based on the
// contents of the `MenuItems` property." The record lists what is shown.
void WebView::contextMenu(const Json& command) {
  const Json tag = command.value("tag", Json());
  const Frame* target = frame(command.value("frame", 0));
  const Frame* top = frame(0);
  if (target == nullptr || top == nullptr) {
    record({{"event", "misuse"}, {"what", "no such frame"}, {"tag", tag}});
    return;
  }
  auto items = MenuItems::from(command.value("items", Json::array()), m_lastMenuItem);
  auto menuTarget = Ref<ICoreWebView2ContextMenuTarget>::adopt(
      (new MenuTarget(wide(top->url), wide(target->url), target->id == 0))->iface());
  auto* args = new ContextMenuArgs(std::move(items), std::move(menuTarget));
  addRef();
  post([this, args, tag] {
    if (!m_closed) m_contextMenu.invoke(iface(), args->iface());
    args->handlersReturned([this, args, tag] {
      record({{"event", "context_menu"}, {"webview", m_number}, {"handled", args->handled()},
              {"shown", args->handled() ? Json::array() : args->shown()}, {"tag", tag}});
    });
    args->release();
    release();
  });
}

// "`AcceleratorKeyPressed` runs when an accelerator key or key combo is
// pressed or released while the WebView is focused." The program learns of
// Ctrl and Alt as the IDL tells it to, "by running `GetKeyState(VK_CONTROL)`
// or `GetKeyState(VK_MENU)`": the stand-in sets this thread's keyboard state
// while the handlers run. "If the `Handled` property is set to `TRUE` then
// this prevents the WebView from performing the default action for this
// accelerator key."
void Controller::key(const Json& command) {
  const Json tag = command.value("tag", Json());
  const Json named = command.value("key", Json());
  const UINT key = named.is_string() ? static_cast<UINT>(named.get<std::string>().at(0)) : named.get<UINT>();
  const bool alt = command.value("alt", false);
  BYTE saved[256];
  GetKeyboardState(saved);
  BYTE state[256];
  std::memcpy(state, saved, sizeof state);
  auto press = [&](int virtualKey, bool down) { state[virtualKey] = down ? 0x80 : 0; };
  press(VK_CONTROL, command.value("ctrl", false));
  press(VK_MENU, alt);
  press(VK_SHIFT, command.value("shift", false));
  SetKeyboardState(state);
  // Alt held makes the key a system key (WM_SYSKEYDOWN).
  auto* args = new AcceleratorKeyArgs(alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN,
                                      key, 0);
  if (!m_view.closed()) m_acceleratorKeyPressed.invoke(iface(), args->iface());
  SetKeyboardState(saved);
  record({{"event", "key"}, {"controller", m_view.number()}, {"key", key}, {"handled", args->handled()}, {"tag", tag}});
  args->release();
}

// The user turns the wheel with Ctrl held. "When disabled, the user is not
// able to zoom using Ctrl++, Ctrl+-, or Ctrl+mouse wheel" (IsZoomControlEnabled);
// enabled, the runtime zooms by a step of its own (the stand-in's: 10 %)
// and "`ZoomFactorChanged` runs when the `ZoomFactor` property of the
// WebView changes. The event may run because ... the user manually
// modifying the zoom."
void Controller::wheel(const Json& command) {
  const Json tag = command.value("tag", Json());
  if (m_view.closed() || !m_view.settings().flag("IsZoomControlEnabled", true)) {
    record({{"event", "zoom_ignored"}, {"controller", m_view.number()}, {"tag", tag}});
    return;
  }
  m_zoom = command.value("up", true) ? m_zoom * 1.1 : m_zoom / 1.1;
  record({{"event", "zoom"}, {"controller", m_view.number()}, {"value", m_zoom}, {"by", "user"}, {"tag", tag}});
  m_zoomChanged.invoke(iface(), static_cast<IUnknown*>(nullptr));
}

// ---- The environment's options -------------------------------------------------------------

std::vector<Scheme> schemesOf(ICoreWebView2EnvironmentOptions* options) {
  std::vector<Scheme> schemes;
  if (options == nullptr) return schemes;
  Ref<ICoreWebView2EnvironmentOptions4> withSchemes;
  if (FAILED(options->lpVtbl->QueryInterface(options, IID_ICoreWebView2EnvironmentOptions4,
                                             reinterpret_cast<void**>(withSchemes.put())))) {
    return schemes;
  }
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
  if (FAILED(withSchemes.get()->lpVtbl->GetCustomSchemeRegistrations(withSchemes.get(), &count, &registrations))) {
    return schemes;
  }
  for (UINT32 i = 0; i < count; ++i) {
    auto registration = Ref<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[i]);
    auto* vtable = registration.get()->lpVtbl;
    Scheme scheme;
    LPWSTR name = nullptr;
    if (SUCCEEDED(vtable->get_SchemeName(registration.get(), &name))) scheme.name = utf8(name);
    CoTaskMemFree(name);
    BOOL flag = FALSE;
    if (SUCCEEDED(vtable->get_TreatAsSecure(registration.get(), &flag))) scheme.secure = flag != FALSE;
    flag = FALSE;
    if (SUCCEEDED(vtable->get_HasAuthorityComponent(registration.get(), &flag))) scheme.authority = flag != FALSE;
    UINT32 originCount = 0;
    LPWSTR* origins = nullptr;
    if (SUCCEEDED(vtable->GetAllowedOrigins(registration.get(), &originCount, &origins))) {
      for (UINT32 j = 0; j < originCount; ++j) {
        scheme.origins.push_back(utf8(origins[j]));
        CoTaskMemFree(origins[j]);
      }
      CoTaskMemFree(origins);
    }
    schemes.push_back(std::move(scheme));
  }
  CoTaskMemFree(registrations);
  return schemes;
}

Json schemesJson(const std::vector<Scheme>& schemes) {
  Json list = Json::array();
  for (const auto& scheme : schemes) {
    list.push_back({{"name", scheme.name}, {"treat_as_secure", scheme.secure},
                    {"has_authority_component", scheme.authority}, {"allowed_origins", scheme.origins}});
  }
  return list;
}

WebView* targetOf(const Json& command) {
  if (command.contains("webview")) {
    const int number = command["webview"].get<int>();
    for (WebView* view : g_webviews) {
      if (view->number() == number) return view;
    }
    return nullptr;
  }
  for (auto it = g_webviews.rbegin(); it != g_webviews.rend(); ++it) {
    if (!(*it)->closed()) return *it;
  }
  return nullptr;
}

}  // namespace

void runCommand(const Json& command);

// ---- The test's commands ----------------------------------------------------------------------

void handleCommand(const Json& command) {
  try {
    runCommand(command);
  } catch (const std::exception& error) {
    record({{"event", "standin_error"}, {"what", error.what()}, {"command", command}});
  }
}

void runCommand(const Json& command) {
  const std::string op = command.value("op", "");
  const Json tag = command.value("tag", Json());
  if (op == "plan") {
    extendPlan(command.value("plan", Json::object()));
    record({{"event", "planned"}, {"tag", tag}});
    return;
  }
  WebView* view = targetOf(command);
  if (view == nullptr) {
    record({{"event", "misuse"}, {"what", "no web view for " + op}, {"tag", tag}});
    return;
  }
  auto error = [&]() -> std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> {
    if (!command.contains("error")) return std::nullopt;
    return valueNamed(kWebErrors, command["error"]).value_or(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  };
  if (op == "navigate") {
    // A navigation of the top document that its page starts (a link, a script).
    view->navigate({.uri = command.value("url", ""), .user = command.value("user", false), .error = error(), .tag = tag});
  } else if (op == "frame") {
    // A frame made (under `parent`) or navigated (`frame`) by its page.
    Navigation navigation{.uri = command.value("url", ""), .frame = command.value("frame", -1),
                          .parent = command.value("parent", 0), .sandboxed = command.value("sandboxed", false),
                          .user = command.value("user", false), .error = error(), .tag = tag};
    if (navigation.frame > 0) {
      if (const Frame* existing = view->frame(navigation.frame)) navigation.parent = existing->parent;
    }
    if (navigation.frame < 0 && view->frame(navigation.parent) == nullptr) {
      record({{"event", "misuse"}, {"what", "no such parent frame"}, {"tag", tag}});
      return;
    }
    view->navigate(std::move(navigation));
  } else if (op == "fetch") {
    view->fetch(command);
  } else if (op == "certificate_error") {
    view->certificateError(command);
  } else if (op == "new_window") {
    view->newWindow(command);
  } else if (op == "download") {
    // A response that is a download: after the navigation of the top
    // document or of `frame` that fetched it, or without one (`<a download>`).
    const int frameId = command.value("frame", 0);
    Navigation navigation{.uri = command.value("url", ""), .frame = frameId, .user = command.value("user", false),
                          .tag = tag, .download = command.value("name", "download")};
    if (const Frame* existing = view->frame(frameId); existing != nullptr && frameId != 0) {
      navigation.parent = existing->parent;
    }
    if (command.value("navigation", true)) {
      view->navigate(std::move(navigation));
    } else {
      view->downloadStarting(navigation);
    }
  } else if (op == "authenticate") {
    view->authenticate(command);
  } else if (op == "permission") {
    view->permission(command);
  } else if (op == "worker_network") {
    view->workerNetwork(command);
  } else if (op == "context_menu") {
    view->contextMenu(command);
  } else if (op == "close_print_dialog") {
    view->closePrintDialog();
    record({{"event", "print_dialog_closed"}, {"webview", view->number()}, {"tag", tag}});
  } else if (op == "history") {
    // The page's history.back() (-1) or history.forward() (+1).
    view->traverse(command.value("step", -1), false, tag);
  } else if (op == "key" || op == "wheel") {
    Controller* controller = view->controller();
    if (controller == nullptr) {
      record({{"event", "misuse"}, {"what", "no controller"}, {"tag", tag}});
      return;
    }
    op == "key" ? controller->key(command) : controller->wheel(command);
  } else if (op == "web_message") {
    view->webMessage(command);
  } else if (op == "process_failed") {
    const auto kind = valueNamed(kProcessKinds, command.value("kind", Json()));
    if (!kind) {
      record({{"event", "misuse"}, {"what", "unknown process kind"}, {"tag", tag}});
      return;
    }
    view->processFailed(*kind, tag);
  } else {
    record({{"event", "misuse"}, {"what", "unknown command " + op}, {"tag", tag}});
  }
}

}  // namespace standin

using namespace standin;

// ---- The loader's two exports ---------------------------------------------------------------------

// "Returns `HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)` if it fails to find an
// installed WebView2 runtime" (GetAvailableCoreWebView2BrowserVersionString):
// the plan's "version" step stands for a machine without one.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo) {
  startChannel();
  const HRESULT now = planned("version", "now").value_or(S_OK);
  record({{"event", "version_asked"}, {"browser_folder", utf8(browserExecutableFolder)}, {"hr", hresultName(now)}});
  if (versionInfo == nullptr) return E_POINTER;
  *versionInfo = nullptr;
  if (FAILED(now)) return now;
  return giveString(kBrowserVersion, versionInfo);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
  startChannel();
  const int number = ++g_lastEnvironment;
  // "If `CoInitializeEx` did not run or previously ran with
  // `COINIT_MULTITHREADED`, `CreateCoreWebView2EnvironmentWithOptions` fails
  // with one of the following errors. CO_E_NOTINITIALIZED ... RPC_E_CHANGED_MODE"
  APTTYPE apartment{};
  APTTYPEQUALIFIER qualifier{};
  HRESULT now = CoGetApartmentType(&apartment, &qualifier);
  if (SUCCEEDED(now)) now = apartment == APTTYPE_MTA ? RPC_E_CHANGED_MODE : S_OK;
  if (SUCCEEDED(now)) now = planned("environment", "now").value_or(S_OK);
  // "Once the environment is created, the registrations are valid and
  // immutable" (ICoreWebView2CustomSchemeRegistration): read now, once.
  auto schemes = schemesOf(environmentOptions);
  record({{"event", "environment"}, {"environment", number}, {"browser_folder", utf8(browserExecutableFolder)},
          {"user_data_folder", userDataFolder == nullptr ? Json() : Json(utf8(userDataFolder))},
          {"schemes", schemesJson(schemes)}, {"hr", hresultName(now)}});
  if (FAILED(now)) return now;
  if (environmentCreatedHandler == nullptr) return E_POINTER;
  // "`environmentCreatedHandler` is the handler result to the async
  // operation that contains the `WebView2Environment` that was created."
  post([number, schemes = std::move(schemes), userData = std::wstring(userDataFolder == nullptr ? L"" : userDataFolder),
        handler = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(environmentCreatedHandler)] {
    const HRESULT result = planned("environment", "late").value_or(S_OK);
    record({{"event", "environment_completed"}, {"environment", number}, {"hr", hresultName(result)}});
    if (FAILED(result)) {
      handler.get()->lpVtbl->Invoke(handler.get(), result, nullptr);
      return;
    }
    auto* environment = new Environment(number, schemes, userData);
    handler.get()->lpVtbl->Invoke(handler.get(), S_OK, environment->iface());
    environment->release();
  });
  return S_OK;
}
