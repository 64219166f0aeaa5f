// The WebView2 engine's certificate check is the core's (certificate_trust.h),
// under the name the engine and its checks know it by.
#pragma once

#include "shell/core/certificate_trust.h"

namespace wshell::win32 {

using CertificateTrust = wshell::CertificateTrust;

}  // namespace wshell::win32
