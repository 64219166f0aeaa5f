// The yardstick for the Windows edition's own start-up: a bare Win32 host of
// WebView2 with nothing but what showing a page takes: a window, an
// environment, a controller sized to the window, Navigate to the start page.
// No page scripts, no bridge, no event handlers. It loads WebView2Loader.dll
// from its own folder at run time, as the program does, so that both meet
// the same runtime the same way (bench/windows/startup_share.py puts the
// stand-in runtime beside it).
//
//   bare_host.exe URL
#include <windows.h>
// clang-format off
#include <objbase.h>
#include <WebView2.h>
// clang-format on

#include <atomic>
#include <string>

namespace {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

struct Host {
  HWND window = nullptr;
  std::wstring url;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
};
Host g_host;  // the one host of this process, touched on its UI thread alone

// A completion handler whose Invoke calls `OnDone`.
template <class Interface, const IID& Iid, class Result, void (*OnDone)(HRESULT, Result)>
class Completion final : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, Result value) override {
    OnDone(result, value);
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_count{1};
};

void fitToWindow() {
  if (g_host.controller == nullptr) return;
  RECT bounds;
  GetClientRect(g_host.window, &bounds);
  g_host.controller->put_Bounds(bounds);
}

void controllerMade(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    PostQuitMessage(2);
    return;
  }
  controller->AddRef();
  g_host.controller = controller;
  fitToWindow();
  controller->get_CoreWebView2(&g_host.webview);
  if (g_host.webview != nullptr) g_host.webview->Navigate(g_host.url.c_str());
}

using ControllerCompletion =
    Completion<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller*,
               &controllerMade>;

void environmentMade(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    PostQuitMessage(2);
    return;
  }
  auto* handler = new ControllerCompletion();
  environment->CreateCoreWebView2Controller(g_host.window, handler);
  handler->Release();
}

using EnvironmentCompletion =
    Completion<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment*,
               &environmentMade>;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      fitToWindow();
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int show) {
  g_host.url = commandLine;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  windowClass.lpszClassName = L"bare.webview2.host";
  RegisterClassExW(&windowClass);
  g_host.window = CreateWindowExW(0, windowClass.lpszClassName, L"bare host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 1200, 800, nullptr, nullptr, instance, nullptr);
  if (g_host.window == nullptr) return 2;
  ShowWindow(g_host.window, show);
  UpdateWindow(g_host.window);

  HMODULE loader = LoadLibraryW(L"WebView2Loader.dll");
  auto create = loader == nullptr ? nullptr
                                  : reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(
                                        GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create == nullptr) return 2;
  auto* handler = new EnvironmentCompletion();
  const HRESULT started = create(nullptr, nullptr, nullptr, handler);
  handler->Release();
  if (FAILED(started)) return 2;

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (g_host.webview != nullptr) g_host.webview->Release();
  if (g_host.controller != nullptr) {
    g_host.controller->Close();
    g_host.controller->Release();
  }
  CoUninitialize();
  return static_cast<int>(message.wParam);
}
