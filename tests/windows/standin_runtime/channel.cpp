// The stand-in runtime's control channel: a loopback TCP connection to the
// test, whose port the test passes in QERP_STANDIN_PORT.
//
// Why a socket: the test is a Linux process and the program runs under Wine,
// whose Winsock is the host's sockets, so one connection on 127.0.0.1 joins
// them with nothing Wine-specific; the test waits for lines with select()
// instead of polling a file; and the program's own standard streams stay the
// program's (its close line goes to standard output). The stand-in connects
// when the program first calls into the DLL, on the program's UI thread,
// where it also makes a message-only window: a thread of the stand-in's own
// reads the test's commands (one JSON object a line) and hands each to the
// UI thread through that window, and every completion handler and event of
// the runtime is delivered through the same window's queue, later than the
// call that caused it: the IDL's methods with a completion handler are "the
// corresponding asynchronous method" whose result the handler "Provides"
// (e.g. ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler),
// "This method runs asynchronously" (AddScriptToExecuteOnDocumentCreated),
// "the corresponding `NavigationStarting` event triggers sometime after
// `Navigate` runs" (Navigate). Records go back as JSON lines on the same
// connection.
//
// The failure plan comes in QERP_STANDIN_PLAN (JSON text), because the
// environment is made (or refused) before the test could say anything; a
// `plan` command extends it later.
// runtime.h first: it chooses the C form of the COM interfaces.
#include "runtime.h"
// clang-format off
#include <ws2tcpip.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <typeinfo>

namespace standin {
namespace {

constexpr UINT kRunTasks = WM_APP + 1;

std::mutex g_lock;  // guards the task queue and the socket's sending side
std::deque<std::function<void()>> g_tasks;
HWND g_window = nullptr;
SOCKET g_socket = INVALID_SOCKET;
Json g_plan = Json::object();

void fatal(const char* what) {
  std::fprintf(stderr, "stand-in WebView2 runtime: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRunTasks) return DefWindowProcW(window, message, wParam, lParam);
  // One task per message: whatever a task posts runs after the messages
  // already queued, as the runtime's own callbacks would.
  std::function<void()> task;
  {
    const std::lock_guard lock(g_lock);
    if (g_tasks.empty()) return 0;
    task = std::move(g_tasks.front());
    g_tasks.pop_front();
  }
  // Nothing of the stand-in's own may escape into the program's loop.
  try {
    task();
  } catch (const std::exception& error) {
    record({{"event", "standin_error"}, {"what", error.what()}});
  }
  return 0;
}

HINSTANCE thisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&windowProcedure), &module);
  return module;
}

void readCommands(SOCKET socket) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const int count = recv(socket, chunk, sizeof chunk, 0);
    if (count <= 0) return;  // the test has gone; the program runs on
    buffer.append(chunk, static_cast<std::size_t>(count));
    for (auto end = buffer.find('\n'); end != std::string::npos; end = buffer.find('\n')) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 1);
      if (line.find_first_not_of(" \r\t") == std::string::npos) continue;
      Json command = Json::parse(line, nullptr, false);
      if (command.is_discarded() || !command.is_object()) {
        post([line] { record({{"event", "misuse"}, {"what", "a command that is not a JSON object: " + line}}); });
        continue;
      }
      post([command = std::move(command)] { handleCommand(command); });
    }
  }
}

const std::pair<const char*, HRESULT> kNamedResults[] = {
    {"S_OK", S_OK},
    {"E_ACCESSDENIED", E_ACCESSDENIED},
    {"E_FAIL", E_FAIL},
    {"E_INVALIDARG", E_INVALIDARG},
    {"E_OUTOFMEMORY", E_OUTOFMEMORY},
    {"E_ABORT", E_ABORT},
    {"E_UNEXPECTED", E_UNEXPECTED},
    {"E_NOTIMPL", E_NOTIMPL},
    {"E_NOINTERFACE", E_NOINTERFACE},
    {"E_POINTER", E_POINTER},
    {"CO_E_NOTINITIALIZED", CO_E_NOTINITIALIZED},
    {"RPC_E_CHANGED_MODE", RPC_E_CHANGED_MODE},
    {"ERROR_FILE_NOT_FOUND", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {"ERROR_DISK_FULL", HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
    {"ERROR_INVALID_STATE", HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
    {"ERROR_PRODUCT_UNINSTALLED", HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED)},
    {"ERROR_FILE_EXISTS", HRESULT_FROM_WIN32(ERROR_FILE_EXISTS)},
    {"ERROR_NOT_SUPPORTED", HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
};

}  // namespace

void startChannel() {
  if (g_window != nullptr) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &windowProcedure;
  windowClass.hInstance = thisModule();
  windowClass.lpszClassName = L"qerp.standin.webview2";
  if (RegisterClassExW(&windowClass) == 0) fatal("cannot register the message window's class");
  g_window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             windowClass.hInstance, nullptr);
  if (g_window == nullptr) fatal("cannot make the message window");

  if (const char* plan = std::getenv("QERP_STANDIN_PLAN"); plan != nullptr && *plan != '\0') {
    g_plan = Json::parse(plan, nullptr, false);
    if (!g_plan.is_object()) fatal("QERP_STANDIN_PLAN is not a JSON object");
  }
  const char* port = std::getenv("QERP_STANDIN_PORT");
  if (port == nullptr) fatal("QERP_STANDIN_PORT is not set: the test passes the port it listens on");
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) fatal("WSAStartup failed");
  g_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (g_socket == INVALID_SOCKET ||
      connect(g_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fatal("cannot connect to the test");
  }
  std::thread(readCommands, g_socket).detach();
  record({{"event", "connected"}, {"pid", GetCurrentProcessId()}});
}

// Milliseconds since the program's process was created, on every record,
// so that a benchmark can tell how long the program took to reach each step
// (bench/windows/startup_share.py).
namespace {
double sinceProcessStart() {
  FILETIME created, exited, kernel, user, now;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) return -1;
  GetSystemTimePreciseAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  return static_cast<double>(ticks(now) - ticks(created)) / 10000.0;  // 100 ns ticks
}
}  // namespace

void record(Json event) {
  if (event.is_object()) event["ms"] = sinceProcessStart();
  std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace);
  line += '\n';
  const std::lock_guard lock(g_lock);
  if (g_socket == INVALID_SOCKET) return;
  for (std::size_t sent = 0; sent < line.size();) {
    const int count = send(g_socket, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (count <= 0) return;
    sent += static_cast<std::size_t>(count);
  }
}

void post(std::function<void()> task) {
  const std::lock_guard lock(g_lock);
  g_tasks.push_back(std::move(task));
  PostMessageW(g_window, kRunTasks, 0, 0);
}

std::optional<HRESULT> planned(std::string_view step, std::string_view when) {
  const auto entry = g_plan.find(std::string(step));
  if (entry == g_plan.end() || !entry->is_object()) return std::nullopt;
  const auto value = entry->find(std::string(when));
  if (value == entry->end()) return std::nullopt;
  return hresultNamed(*value);
}

Json planEntry(std::string_view step) {
  const auto entry = g_plan.find(std::string(step));
  return entry == g_plan.end() ? Json() : *entry;
}

void extendPlan(const Json& more) {
  for (const auto& [step, entry] : more.items()) g_plan[step] = entry;
}

std::optional<HRESULT> hresultNamed(const Json& name) {
  if (name.is_number_integer()) return static_cast<HRESULT>(name.get<long long>());
  if (!name.is_string()) return std::nullopt;
  for (const auto& [text, result] : kNamedResults) {
    if (name.get<std::string>() == text) return result;
  }
  return std::nullopt;
}

std::string hresultName(HRESULT result) {
  for (const auto& [text, value] : kNamedResults) {
    if (value == result) return text;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(result));
  return hex;
}

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

LPWSTR taskString(std::wstring_view text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

std::string iidText(REFIID iid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1],
                iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

void recordRefusedQuery(const Object& object, REFIID iid) {
  record({{"event", "query_refused"}, {"object", object.name()}, {"iid", iidText(iid)}});
}

void recordNotModelled(const char* interfaceName, std::size_t slot) {
  record({{"event", "not_modelled"}, {"interface", interfaceName}, {"slot", slot}});
}

}  // namespace standin
