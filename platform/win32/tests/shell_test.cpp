// The simulated shell: the taskbar per edge, notification icons and their clicks, the accessible walk
// to the icon, iconic windows, and the recorded device, mixer and appbar calls with their deliveries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "win32/desktop.h"
#include "win32/devices.h"
#include "win32/icon.h"
#include "win32/oleacc.h"
#include "win32/shell.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
// What reached the window, in order of arrival. Creating the window already adds entries, so tests
// either filter by message or clear this first.
std::vector<Seen> g_seen;
std::vector<DEV_BROADCAST_DEVICEINTERFACE_W> g_deviceRecords;  // the heads, copied while they live

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({message, wParam, lParam});
  // lParam points at a record that need only last for this call, so its value is kept, not the
  // pointer. Only the fixed part is copied; a device name that runs on past the struct is left
  // behind.
  if (message == WM_DEVICECHANGE) g_deviceRecords.push_back(*reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

constexpr UINT kTrayMessage = WM_USER + 7;
constexpr UINT kIconId = 484;

// Gives each test a hidden popup window whose procedure records what it is sent, and no taskbar
// until the test shows one. Callbacks from the icon are posted, so a test must call Pump before it
// reads them through TrayCallbacks or IconButtons.
class TaskbarShell : public testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_deviceRecords.clear();
    // Time moves only when a test moves it, so a pair of injected clicks counts as a double click
    // however slowly the test runs.
    sysclock::SetMode(sysclock::Mode::Manual);
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &RecordingProc;
    cls.lpszClassName = u"Recorder";
    ASSERT_NE(RegisterClassExW(&cls), 0);
    window = CreateWindowExW(0, u"Recorder", u"Lumet", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // The bar goes first, before the icon's window is destroyed; the last Pump empties the queue
    // so that no posted message is left for the next test.
    wshell::HideTaskbar();
    if (IsWindow(window)) DestroyWindow(window);
    Pump();
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // A 32 x 32 icon of one colour (premultiplied).
  static HICON SolidIcon(std::uint32_t colour) { return wicon::Create({32, 32, std::vector<std::uint32_t>(32 * 32, colour)}); }
  bool AddIcon(const char16_t* tip, HICON icon) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon;
    // Copies at most 127 characters and adds no null; the zeroed struct supplies it.
    std::u16string(tip).copy(data.szTip, 127);
    return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  }
  std::vector<Seen> TrayCallbacks() const {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
      if (s.message == kTrayMessage) out.push_back(s);
    return out;
  }
  // The icon's mouse messages but its moves, each checked to name the icon.
  std::vector<LPARAM> IconButtons() const {
    std::vector<LPARAM> mouse;
    for (const Seen& s : TrayCallbacks()) {
      EXPECT_EQ(s.wParam, kIconId);
      if (s.lParam != WM_MOUSEMOVE) mouse.push_back(s.lParam);
    }
    return mouse;
  }
  bool SetIconTip(const char16_t* tip) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    // Marks only the tip as valid: hIcon and uCallbackMessage are zero here and must not be taken
    // over.
    data.uFlags = NIF_TIP;
    std::u16string(tip).copy(data.szTip, 127);
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  }

  HWND window = nullptr;
};

// The numbers assume a 1920 x 1080 screen and a bar 40 thick: a bar on the left fills x from 0 to
// 40, and the work area starts at x 40.
TEST_F(TaskbarShell, TheTaskbarLiesAlongItsEdgeAndTheWorkAreaLeavesItOut) {
  const struct {
    int edge;
    RECT bar, work;
  } cases[] = {
      {wshell::kLeft, {0, 0, 40, 1080}, {40, 0, 1920, 1080}},
      {wshell::kTop, {0, 0, 1920, 40}, {0, 40, 1920, 1080}},
      {wshell::kBottom, {0, 1040, 1920, 1080}, {0, 0, 1920, 1040}},
      {wshell::kRight, {1880, 0, 1920, 1080}, {0, 0, 1880, 1080}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(wshell::ShowTaskbar({c.edge}));
    HWND bar = FindWindowW(u"Shell_TrayWnd", nullptr);
    ASSERT_EQ(bar, wshell::Taskbar());
    RECT rect, work;
    GetWindowRect(bar, &rect);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_TRUE(EqualRect(&rect, &c.bar)) << c.edge;
    EXPECT_TRUE(EqualRect(&work, &c.work)) << c.edge;
    // The area programs walk: notify window, pager, toolbar, inside the bar.
    HWND notify = FindWindowExW(bar, nullptr, u"TrayNotifyWnd", u"");
    HWND pager = FindWindowExW(notify, nullptr, u"SysPager", u"");
    ASSERT_NE(FindWindowExW(pager, nullptr, u"ToolbarWindow32", u""), nullptr);
    RECT area;
    GetWindowRect(notify, &area);
    RECT inside;
    // The overlap equals the whole area only when the area lies inside the bar.
    EXPECT_TRUE(IntersectRect(&inside, &area, &rect) && EqualRect(&inside, &area));
    EXPECT_EQ(GetActiveWindow(), nullptr);  // showing it activates nothing
  }
  EXPECT_FALSE(wshell::ShowTaskbar({4}));
  wshell::HideTaskbar();
  EXPECT_EQ(FindWindowW(u"Shell_TrayWnd", nullptr), nullptr);
}

TEST_F(TaskbarShell, AnIconIsAButtonDrawnFromItsIconWhoseMouseMessagesReachItsWindow) {
  // Full alpha, so the pixel drawn in the bar is the icon's own colour with nothing of the bar
  // blended in, and can be compared exactly below.
  HICON icon = SolidIcon(0xFF00C000);
  EXPECT_FALSE(AddIcon(u"Lumet", icon));  // no taskbar yet: as before the shell runs
  ASSERT_TRUE(wshell::ShowTaskbar());
  ASSERT_TRUE(AddIcon(u"Lumet", icon));
  EXPECT_FALSE(AddIcon(u"Lumet", icon));  // the same window and id twice
  DestroyIcon(icon);                      // the shell keeps its own copy
  const std::vector<wshell::Icon> icons = wshell::Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].tip, u"Lumet");
  const RECT button = icons[0].rect;
  const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  wwin::WindowPicture picture;
  ASSERT_TRUE(wwin::PictureOf(wshell::Taskbar(), &picture));
  // Turns a screen point into an index: row times width plus column, each counted from the
  // picture's own corner. With the bar's top at 1040, y 1060 is row 20.
  EXPECT_EQ(picture.pixels[static_cast<size_t>(centre.y - picture.rect.top) * picture.width + centre.x - picture.rect.left],
            0xFF00C000u);

  // A click and a double click: down, up, double click, up, each posted with the icon's id.
  wwin::InjectClick(centre.x, centre.y);
  // Made at the same point with no time passed, this second press is reported as WM_LBUTTONDBLCLK
  // in place of a down; the right button starts a count of its own.
  wwin::InjectMouseButton(wwin::Button::Left, true, centre.x, centre.y);
  wwin::InjectMouseButton(wwin::Button::Left, false, centre.x, centre.y);
  wwin::InjectClick(centre.x, centre.y, wwin::Button::Right);
  Pump();
  EXPECT_EQ(IconButtons(), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                WM_RBUTTONDOWN, WM_RBUTTONUP}));

  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = kIconId;
  data.uFlags = NIF_TIP;
  std::u16string(u"Renamed").copy(data.szTip, 127);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  EXPECT_EQ(wshell::Icons()[0].tip, u"Renamed");
  // hWnd and uID pick the icon to delete, so the struct from the rename serves again; the second
  // delete finds nothing and fails.
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_TRUE(wshell::Icons().empty());
}

// A notification area of the desktop's own: while it hosts the icons the bar does not show, the icons
// lie where the host put them (for the walk and the popup), the host's clicks reach the icon's window as
// the bar's would, and without the host the bar and its work area come back.
TEST_F(TaskbarShell, AnIconHostShowsTheIconsWhereTheDesktopKeepsThemAndTheBarComesBackWithoutIt) {
  // Counts the notices. The host lives on this test's stack, so it must be taken off with
  // SetIconHost(nullptr) before the test returns.
  struct Host : wshell::IconHost {
    int heard = 0;
    void IconsChanged() override { ++heard; }
  } host;
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // This area counts while a host shows the icons; once the bar is back, the work area is the
  // screen less the bar again.
  wshell::SetDesktopWorkArea(RECT{0, 0, width, height});
  ASSERT_TRUE(wshell::ShowTaskbar());
  HICON icon = SolidIcon(0xFF2040C0);
  ASSERT_TRUE(AddIcon(u"Lumet", icon));
  DestroyIcon(icon);
  const RECT ownButton = wshell::Icons()[0].rect;
  wshell::SetIconHost(&host);
  EXPECT_EQ(host.heard, 1);
  EXPECT_FALSE(IsWindowVisible(wshell::Taskbar()));
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT screen{0, 0, width, height};
  EXPECT_TRUE(EqualRect(&work, &screen));
  ASSERT_EQ(wshell::Icons().size(), 1u);
  EXPECT_EQ(wshell::Icons()[0].image.pixels, std::vector<std::uint32_t>(32 * 32, 0xFF2040C0));  // as given

  const RECT hosted{900, 4, 924, 28}, tray{880, 0, 1000, 32};
  // The icon's rectangle is now the host's, and the bar's window takes the tray's rectangle
  // although it is not shown, so a program that looks up either finds the place on the desktop.
  wshell::PlaceHostedIcon(window, kIconId, hosted, tray);
  EXPECT_TRUE(EqualRect(&wshell::Icons()[0].rect, &hosted));
  RECT bar{};
  ASSERT_TRUE(GetWindowRect(wshell::Taskbar(), &bar));
  EXPECT_TRUE(EqualRect(&bar, &tray));
  // Down, up, down, up gives the same messages as on the bar, the second down becoming a double
  // click. No position is passed: the icon is named by window and id.
  for (const bool down : {true, false, true, false}) wshell::InjectIconButton(window, kIconId, wwin::Button::Left, down);
  wshell::InjectIconButton(window, kIconId, wwin::Button::Right, true);
  wshell::InjectIconButton(window, kIconId, wwin::Button::Right, false);
  Pump();
  EXPECT_EQ(IconButtons(), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                WM_RBUTTONDOWN, WM_RBUTTONUP}));
  ASSERT_TRUE(SetIconTip(u"Renamed"));
  // One notice came from SetIconHost and one from the new tip. Placing the icon and clicking it
  // add none, so a host that places icons on a notice does not set off another.
  EXPECT_EQ(host.heard, 2);

  wshell::SetIconHost(nullptr);
  EXPECT_TRUE(IsWindowVisible(wshell::Taskbar()));
  EXPECT_TRUE(EqualRect(&wshell::Icons()[0].rect, &ownButton));
  ASSERT_TRUE(GetWindowRect(wshell::Taskbar(), &bar));
  const RECT ownBar{0, height - wshell::kTaskbarThickness, width, height};
  EXPECT_TRUE(EqualRect(&bar, &ownBar));
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT withBar{0, 0, width, height - wshell::kTaskbarThickness};
  EXPECT_TRUE(EqualRect(&work, &withBar));
  EXPECT_EQ(host.heard, 2);
}

// The walk a program makes to its icon: from the pager's window object through positions 3, 0, 3 (or
// from the toolbar's through 3), then the children by their names and places.
IAccessible* Descend(IAccessible* start, const std::vector<LONG>& positions) {
  IAccessible* current = start;
  // Takes a reference of its own so that the loop can release current at each step without
  // touching the caller's. The caller must release both start and the result; a null result needs
  // no release.
  current->AddRef();
  for (LONG position : positions) {
    LONG count = 0;
    if (current->get_accChildCount(&count) != S_OK || position >= count) {
      current->Release();
      return nullptr;
    }
    // Zeroed variants are VT_EMPTY, so clearing entries that were not filled does no harm.
    std::vector<VARIANT> children(static_cast<size_t>(count));
    LONG obtained = 0;
    AccessibleChildren(current, 0, count, children.data(), &obtained);
    IAccessible* next = nullptr;
    VARIANT& child = children[static_cast<size_t>(position)];
    IDispatch* object = nullptr;
    // A child comes either as a number, which get_accChild turns into an object, or as an object
    // itself. The second needs AddRef, because clearing the variants below gives up the reference
    // they hold. A numbered child without an object leaves null here and ends the walk.
    if (child.vt == VT_I4) current->get_accChild(child, &object);
    else if (child.vt == VT_DISPATCH) (object = child.pdispVal)->AddRef();
    if (object != nullptr) {
      object->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&next));
      object->Release();
    }
    // Each object child holds a reference that must be given back, including those of the children
    // not followed.
    for (VARIANT& v : children) VariantClear(&v);
    current->Release();
    current = next;
    if (current == nullptr) return nullptr;
  }
  return current;
}

TEST_F(TaskbarShell, TheAccessibleWalkReachesEachIconByItsTipAndPlace) {
  for (bool pager : {true, false}) {
    // The second field puts the toolbar in a pager or straight in the notify window, the two
    // layouts the walk must handle.
    ASSERT_TRUE(wshell::ShowTaskbar({wshell::kBottom, pager}));
    HICON icon = SolidIcon(0xFF0000FF);
    ASSERT_TRUE(AddIcon(u"Lumet", icon));
    DestroyIcon(icon);
    HWND notify = FindWindowExW(wshell::Taskbar(), nullptr, u"TrayNotifyWnd", u"");
    HWND pagerWindow = FindWindowExW(notify, nullptr, u"SysPager", u"");
    ASSERT_EQ(pagerWindow != nullptr, pager);
    HWND start = pager ? pagerWindow : FindWindowExW(notify, nullptr, u"ToolbarWindow32", u"");
    IAccessible* window = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(start, OBJID_WINDOW, IID_IAccessible, reinterpret_cast<void**>(&window)), S_OK);
    // From the pager: its fourth child, that one's first, then the fourth of that. The toolbar's
    // own window object is one step from the buttons.
    IAccessible* buttons = Descend(window, pager ? std::vector<LONG>{3, 0, 3} : std::vector<LONG>{3});
    window->Release();
    ASSERT_NE(buttons, nullptr);
    LONG count = 0;
    ASSERT_EQ(buttons->get_accChildCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    VARIANT first{};
    first.vt = VT_I4;
    // Child ids start at 1, as 0 means the object itself, so 1 is the first icon and 2 is past the
    // end.
    first.lVal = 1;
    BSTR name = nullptr;
    ASSERT_EQ(buttons->get_accName(first, &name), S_OK);
    EXPECT_EQ(std::u16string(name), u"Lumet");
    SysFreeString(name);
    LONG left, top, width, height;
    ASSERT_EQ(buttons->accLocation(&left, &top, &width, &height, first), S_OK);
    const RECT expected = wshell::Icons()[0].rect;
    // accLocation gives a width and height, not a right and bottom edge, so they are added before
    // the comparison.
    EXPECT_EQ((RECT{left, top, left + width, top + height}.left), expected.left);
    EXPECT_EQ(top + height, expected.bottom);
    first.lVal = 2;  // past the last child
    EXPECT_EQ(buttons->get_accName(first, &name), E_INVALIDARG);
    buttons->Release();
    wshell::HideTaskbar();
  }
  IAccessible* none = nullptr;
  EXPECT_EQ(AccessibleObjectFromWindow(window, OBJID_WINDOW, IID_IAccessible, reinterpret_cast<void**>(&none)), E_FAIL);
  // Fails when the walks leaked a reference or a string, such as through a variant left uncleared
  // in Descend.
  EXPECT_EQ(woleacc::LiveObjects(), 0);
  EXPECT_EQ(woleacc::LiveStrings(), 0);
}

TEST_F(TaskbarShell, AnIconicWindowLeavesThePicturesAndComesBackWhereItWas) {
  ShowWindow(window, SW_SHOW);
  ASSERT_EQ(GetActiveWindow(), window);
  g_seen.clear();
  ShowWindow(window, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(window));
  // Iconic is not hidden: the window keeps its visible state and is moved to -32000 instead, while
  // pictures of the desktop treat it as not visible.
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_NE(GetActiveWindow(), window);
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, -32000);
  bool moved = false, sized = false;
  for (const Seen& s : g_seen) {
    // GET_X_LPARAM reads the low word as signed; as unsigned, -32000 would come out as 33536.
    moved |= s.message == WM_MOVE && GET_X_LPARAM(s.lParam) == -32000;
    sized |= s.message == WM_SIZE && s.wParam == SIZE_MINIMIZED;
  }
  EXPECT_TRUE(moved && sized);
  wwin::WindowPicture picture;
  ASSERT_TRUE(wwin::PictureOf(window, &picture));
  EXPECT_FALSE(picture.visible);
  EXPECT_TRUE(wwin::VisibleWindows().empty());
  ShowWindow(window, SW_SHOW);  // stays iconic
  EXPECT_TRUE(IsIconic(window));
  ShowWindow(window, SW_RESTORE);
  EXPECT_FALSE(IsIconic(window));
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(GetActiveWindow(), window);
  SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(window));
}

TEST_F(TaskbarShell, RegisteredWindowsGetTheDeviceChangesOfTheirClassAndTheShellsBroadcasts) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = KSCATEGORY_AUDIO;
  HDEVNOTIFY notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(notification, nullptr);
  // No Pump runs before the records are read, so the changes must be sent straight to the window,
  // not queued. Without a GUID the change is of the audio class.
  wdevices::DeliverDeviceChange(true);
  wdevices::DeliverDeviceChange(false, GUID{1, 2, 3, {}});  // another class: not for this window
  wdevices::DeliverDeviceChange(false);
  std::vector<WPARAM> changes;
  for (const Seen& s : g_seen)
    if (s.message == WM_DEVICECHANGE) changes.push_back(s.wParam);
  for (const DEV_BROADCAST_DEVICEINTERFACE_W& record : g_deviceRecords) {
    EXPECT_EQ(record.dbcc_devicetype, DBT_DEVTYP_DEVICEINTERFACE);
    EXPECT_TRUE(IsEqualGUID(record.dbcc_classguid, KSCATEGORY_AUDIO));
  }
  EXPECT_EQ(changes, (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}));
  EXPECT_TRUE(UnregisterDeviceNotification(notification));
  EXPECT_FALSE(UnregisterDeviceNotification(notification));

  EXPECT_EQ(mixerGetNumDevs(), 0u);
  HMIXER mixer = nullptr;
  EXPECT_EQ(mixerOpen(&mixer, 0, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW), MMSYSERR_BADDEVICEID);
  wdevices::AddMixer(u"Headset mixer");
  ASSERT_EQ(mixerOpen(&mixer, 0, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
  MIXERCAPSW caps{};
  ASSERT_EQ(mixerGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(std::u16string(caps.szPname), u"Headset mixer");
  wdevices::DeliverMixerChange(MM_MIXM_CONTROL_CHANGE);
  EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
  // The failed open before the mixer was added is on record too, hence two opens.
  EXPECT_EQ(wdevices::MixerCalls(), (std::vector<std::string>{"open 0 window", "open 0 window", "caps 0", "close 0"}));

  APPBARDATA bar{};
  bar.cbSize = sizeof bar;
  bar.hWnd = window;
  bar.uCallbackMessage = WM_USER + 150;
  EXPECT_EQ(SHAppBarMessage(ABM_NEW, &bar), UINT_PTR{TRUE});
  wshell::DeliverFullScreen(true);
  wshell::DeliverPowerBroadcast(PBT_APMRESUMESUSPEND);
  wshell::DeliverQueryEndSession();
  wshell::DeliverDisplayChange(1280, 720);
  Pump();
  std::vector<std::pair<UINT, WPARAM>> broadcasts;
  // The mixer message's wParam is a handle, whose value is not fixed, so 0 takes its place in the
  // list.
  for (const Seen& s : g_seen)
    if (s.message == WM_USER + 150 || s.message == WM_POWERBROADCAST || s.message == WM_QUERYENDSESSION ||
        s.message == WM_DISPLAYCHANGE || s.message == MM_MIXM_CONTROL_CHANGE)
      broadcasts.emplace_back(s.message, s.message == MM_MIXM_CONTROL_CHANGE ? 0 : s.wParam);
  // The mixer change was delivered first but comes last: it waits in the queue until Pump, while
  // the others reach the window during their calls. The 32 is the colour depth.
  EXPECT_EQ(broadcasts, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER + 150, ABN_FULLSCREENAPP},
                                                               {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND},
                                                               {WM_QUERYENDSESSION, 0},
                                                               {WM_DISPLAYCHANGE, 32},
                                                               {MM_MIXM_CONTROL_CHANGE, 0}}));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(wshell::AppBarCalls(), std::vector<std::string>{"new"});
}

}  // namespace
