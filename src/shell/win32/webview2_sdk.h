// The WebView2 SDK's header as the engine's sources see it, with what it
// needs under mingw-w64. Every engine source includes this, never WebView2.h
// itself.
//
// The header is made by Microsoft's MIDL compiler for Visual C++; under GNU
// g++ it needs three things, all kept here or in cmake/webview2.cmake:
// - it #includes "EventToken.h", which mingw spells eventtoken.h: on a
//   case-sensitive file system cmake/webview2.cmake puts a one-line
//   EventToken.h that includes it on the SDK's include path;
// - it carries `#pragma warning` lines that g++ warns about: its folder is a
//   SYSTEM include folder, which silences warnings from it alone;
// - `__uuidof(Interface)` works under mingw only for interfaces whose GUID it
//   has been told. WebView2.h defines an IID_<Interface> constant for each
//   one, so each interface the engine queries or implements is told here, by
//   name, from that constant (WSHELL_WEBVIEW2_UUID), instead of copying GUIDs.
#pragma once

// <windows.h> as the backend includes it (lean, without min and max
// macros), then COM, which the SDK's header needs first.
#include "shell/win32/win32_text.h"
// clang-format off
#include <objbase.h>
#include <WebView2.h>
// clang-format on

#if defined(__MINGW32__)
#define WSHELL_WEBVIEW2_UUID(Interface)             \
  template <>                                       \
  inline const GUID& __mingw_uuidof<Interface>() {  \
    return IID_##Interface;                         \
  }                                                 \
  template <>                                       \
  inline const GUID& __mingw_uuidof<Interface*>() { \
    return IID_##Interface;                         \
  }
#else
#define WSHELL_WEBVIEW2_UUID(Interface)
#endif

WSHELL_WEBVIEW2_UUID(ICoreWebView2_14)
WSHELL_WEBVIEW2_UUID(ICoreWebView2_16)
WSHELL_WEBVIEW2_UUID(ICoreWebView2_22)
WSHELL_WEBVIEW2_UUID(ICoreWebView2File)
WSHELL_WEBVIEW2_UUID(ICoreWebView2WebMessageReceivedEventArgs2)
WSHELL_WEBVIEW2_UUID(ICoreWebView2WebMessageReceivedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2EnvironmentOptions)
WSHELL_WEBVIEW2_UUID(ICoreWebView2EnvironmentOptions4)
WSHELL_WEBVIEW2_UUID(ICoreWebView2Environment11)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ProcessFailedEventArgs2)
WSHELL_WEBVIEW2_UUID(ICoreWebView2CustomSchemeRegistration)
WSHELL_WEBVIEW2_UUID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ExecuteScriptCompletedHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ContentLoadingEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ProcessFailedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2NewWindowRequestedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2WebResourceRequestedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ServerCertificateErrorDetectedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2_4)
WSHELL_WEBVIEW2_UUID(ICoreWebView2_10)
WSHELL_WEBVIEW2_UUID(ICoreWebView2_11)
WSHELL_WEBVIEW2_UUID(ICoreWebView2_13)
WSHELL_WEBVIEW2_UUID(ICoreWebView2Profile4)
WSHELL_WEBVIEW2_UUID(ICoreWebView2NavigationStartingEventArgs3)
WSHELL_WEBVIEW2_UUID(ICoreWebView2NavigationCompletedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2DownloadStartingEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2BasicAuthenticationRequestedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2PermissionRequestedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ContextMenuRequestedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2AcceleratorKeyPressedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2ZoomFactorChangedEventHandler)
WSHELL_WEBVIEW2_UUID(ICoreWebView2CallDevToolsProtocolMethodCompletedHandler)
