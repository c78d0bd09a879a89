// The desktop session: named mutexes held by another process, the session folder's checks, the
// requests this process answers on its socket, and requests to a peer that hangs or has gone.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "hung_peer.h"
#include "win32/desktop.h"
#include "win32/peer.h"
#include "win32/sync.h"
#include "win32/system.h"
#include "win32/window.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::pair<UINT, WPARAM>> g_messages;

LRESULT Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= 0xC000) g_messages.emplace_back(message, wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

class Session : public testing::Test {
 protected:
  void SetUp() override {
    g_messages.clear();
    sysclock::SetMode(sysclock::Mode::Manual);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &Proc;
    cls.lpszClassName = u"PeerProbe";
    ASSERT_NE(RegisterClassExW(&cls), 0);
  }
  HWND MakeWindow(const char16_t* title) {
    return CreateWindowExW(0, u"PeerProbe", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  // Runs `request` against this process's own socket on another thread while this thread delivers
  // what the listener sends it.
  std::string AskSelf(const std::string& request) {
    std::string answer;
    std::atomic<bool> done{false};
    const DWORD me = GetCurrentThreadId();
    std::thread asker([&] {
      EXPECT_TRUE(wpeer::Ask(::getpid(), request, &answer));
      done = true;
      PostThreadMessageW(me, WM_NULL, 0, 0);
    });
    MSG m;
    while (!done) GetMessageW(&m, nullptr, 0, 0);
    asker.join();
    return answer;
  }
};

TEST_F(Session, ANamedMutexHeldByAnotherProcessExistsAndItsFileNameIsHex) {
  const std::u16string name = u"Varko_Lumet.exe..\\a/b";
  const std::string file = wpeer::SessionFolder() + "/mutex-" +
                           "5661726b6f5f4c756d65742e6578652e2e5c612f62";  // the name's UTF-8 bytes
  // Another process: its own open file description of the lock file, locked.
  const int other = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  HANDLE mine = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(mine);
  ::close(other);  // the holder ends
  mine = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  const int again = ::open(file.c_str(), O_RDWR);
  EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);  // now this process holds it
  CloseHandle(mine);
  EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0);  // released with the last handle
  ::close(again);
  // Nothing but the lock file was made: no folder from the name's separators.
  std::vector<std::string> entries;
  for (const auto& e : fs::directory_iterator(wpeer::SessionFolder())) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{fs::path(file).filename().string()});
}

TEST_F(Session, AFolderOpenToOthersOrNotAFolderIsNotUsed) {
  const std::string base = wpeer::SessionFolder();
  const std::string open = base + "/open";
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  ::chmod(open.c_str(), 0755);
  const std::string link = base + "/link";
  ASSERT_EQ(::symlink(base.c_str(), link.c_str()), 0);
  for (const std::string& folder : {open, link}) {
    testing::internal::CaptureStderr();
    wpeer::SetSessionFolder(folder);
    EXPECT_EQ(wpeer::SessionFolder(), "");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be used"), std::string::npos);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"Alone");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);  // this process's own
    CloseHandle(mutex);
  }
  wpeer::SetSessionFolder(base);
}

TEST_F(Session, TheListenerFindsRaisesAndDeliversOnTheWindowsThread) {
  HWND window = MakeWindow(u"Lumet Test");
  ASSERT_TRUE(wpeer::ListenerRunning());
  const UINT message = RegisterWindowMessageW(u"Varko_Lumet.exeLumet Test");
  EXPECT_EQ(AskSelf("find Lumet Test"), std::to_string(reinterpret_cast<UINT_PTR>(window)));
  EXPECT_EQ(AskSelf("find Nobody"), "0");
  EXPECT_EQ(AskSelf("topmost " + std::to_string(reinterpret_cast<UINT_PTR>(window))), "1");
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_EQ(AskSelf("send varko_lumet.exeLUMET TEST 17 0"), "1");  // names compare without case
  EXPECT_EQ(g_messages, (std::vector<std::pair<UINT, WPARAM>>{{message, 17}}));
  EXPECT_EQ(AskSelf("send Never registered 1 0"), "0");
  // Requests it cannot read.
  const char* bad[] = {"", "find", "topmost x", "topmost 12345", "send 1 2", "send name x 0", "send name 1 2 3x", "raise 1"};
  for (const char* request : bad) EXPECT_NE(wpeer::Answer(request).substr(0, 1), "1") << request;
  EXPECT_EQ(g_messages.size(), 1u);
  DestroyWindow(window);
}

TEST_F(Session, APeerThatHangsIsGivenUpAfterFiveSecondsAndNotAskedAgain) {
  wtesting::HungPeer peer(99999, "4242");
  HWND found = nullptr;
  BOOL raised = TRUE;
  std::thread second([&] {
    found = FindWindowW(nullptr, u"Lumet Test");
    raised = SetWindowPos(found, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SendMessageW(HWND_BROADCAST, RegisterWindowMessageW(u"Instance"), 0, 0);
  });
  // The window was found; the raise waits for its answer.
  while (peer.Requests().size() < 2 || wwin::TimedWaits() == 0) std::this_thread::yield();
  sysclock::AdvanceMs(wpeer::kPeerTimeoutMs - 1);
  EXPECT_EQ(wwin::TimedWaits(), 1);
  sysclock::AdvanceMs(1);
  second.join();
  EXPECT_NE(found, nullptr);
  EXPECT_FALSE(IsWindow(found));  // a foreign window: only raised through its process
  EXPECT_FALSE(raised);
  EXPECT_EQ(peer.Requests(), (std::vector<std::string>{"find Lumet Test", "topmost 4242"}));
}

TEST_F(Session, ASocketNobodyListensOnIsRemoved) {
  const std::string path = wpeer::SocketPathOf(99998);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);  // bound, never listened on: what a process that died leaves
  EXPECT_EQ(FindWindowW(nullptr, u"Lumet Test"), nullptr);
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
