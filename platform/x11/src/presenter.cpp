// The presenter's windows: an X window per shown layer window, brought up to date at its thread's
// idle moment; opening the display and the public calls.

#include "x11/presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state.h"
#include "win32/text.h"

namespace wx11 {

namespace {

constexpr long kEventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask | KeymapStateMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask |
                            PropertyChangeMask;
// On the root: the tray manager's announcement and the work area. Presses on the bare desktop come as
// the input extension's raw presses: a client that selects the root's ButtonPress holds them alone,
// and a window manager that starts while the program runs could not take them (it would give up).
constexpr long kRootMask = StructureNotifyMask | PropertyChangeMask;
// The input extension's version asked for: raw events came with 2.0, and from 2.1 on no grab keeps them
// from the clients that asked for them.
constexpr int kInputMajor = 2;
constexpr int kInputMinor = 2;
constexpr const char16_t* kTaskbarClass = u"Shell_TrayWnd";
// _MOTIF_WM_HINTS: the decorations field is valid and asks for none (the skin draws its own frame).
constexpr long kMotifDecorationsFlag = 2;
constexpr int kMotifHintsLength = 5;
constexpr unsigned kHalfCovered = 128;
// The sizes of _NET_WM_ICON's pictures (a desktop picks the one it needs), besides the icon's own.
constexpr int kIconSides[] = {16, 32, 48};
constexpr int kFixesMajor = 5;  // the XFixes version asked for (selection events came with 1)
constexpr unsigned long kCompositorEvents =
    XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask | XFixesSelectionClientCloseNotifyMask;
constexpr unsigned kOpaque = 255;
constexpr long kMaxSupported = 1024;  // the hints a window manager lists in _NET_SUPPORTED, read at most
constexpr long kSourceApplication = 1;  // _NET_ACTIVE_WINDOW's source indication: a program's own request

// Windows the Windows taskbar would list (unowned, not a tool window; or an application window) and
// modal dialogs (their owner disabled while they run) are the window manager's; the others (popups,
// menus, tooltips, the program's own taskbar) stay override-redirect.
bool IsManaged(const wwin::WindowPicture& p) {
  if (p.exStyle & WS_EX_APPWINDOW) return true;
  if (p.exStyle & (WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT)) return false;
  return p.owner == nullptr || !p.ownerEnabled;
}

const char* WindowType(const wwin::WindowPicture& p, bool managed) {
  if (managed) return p.owner == nullptr ? "_NET_WM_WINDOW_TYPE_NORMAL" : "_NET_WM_WINDOW_TYPE_DIALOG";
  if (p.className == kTaskbarClass) return "_NET_WM_WINDOW_TYPE_DOCK";
  if (p.exStyle & WS_EX_TRANSPARENT) return "_NET_WM_WINDOW_TYPE_TOOLTIP";
  return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
}

bool SameCorner(const RECT& a, POINT b) { return a.left == b.x && a.top == b.y; }

// Every button press and release on the server as a raw event on the root (any number of clients may
// select them), when the server has the input extension 2; `inputOpcode` stays -1 without it. Of every
// device: a master device's come with its core events, which a grab that freezes the pointer holds back
// (a window manager deciding on a click), while the devices' own come as they are made.
void SelectRawPresses(State& s) {
  int event = 0, error = 0, major = kInputMajor, minor = kInputMinor;
  if (!XQueryExtension(s.display, "XInputExtension", &s.inputOpcode, &event, &error) ||
      XIQueryVersion(s.display, &major, &minor) != Success) {
    s.inputOpcode = -1;
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XISetMask(bits, XI_RawButtonRelease);
  XISetMask(bits, XI_HierarchyChanged);  // a device that comes has its presses selected too
  XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(s.display, s.root, &mask, 1);
  s.FindPointerDevicesLocked();
}

constexpr int kMaskBytes = XIMaskLen(XI_LASTEVENT);

// Content at a window's size: cut where it is larger, transparent where it is smaller.
std::vector<std::uint32_t> AtSize(const std::vector<std::uint32_t>& pixels, int width, int height, int toWidth, int toHeight) {
  std::vector<std::uint32_t> sized(static_cast<size_t>(toWidth) * toHeight, 0);
  for (int y = 0; y < std::min(height, toHeight); ++y)
    std::copy_n(&pixels[static_cast<size_t>(y) * width], std::min(width, toWidth), &sized[static_cast<size_t>(y) * toWidth]);
  return sized;
}

// A premultiplied pixel's straight colour, its alpha kept.
std::uint32_t StraightPixel(std::uint32_t pixel) {
  const unsigned alpha = pixel >> 24;
  if (alpha == 0 || alpha == kOpaque) return alpha == 0 ? 0 : pixel;
  std::uint32_t out = pixel & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min(kOpaque, (((pixel >> shift) & 0xFF) * kOpaque + alpha / 2) / alpha) << shift;
  return out;
}

// _NET_WM_ICON of a picture: at each size, its width, its height and its pixels in straight ARGB.
std::vector<long> NetIcon(const wicon::Image& image) {
  std::vector<int> sides(std::begin(kIconSides), std::end(kIconSides));
  if (image.width == image.height && std::find(sides.begin(), sides.end(), image.width) == sides.end())
    sides.push_back(image.width);
  std::vector<long> items;
  for (const int side : sides) {
    items.push_back(side);
    items.push_back(side);
    for (const std::uint32_t pixel : wicon::Scale(image, side, side).pixels) items.push_back(StraightPixel(pixel));
  }
  return items;
}

}  // namespace

// The pointer devices attached to a master (their own presses and releases come as they are made, no
// grab holding them back), as the server has them now.
void State::FindPointerDevicesLocked() {
  pointerDevices.clear();
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
  for (int i = 0; i < count; ++i)
    if (devices[i].use == XISlavePointer) pointerDevices.push_back(devices[i].deviceid);
  if (devices != nullptr) XIFreeDeviceInfo(devices);
}

// The pointer devices' own presses and releases in an X window of ours, each device's by its id (a
// master device's selected so would come instead of the core ones, which a window manager's grab
// decides on).
void State::SelectDeviceButtonsLocked(Window x) {
  if (inputOpcode < 0 || pointerDevices.empty()) return;
  std::vector<std::array<unsigned char, kMaskBytes>> bits(pointerDevices.size());
  std::vector<XIEventMask> masks;
  for (size_t i = 0; i < pointerDevices.size(); ++i) {
    bits[i].fill(0);
    XISetMask(bits[i].data(), XI_ButtonPress);
    XISetMask(bits[i].data(), XI_ButtonRelease);
    masks.push_back(XIEventMask{pointerDevices[i], kMaskBytes, bits[i].data()});
  }
  XISelectEvents(display, x, masks.data(), static_cast<int>(masks.size()));
}

// A device came or went: the windows of ours hear of the presses of every pointer device there is now.
void State::FollowPointerDevicesLocked() {
  FindPointerDevicesLocked();
  for (const auto& [hwnd, s] : shown) SelectDeviceButtonsLocked(s.window);
  for (const DockedIcon& icon : docked) SelectDeviceButtonsLocked(icon.window);
}

std::uint32_t OpaquePixel(std::uint32_t pixel) {
  return (pixel >> 24) < kHalfCovered ? 0 : StraightPixel(pixel) | 0xFF000000u;
}

std::vector<XRectangle> Runs(const std::vector<unsigned char>& mask, int width, int height) {
  std::vector<XRectangle> runs;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width;) {
      if (!mask[static_cast<size_t>(y) * width + x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < width && mask[static_cast<size_t>(y) * width + x]) ++x;
      runs.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y), static_cast<unsigned short>(x - start), 1});
    }
  }
  return runs;
}

std::vector<long> PropertyItems(Display* display, Window window, Atom property, Atom type, long count) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  if (XGetWindowProperty(display, window, property, 0, count, False, type, &actual, &format, &items, &after, &data) ==
          Success &&
      data != nullptr && format == 32)
    values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + items);
  if (data != nullptr) XFree(data);
  return values;
}

bool Kept(std::uint32_t pixel, bool compositor) {
  const unsigned alpha = pixel >> 24;
  return compositor ? alpha != 0 : alpha >= kHalfCovered;
}

std::vector<std::uint32_t> ShownPixels(const wwin::WindowPicture& p, bool compositor) {
  std::vector<std::uint32_t> out(p.pixels);
  if (!compositor) {
    // The server shows an ARGB window's colour bits as they are: premultiplied edges would be dark,
    // and the window's own transparency cannot show. The shape leaves out what is less than half covered.
    for (std::uint32_t& pixel : out) pixel = OpaquePixel(pixel);
    return out;
  }
  if (p.constantAlpha == kOpaque) return out;
  for (std::uint32_t& pixel : out) {
    std::uint32_t faded = 0;
    for (int shift = 0; shift < 32; shift += 8)
      faded |= (((pixel >> shift) & 0xFF) * p.constantAlpha + kOpaque / 2) / kOpaque << shift;
    pixel = faded;
  }
  return out;
}

Locked::Locked(State& state) : state_(state), guard_(state.lock) {}

Locked::~Locked() {
  const bool queued = state_.display != nullptr && XEventsQueued(state_.display, QueuedAlready) > 0;
  guard_.unlock();
  if (queued) state_.Wake();
}

void State::Wake() {
  const char byte = 1;
  (void)!write(wake[1], &byte, 1);  // a full pipe wakes it already
}

void State::StopEvents() {
  if (!events.joinable()) return;
  stopping = true;
  inputServer->Stop();  // a key's wait for the server ends
  Wake();
  events.join();
}

State::~State() {
  StopEvents();
  inputServer.reset();  // its thread wakes the event thread no more
  for (int fd : wake)
    if (fd >= 0) close(fd);
  if (display == nullptr) return;
  for (XEvent& e : heldBehindPress)
    if (e.type == GenericEvent) XFreeEventData(display, &e.xcookie);
  DropInputMethodLocked();
  for (auto& [hwnd, s] : shown) XDestroyWindow(display, s.window);
  for (const DockedIcon& icon : docked) XDestroyWindow(display, icon.window);
  if (tip != 0) XDestroyWindow(display, tip);
  if (colormap != 0) XFreeColormap(display, colormap);
  if (trayColormap != 0) XFreeColormap(display, trayColormap);
  uploader.reset();
  XCloseDisplay(display);
}

HWND State::WindowOfLocked(Window x) const {
  for (const auto& [hwnd, s] : shown)
    if (s.window == x) return hwnd;
  return nullptr;
}

// Brings the X window of a layer window up to its state (`p` null: the window is gone).
void State::ShowLocked(HWND window, const wwin::WindowPicture* p) {
  auto it = shown.find(window);
  if (p == nullptr) {
    if (it == shown.end()) return;
    DropInputContextLocked(it->second);
    XDestroyWindow(display, it->second.window);
    shown.erase(it);
    return;
  }
  if (!p->visible || p->width == 0) {  // shown once it has content
    if (it == shown.end()) return;
    Shown& s = it->second;
    // Minimised, a window a window manager keeps goes to its icons; otherwise it is unmapped (with no
    // one to show its icon, an iconify would leave it on the screen). Its picture stays current: a
    // window manager restores it before the layer hears.
    if (p->iconic && p->width > 0) UploadLocked(s, *p, nullptr);
    AskLocked(s, p->iconic && s.kept ? XState::Iconic : XState::Unmapped);
    return;
  }
  Shown& s = EnsureLocked(window, *p);
  NameLocked(s, p->title);
  IconLocked(s, p->icon);
  UploadLocked(s, *p, &p->rect);
  AskLocked(s, XState::Normal);
}

// Brings the X window into the layer window's state, unless it is there: as asked before, or as the
// window manager put it (and the layer followed). A window that is not mapped is not iconified.
void State::AskLocked(Shown& s, XState state) {
  if (s.state == state || (state == XState::Iconic && s.state == XState::Unmapped)) return;
  if (state == XState::Normal && s.state == XState::Unmapped) {
    SkipTaskbarLocked(s);
    if (s.managed) StampUserTimeLocked(s);  // a window the user's action opens may take the focus
  }
  s.stateSerial = NextRequest(display);
  switch (state) {
    case XState::Normal: XMapRaised(display, s.window); break;
    case XState::Iconic: XIconifyWindow(display, s.window, screen); break;
    // An iconic window is unmapped already: the manager learns of its withdrawal only from the
    // synthetic unmap that XWithdrawWindow adds, and would keep its icon otherwise.
    case XState::Unmapped:
      if (s.state == XState::Iconic) XWithdrawWindow(display, s.window, screen);
      else XUnmapWindow(display, s.window);
      break;
  }
  s.state = state;
}

Shown& State::EnsureLocked(HWND window, const wwin::WindowPicture& p) {
  auto it = shown.find(window);
  if (it != shown.end()) return it->second;
  const int width = std::max(1, static_cast<int>(p.rect.right - p.rect.left));
  const int height = std::max(1, static_cast<int>(p.rect.bottom - p.rect.top));
  Shown s;
  s.managed = IsManaged(p);
  // Windows lists no owned window on its taskbar (unless it asks to be listed).
  s.skipTaskbar = s.managed && p.owner != nullptr && !(p.exStyle & WS_EX_APPWINDOW);
  s.taskbar = p.className == kTaskbarClass;
  s.layer = p.rect;
  s.place = POINT{p.rect.left, p.rect.top};
  XSetWindowAttributes a{};
  a.override_redirect = s.managed ? False : True;
  a.colormap = colormap;
  a.background_pixel = 0;
  a.border_pixel = 0;
  a.event_mask = kEventMask;
  s.window = XCreateWindow(display, root, p.rect.left, p.rect.top, width, height, 0, 32, InputOutput, visual.visual,
                           CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);
  SelectDeviceButtonsLocked(s.window);
  MakeInputContextLocked(s);
  it = shown.emplace(window, std::move(s)).first;
  DescribeLocked(it->second, p);
  return it->second;
}

void State::DescribeWindowLocked(Window x, const char* type) {
  XClassHint hint{const_cast<char*>(kInstanceName), const_cast<char*>(kClassName)};
  XSetClassHint(display, x, &hint);
  if (type == nullptr) return;
  const Atom atom = Intern(type);
  XChangeProperty(display, x, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&atom), 1);
}

void State::NameWindowLocked(Window x, const std::string& name) {
  Xutf8SetWMProperties(display, x, name.c_str(), name.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  XChangeProperty(display, x, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
}

void State::ShapeLocked(Window x, int kind, std::vector<unsigned char> mask, int width, int height,
                        std::vector<unsigned char>* given) {
  std::vector<XRectangle> runs = Runs(mask, width, height);
  XShapeCombineRectangles(display, x, kind, 0, 0, runs.data(), static_cast<int>(runs.size()), ShapeSet, YXBanded);
  *given = std::move(mask);
}

// What a window manager and a desktop read of a new X window.
void State::DescribeLocked(const Shown& s, const wwin::WindowPicture& p) {
  DescribeWindowLocked(s.window, WindowType(p, s.managed));
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, s.window, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  XSetWMHints(display, s.window, &wm);
  if (!s.managed) return;
  LimitSizeLocked(s, p.rect);
  Atom close = Intern("WM_DELETE_WINDOW");
  XSetWMProtocols(display, s.window, &close, 1);
  const long motif[kMotifHintsLength] = {kMotifDecorationsFlag, 0, 0, 0, 0};
  const Atom motifAtom = Intern("_MOTIF_WM_HINTS");
  XChangeProperty(display, s.window, motifAtom, motifAtom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), kMotifHintsLength);
  if (const auto owner = shown.find(p.owner); owner != shown.end()) XSetTransientForHint(display, s.window, owner->second.window);
}

// The states a window maps with from the withdrawn state (an owned window skips the taskbar): a
// window manager drops _NET_WM_STATE from a withdrawn window, so it is written before every such map.
void State::SkipTaskbarLocked(const Shown& s) {
  if (!s.skipTaskbar) return;
  const Atom skip = Intern("_NET_WM_STATE_SKIP_TASKBAR");
  XChangeProperty(display, s.window, Intern("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&skip), 1);
}

// A managed window is placed where the layer put it (USPosition), at the layer's size only, without a
// frame of the window manager's. The place is the window's outer corner (north-west gravity), as a
// frame the window manager would add still lies within it: its top stays where the layer keeps a
// window's top, inside the work area. (With static gravity a manager that counts a frame above the
// window would find that top off the screen and place the window itself.)
void State::LimitSizeLocked(const Shown& s, const RECT& rect) {
  XSizeHints size{};
  size.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
  size.x = rect.left;
  size.y = rect.top;
  size.min_width = size.max_width = std::max(1, static_cast<int>(rect.right - rect.left));
  size.min_height = size.max_height = std::max(1, static_cast<int>(rect.bottom - rect.top));
  size.win_gravity = NorthWestGravity;
  XSetWMNormalHints(display, s.window, &size);
}

// WM_NAME and _NET_WM_NAME: the window's caption, the program's name while it has none.
void State::NameLocked(Shown& s, const std::u16string& title) {
  if (s.named && s.title == title) return;
  s.named = true;
  s.title = title;
  NameWindowLocked(s.window, title.empty() ? std::string(kInstanceName) : wtext::ToUtf8(title));
}

// _NET_WM_ICON: the window's icon (its own or its owner's), the program's while it has none.
void State::IconLocked(Shown& s, HICON icon) {
  if (s.iconGiven && s.icon == icon) return;
  s.iconGiven = true;
  s.icon = icon;
  wicon::Image image;
  if (!(icon != nullptr && wicon::ImageOf(icon, &image)) && !wicon::ProgramImage(&image)) return;
  const std::vector<long> items = NetIcon(image);
  XChangeProperty(display, s.window, Intern("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
}

// The layer moved or sized the window. A move to where the window manager has just put it (and the
// layer followed) is not asked for again: the window manager may have moved it on since.
void State::PlaceLocked(Shown& s, const RECT& rect) {
  const bool moved = rect.left != s.layer.left || rect.top != s.layer.top;
  const bool sized =
      rect.right - rect.left != s.layer.right - s.layer.left || rect.bottom - rect.top != s.layer.bottom - s.layer.top;
  if (!moved && !sized) return;
  s.layer = rect;
  if (!sized) {
    const auto echo = std::find_if(s.placements.begin(), s.placements.end(), [&](POINT p) { return SameCorner(rect, p); });
    if (echo != s.placements.end()) {
      s.placements.erase(s.placements.begin(), echo + 1);
      return;
    }
  }
  s.placements.clear();
  if (sized && s.managed) LimitSizeLocked(s, rect);
  s.moveSerial = NextRequest(display);
  XMoveResizeWindow(display, s.window, rect.left, rect.top, std::max(1, static_cast<int>(rect.right - rect.left)),
                    std::max(1, static_cast<int>(rect.bottom - rect.top)));
  s.place = POINT{rect.left, rect.top};
}

// The layer window's content and place as one new frame. A new picture is uploaded first; then the
// picture, its shape and the window's new place and size are given in one step, the server held when
// the shape or the size changes with the picture (without a compositor the bounding shape is what
// shows): no client and no compositor sees one without the other. `place` null leaves the window where
// it is (the picture of an iconic window, kept up to date for the window manager's restore).
void State::UploadLocked(Shown& s, const wwin::WindowPicture& p, const RECT* place) {
  const RECT rect = place != nullptr ? *place : s.layer;
  const int width = std::max(1, static_cast<int>(rect.right - rect.left));
  const int height = std::max(1, static_cast<int>(rect.bottom - rect.top));
  const bool sized = rect.right - rect.left != s.layer.right - s.layer.left || rect.bottom - rect.top != s.layer.bottom - s.layer.top;
  std::vector<std::uint32_t> pixels = ShownPixels(p, compositor);
  Pixmap picture = None;
  std::vector<unsigned char> mask;
  if (pixels != s.content || p.width != s.contentWidth || p.height != s.contentHeight) {
    const bool fits = p.width == width && p.height == height;
    const std::vector<std::uint32_t> fitted = fits ? std::vector<std::uint32_t>() : AtSize(pixels, p.width, p.height, width, height);
    picture = uploader->Upload(s.window, visual.visual, visual.depth, width, height, fits ? pixels : fitted);
    if (shape) {
      mask.assign(static_cast<size_t>(width) * height, 0);
      for (int y = 0; y < std::min(p.height, height); ++y)
        for (int x = 0; x < std::min(p.width, width); ++x)
          mask[static_cast<size_t>(y) * width + x] = Kept(p.pixels[static_cast<size_t>(y) * p.width + x], compositor);
    }
    s.content = std::move(pixels);
    s.contentWidth = p.width;
    s.contentHeight = p.height;
    ++s.frames;
  }
  const bool reshaped = picture != None && shape && mask != s.shape;
  const OneStep step(display, reshaped || (picture != None && sized));
  // Without a compositor the shape is what shows; with one, what the pointer reaches.
  if (reshaped) ShapeLocked(s.window, compositor ? ShapeInput : ShapeBounding, std::move(mask), width, height, &s.shape);
  if (place != nullptr) PlaceLocked(s, *place);
  if (picture != None) ShowPicture(display, s.window, picture);
}

// The X windows stacked as the layer stacks the windows (top first), the icon's tip above them;
// `raise` first brings the top one above every other client's window, and the others with it.
void State::RestackLocked(const std::vector<HWND>& order, bool raise) {
  std::vector<Window> windows;
  if (tip != 0) windows.push_back(tip);
  for (HWND h : order)
    if (const auto it = shown.find(h); it != shown.end() && it->second.state == XState::Normal)
      windows.push_back(it->second.window);
  if (raise && !windows.empty()) XRaiseWindow(display, windows.front());
  if (windows.size() > 1) XRestackWindows(display, windows.data(), static_cast<int>(windows.size()));
}

// Whether the program raises a window of its own that is activated, shown as the foreground window or
// clicked: a window manager raises the windows it keeps as it sees fit; with none, no one else would.
bool State::RaisesLocked(HWND window) const {
  const auto it = shown.find(window);
  return it != shown.end() && it->second.state == XState::Normal && !it->second.kept;
}

// A window of ours no window manager keeps (a menu, a drop list, the notification icon's popup, the
// program's taskbar).
bool State::PopupLocked(Window x) const {
  const HWND hwnd = WindowOfLocked(x);
  return hwnd != nullptr && !shown.at(hwnd).managed;
}

// Whether the server's focus is in a popup of ours now.
bool State::PopupHasFocusLocked() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return PopupLocked(focus);
}

// The server's focus follows the layer's foreground window, once that is mapped; a window the focus
// events taken so far put it in already is not asked for it again (the focus came there from outside
// and the layer followed: should it have moved on since, its FocusOut leaves the program rather than
// the presenter taking the focus back), nor is one no window manager keeps that takes the keys because
// the pointer is in it (the focus on the root or PointerRoot, which the user's pointer moves on),
// unless the presenter gave the focus to another window since, whose focus events are still to come
// (two clicks in turn in two windows, taken before the server told of the first one's focus). A popup
// that takes the focus from a window that is no popup of ours keeps where it came from. With no
// foreground window the focus stays with whoever moves it (the window manager; the server, which gives
// it to the root when the window that had it unmaps, from where keys go to the window under the
// pointer): only a popup of ours that still has the focus gives it back where it came from.
void State::FocusLocked(bool justMapped) {
  Window focus = 0;
  int revert = 0;
  if (focusWanted == nullptr) {
    if (PopupHasFocusLocked()) ReturnFocusLocked(CurrentTime);
    return;
  }
  const auto it = shown.find(focusWanted);
  if (it == shown.end() || it->second.state != XState::Normal || !it->second.viewable) return;  // once mapped
  const Shown& s = it->second;
  const bool there = s.window == focused || (s.window == pointerFocus && !s.kept);
  const bool sentElsewhere = focusGiven != 0 && focusGiven != s.window;  // its focus events still to come
  if (!there || sentElsewhere) {
    if (!s.managed) {
      XGetInputFocus(display, &focus, &revert);
      if (!PopupLocked(focus)) focusBeforePopups = focus;
    }
    if (justMapped && (s.kept || s.framed) && ManagerActivatesLocked()) AskActivationLocked(s);
    else XSetInputFocus(display, s.window, RevertToParent, CurrentTime);
  }
  focusGiven = s.window;
}

// Whether the window manager takes activation requests (it lists _NET_ACTIVE_WINDOW among what it
// supports); one that does not is left the server's focus as before it.
bool State::ManagerActivatesLocked() {
  const Atom active = Intern("_NET_ACTIVE_WINDOW");
  for (const long atom : PropertyItems(display, root, Intern("_NET_SUPPORTED"), XA_ATOM, kMaxSupported))
    if (static_cast<Atom>(atom) == active) return true;
  return false;
}

// A window a window manager keeps (or put in its frame: its state may come after its map) and has just
// mapped is activated through it, as the freedesktop rules ask: an application's request with the time
// of the user's last press, so that the manager's prevention of focus stealing lets the window the
// user's action opened have the focus (the server's focus given before the manager is done with the
// new window would be the manager's to move again, or fail: a manager may map the window before its
// frame, which makes it viewable).
void State::AskActivationLocked(const Shown& s) {
  StampUserTimeLocked(s);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = s.window;
  e.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = kSourceApplication;
  e.xclient.data.l[1] = static_cast<long>(userTime);
  e.xclient.data.l[2] = static_cast<long>(focused);  // the requestor's active window, if any
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// The user pressed a button or a key in the X window `x` of ours at `userTime`: the managed window it
// happened in carries that time from now on, so that the window manager's prevention of focus stealing
// knows the user works there (another program's window that opens meanwhile does not take the focus
// from it). A press or key in a window no manager keeps (a popup, a menu, a notification icon) is the
// program's: every managed window of ours shown carries it.
void State::UserActedLocked(Window x) {
  const auto acted = std::find_if(shown.begin(), shown.end(), [x](const auto& entry) { return entry.second.window == x; });
  if (acted != shown.end() && acted->second.managed) {
    StampUserTimeLocked(acted->second);
    return;
  }
  for (const auto& [hwnd, s] : shown)
    if (s.managed && s.state == XState::Normal) StampUserTimeLocked(s);
}

// _NET_WM_USER_TIME: the time of the user's last press or key, once there was one (0 would ask the
// window manager not to focus the window at all).
void State::StampUserTimeLocked(const Shown& s) {
  if (userTime == CurrentTime) return;
  const long time = static_cast<long>(userTime);
  XChangeProperty(display, s.window, Intern("_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&time), 1);
}

// The server's focus leaves a popup of ours for where it was when the popup opened, as of `time`: the
// window of the program the popup opened over (whose activation closes the popup) or another
// program's; PointerRoot where that is no longer shown. A focus change of someone else's made at
// `time` or later stands.
void State::ReturnFocusLocked(Time time) {
  Window to = focusBeforePopups;
  XWindowAttributes a{};
  if (to == None || to == PointerRoot || XGetWindowAttributes(display, to, &a) == 0 || a.map_state != IsViewable)
    to = PointerRoot;
  XSetInputFocus(display, to, RevertToParent, time);
}

Presenter::Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

Presenter::~Presenter() {
  state_->StopEvents();  // no tray is adopted any more
  if (state_->hosting) wshell::SetIconHost(nullptr);  // the icons go back to the program's own taskbar
  wwin::SetDragThreshold(wwin::Parameters{}.dragThreshold);  // the desktop's is gone with it
}

std::unique_ptr<Presenter> Presenter::Open(const char* display) {
  XInitThreads();
  auto state = std::make_unique<State>();
  State& s = *state;
  s.display = XOpenDisplay(display);
  if (s.display == nullptr) return nullptr;
  XSetErrorHandler(&OnXError);
  s.screen = DefaultScreen(s.display);
  s.root = RootWindow(s.display, s.screen);
  if (!XMatchVisualInfo(s.display, s.screen, 32, TrueColor, &s.visual)) return nullptr;
  // The window layer places windows on this display's screen (a dialog centres itself on it), in the
  // part the window manager leaves free.
  wwin::SetScreenSize(DisplayWidth(s.display, s.screen), DisplayHeight(s.display, s.screen));
  s.colormap = XCreateColormap(s.display, s.root, s.visual.visual, AllocNone);
  // The compositing manager is followed as it starts and ends (through XFixes' selection events).
  s.compositorAtom = s.Intern(("_NET_WM_CM_S" + std::to_string(s.screen)).c_str());
  s.compositor = XGetSelectionOwner(s.display, s.compositorAtom) != None;
  int fixesError = 0, fixesMajor = kFixesMajor, fixesMinor = 0;
  if (XFixesQueryExtension(s.display, &s.fixesEvent, &fixesError) && XFixesQueryVersion(s.display, &fixesMajor, &fixesMinor))
    XFixesSelectSelectionInput(s.display, s.root, s.compositorAtom, kCompositorEvents);
  else
    s.fixesEvent = -1;
  wwin::SetComposition(s.compositor);
  int shapeEvent = 0, shapeError = 0;
  s.shape = XShapeQueryExtension(s.display, &shapeEvent, &shapeError) != 0;
  s.uploader.emplace(s.display);
  if (pipe2(s.wake, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
  XSelectInput(s.display, s.root, kRootMask);
  s.StartInputMethodLocked();
  SelectRawPresses(s);
  s.ReadWorkArea();
  const std::string tray = "_NET_SYSTEM_TRAY_S" + std::to_string(s.screen);
  s.trayAtom = s.Intern(tray.c_str());
  s.FindTray();
  s.settingsAtom = s.Intern(("_XSETTINGS_S" + std::to_string(s.screen)).c_str());
  s.settingsProperty = s.Intern("_XSETTINGS_SETTINGS");
  if (s.fixesEvent >= 0) XFixesSelectSelectionInput(s.display, s.root, s.settingsAtom, kCompositorEvents);
  s.FollowSettings();
  s.events = std::thread([&s] { s.Run(); });
  return std::unique_ptr<Presenter>(new Presenter(std::move(state)));
}

std::unique_ptr<Presenter> Presenter::FromEnvironment() {
  const char* choice = std::getenv("LUMET_PRESENTER");
  if (choice == nullptr || std::strcmp(choice, "x11") != 0) return nullptr;
  return Open(nullptr);
}

void Presenter::WindowChanged(HWND window) {
  Locked locked(*state_);
  state_->changed.insert(window);
}

void Presenter::QueueIdle() {
  std::vector<HWND> candidates;
  {
    Locked locked(*state_);
    if (state_->changed.empty()) return;
    candidates.assign(state_->changed.begin(), state_->changed.end());
  }
  // The windows of this thread (and those that are gone), as they are now.
  const DWORD me = GetCurrentThreadId();
  std::vector<std::pair<HWND, std::optional<wwin::WindowPicture>>> pictures;
  for (HWND h : candidates) {
    const DWORD owner = GetWindowThreadProcessId(h, nullptr);
    if (owner != me && owner != 0) continue;
    wwin::WindowPicture p;
    if (wwin::PictureOf(h, &p)) pictures.emplace_back(h, std::move(p));
    else pictures.emplace_back(h, std::nullopt);
  }
  if (pictures.empty()) return;
  const std::vector<HWND> order = wwin::StackingOrder();
  Locked locked(*state_);
  State& s = *state_;
  bool focusShown = false;
  for (const auto& [h, p] : pictures) {
    s.changed.erase(h);
    const auto before = s.shown.find(h);
    const bool wasMapped = before != s.shown.end() && before->second.state == XState::Normal;
    s.ShowLocked(h, p ? &*p : nullptr);
    const auto after = s.shown.find(h);
    focusShown |= h == s.focusWanted && !wasMapped && after != s.shown.end() && after->second.state == XState::Normal;
  }
  s.RestackLocked(order, focusShown && s.RaisesLocked(s.focusWanted));  // focused once mapped (OnMap)
  XFlush(s.display);
}

void Presenter::ForegroundChanged(HWND foreground) {
  const std::vector<HWND> order = wwin::StackingOrder();
  Locked locked(*state_);
  state_->focusWanted = foreground;
  state_->RestackLocked(order, state_->RaisesLocked(foreground));
  state_->FocusLocked();
  XFlush(state_->display);
}

unsigned long Presenter::XWindowOf(HWND window) {
  Locked locked(*state_);
  const auto it = state_->shown.find(window);
  return it == state_->shown.end() ? 0 : it->second.window;
}

unsigned long Presenter::TipWindow() {
  Locked locked(*state_);
  return state_->tip;
}

unsigned long Presenter::FramesOf(HWND window) {
  Locked locked(*state_);
  const auto it = state_->shown.find(window);
  return it == state_->shown.end() ? 0 : it->second.frames;
}

bool Presenter::KeptByWindowManager(HWND window) {
  Locked locked(*state_);
  const auto it = state_->shown.find(window);
  return it != state_->shown.end() && it->second.kept;
}

bool Presenter::UsesChosenInputMethod() { return state_->inputServer->TakesKeys(); }

bool Presenter::SleepsWithoutTimeout() { return state_->sleepsWithoutTimeout; }

unsigned long Presenter::PressesAwaited() { return state_->pressesAwaited; }

unsigned long Presenter::PressWaitsGivenUp() { return state_->pressWaitsGivenUp; }

}  // namespace wx11
