// The program on a private X server, as a user runs it, with real input through the server's test
// extension: the first `lumet --x11` shows its window and its icon, Escape closes the welcome message, a
// click on the icon opens the volume popup and a click on the bare desktop closes it, the pointer resting
// on the icon shows its tip, "_" minimises the window and a second start with "/h" shows it again at
// once, "/q" ends the first with status 0. On a small screen the window stays in the work area above
// the taskbar, a click is logged at once, "-12.5" typed into a dB box is written, and Escape leaves
// the settings. Every process started here is
// stopped by its id; every wait is for what it checks, with a bound only for a machine under load.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gdiplus/png.h"
#include "win32/shell.h"
#include "Xvfb.h"
#include "XTestInput.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(120);  // a sanitised program on a busy 2-core machine
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kClickRepeat = std::chrono::seconds(2);
// Places in the main window (its markup): the title row's buttons and the master mute box.
constexpr POINT kSettingsButton{581, 29};
constexpr POINT kMinimiseButton{661, 29};
constexpr POINT kMuteBox{36, 89};
constexpr POINT kLeftDbBox{411, 426};  // the headphone panel's left channel, shown at the start
constexpr int kDbBoxLength = 6;        // "-15.00"

constexpr POINT kBareDesktop{3, 3};
// The headphones' tile in the device list (the headset's two devices centred in the list).
constexpr POINT kHeadphoneTile{100, 279};
constexpr unsigned long kDesktopColour = 0x3A6EA5;  // the bare desktop, where nothing of ours is drawn
constexpr std::uint32_t kBlack = 0xFF000000;

// A started program, stopped by its id when still running at the end.
class Process {
 public:
  Process(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  }
  ~Process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Started() const { return pid_ > 0; }
  // Its exit status once it ended within the limit; -1 when it did not.
  int Wait(Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(kPoll);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitUntil(const std::function<bool()>& done, Clock::duration limit = kLimit) {
  const Clock::time_point end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

bool WaitForLine(const fs::path& log, const std::string& line, Clock::duration limit = kLimit) {
  return WaitUntil([&] { return Read(log).find(line + "\n") != std::string::npos; }, limit);
}

// A top-level X window of the program, as a desktop sees it.
struct Shown {
  Window window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  std::string name;
  std::string type;  // the _NET_WM_WINDOW_TYPE_ name's last word
};

// The program's top-level windows (class "lumet"), bottom of the stacking first.
std::vector<Shown> ProgramWindows(Display* display) {
  std::vector<Shown> found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
  for (unsigned i = 0; i < count; ++i) {
    XClassHint hint{};
    if (XGetClassHint(display, children[i], &hint) == 0) continue;
    const bool ours = std::string(hint.res_class) == "lumet";
    XFree(hint.res_name);
    XFree(hint.res_class);
    XWindowAttributes a{};
    if (!ours || XGetWindowAttributes(display, children[i], &a) == 0) continue;
    Shown s{children[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable, "", ""};
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      s.name = name;
      XFree(name);
    }
    Atom type = 0, actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 1, False,
                           XA_ATOM, &actual, &format, &items, &after, &data) == Success && data != nullptr) {
      if (items == 1) type = *reinterpret_cast<Atom*>(data);
      XFree(data);
    }
    if (type != 0) {
      char* typeName = XGetAtomName(display, type);
      s.type = typeName;
      s.type = s.type.substr(s.type.rfind('_') + 1);
      XFree(typeName);
    }
    found.push_back(s);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// The program's windows, one line each, for a failure's message.
std::string Listing(Display* display) {
  std::string text;
  for (const Shown& s : ProgramWindows(display))
    text += s.type + " \"" + s.name + "\" " + std::to_string(s.x) + "," + std::to_string(s.y) + " " +
            std::to_string(s.width) + "x" + std::to_string(s.height) + (s.viewable ? " viewable\n" : "\n");
  return text;
}

// The first of the program's windows of that type (viewable ones only, unless any is asked for).
Shown Find(Display* display, const std::string& type, bool viewableOnly = true) {
  for (const Shown& s : ProgramWindows(display))
    if (s.type == type && (s.viewable || !viewableOnly)) return s;
  return Shown{};
}

// The screen's pixels in a rectangle (opaque 0xAARRGGBB).
wgdi::Picture Capture(Display* display, const Shown& area) {
  wgdi::Picture picture;
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = area.width;
  picture.height = area.height;
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x)
      picture.pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  return picture;
}

// Where LUMET_X11_SHOTS names a folder, the picture is written there as NAME.png.
void Keep(const wgdi::Picture& picture, const std::string& name) {
  const char* folder = getenv("LUMET_X11_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  fs::create_directories(folder);
  EXPECT_TRUE(wgdi::WritePng((fs::path(folder) / (name + ".png")).string(), picture)) << name;
}

// A window of the program may go between listing it and reading it: Xlib's own handler would end
// the test (and leave its processes behind).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

class X11Session : public testing::Test {
 protected:
  void Start(int width, int height) {
    width_ = width;
    height_ = height;
    std::string error;
    ASSERT_TRUE(server_.Start(width, height, &error)) << error;
    work_ = fs::path(::testing::TempDir()) / ("lumet-x11-" + std::to_string(getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "data");
    log_ = work_ / "first.log";
    environment_ = {"DISPLAY=" + server_.Display(), "LUMET_RUNTIME_DIR=" + (work_ / "run").string()};
    for (const char* name : {"HOME", "PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "FONTCONFIG_FILE"})
      if (const char* value = getenv(name)) environment_.push_back(std::string(name) + "=" + value);
    environment_.push_back("LSAN_OPTIONS=suppressions=" LUMET_LSAN_SUPPRESSIONS);  // fontconfig's, as the sessions
    first_ = std::make_unique<Process>(
        std::vector<std::string>{LUMET_PROGRAM, "--x11", "--fixture", "headset", "--data", Data(), "--log", log_.string()},
        environment_);
    ASSERT_TRUE(first_->Started());
    XSetErrorHandler(&IgnoreError);
    client_ = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(client_, nullptr);
    ASSERT_TRUE(HasTestInput(client_));
    ASSERT_TRUE(WaitForLine(log_, "open MainWindow")) << Read(log_);
    // The first start's welcome message: Escape closes it as its cancel.
    ASSERT_TRUE(WaitForLine(log_, "open Dialog_WelcomeMsg")) << Read(log_);
    ASSERT_TRUE(WaitUntil([&] { return Find(client_, "DIALOG").viewable; }));
    ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
    ASSERT_TRUE(WaitForLine(log_, "close Dialog_WelcomeMsg 2")) << Read(log_);
    ASSERT_TRUE(WaitUntil([&] { return Find(client_, "NORMAL").viewable && Find(client_, "DOCK").viewable; }));
  }
  void TearDown() override {
    if (client_ != nullptr) XCloseDisplay(client_);
    first_.reset();
    server_.Stop();
    fs::remove_all(work_);
  }
  std::string Data() const { return (work_ / "data").string(); }
  int Run(const std::string& switches) {
    Process other({LUMET_PROGRAM, "--data", Data(), switches}, environment_);
    return other.Started() ? other.Wait(kLimit) : -1;
  }
  void ClickInMain(POINT at) {
    const Shown main = Find(client_, "NORMAL");
    FakeClick(client_, main.x + at.x, main.y + at.y);
  }
  // The first icon's button, centred across the bar, at the start of the notification area.
  POINT Icon() const {
    const int size = wshell::kIconButtonSize;
    return POINT{width_ - wshell::kNotificationAreaLength + wshell::kNotificationAreaPadding + size / 2,
                 height_ - wshell::kTaskbarThickness / 2};
  }

  XvfbServer server_;
  int width_ = 0, height_ = 0;
  fs::path work_, log_;
  std::vector<std::string> environment_;
  std::unique_ptr<Process> first_;
  Display* client_ = nullptr;
};

TEST_F(X11Session, TheIconsPopupAndTipAMinimisedWindowBackAtTheFirstRequestAndQuit) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800));
  // The icon is added after the window opened: a click before it exists falls on the bare bar, so the
  // click is repeated (slower than a double click) until the popup opens.
  const POINT icon = Icon();
  bool popup = false;
  for (const Clock::time_point end = Clock::now() + kLimit; !popup && Clock::now() < end;) {
    FakeClick(client_, icon.x, icon.y);
    popup = WaitForLine(log_, "open SystemTrayLClick", kClickRepeat);
  }
  ASSERT_TRUE(popup) << Read(log_);
  ASSERT_TRUE(WaitUntil([&] { return Find(client_, "MENU").viewable; }));
  FakeClick(client_, kBareDesktop.x, kBareDesktop.y);  // as on Windows, the popup goes when left
  EXPECT_TRUE(WaitUntil([&] { return !Find(client_, "MENU").viewable; }));

  FakeMove(client_, icon.x, icon.y);
  EXPECT_TRUE(WaitUntil([&] {
    const Shown tip = Find(client_, "TOOLTIP");
    return tip.viewable && !tip.name.empty() && tip.name != "lumet" && tip.y + tip.height <= height_ - wshell::kTaskbarThickness;
  })) << Listing(client_);
  FakeMove(client_, kBareDesktop.x, kBareDesktop.y);

  const Window main = Find(client_, "NORMAL").window;
  ClickInMain(kMinimiseButton);
  ASSERT_TRUE(WaitUntil([&] { return !Find(client_, "NORMAL", false).viewable; }));
  EXPECT_EQ(Run("/h"), 0);
  EXPECT_TRUE(WaitForLine(log_, "instance 0")) << Read(log_);
  EXPECT_TRUE(WaitUntil([&] { return Find(client_, "NORMAL").viewable; }));
  EXPECT_EQ(Find(client_, "NORMAL").window, main);

  EXPECT_EQ(Run("/q"), 0);
  EXPECT_EQ(first_->Wait(kLimit), 0);
}

TEST_F(X11Session, OnASmallScreenTheWindowStaysInTheWorkAreaAndTakesClicksTypingAndEscape) {
  ASSERT_NO_FATAL_FAILURE(Start(1024, 600));
  const int workBottom = height_ - wshell::kTaskbarThickness;
  const Shown main = Find(client_, "NORMAL");
  EXPECT_EQ(main.y, 0);  // taller than the work area: its title row stays on the screen
  EXPECT_GE(main.x, 0);
  EXPECT_LE(main.x + main.width, width_);
  // The taskbar stays above it.
  const std::vector<Shown> stacking = ProgramWindows(client_);
  size_t mainAt = 0, taskbarAt = 0;
  for (size_t i = 0; i < stacking.size(); ++i) {
    if (stacking[i].window == main.window) mainAt = i;
    if (stacking[i].type == "DOCK") taskbarAt = i;
  }
  EXPECT_GT(taskbarAt, mainAt);

  // A click on the master mute writes to the device, and the log says so without waiting for more.
  ClickInMain(kMuteBox);
  EXPECT_TRUE(WaitUntil([&] { return Read(log_).find(" MuteControl 1\n") != std::string::npos; })) << Read(log_);

  // The left channel's dB box takes a negative, fractional value typed on the keyboard.
  ClickInMain(kLeftDbBox);
  ASSERT_TRUE(FakeKey(client_, XK_End));
  for (int i = 0; i < kDbBoxLength; ++i) ASSERT_TRUE(FakeKey(client_, XK_BackSpace));
  ASSERT_TRUE(FakeType(client_, "-12.5"));
  ASSERT_TRUE(FakeKey(client_, XK_Return));
  EXPECT_TRUE(WaitUntil([&] { return Read(log_).find("VolumeControl[channel=0] -12.500000\n") != std::string::npos; }))
      << Read(log_);

  ClickInMain(kSettingsButton);
  ASSERT_TRUE(WaitForLine(log_, "open Dialog_AppSetting")) << Read(log_);
  ASSERT_TRUE(WaitUntil([&] { return Find(client_, "DIALOG").viewable; }));
  const Shown settings = Find(client_, "DIALOG");
  EXPECT_GE(settings.y, 0);
  EXPECT_LE(settings.y + settings.height, workBottom);
  ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
  EXPECT_TRUE(WaitForLine(log_, "close Dialog_AppSetting 2")) << Read(log_);

  EXPECT_EQ(Run("/q"), 0);
  EXPECT_EQ(first_->Wait(kLimit), 0);
}

}  // namespace

namespace {

// The program as a desktop shows it: the main window, the settings dialog and the headphones' jack
// menu lie on the screen, their transparent corners show what lies below (the desktop beside the main
// window), not black. With
// LUMET_X11_SHOTS set (scripts/run) the pictures are kept there.
TEST_F(X11Session, TheMainWindowADialogAndTheJackMenuLieOnTheScreenWithoutBlackCorners) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800));
  const Window root = DefaultRootWindow(client_);
  XSetWindowBackground(client_, root, kDesktopColour);
  XClearWindow(client_, root);
  XSync(client_, False);
  const std::uint32_t desktop = 0xFF000000u | kDesktopColour;
  const auto check = [&](const Shown& s, const std::string& name) -> wgdi::Picture {
    EXPECT_GE(s.x, 0) << name;
    EXPECT_GE(s.y, 0) << name;
    EXPECT_LE(s.x + s.width, width_) << name;
    EXPECT_LE(s.y + s.height, height_ - wshell::kTaskbarThickness) << name;
    const wgdi::Picture picture = Capture(client_, s);
    EXPECT_EQ(picture.width, s.width) << name;
    if (picture.width != s.width || s.width == 0 || s.height == 0) return picture;
    for (const POINT corner : {POINT{0, 0}, POINT{s.width - 1, 0}, POINT{0, s.height - 1}, POINT{s.width - 1, s.height - 1}})
      EXPECT_NE(picture.At(corner.x, corner.y), kBlack) << name << " " << corner.x << "," << corner.y;
    Keep(picture, name);
    return picture;
  };
  const Shown main = Find(client_, "NORMAL");
  const wgdi::Picture window = check(main, "main-window");
  EXPECT_EQ(window.At(0, 0), desktop);  // what lies below shows there
  EXPECT_EQ(window.At(main.width - 1, main.height - 1), desktop);

  ClickInMain(kSettingsButton);
  ASSERT_TRUE(WaitForLine(log_, "open Dialog_AppSetting")) << Read(log_);
  ASSERT_TRUE(WaitUntil([&] { return Find(client_, "DIALOG").viewable; }));
  check(Find(client_, "DIALOG"), "settings-dialog");
  ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
  ASSERT_TRUE(WaitForLine(log_, "close Dialog_AppSetting 2")) << Read(log_);

  FakeClick(client_, main.x + kHeadphoneTile.x, main.y + kHeadphoneTile.y, Button3);
  ASSERT_TRUE(WaitUntil([&] { return Find(client_, "MENU").viewable; })) << Read(log_);
  check(Find(client_, "MENU"), "jack-menu");
  Keep(Capture(client_, Shown{root, 0, 0, width_, height_, true, "", ""}), "desktop");
  ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
  EXPECT_TRUE(WaitUntil([&] { return !Find(client_, "MENU").viewable; }));

  EXPECT_EQ(Run("/q"), 0);
  EXPECT_EQ(first_->Wait(kLimit), 0);
}

}  // namespace
