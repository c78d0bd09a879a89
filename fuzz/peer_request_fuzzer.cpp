// Bytes as a request on a peer socket, answered as the listener answers what it read up to the line's
// end, in a process with a titled window and the single instance's registered message: one line back,
// a number or an error, and the window gets only that registered message.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "win32/peer.h"
#include "win32/system.h"
#include "win32/window.h"

namespace {

UINT g_instanceMessage = 0;
std::filesystem::path g_session;

void RemoveSession() {
  std::error_code ignored;
  std::filesystem::remove_all(g_session, ignored);
}

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000 && message != g_instanceMessage) std::abort();
  return DefWindowProcW(window, message, wParam, lParam);
}

// A session folder of its own and the window, made once.
bool SetUp() {
  std::error_code error;
  g_session = std::filesystem::temp_directory_path(error) / ("peer_request_" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_session, error);
  std::filesystem::permissions(g_session, std::filesystem::perms::owner_all, error);
  std::atexit(&RemoveSession);  // after the listener, which stops at exit once the window started it
  wpeer::SetSessionFolder(g_session.string());
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &WindowProc;
  cls.lpszClassName = u"Fuzzed";
  RegisterClassExW(&cls);
  g_instanceMessage = RegisterWindowMessageW(u"Varko_Lumet.exeLumet");
  return CreateWindowExW(0, u"Fuzzed", u"Lumet", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = SetUp();
  if (!ready) std::abort();
  std::string_view request(reinterpret_cast<const char*>(data), std::min(size, wpeer::kMaxRequestBytes));
  request = request.substr(0, request.find('\n'));
  const std::string answer = wpeer::Answer(request);
  if (answer.empty() || answer.find('\n') != std::string::npos) std::abort();
  if (answer.rfind("error ", 0) != 0 && answer.find_first_not_of("0123456789") != std::string::npos) std::abort();
  return 0;
}
