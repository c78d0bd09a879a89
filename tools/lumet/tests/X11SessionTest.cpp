// The program on a private X server, as a user runs it, with real input through the server's test
// extension, on a desktop with a window manager (openbox) and a system tray (the test's own), or on a
// bare server. With a tray the icon docks there, its own picture in a slot of exactly its size, and the
// program shows no bar of its own: a click on the icon opens the volume popup beside it and a click on
// another program's window closes it (the log's close line comes then), a right click opens the menu
// and Escape closes it, the pointer resting on the icon shows its tip, "_" minimises the window and a
// second start with "/h" shows it again at once, "/q" ends the first with status 0. A window the window
// manager moves takes clicks where it is seen. On a small bare screen the window stays in the work area
// above the program's own taskbar, a click is logged at once, "-12.5" typed into a dB box is written,
// and Escape leaves the settings. Keys reach "Save a profile" and a box over it after another program
// had the focus, however it comes back, and keys sent at once after a click in a dB box reach the
// clicked box. Every process started here is stopped by its id; every wait is
// for what it checks, with a bound only for a machine under load.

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

#include "gdiplus/icons.h"
#include "gdiplus/png.h"
#include "win32/file.h"
#include "win32/icon.h"
#include "win32/shell.h"
#include "Xvfb.h"
// Last: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include "InputMethodServer.h"
#include "TrayManager.h"
#include "WindowManager.h"
#include "XEvents.h"
#include "XTestInput.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kLimit = std::chrono::seconds(120);  // a sanitised program on a busy 2-core machine
constexpr auto kPoll = std::chrono::milliseconds(50);
// Longer than the profile panel takes to turn in, also on a busy machine.
constexpr auto kPanelTurn = std::chrono::seconds(5);
// Places in the main window (its markup): the title row's buttons and the master mute box.
constexpr POINT kSettingsButton{581, 29};
constexpr POINT kMinimiseButton{661, 29};
constexpr POINT kMuteBox{36, 89};
constexpr POINT kLeftDbBox{411, 426};  // the headphone panel's left channel, shown at the start
constexpr POINT kRightDbBox{501, 426};
constexpr POINT kChannelLock{456, 300};  // between the two channels' sliders
constexpr int kDbBoxLength = 6;        // "-15.00"

// The status and profile panels' switch, the profile panel's "Save" (after the switch), and the "GX"
// switch, whose value a profile holds.
constexpr POINT kPanelSwitch{506, 547};
constexpr POINT kSaveProfile{286, 550};
constexpr POINT kGxSwitch{565, 90};

constexpr POINT kBareDesktop{3, 3};
// The headphones' tile in the device list (the headset's two devices centred in the list).
constexpr POINT kHeadphoneTile{100, 279};
constexpr unsigned long kDesktopColour = 0x3A6EA5;  // the bare desktop, where nothing of ours is drawn
constexpr std::uint32_t kBlack = 0xFF000000;
// The test's system tray: slots at the bottom right of the screen, the first one the program's icon.
constexpr int kTraySlot = 24;
constexpr int kTraySlots = 6;
// The notification icon the panel shows: the skin's, in the data folder's program folder.
constexpr const char16_t* kTrayIcon = u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\Main\\SystemTray.ico";
constexpr int kCornerArea = 12;  // the rounded corner's square, whose edge pixels are anti-aliased
// A window's outermost pixel is at least three quarters as bright as the one inside it.
constexpr unsigned kFringeNumerator = 3;
constexpr unsigned kFringeDenominator = 4;

// What runs on the desktop besides the program.
struct Desktop {
  bool windowManager = false;
  bool tray = false;
  bool inputMethod = false;  // the user's input-method server (uim-xim), named by XMODIFIERS
};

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

// The names of a folder's files, for a failure's message.
std::string FileNames(const fs::path& folder) {
  std::string names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    names += entry.path().filename().string() + " ";
  return names;
}

// How many lines of the log are that line.
int Count(const fs::path& log, const std::string& line) {
  std::istringstream text(Read(log));
  int count = 0;
  for (std::string l; std::getline(text, l);) count += l == line ? 1 : 0;
  return count;
}

// A top-level X window of the program, as a desktop sees it.
struct Shown {
  Window window = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  std::string name;
  std::string type;  // the _NET_WM_WINDOW_TYPE_ name's last word
};

// One X window of the program (WM_CLASS "lumet"), with its place on the screen.
bool Describe(Display* display, Window window, Shown* out) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  const bool ours = std::string(hint.res_name) == "lumet";
  XFree(hint.res_name);
  XFree(hint.res_class);
  XWindowAttributes a{};
  if (!ours || XGetWindowAttributes(display, window, &a) == 0) return false;
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  Shown s{window, x, y, a.width, a.height, a.map_state == IsViewable, "", ""};
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    s.name = name;
    XFree(name);
  }
  Atom type = 0, actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM,
                         &actual, &format, &items, &after, &data) == Success && data != nullptr) {
    if (items == 1) type = *reinterpret_cast<Atom*>(data);
    XFree(data);
  }
  if (type != 0) {
    char* typeName = XGetAtomName(display, type);
    s.type = typeName;
    s.type = s.type.substr(s.type.rfind('_') + 1);
    XFree(typeName);
  }
  *out = s;
  return true;
}

// The program's windows, bottom of the stacking first, those a window manager framed included.
void Collect(Display* display, Window parent, std::vector<Shown>* found) {
  Window root = 0, above = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root, &above, &children, &count) == 0) return;
  for (unsigned i = 0; i < count; ++i) {
    Shown s;
    if (Describe(display, children[i], &s)) found->push_back(s);
    else Collect(display, children[i], found);
  }
  if (children != nullptr) XFree(children);
}

std::vector<Shown> ProgramWindows(Display* display) {
  std::vector<Shown> found;
  Collect(display, DefaultRootWindow(display), &found);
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

// The program's viewable window of that name.
Shown FindNamed(Display* display, const std::string& name) {
  for (const Shown& s : ProgramWindows(display))
    if (s.name == name && s.viewable) return s;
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

// The program's notification icon as the panel loads it (the file's first picture), read through the
// drawing layer from the data folder `data` the program runs on.
bool TrayIconPicture(const fs::path& data, wicon::Image* out) {
  const std::string before = wfile::Root();
  wfile::SetRoot((data / "c").string());
  const auto icon = static_cast<HICON>(LoadImageW(nullptr, kTrayIcon, IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
  wfile::SetRoot(before);
  const bool read = icon != nullptr && wicon::ImageOf(icon, out);
  if (icon != nullptr) DestroyIcon(icon);
  return read;
}

// How many pixels of the screen's square `slot` (the tray's, on the screen's visual) differ from the
// icon's picture at the slot's size: each opaque pixel shows its colour, each transparent one the
// tray's; those between are left out.
int PixelsAmiss(const wgdi::Picture& slot, const wicon::Image& icon) {
  const wicon::Image picture = wicon::Scale(icon, slot.width, slot.height);
  int amiss = 0;
  for (size_t i = 0; i < picture.pixels.size() && i < slot.pixels.size(); ++i) {
    const std::uint32_t alpha = picture.pixels[i] >> 24, shown = slot.pixels[i] & 0xFFFFFF;
    if (alpha == 0xFF) amiss += shown != (picture.pixels[i] & 0xFFFFFF);
    if (alpha == 0) amiss += shown != TrayManager::kColour;
  }
  return amiss;
}

// A window of the program may go between listing it and reading it: Xlib's own handler would end
// the test (and leave its processes behind).
int IgnoreError(Display*, XErrorEvent*) { return 0; }

unsigned Brightness(std::uint32_t pixel) { return std::max({(pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu, pixel & 0xFFu}); }

// Whether the window's outline in its corners is free of a dark fringe: in every row of the corner
// bands, the first pixel of the window (from either side, past what lies below) is about as bright as
// the next one inwards at least. Premultiplied edge pixels shown as they are would be darker by
// their coverage.
bool FringeFree(const wgdi::Picture& picture, std::uint32_t below) {
  for (int y = 0; y < picture.height; ++y) {
    if (y >= kCornerArea && y < picture.height - kCornerArea) continue;
    for (const int step : {1, -1}) {
      int x = step > 0 ? 0 : picture.width - 1;
      while (x >= 0 && x < picture.width && picture.At(x, y) == below) x += step;
      const int inner = x + step;
      if (inner < 0 || inner >= picture.width) continue;
      if (Brightness(picture.At(x, y)) * kFringeDenominator < Brightness(picture.At(inner, y)) * kFringeNumerator)
        return false;
    }
  }
  return true;
}

class X11Session : public testing::Test {
 protected:
  void Start(int width, int height, Desktop desktop = {}) {
    width_ = width;
    height_ = height;
    std::string error;
    ASSERT_TRUE(server_.Start(width, height, &error)) << error;
    if (desktop.windowManager) {
      ASSERT_TRUE(windowManager_.Start(server_.Display(), &error)) << error;
    }
    if (desktop.tray) {
      ASSERT_TRUE(tray_.Start(server_.Display(), TrayLeft(), height - kTraySlot, kTraySlot, kTraySlots, &error)) << error;
    }
    if (desktop.inputMethod) {
      ASSERT_TRUE(inputMethod_.Start(server_.Display(), &error)) << error;
    }
    work_ = fs::path(::testing::TempDir()) / ("lumet-x11-" + std::to_string(getpid()));
    fs::remove_all(work_);
    fs::create_directories(work_ / "data");
    log_ = work_ / "first.log";
    environment_ = {"DISPLAY=" + server_.Display(), "LUMET_RUNTIME_DIR=" + (work_ / "run").string()};
    for (const char* name : {"HOME", "PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "FONTCONFIG_FILE"})
      if (const char* value = getenv(name)) environment_.push_back(std::string(name) + "=" + value);
    environment_.push_back("LSAN_OPTIONS=suppressions=" LUMET_LSAN_SUPPRESSIONS);  // fontconfig's, as the sessions
    if (desktop.inputMethod) environment_.push_back(std::string("XMODIFIERS=") + InputMethodServer::kModifiers);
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
    EXPECT_EQ(Find(client_, "DIALOG").name, "Welcome to Lumet");  // a task switcher tells it from the main window
    ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
    ASSERT_TRUE(WaitForLine(log_, "close Dialog_WelcomeMsg 2")) << Read(log_);
    ASSERT_TRUE(WaitUntil([&] { return Find(client_, "NORMAL").viewable; }));
    if (desktop.tray) {
      // The icon docked and shown in the tray: its own picture in the slot of exactly its size.
      wicon::Image icon;
      ASSERT_TRUE(TrayIconPicture(work_ / "data", &icon));
      int amiss = -1;
      ASSERT_TRUE(WaitUntil([&] {
        const std::vector<Window> docked = tray_.Docked();
        XWindowAttributes a{};
        if (docked.size() != 1 || XGetWindowAttributes(client_, docked[0], &a) == 0 || a.map_state != IsViewable) return false;
        amiss = PixelsAmiss(Capture(client_, Shown{0, TrayLeft(), height - kTraySlot, kTraySlot, kTraySlot, true, "", ""}), icon);
        return amiss == 0;
      })) << amiss << " of the slot's pixels not the icon's " << Listing(client_);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return Find(client_, "DOCK").viewable; })) << Listing(client_);  // the program's bar
    }
  }
  void TearDown() override {
    if (client_ != nullptr) XCloseDisplay(client_);
    first_.reset();
    inputMethod_.Stop();
    tray_.Stop();
    windowManager_.Stop();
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
  // How many presses on "GX" the log has written.
  int GxWrites() {
    const std::string text = Read(log_);
    int count = 0;
    for (size_t at = text.find(" EXControl "); at != std::string::npos; at = text.find(" EXControl ", at + 1)) ++count;
    return count;
  }
  // The profile panel turns in; the presses that come while it turns are dropped. "GX" is pressed until
  // a press is written, each press a turn's time after the last, so that no press sent while a written
  // one's line was still to come turns GX back: the settings then differ from the saved profile's, and
  // "Save a profile" opens its dialog.
  void TurnProfilePanelIn() {
    ClickInMain(kPanelSwitch);
    ASSERT_TRUE(WaitUntil([&] {
      if (GxWrites() > 0) return true;
      ClickInMain(kGxSwitch);
      return WaitUntil([&] { return GxWrites() > 0; }, kPanelTurn);
    })) << Read(log_);
  }
  int TrayLeft() const { return width_ - kTraySlot * kTraySlots; }
  // The program's icon, in the test tray's first slot.
  POINT Icon() const { return POINT{TrayLeft() + kTraySlot / 2, height_ - kTraySlot / 2}; }
  // Another program's window (managed by the window manager), where a click leaves the program.
  Window OtherProgram(int x, int y, int width, int height) {
    const Window w = XCreateSimpleWindow(client_, DefaultRootWindow(client_), x, y, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, 0, kDesktopColour);
    XSizeHints place{};
    place.flags = USPosition;
    place.x = x;
    place.y = y;
    XSetWMNormalHints(client_, w, &place);
    XMapWindow(client_, w);
    XSync(client_, False);
    return w;
  }
  // The screen's pixels (opaque 0xAARRGGBB) of a window of the program.
  wgdi::Picture Picture(const Shown& s) { return Capture(client_, s); }
  // Whether a window shows a blinking caret, which only the focused text box of an active window
  // shows: its pixels come back to a picture they had after they differed from it (a single redraw,
  // or none, never does).
  bool Blinks(const Shown& s) {
    std::vector<std::vector<std::uint32_t>> seen;
    return WaitUntil([&] {
      std::vector<std::uint32_t> now = Picture(s).pixels;
      for (size_t i = 0; i + 1 < seen.size(); ++i)
        if (seen[i] == now && seen.back() != now) return true;
      if (seen.empty() || seen.back() != now) seen.push_back(std::move(now));
      return false;
    });
  }
  Window Focus() { return FocusedWindow(client_); }
  // Asks the window manager to activate a window, as its task list does.
  void AskWindowManagerToActivate(Window x) { ::AskWindowManagerToActivate(client_, x); }
  // The window manager has settled on the window: it has the focus and is the one it calls active.
  bool SettledOn(Window x) { return WindowManagerSettledOn(client_, x); }

  XvfbServer server_;
  WindowManagerProcess windowManager_;
  TrayManager tray_;
  InputMethodServer inputMethod_;
  int width_ = 0, height_ = 0;
  fs::path work_, log_;
  std::vector<std::string> environment_;
  std::unique_ptr<Process> first_;
  Display* client_ = nullptr;
};

TEST_F(X11Session, TheIconDocksInTheTrayItsPopupMenuAndTipAMinimisedWindowBackAtTheFirstRequestAndQuit) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800, Desktop{true, true}));
  EXPECT_FALSE(Find(client_, "DOCK", false).window != 0 && Find(client_, "DOCK", false).viewable);  // no bar of its own
  const Window other = OtherProgram(20, 20, 120, 80);
  ASSERT_TRUE(WaitUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(client_, other, &a) != 0 && a.map_state == IsViewable;
  }));

  // A click on the icon opens the volume popup above it, in the work area.
  const POINT icon = Icon();
  FakeClick(client_, icon.x, icon.y);
  ASSERT_TRUE(WaitForLine(log_, "open SystemTrayLClick")) << Read(log_);
  ASSERT_TRUE(WaitUntil([&] { return Find(client_, "MENU").viewable; }));
  const Shown popup = Find(client_, "MENU");
  EXPECT_LE(popup.y + popup.height, height_ - kTraySlot);
  EXPECT_GE(popup.y, 0);
  EXPECT_GE(popup.x, 0);
  EXPECT_LE(popup.x + popup.width, width_);
  EXPECT_LE(popup.x, icon.x);
  EXPECT_GE(popup.x + popup.width, icon.x);
  // As on Windows, the popup goes when the user turns to another program, and the log says so then.
  FakeClick(client_, 60, 60);
  EXPECT_TRUE(WaitForLine(log_, "close SystemTrayLClick 0")) << Read(log_);
  EXPECT_TRUE(WaitUntil([&] { return !Find(client_, "MENU").viewable; }));

  // A right click opens the menu above the icon; Escape closes it.
  FakeClick(client_, icon.x, icon.y, Button3);
  ASSERT_TRUE(WaitForLine(log_, "open SystemTrayRClick")) << Read(log_);
  ASSERT_TRUE(WaitUntil([&] { return Find(client_, "MENU").viewable; })) << Read(log_) << Listing(client_);
  EXPECT_LE(Find(client_, "MENU").y + Find(client_, "MENU").height, height_ - kTraySlot);
  ASSERT_TRUE(FakeKeysym(client_, XK_Escape));
  EXPECT_TRUE(WaitForLine(log_, "close SystemTrayRClick 2")) << Read(log_);

  FakeMove(client_, icon.x, icon.y);
  EXPECT_TRUE(WaitUntil([&] {
    const Shown tip = Find(client_, "TOOLTIP");
    return tip.viewable && !tip.name.empty() && tip.name != "lumet" && tip.y + tip.height <= height_ - kTraySlot;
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

TEST_F(X11Session, AWindowTheWindowManagerMovesTakesClicksWhereItIsSeen) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800, Desktop{true, false}));
  const Shown main = Find(client_, "NORMAL");
  ASSERT_NE(main.window, 0u);
  XMoveWindow(client_, main.window, 100, 40);  // as the user moves it with the window manager
  ASSERT_TRUE(WaitUntil([&] {
    const Shown moved = Find(client_, "NORMAL");
    return moved.x == 100 && moved.y == 40;
  })) << Listing(client_);
  ClickInMain(kMuteBox);
  EXPECT_TRUE(WaitUntil([&] { return Read(log_).find(" MuteControl 1\n") != std::string::npos; })) << Read(log_);
  const Shown after = Find(client_, "NORMAL");  // it never jumps back
  EXPECT_EQ(after.x, 100);
  EXPECT_EQ(after.y, 40);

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
  // The program's own taskbar (no tray runs) stays above it.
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

// The program as a desktop with a window manager and a tray shows it: the main window, the settings
// dialog and the headphones' jack menu lie on the screen, their rounded corners show what lies below
// (the desktop beside the main window), and the main window's outline no dark fringe (no compositing
// manager runs). With
// LUMET_X11_SHOTS set (scripts/run) the pictures are kept there, the whole screen with the tray too.
TEST_F(X11Session, TheMainWindowADialogAndTheJackMenuLieOnTheScreenWithoutBlackCorners) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800, Desktop{true, true}));
  const Window root = DefaultRootWindow(client_);
  XSetWindowBackground(client_, root, kDesktopColour);
  XClearWindow(client_, root);
  XSync(client_, False);
  const std::uint32_t desktop = 0xFF000000u | kDesktopColour;
  const auto check = [&](const Shown& s, const std::string& name) -> wgdi::Picture {
    EXPECT_GE(s.x, 0) << name;
    EXPECT_GE(s.y, 0) << name;
    EXPECT_LE(s.x + s.width, width_) << name;
    EXPECT_LE(s.y + s.height, height_) << name;
    const wgdi::Picture picture = Picture(s);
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
  EXPECT_TRUE(FringeFree(window, desktop));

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

// The keyboard through another program's turn, with real keys on openbox: "Save a profile" with "Q"
// typed, the focus to another program and back (through the window manager's task list, given by
// another client, or the window manager activating the main window the dialog runs over): the rest of
// the name typed and Enter save the profile under the whole name, or, that name saved already, ask
// whether to replace it, which Enter answers No. Again with a box over the dialog (the error of an
// empty name): back to the dialog or the main window, which the box runs over, Enter closes the box,
// and the name box, which kept the focus, takes the name. Each time, the dialog is the active window again
// before the keys come: its name box shows its caret blinking.
TEST_F(X11Session, KeysReachTheFocusedControlAfterAnotherProgramHadTheFocus) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800, Desktop{true, false}));
  const Window other = OtherProgram(900, 600, 200, 120);
  ASSERT_TRUE(WaitUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(client_, other, &a) != 0 && a.map_state == IsViewable;
  }));
  ASSERT_NO_FATAL_FAILURE(TurnProfilePanelIn());
  const std::string dialogName = "Save a profile";
  const std::string name = "QuietA";
  const fs::path saved = work_ / "data" / "c" / "ProgramData" / "Panorel" / "Profile" / "HeadPhone" / (name + ".profile");
  enum class Back { TaskList, GivenByAnotherClient, MainWindowActivated };
  struct Case {
    const char* how;
    Back back;
    bool box;
  };
  const Case cases[] = {
      {"the dialog by the task list (saved)", Back::TaskList, false},
      {"the dialog given by another client", Back::GivenByAnotherClient, false},
      {"the main window under the dialog activated", Back::MainWindowActivated, false},
      {"the dialog under the box by the task list", Back::TaskList, true},
      {"the main window under both activated", Back::MainWindowActivated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const int opened = Count(log_, "open Dialog_AddProFile");
    ClickInMain(kSaveProfile);
    ASSERT_TRUE(WaitUntil([&] { return Count(log_, "open Dialog_AddProFile") > opened; })) << Read(log_);
    ASSERT_TRUE(WaitUntil([&] { return SettledOn(FindNamed(client_, dialogName).window); })) << Listing(client_);
    const Window dialog = FindNamed(client_, dialogName).window;
    Window focused = dialog;
    if (c.box) {
      ASSERT_TRUE(FakeKey(client_, XK_Return));  // no name: the error box over the dialog
      ASSERT_TRUE(WaitUntil([&] { return SettledOn(FindNamed(client_, "Error").window); })) << Listing(client_);
      focused = FindNamed(client_, "Error").window;
    } else {
      ASSERT_TRUE(FakeType(client_, name.substr(0, 1)));
    }
    AskWindowManagerToActivate(other);
    ASSERT_TRUE(WaitUntil([&] { return SettledOn(other); }));
    if (c.back == Back::TaskList) AskWindowManagerToActivate(dialog);
    else if (c.back == Back::GivenByAnotherClient) XSetInputFocus(client_, dialog, RevertToParent, CurrentTime);
    else AskWindowManagerToActivate(Find(client_, "NORMAL").window);
    XSync(client_, False);
    ASSERT_TRUE(WaitUntil([&] { return Focus() == focused; })) << Focus() << " " << Listing(client_);
    if (c.box) {
      const int closed = Count(log_, "close DialogMessageBox 1");
      ASSERT_TRUE(FakeKey(client_, XK_Return));  // its OK
      ASSERT_TRUE(WaitUntil([&] { return Count(log_, "close DialogMessageBox 1") > closed; })) << Read(log_);
    }
    EXPECT_TRUE(Blinks(FindNamed(client_, dialogName))) << "the dialog is not active again";
    if (c.box) {
      ASSERT_TRUE(FakeType(client_, name));
    } else {
      ASSERT_TRUE(FakeType(client_, name.substr(1)));
    }
    if (!fs::exists(saved)) {
      const int closes = Count(log_, "close Dialog_AddProFile 6");
      ASSERT_TRUE(FakeKey(client_, XK_Return));
      EXPECT_TRUE(WaitUntil([&] { return Count(log_, "close Dialog_AddProFile 6") > closes; })) << Read(log_);
      EXPECT_TRUE(fs::exists(saved));
      // The settings changed, so that they are no longer the saved profile's: the panel opens the dialog.
      const int writes = GxWrites();
      ClickInMain(kGxSwitch);
      ASSERT_TRUE(WaitUntil([&] { return GxWrites() > writes; })) << Read(log_);
      continue;
    }
    const int questions = Count(log_, "message ml_PanelProfile_HasTheSameUserDefineName");
    const int ends = Count(log_, "close Dialog_AddProFile 7");
    ASSERT_TRUE(FakeKey(client_, XK_Return));
    ASSERT_TRUE(WaitUntil([&] { return Count(log_, "message ml_PanelProfile_HasTheSameUserDefineName") > questions; }))
        << Read(log_) << FileNames(saved.parent_path());
    ASSERT_TRUE(WaitUntil([&] { return SettledOn(FindNamed(client_, "Warning").window); })) << Listing(client_);
    ASSERT_TRUE(FakeKey(client_, XK_Return));  // No, the question's default: the dialog ends, nothing replaced
    EXPECT_TRUE(WaitUntil([&] { return Count(log_, "close Dialog_AddProFile 7") > ends; })) << Read(log_);
  }

  EXPECT_EQ(Run("/q"), 0);
  EXPECT_EQ(first_->Wait(kLimit), 0);
}

// A click in a dB box and the keys typed right after it, sent at once while the program is busy, reach
// the clicked box: the two channels' boxes in turn (their lock off), each a value of its own, under a
// window manager that focuses on a click (which holds the press while it does). Every value is written
// to the channel whose box was clicked before it, never to the box that had the focus before.
TEST_F(X11Session, KeysTypedRightAfterAClickReachTheClickedBox) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800, Desktop{true, false}));
  ClickInMain(kChannelLock);
  constexpr int kRounds = 8;
  const auto written = [&](int channel, int value) {
    return Read(log_).find("VolumeControl[channel=" + std::to_string(channel) + "] " + std::to_string(value) +
                           ".000000\n") != std::string::npos;
  };
  for (int round = 0; round < kRounds; ++round) {
    ClickInMain(round % 2 == 0 ? kLeftDbBox : kRightDbBox);
    ASSERT_TRUE(FakeKey(client_, XK_End));
    for (int i = 0; i < kDbBoxLength; ++i) ASSERT_TRUE(FakeKey(client_, XK_BackSpace));
    ASSERT_TRUE(FakeType(client_, std::to_string(-20 - round)));
    ASSERT_TRUE(FakeKey(client_, XK_Return));
  }
  XSync(client_, False);
  for (int round = 0; round < kRounds; ++round) {
    EXPECT_TRUE(WaitUntil([&] { return written(round % 2, -20 - round); })) << round << "\n" << Read(log_);
    EXPECT_FALSE(written(1 - round % 2, -20 - round)) << round << "\n" << Read(log_);
  }
  EXPECT_EQ(Run("/q"), 0);
  EXPECT_EQ(first_->Wait(kLimit), 0);
}

// The user's input-method server (uim-xim, its X-SAMPA method) while "Save a profile" takes a name:
// "ab", then Shift+Space (the method on) and "x", over which the server ends (it cannot make the fonts
// of its own preedit window, and crashes) while the program waits for its answer. The program goes on:
// the key the server had types nothing (nor does the method's Shift+Space), the rest of the name
// reaches the box through Xlib's own method, Enter saves the profile as "abcd", and a second start's
// "/q" ends the first.
TEST_F(X11Session, ThePanelGoesOnWhenTheInputMethodServerDiesOverAKey) {
  ASSERT_NO_FATAL_FAILURE(Start(1280, 800, Desktop{true, false, true}));
  ASSERT_NO_FATAL_FAILURE(TurnProfilePanelIn());
  ClickInMain(kSaveProfile);
  ASSERT_TRUE(WaitForLine(log_, "open Dialog_AddProFile")) << Read(log_);
  ASSERT_TRUE(WaitUntil([&] { return SettledOn(FindNamed(client_, "Save a profile").window); })) << Listing(client_);
  ASSERT_TRUE(FakeType(client_, "ab"));
  const KeyCode shift = XKeysymToKeycode(client_, XK_Shift_L);
  XTestFakeKeyEvent(client_, shift, True, CurrentTime);
  ASSERT_TRUE(FakeKey(client_, XK_space));
  XTestFakeKeyEvent(client_, shift, False, CurrentTime);
  ASSERT_TRUE(FakeKey(client_, XK_x));
  const Atom server = XInternAtom(client_, "@server=uim", False);
  ASSERT_TRUE(WaitUntil([&] { return XGetSelectionOwner(client_, server) == None; }));  // it ended
  ASSERT_TRUE(FakeType(client_, "cd"));
  const fs::path folder = work_ / "data" / "c" / "ProgramData" / "Panorel" / "Profile" / "HeadPhone";
  const int saves = Count(log_, "close Dialog_AddProFile 6");
  ASSERT_TRUE(FakeKey(client_, XK_Return));
  ASSERT_TRUE(WaitUntil([&] { return Count(log_, "close Dialog_AddProFile 6") > saves; })) << Read(log_);
  EXPECT_TRUE(fs::exists(folder / "abcd.profile")) << FileNames(folder);

  EXPECT_EQ(Run("/q"), 0);
  EXPECT_EQ(first_->Wait(kLimit), 0);
}

}  // namespace
