// The application's start-up and shut-down: the command line, the order of both, the first instance's
// "/q", "/u" and "/i", the single instance (in this process and across processes) and the data files.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AppTestKit.h"
#include "clock/clock.h"
#include "gdiplus/control.h"
#include "hung_peer.h"
#include "win32/desktop.h"
#include "win32/file.h"
#include "win32/peer.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The host side of C:\ProgramData\Panorel, relative to wfile::Root(); the closing slash lets file
// names be appended directly.
constexpr const char* kDataHostFolder = "ProgramData/Panorel/";
constexpr const char* kExtraHostFile = "ProgramData/Panorel/extra.txt";  // a file of the user's own there

fs::path Host(const std::string& relative) { return fs::path(wfile::Root()) / relative; }

// Holds one application object, made with the fixture. A test that builds its own must reset this
// one first. The exit code starts at -1, so a 0 can only have come from ExitInstance.
class StartUp : public testing::Test {
 protected:
  // The language files must be in place before InitInstance: without them start-up ends at a
  // message box and the shell never runs.
  void SetUp() override {
    apptest::WriteEnglish();
    apptest::WriteEmptySkin();
  }
  void Run(const std::vector<std::u16string>& arguments) {
    app->m_arguments = arguments;
    // False is the normal result here, even after a full run, so it does not signal a failure.
    // ExitInstance follows in each case, because it does the saving and releasing.
    EXPECT_FALSE(app->InitInstance());
    exitCode = app->ExitInstance();
  }
  std::unique_ptr<apptest::TestApp> app = std::make_unique<apptest::TestApp>();
  int exitCode = -1;
};

TEST_F(StartUp, TheCommandLineSetsOneBitPerExactSwitch) {
  // Switches combine by OR: "/i" with "/d" is 0x10 + 0x01 = 0x11, and "/q", "/u", "/q" is 0x08 +
  // 0x04 = 0x0C, the repeat adding nothing. Other words, another case, a longer word or a dash set
  // no bit.
  const struct {
    std::vector<std::u16string> arguments;
    int flags;
  } cases[] = {
      {{}, 0},
      {{u"/d"}, 0x01},
      {{u"/h"}, 0x02},
      {{u"/u"}, 0x04},
      {{u"/q"}, 0x08},
      {{u"/i"}, 0x10},
      {{u"/i", u"/d"}, 0x11},
      {{u"file", u"/q", u"/u", u"/q"}, 0x0C},
      {{u"/D"}, 0},
      {{u"/dx"}, 0},
      {{u"-d"}, 0},
      {{u"/"}, 0},
  };
  for (const auto& c : cases) {
    app->m_arguments = c.arguments;
    // No switch sets 0x20, so if it were still there afterwards the old flags would have leaked
    // into the result.
    app->SetCommandLineFlags(0x20);  // parsing starts over
    app->ParseCommandLine();
    EXPECT_EQ(app->GetCommandLineFlags(), c.flags) << wtext::ToUtf8(c.arguments.empty() ? u"" : c.arguments[0]);
  }
}

TEST_F(StartUp, StartsInOrderBeforeTheShellAndReleasesInOrderAfterIt) {
  wtesting::HostWrite(kExtraHostFile, "x");
  Lines order;
  // Runs in the middle of the application's life, so it can check what must be ready by then:
  // settings, title, instance message, mutex, GDI+ and the markup controller.
  app->shell = [&] {
    order.push_back("shell");
    EXPECT_NE(app->GetSettings(), nullptr);
    EXPECT_EQ(app->GetTitle(), u"Lumet Test");
    EXPECT_EQ(app->GetInstanceMessage(), RegisterWindowMessageW(u"Varko_Lumet.exeLumet Test"));
    // Creating a mutex whose name exists succeeds and reports that through GetLastError, which
    // must be read before another call changes it. Closing this handle leaves the application's
    // own untouched.
    HANDLE again = CreateMutexW(nullptr, FALSE, u"Varko_Lumet.exeLumet Test");
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);  // this instance holds it
    CloseHandle(again);
    EXPECT_EQ(wgdi::LiveStartups(), 1);
    EXPECT_NE(app->GetZmlController(), nullptr);
  };
  // Runs partway through shut-down and pins the order: settings saved and freed and the controller
  // gone before it; the language map, GDI+ and the deletion for "/u" after it.
  app->release = [&] {
    order.push_back("release device access");
    EXPECT_EQ(app->GetSettings(), nullptr);  // saved and gone
    EXPECT_TRUE(fs::exists(Host(std::string(kDataHostFolder) + "setting.ini")));
    EXPECT_EQ(app->GetZmlController(), nullptr);
    EXPECT_TRUE(app->HasLanguageMap());    // goes after the device access
    EXPECT_EQ(wgdi::LiveStartups(), 1);   // shut down last
    EXPECT_TRUE(fs::exists(Host(std::string(kDataHostFolder) + "extra.txt")));  // "/u" deletes after
  };
  Run({u"/u"});
  EXPECT_EQ(order, (Lines{"shell", "release device access"}));
  EXPECT_FALSE(app->HasLanguageMap());
  EXPECT_EQ(wgdi::LiveStartups(), 0);
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(fs::exists(Host(std::string(kDataHostFolder) + "extra.txt")));
  EXPECT_FALSE(fs::exists(Host(std::string(kDataHostFolder) + "setting.ini")));  // saved, then deleted
}

TEST_F(StartUp, AFirstInstanceWithQuitEndsAtOnceUnlessTheFactoryDefaultsAreAsked) {
  // "/q" alone ends the program before the shell, "/u" beside it also deletes the data files at
  // once, and "/i" overrides "/q" so that the shell runs.
  const struct {
    std::vector<std::u16string> arguments;
    bool shell;
    bool deletedBeforeExit;
  } cases[] = {
      {{u"/q"}, false, false},
      {{u"/q", u"/u"}, false, true},  // deleted at once, and again at exit
      {{u"/q", u"/i"}, true, false},
  };
  app.reset();  // one application object at a time
  for (const auto& c : cases) {
    wtesting::HostWrite(kExtraHostFile, "x");
    apptest::TestApp first;
    bool shell = false, deleted = false;
    first.shell = [&] { shell = true; };
    // This hook comes before the deletion at exit, so a file already missing here was deleted
    // during InitInstance.
    first.release = [&] { deleted = !fs::exists(Host(std::string(kDataHostFolder) + "extra.txt")); };
    first.m_arguments = c.arguments;
    first.InitInstance();
    // Read between start and exit: GDI+ is started only for a run that goes on to the shell.
    EXPECT_EQ(wgdi::LiveStartups(), c.shell ? 1 : 0);
    EXPECT_EQ(first.ExitInstance(), 0);
    EXPECT_EQ(shell, c.shell);
    EXPECT_EQ(deleted, c.deletedBeforeExit);
  }
}

TEST_F(StartUp, WithoutLanguageFilesTheStandardBoxEndsTheProgramAfterTheSettingsAreSaved) {
  fs::remove_all(Host("Program Files/Varko/Lumet/lang"));
  bool shell = false;
  app->shell = [&] { shell = true; };
  Run({});
  EXPECT_FALSE(shell);
  const auto boxes = wsys::MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Failed to find language resource!");
  EXPECT_EQ(boxes[0].type, UINT{MB_OK});
  // The early end still goes through ExitInstance, which writes the settings.
  EXPECT_TRUE(fs::exists(Host(std::string(kDataHostFolder) + "setting.ini")));
}

std::vector<std::pair<UINT, WPARAM>> g_received;
LRESULT FirstInstanceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered messages have numbers from 0xC000 up; the filter keeps creation, activation and
  // other system messages out of the record.
  if (message >= 0xC000) g_received.emplace_back(message, wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(StartUp, ASecondInstanceRaisesTheFirstsWindowAndHandsItsSwitchesOver) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &FirstInstanceProc;
  cls.lpszClassName = u"FirstInstance";
  ASSERT_NE(RegisterClassExW(&cls), 0);
  // The first instance: its mutex and its main window, titled with the application's title.
  HANDLE held = CreateMutexW(nullptr, FALSE, u"Varko_Lumet.exeLumet Test");
  app.reset();  // one application object at a time
  // The flags travel in wParam: "/i" and "/d" give 16 + 1 = 17, "/q" and "/u" give 8 + 4 = 12.
  // "/h" is 2, and with it taken out 0 is sent.
  const struct {
    std::vector<std::u16string> arguments;
    bool window;
    WPARAM sent;
  } cases[] = {
      {{}, true, 0},
      {{u"/h"}, true, 0},  // the hidden switch is taken out first
      {{u"/i", u"/d"}, true, 17},
      {{u"/q", u"/u"}, true, 12},
      {{u"/q"}, false, 0},  // no window of that title: nothing is sent
  };
  for (const auto& c : cases) {
    g_received.clear();
    // The title must equal the application's, because the second instance looks the window up by
    // it.
    HWND first = c.window ? CreateWindowExW(0, u"FirstInstance", u"Lumet Test", WS_POPUP, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr)
                          : nullptr;
    apptest::TestApp second;
    bool shell = false;
    second.shell = [&] { shell = true; };
    second.m_arguments = c.arguments;
    second.InitInstance();
    EXPECT_EQ(second.ExitInstance(), 0);
    EXPECT_FALSE(shell);
    const UINT message = RegisterWindowMessageW(u"Varko_Lumet.exeLumet Test");
    if (c.window) {
      // The test pumps no messages itself, so exactly one hand-over must have arrived by the time
      // ExitInstance returned.
      EXPECT_EQ(g_received, (std::vector<std::pair<UINT, WPARAM>>{{message, c.sent}}));
      EXPECT_TRUE(GetWindowLongW(first, GWL_EXSTYLE) & WS_EX_TOPMOST);
      DestroyWindow(first);
    } else {
      EXPECT_TRUE(g_received.empty());
    }
  }
  CloseHandle(held);
}

TEST_F(StartUp, ASecondInstanceEndsWithStatusZeroFiveSecondsAfterTheFirstHung) {
  // With a manual clock the five seconds pass only when the test advances it, so nothing really
  // waits that long.
  sysclock::SetMode(sysclock::Mode::Manual);
  // The first instance is another process: it holds the mutex's lock file and its listener answers
  // "find", but its window thread never takes the raise.
  const std::string lockFile = wpeer::SessionFolder() + "/mutex-" +
                               "5661726b6f5f4c756d65742e6578654c756d65742054657374";  // "Varko_Lumet.exeLumet Test"
  const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
  // A flock lock belongs to the open file and not to the process, so it also shuts out another
  // open of the same file from the thread below.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  wtesting::HungPeer first(99999, "4242");
  int status = -1;
  // Run blocks until the peer's time is up, so it needs a thread of its own while this one moves
  // the clock.
  std::thread second([&] { Run({u"/h"}), status = exitCode; });
  while (first.Requests().size() < 2 || wwin::TimedWaits() == 0) std::this_thread::yield();
  // Safe to advance only after both requests are in and a timed wait has begun. A wait that
  // started after the jump would count from the new time and, with the clock standing still, never
  // end.
  sysclock::AdvanceMs(wpeer::kPeerTimeoutMs);
  second.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(first.Requests(), (Lines{"find Lumet Test", "topmost 4242"}));  // the broadcast skips it
  ::close(held);
}

TEST_F(StartUp, TheMutexOfATranslatedTitleIsAHexFileName) {
  // A title full of separators: used as it stands, it would name a path outside the session
  // folder.
  apptest::WriteEnglish("..\\..\\/etc/x");
  app->shell = [] {};
  Run({});
  Lines entries;
  for (const auto& e : fs::directory_iterator(wpeer::SessionFolder()))
    if (e.path().filename().string().rfind("mutex-", 0) == 0) entries.push_back(e.path().filename().string());
  // Each byte of the name becomes two hex digits, a slash 2f and a backslash 5c, so no separator
  // is left.
  EXPECT_EQ(entries, Lines{"mutex-5661726b6f5f4c756d65742e6578652e2e5c2e2e5c2f6574632f78"});
}

TEST_F(StartUp, OnlyThePlainFilesDirectlyInTheDataFolderAreDeleted) {
  // InitInstance is not run in this test, so the folders are set up by hand before DeleteDataFiles
  // needs them.
  app->InitFolders();
  const std::string data = std::string(kDataHostFolder);
  for (const char* file : {"setting.ini", "notes.txt", ".hidden", "Profile/user.xml", "EffectPlugins/eq.xml"})
    wtesting::HostWrite(data + file, "x");
  wtesting::HostWrite("Outside/target.txt", "keep");
  wtesting::HostWrite("Outside/Folder/inner.txt", "keep");
  // Both links lead outside the data folder: the links themselves must stay, and so must what they
  // point to.
  fs::create_symlink(Host("Outside/target.txt"), Host(data + "link.txt"));
  fs::create_directory_symlink(Host("Outside/Folder"), Host(data + "linkedFolder"));
  // A pipe is neither a folder nor a plain file, so it has to be left.
  ASSERT_EQ(::mkfifo(Host(data + "pipe").c_str(), 0600), 0);
  app->DeleteDataFiles();
  Lines left;
  for (const auto& e : fs::directory_iterator(Host(data))) left.push_back(e.path().filename().string());
  // Directory order is unspecified. Sorted by byte, the dot comes first, then capitals, then small
  // letters, as in the expected list.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (Lines{".hidden", "EffectPlugins", "Profile", "link.txt", "linkedFolder", "pipe"}));
  EXPECT_EQ(wtesting::HostRead("Outside/target.txt"), "keep");
  EXPECT_EQ(wtesting::HostRead("Outside/Folder/inner.txt"), "keep");
  EXPECT_EQ(wtesting::HostRead(data + "Profile/user.xml"), "x");

  // A data folder that is itself a link is left alone.
  fs::remove_all(Host(data));
  // The link now stands in the data folder's place, and target.txt is a plain file directly inside
  // its target, so following the link would delete it.
  fs::create_directory_symlink(Host("Outside"), Host("ProgramData/Panorel"));
  app->DeleteDataFiles();
  EXPECT_EQ(wtesting::HostRead("Outside/target.txt"), "keep");
}

}  // namespace
