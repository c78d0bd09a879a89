#include "x11/presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace wx11 {

namespace {

constexpr long kEventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask;
constexpr int kWheelStep = 120;

struct Shown {
  Window window;
  int width;
  int height;
  bool mapped;
};

struct KeyRow {
  KeySym sym;
  UINT key;
};
constexpr KeyRow kKeys[] = {{XK_Return, VK_RETURN}, {XK_Escape, VK_ESCAPE}, {XK_BackSpace, VK_BACK},
                            {XK_Tab, VK_TAB},       {XK_Left, VK_LEFT},     {XK_Right, VK_RIGHT},
                            {XK_Up, VK_UP},         {XK_Down, VK_DOWN},     {XK_Home, VK_HOME},
                            {XK_End, VK_END},       {XK_Delete, VK_DELETE}, {XK_space, VK_SPACE},
                            {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL},
                            {XK_Control_R, VK_CONTROL}};

UINT VirtualKey(KeySym sym) {
  if (sym >= XK_a && sym <= XK_z) return static_cast<UINT>('A' + (sym - XK_a));
  if (sym >= XK_A && sym <= XK_Z) return static_cast<UINT>(sym);
  if (sym >= XK_0 && sym <= XK_9) return static_cast<UINT>(sym);
  for (const KeyRow& row : kKeys)
    if (row.sym == sym) return row.key;
  return 0;
}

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

}  // namespace

struct Presenter::State {
  Display* display = nullptr;
  XVisualInfo visual{};
  Colormap colormap = 0;
  std::mutex lock;  // every X call of the presenter
  std::map<HWND, Shown> shown;
  std::thread events;
  int wake[2] = {-1, -1};

  ~State();
  void Run();
  void Translate(const XEvent& e);
  Shown& Ensure(HWND window, const wwin::WindowPicture& p);
  void Upload(Shown& s, const wwin::WindowPicture& p);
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
  for (auto& [hwnd, s] : shown) XDestroyWindow(display, s.window);
  if (colormap != 0) XFreeColormap(display, colormap);
  XCloseDisplay(display);
}

void Presenter::State::Translate(const XEvent& e) {
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = e.xbutton;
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
    case MotionNotify: wwin::InjectMouseMove(e.xmotion.x_root, e.xmotion.y_root); return;
    case KeyPress:
    case KeyRelease: {
      XKeyEvent key = e.xkey;
      const UINT vk = VirtualKey(XLookupKeysym(&key, 0));
      if (vk != 0) wwin::InjectKey(vk, e.type == KeyPress);
      return;
    }
    default: return;
  }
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
        batch.push_back(e);
      }
    }
    for (const XEvent& e : batch) Translate(e);
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
  }
}

Shown& Presenter::State::Ensure(HWND window, const wwin::WindowPicture& p) {
  const int width = std::max(1, static_cast<int>(p.rect.right - p.rect.left));
  const int height = std::max(1, static_cast<int>(p.rect.bottom - p.rect.top));
  auto it = shown.find(window);
  if (it == shown.end()) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.colormap = colormap;
    a.background_pixel = 0;
    a.border_pixel = 0;
    a.event_mask = kEventMask;
    const Window w = XCreateWindow(display, DefaultRootWindow(display), p.rect.left, p.rect.top, width, height, 0, 32,
                                   InputOutput, visual.visual,
                                   CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &a);
    it = shown.emplace(window, Shown{w, width, height, false}).first;
  }
  XMoveResizeWindow(display, it->second.window, p.rect.left, p.rect.top, width, height);
  it->second.width = width;
  it->second.height = height;
  return it->second;
}

void Presenter::State::Upload(Shown& s, const wwin::WindowPicture& p) {
  if (p.width == 0 || p.height == 0) return;
  std::vector<std::uint32_t> pixels = Faded(p);
  XImage* image = XCreateImage(display, visual.visual, 32, ZPixmap, 0, reinterpret_cast<char*>(pixels.data()),
                               static_cast<unsigned>(p.width), static_cast<unsigned>(p.height), 32, 0);
  if (image == nullptr) return;
  GC gc = XCreateGC(display, s.window, 0, nullptr);
  XPutImage(display, s.window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(std::min(p.width, s.width)),
            static_cast<unsigned>(std::min(p.height, s.height)));
  XFreeGC(display, gc);
  image->data = nullptr;  // the pixels belong to the vector
  XDestroyImage(image);
}

Presenter::Presenter(std::unique_ptr<State> state) : state_(std::move(state)) {}

Presenter::~Presenter() = default;

std::unique_ptr<Presenter> Presenter::Open(const char* display) {
  XInitThreads();
  auto state = std::make_unique<State>();
  state->display = XOpenDisplay(display);
  if (state->display == nullptr) return nullptr;
  const int screen = DefaultScreen(state->display);
  if (!XMatchVisualInfo(state->display, screen, 32, TrueColor, &state->visual)) return nullptr;
  // The window layer places windows on this display's screen (a dialog centres itself on it). An X
  // display has no task bar of its own: the work area is the whole screen.
  const int width = DisplayWidth(state->display, screen);
  const int height = DisplayHeight(state->display, screen);
  wwin::SetScreenSize(width, height);
  wwin::SetWorkArea(RECT{0, 0, width, height});
  state->colormap = XCreateColormap(state->display, DefaultRootWindow(state->display), state->visual.visual, AllocNone);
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
  std::lock_guard<std::mutex> guard(state_->lock);
  auto it = state_->shown.find(window);
  if (!exists || !p.visible || p.width == 0) {  // shown once it has content
    if (it != state_->shown.end() && !exists) {
      XDestroyWindow(state_->display, it->second.window);
      state_->shown.erase(it);
    } else if (it != state_->shown.end() && it->second.mapped) {
      XUnmapWindow(state_->display, it->second.window);
      it->second.mapped = false;
    }
    XFlush(state_->display);
    return;
  }
  Shown& s = state_->Ensure(window, p);
  if (!s.mapped) {
    XMapRaised(state_->display, s.window);
    s.mapped = true;
  }
  state_->Upload(s, p);
  XFlush(state_->display);
}

unsigned long Presenter::XWindowOf(HWND window) {
  std::lock_guard<std::mutex> guard(state_->lock);
  const auto it = state_->shown.find(window);
  return it == state_->shown.end() ? 0 : it->second.window;
}

}  // namespace wx11
