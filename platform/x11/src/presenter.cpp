#include "x11/presenter.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "keys.h"
#include "win32/shell.h"
#include "win32/text.h"

namespace wx11 {

namespace {

constexpr long kEventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                            FocusChangeMask | LeaveWindowMask | ExposureMask;
constexpr int kWheelStep = 120;
constexpr const char* kClass = "lumet";
constexpr const char16_t* kTaskbarClass = u"Shell_TrayWnd";
// The pointer rests this long on a notification icon before its tip shows (the system's hover time).
constexpr auto kTipDelay = std::chrono::milliseconds(400);
constexpr int kTipPadding = 4;
constexpr int kTipGap = 2;
constexpr unsigned long kTipBackground = 0xFFFFFFE1;
constexpr unsigned long kTipInk = 0xFF000000;
constexpr char kDelete = 0x7F;
constexpr const char* kInputLocale = "C.UTF-8";
constexpr int kQueueLookMs = 20;  // Xlib's text for the Delete key; Windows gives that key no character
// _MOTIF_WM_HINTS: the decorations field is valid and asks for none (the skin draws its own frame).
constexpr long kMotifDecorationsFlag = 2;
constexpr int kMotifHintsLength = 5;

using Clock = std::chrono::steady_clock;

struct Shown {
  Window window = 0;
  XIC input = nullptr;
  int width = 0;
  int height = 0;
  bool mapped = false;
  bool managed = false;
  bool taskbar = false;
  bool named = false;
  RECT place{};                      // on the screen
  std::u16string title;              // the caption it was named after
  std::vector<unsigned char> shape;  // the opaque pixels' mask last given to the shape extension
  // The content last uploaded, put again where the server lost it (an exposure).
  std::vector<std::uint32_t> content;
  int contentWidth = 0;
  int contentHeight = 0;
};

// The content with the constant alpha applied (premultiplied stays premultiplied).
std::vector<std::uint32_t> Faded(const wwin::WindowPicture& p) {
  std::vector<std::uint32_t> out(p.pixels);
  if (p.constantAlpha == 255) return out;
  for (std::uint32_t& px : out) {
    std::uint32_t v = 0;
    for (int shift = 0; shift < 32; shift += 8) v |= (((px >> shift) & 0xFF) * p.constantAlpha + 127) / 255 << shift;
    px = v;
  }
  return out;
}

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

// Ignores the errors of requests that may meet a window the server has just dropped or not yet made
// viewable (a focus change racing an unmap): Xlib's own handler would end the program.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

std::string Utf8(const std::u16string& text) { return wtext::ToUtf8(text); }

// An input method for the keyboard layout's text: the user's, else Xlib's own (compose sequences).
// It is opened in a UTF-8 character set, which it keeps, so that it can give every character of any
// layout; the program's own locale is put back at once.
XIM OpenInputMethod(Display* display) {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  const bool utf8 = std::setlocale(LC_CTYPE, kInputLocale) != nullptr;
  XIM im = XSupportsLocale() ? XOpenIM(display, nullptr, nullptr, nullptr) : nullptr;
  if (im == nullptr && XSetLocaleModifiers("@im=none") != nullptr) im = XOpenIM(display, nullptr, nullptr, nullptr);
  if (utf8) std::setlocale(LC_CTYPE, previous.c_str());
  return im;
}

}  // namespace

struct Presenter::State {
  Display* display = nullptr;
  Window root = 0;
  XVisualInfo visual{};
  Colormap colormap = 0;
  XIM im = nullptr;
  bool compositor = false;  // a compositing manager blends the ARGB windows
  bool windowManager = false;
  bool shape = false;       // the shape extension is there
  std::mutex lock;          // every X call of the presenter
  std::map<HWND, Shown> shown;
  HWND focusWanted = nullptr;  // the foreground window, focused once it is mapped
  std::thread events;
  int wake[2] = {-1, -1};
  // The notification icon's tip.
  int tipIcon = -1;  // the icon the pointer rests on, -1 none
  Clock::time_point tipDue{};
  Window tip = 0;

  ~State();
  Atom Intern(const char* name) { return XInternAtom(display, name, False); }
  void Run();
  void Translate(const XEvent& e);
  void TranslateKey(XKeyEvent key);
  HWND WindowOfLocked(Window x) const;
  Shown& Ensure(HWND window, const wwin::WindowPicture& p);
  void Describe(const Shown& s, const wwin::WindowPicture& p);
  void Name(Shown& s, const std::u16string& title);
  void Upload(Shown& s, const wwin::WindowPicture& p);
  void Put(Shown& s);
  void Cut(Shown& s, const wwin::WindowPicture& p);
  void Restack(const std::vector<HWND>& order);
  void FocusLocked();
  void OnFocusOut(Window lost);
  void TrackTip(int x, int y, bool onTaskbar);
  void ShowTip();
  void HideTipLocked();
  int PollTimeout();
};

Presenter::State::~State() {
  if (events.joinable()) {
    const char stop = 1;
    (void)!write(wake[1], &stop, 1);
    events.join();
  }
  for (int fd : wake)
    if (fd >= 0) close(fd);
  if (display == nullptr) return;
  for (auto& [hwnd, s] : shown) {
    if (s.input != nullptr) XDestroyIC(s.input);
    XDestroyWindow(display, s.window);
  }
  if (tip != 0) XDestroyWindow(display, tip);
  if (im != nullptr) XCloseIM(im);
  if (colormap != 0) XFreeColormap(display, colormap);
  XCloseDisplay(display);
}

HWND Presenter::State::WindowOfLocked(Window x) const {
  for (const auto& [hwnd, s] : shown)
    if (s.window == x) return hwnd;
  return nullptr;
}

void Presenter::State::TranslateKey(XKeyEvent key) {
  KeySym sym = NoSymbol;
  std::string text;
  if (key.type == KeyPress) {
    char buffer[64];
    Status status = 0;
    int length = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      const auto it = std::find_if(shown.begin(), shown.end(), [&](const auto& s) { return s.second.window == key.window; });
      XIC input = it != shown.end() ? it->second.input : nullptr;
      if (input != nullptr) {
        length = Xutf8LookupString(input, &key, buffer, sizeof buffer, &sym, &status);
        if (status != XLookupChars && status != XLookupBoth) length = 0;
        if (status == XLookupChars) sym = XLookupKeysym(&key, 0);
      } else {
        length = XLookupString(&key, buffer, sizeof buffer, &sym, nullptr);  // Latin-1 without an input method
      }
    }
    text.assign(buffer, static_cast<size_t>(std::max(length, 0)));
    text.erase(std::remove(text.begin(), text.end(), kDelete), text.end());
  } else {
    char ignored[8];
    XLookupString(&key, ignored, sizeof ignored, &sym, nullptr);
  }
  UINT vk = VirtualKey(XLookupKeysym(&key, 0), sym);
  if (vk == 0 && text.empty()) return;
  if (vk == 0) vk = VK_PACKET;
  if (key.type == KeyPress) wwin::InjectKey(vk, true, wtext::FromUtf8(text));
  else wwin::InjectKey(vk, false);
}

void Presenter::State::Translate(const XEvent& e) {
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = e.xbutton;
      if (b.window == root) {  // on the bare desktop: the program is left
        if (e.type == ButtonPress) wwin::InjectForeignActivation();
        return;
      }
      {
        std::lock_guard<std::mutex> guard(lock);
        HideTipLocked();
      }
      if (b.button == Button4 || b.button == Button5) {
        if (e.type == ButtonPress) wwin::InjectMouseWheel(b.button == Button4 ? kWheelStep : -kWheelStep, b.x_root, b.y_root);
        return;
      }
      const wwin::Button button = b.button == Button1   ? wwin::Button::Left
                                  : b.button == Button3 ? wwin::Button::Right
                                                        : wwin::Button::Middle;
      wwin::InjectMouseButton(button, e.type == ButtonPress, b.x_root, b.y_root);
      return;
    }
    case MotionNotify: {
      bool onTaskbar = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        const HWND hwnd = WindowOfLocked(e.xmotion.window);
        onTaskbar = hwnd != nullptr && shown[hwnd].taskbar;
      }
      TrackTip(e.xmotion.x_root, e.xmotion.y_root, onTaskbar);
      wwin::InjectMouseMove(e.xmotion.x_root, e.xmotion.y_root);
      return;
    }
    case LeaveNotify: TrackTip(0, 0, false); return;
    case MappingNotify: {  // another keyboard layout
      std::lock_guard<std::mutex> guard(lock);
      XMappingEvent mapping = e.xmapping;
      XRefreshKeyboardMapping(&mapping);
      return;
    }
    case Expose:
      if (e.xexpose.count == 0) {
        std::lock_guard<std::mutex> guard(lock);
        if (const HWND hwnd = WindowOfLocked(e.xexpose.window)) Put(shown[hwnd]);
      }
      return;
    case KeyPress:
    case KeyRelease: TranslateKey(e.xkey); return;
    case FocusOut:
      if (e.xfocus.mode == NotifyNormal && e.xfocus.detail != NotifyInferior) OnFocusOut(e.xfocus.window);
      return;
    case ClientMessage: {
      HWND hwnd;
      {
        std::lock_guard<std::mutex> guard(lock);
        hwnd = WindowOfLocked(e.xclient.window);
        if (static_cast<Atom>(e.xclient.data.l[0]) != Intern("WM_DELETE_WINDOW")) hwnd = nullptr;
      }
      if (hwnd != nullptr) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);  // the window manager's close
      return;
    }
    default: return;
  }
}

// The foreground window's X window lost the focus: when it went to another program's window (or to
// none) while ours is still shown, the program is left. A window that hides loses it on its own.
void Presenter::State::OnFocusOut(Window lost) {
  Window focus = 0;
  int revert = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    const HWND hwnd = WindowOfLocked(lost);
    if (hwnd == nullptr || hwnd != focusWanted || !shown[hwnd].mapped) return;
    XGetInputFocus(display, &focus, &revert);
    if (WindowOfLocked(focus) != nullptr || focus == tip) return;
  }
  wwin::InjectForeignActivation();
}

// Reads X events on its own thread and turns them into injected input.
void Presenter::State::Run() {
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
  for (;;) {
    std::vector<XEvent> batch;
    {
      std::lock_guard<std::mutex> guard(lock);
      while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (XFilterEvent(&e, None)) continue;  // a dead key or a compose sequence the input method keeps
        batch.push_back(e);
      }
    }
    for (const XEvent& e : batch) Translate(e);
    {
      std::lock_guard<std::mutex> guard(lock);
      XFlush(display);
    }
    const int ready = poll(fds, 2, PollTimeout());
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    ShowTip();
  }
}

// Another thread's request that waits for a reply (a focus query, a sync) may read events off the
// connection into Xlib's queue, where the socket no longer signals them: the thread looks at the
// queue again at least this often.
int Presenter::State::PollTimeout() {
  std::lock_guard<std::mutex> guard(lock);
  if (XEventsQueued(display, QueuedAlready) > 0) return 0;
  if (tipIcon < 0 || tip != 0) return kQueueLookMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(tipDue - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, kQueueLookMs));
}

// The pointer at a screen point: resting on a notification icon starts its tip's delay.
void Presenter::State::TrackTip(int x, int y, bool onTaskbar) {
  int icon = -1;
  if (onTaskbar) {
    const std::vector<wshell::Icon> icons = wshell::Icons();
    const POINT at{x, y};
    for (size_t i = 0; i < icons.size(); ++i)
      if (PtInRect(&icons[i].rect, at)) icon = static_cast<int>(i);
  }
  std::lock_guard<std::mutex> guard(lock);
  if (icon == tipIcon) return;
  HideTipLocked();
  tipIcon = icon;
  tipDue = Clock::now() + kTipDelay;
}

void Presenter::State::HideTipLocked() {
  if (tip != 0) XDestroyWindow(display, tip);
  tip = 0;
  tipIcon = -1;
}

// The tip of the icon the pointer rests on, in a small window above (or below) the icon.
void Presenter::State::ShowTip() {
  int icon;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (tipIcon < 0 || tip != 0 || Clock::now() < tipDue) return;
    icon = tipIcon;
  }
  const std::vector<wshell::Icon> icons = wshell::Icons();
  if (icon >= static_cast<int>(icons.size()) || icons[icon].tip.empty()) return;
  const std::string text = Utf8(icons[icon].tip);
  RECT r = icons[icon].rect;
  std::lock_guard<std::mutex> guard(lock);
  // Beside the taskbar that holds the icon, not over it.
  for (const auto& [hwnd, s] : shown)
    if (s.taskbar && s.mapped && r.top >= s.place.top && r.bottom <= s.place.bottom) {
      r.top = s.place.top;
      r.bottom = s.place.bottom;
    }
  if (tipIcon != icon || tip != 0) return;
  XFontStruct* font = XLoadQueryFont(display, "fixed");
  if (font == nullptr) return;
  const int textWidth = XTextWidth(font, text.c_str(), static_cast<int>(text.size()));
  const int width = textWidth + 2 * kTipPadding;
  const int height = font->ascent + font->descent + 2 * kTipPadding;
  const int screenWidth = DisplayWidth(display, DefaultScreen(display));
  const int x = std::clamp<int>((r.left + r.right - width) / 2, 0, std::max(0, screenWidth - width));
  const int y = r.top - height - kTipGap >= 0 ? r.top - height - kTipGap : r.bottom + kTipGap;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.colormap = colormap;
  a.background_pixel = kTipBackground;
  a.border_pixel = kTipInk;
  tip = XCreateWindow(display, root, x, y, width, height, 1, 32, InputOutput, visual.visual,
                      CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &a);
  Xutf8SetWMProperties(display, tip, text.c_str(), text.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  XClassHint hint{const_cast<char*>(kClass), const_cast<char*>(kClass)};
  XSetClassHint(display, tip, &hint);
  const Atom type = Intern("_NET_WM_WINDOW_TYPE_TOOLTIP");
  XChangeProperty(display, tip, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  XMapRaised(display, tip);
  GC gc = XCreateGC(display, tip, 0, nullptr);
  XSetForeground(display, gc, kTipInk);
  XSetFont(display, gc, font->fid);
  XDrawString(display, tip, gc, kTipPadding, kTipPadding + font->ascent, text.c_str(), static_cast<int>(text.size()));
  XFreeGC(display, gc);
  XFreeFont(display, font);
  XFlush(display);
}

Shown& Presenter::State::Ensure(HWND window, const wwin::WindowPicture& p) {
  const int width = std::max(1, static_cast<int>(p.rect.right - p.rect.left));
  const int height = std::max(1, static_cast<int>(p.rect.bottom - p.rect.top));
  auto it = shown.find(window);
  if (it == shown.end()) {
    Shown s;
    s.managed = IsManaged(p);
    s.taskbar = p.className == kTaskbarClass;
    XSetWindowAttributes a{};
    a.override_redirect = s.managed ? False : True;
    a.colormap = colormap;
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.event_mask = kEventMask;
    s.window = XCreateWindow(display, root, p.rect.left, p.rect.top, width, height, 0, 32, InputOutput, visual.visual,
                             CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    if (im != nullptr)
      s.input = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.window,
                          XNFocusWindow, s.window, nullptr);
    if (s.input != nullptr) XSetICFocus(s.input);
    it = shown.emplace(window, s).first;
    Describe(it->second, p);
  }
  Name(it->second, p.title);
  XMoveResizeWindow(display, it->second.window, p.rect.left, p.rect.top, width, height);
  it->second.place = p.rect;
  it->second.width = width;
  it->second.height = height;
  return it->second;
}

// What a window manager and a desktop read of a new X window.
void Presenter::State::Describe(const Shown& s, const wwin::WindowPicture& p) {
  XClassHint hint{const_cast<char*>(kClass), const_cast<char*>(kClass)};
  XSetClassHint(display, s.window, &hint);
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, s.window, Intern("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom type = Intern(WindowType(p, s.managed));
  XChangeProperty(display, s.window, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  XSetWMHints(display, s.window, &wm);
  if (!s.managed) return;
  // Placed where the layer put it, at its size, without a frame of the window manager's.
  XSizeHints size{};
  size.flags = USPosition | PPosition | PMinSize | PMaxSize | PWinGravity;
  size.x = p.rect.left;
  size.y = p.rect.top;
  size.min_width = size.max_width = std::max(1, static_cast<int>(p.rect.right - p.rect.left));
  size.min_height = size.max_height = std::max(1, static_cast<int>(p.rect.bottom - p.rect.top));
  size.win_gravity = StaticGravity;
  XSetWMNormalHints(display, s.window, &size);
  Atom close = Intern("WM_DELETE_WINDOW");
  XSetWMProtocols(display, s.window, &close, 1);
  const long motif[kMotifHintsLength] = {kMotifDecorationsFlag, 0, 0, 0, 0};
  const Atom motifAtom = Intern("_MOTIF_WM_HINTS");
  XChangeProperty(display, s.window, motifAtom, motifAtom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), kMotifHintsLength);
  if (const auto owner = shown.find(p.owner); owner != shown.end()) XSetTransientForHint(display, s.window, owner->second.window);
}

// WM_NAME and _NET_WM_NAME: the window's caption, "lumet" while it has none.
void Presenter::State::Name(Shown& s, const std::u16string& title) {
  if (s.named && s.title == title) return;
  s.named = true;
  s.title = title;
  const std::string name = title.empty() ? std::string(kClass) : Utf8(title);
  Xutf8SetWMProperties(display, s.window, name.c_str(), name.c_str(), nullptr, 0, nullptr, nullptr, nullptr);
  XChangeProperty(display, s.window, Intern("_NET_WM_NAME"), Intern("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
}

// Takes the content (and, without a compositing manager, its shape); put once the window is mapped.
void Presenter::State::Upload(Shown& s, const wwin::WindowPicture& p) {
  if (p.width == 0 || p.height == 0) return;
  s.content = Faded(p);
  s.contentWidth = p.width;
  s.contentHeight = p.height;
  if (!compositor && shape) Cut(s, p);
}

void Presenter::State::Put(Shown& s) {
  if (!s.mapped || s.content.empty()) return;
  XImage* image = XCreateImage(display, visual.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(s.content.data()),
                               static_cast<unsigned>(s.contentWidth), static_cast<unsigned>(s.contentHeight), 32, 0);
  if (image == nullptr) return;
  GC gc = XCreateGC(display, s.window, 0, nullptr);
  XPutImage(display, s.window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(std::min(s.contentWidth, s.width)),
            static_cast<unsigned>(std::min(s.contentHeight, s.height)));
  XFreeGC(display, gc);
  image->data = nullptr;  // the pixels belong to the vector
  XDestroyImage(image);
}

// Without a compositing manager the server shows an ARGB window's pixels as they are, transparent
// ones black: the window's shape leaves out every pixel whose alpha is 0.
void Presenter::State::Cut(Shown& s, const wwin::WindowPicture& p) {
  std::vector<unsigned char> mask(static_cast<size_t>(s.width) * s.height, 0);
  for (int y = 0; y < std::min(p.height, s.height); ++y)
    for (int x = 0; x < std::min(p.width, s.width); ++x)
      mask[static_cast<size_t>(y) * s.width + x] = (p.pixels[static_cast<size_t>(y) * p.width + x] >> 24) != 0;
  if (mask == s.shape) return;
  std::vector<XRectangle> runs;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width;) {
      if (!mask[static_cast<size_t>(y) * s.width + x]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < s.width && mask[static_cast<size_t>(y) * s.width + x]) ++x;
      runs.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y), static_cast<unsigned short>(x - start), 1});
    }
  }
  XShapeCombineRectangles(display, s.window, ShapeBounding, 0, 0, runs.data(), static_cast<int>(runs.size()), ShapeSet,
                          YXBanded);
  s.shape = std::move(mask);
}

// The X windows stacked as the layer stacks the windows (top first), the icon's tip above them.
void Presenter::State::Restack(const std::vector<HWND>& order) {
  std::vector<Window> windows;
  if (tip != 0) windows.push_back(tip);
  for (HWND h : order)
    if (const auto it = shown.find(h); it != shown.end() && it->second.mapped) windows.push_back(it->second.window);
  if (windows.size() > 1) XRestackWindows(display, windows.data(), static_cast<int>(windows.size()));
}

void Presenter::State::FocusLocked() {
  const auto it = shown.find(focusWanted);
  if (it == shown.end() || !it->second.mapped) return;
  XSetInputFocus(display, it->second.window, RevertToParent, CurrentTime);
}

Presenter::Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

Presenter::~Presenter() = default;

std::unique_ptr<Presenter> Presenter::Open(const char* display) {
  XInitThreads();
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(display);
  if (state->display == nullptr) return nullptr;
  XSetErrorHandler(&IgnoreError);
  const int screen = DefaultScreen(state->display);
  state->root = RootWindow(state->display, screen);
  if (!XMatchVisualInfo(state->display, screen, 32, TrueColor, &state->visual)) return nullptr;
  // The window layer places windows on this display's screen (a dialog centres itself on it); the
  // program's own taskbar, when it shows one, takes its edge off the work area.
  const int width = DisplayWidth(state->display, screen);
  const int height = DisplayHeight(state->display, screen);
  wwin::SetScreenSize(width, height);
  wwin::SetWorkArea(RECT{0, 0, width, height});
  state->colormap = XCreateColormap(state->display, state->root, state->visual.visual, AllocNone);
  const std::string manager = "_NET_WM_CM_S" + std::to_string(screen);
  state->compositor = XGetSelectionOwner(state->display, state->Intern(manager.c_str())) != None;
  const std::string windowManager = "WM_S" + std::to_string(screen);
  state->windowManager = XGetSelectionOwner(state->display, state->Intern(windowManager.c_str())) != None;
  int shapeEvent = 0, shapeError = 0;
  state->shape = XShapeQueryExtension(state->display, &shapeEvent, &shapeError) != 0;
  state->im = OpenInputMethod(state->display);
  // A press on the bare desktop; a window manager may hold these presses already (then none come).
  XSelectInput(state->display, state->root, ButtonPressMask);
  if (pipe(state->wake) != 0) return nullptr;
  State* s = state.get();
  state->events = std::thread([s] { s->Run(); });
  return std::unique_ptr<Presenter>(new Presenter(std::move(state)));
}

std::unique_ptr<Presenter> Presenter::FromEnvironment() {
  const char* choice = std::getenv("LUMET_PRESENTER");
  if (choice == nullptr || std::strcmp(choice, "x11") != 0) return nullptr;
  return Open(nullptr);
}

void Presenter::WindowChanged(HWND window) {
  wwin::WindowPicture p;
  const bool exists = wwin::PictureOf(window, &p);
  const std::vector<HWND> order = wwin::StackingOrder();
  std::lock_guard<std::mutex> guard(state_->lock);
  Display* d = state_->display;
  auto it = state_->shown.find(window);
  if (!exists || !p.visible || p.width == 0) {  // shown once it has content
    if (it != state_->shown.end() && !exists) {
      if (it->second.input != nullptr) XDestroyIC(it->second.input);
      XDestroyWindow(d, it->second.window);
      state_->shown.erase(it);
    } else if (it != state_->shown.end() && it->second.mapped) {
      // Minimised, a managed window goes to the window manager's icons; otherwise it is unmapped.
      if (p.iconic && it->second.managed && state_->windowManager) XIconifyWindow(d, it->second.window, DefaultScreen(d));
      else XUnmapWindow(d, it->second.window);
      it->second.mapped = false;
    }
    XFlush(d);
    return;
  }
  Shown& s = state_->Ensure(window, p);
  const bool mapping = !s.mapped;
  state_->Upload(s, p);
  if (mapping) {
    XMapRaised(d, s.window);
    s.mapped = true;
  }
  state_->Put(s);
  state_->Restack(order);
  if (mapping && state_->focusWanted == window) state_->FocusLocked();
  XFlush(d);
}

void Presenter::ForegroundChanged(HWND foreground) {
  const std::vector<HWND> order = wwin::StackingOrder();
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->focusWanted = foreground;
  state_->Restack(order);
  state_->FocusLocked();
  XFlush(state_->display);
}

unsigned long Presenter::XWindowOf(HWND window) {
  std::lock_guard<std::mutex> guard(state_->lock);
  const auto it = state_->shown.find(window);
  return it == state_->shown.end() ? 0 : it->second.window;
}

unsigned long Presenter::TipWindow() {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->tip;
}

}  // namespace wx11
