#include "TrayManager.h"

#include "ManagerSelection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

constexpr long kRequestDock = 0;       // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kEmbeddedNotify = 0;    // XEMBED_EMBEDDED_NOTIFY
constexpr long kXEmbedVersion = 0;

// A 32-bit client message of `type` about `about`, sent to `to` for the clients that select `mask`:
// the time first, then `items`.
void SendClientMessage(Display* display, Window to, Window about, const char* type, long mask,
                       std::initializer_list<long> items) {
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = about;
  message.xclient.message_type = XInternAtom(display, type, False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  std::copy(items.begin(), items.end(), &message.xclient.data.l[1]);
  XSendEvent(display, to, False, mask, &message);
}

}  // namespace

bool TrayManager::Start(const std::string& display, int x, int y, int slot, int slots, std::string* error) {
  // Requests about windows that go meanwhile (an icon its program destroyed) fail harmlessly.
  display_ = connection_.Open(display, error);
  if (display_ == nullptr) return false;
  const int screen = DefaultScreen(display_);
  const Window root = RootWindow(display_, screen);
  const Atom selection = ManagerSelection(display_, "_NET_SYSTEM_TRAY_S");
  if (XGetSelectionOwner(display_, selection) != None) {
    *error = "another system tray runs";
    Stop();
    return false;
  }
  slot_ = slot;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = kColour;
  a.event_mask = SubstructureNotifyMask;
  window_ = XCreateWindow(display_, root, x, y, static_cast<unsigned>(slot * slots), static_cast<unsigned>(slot), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
  XStoreName(display_, window_, "test tray");
  XVisualInfo argb{};
  if (argb_ && XMatchVisualInfo(display_, screen, 32, TrueColor, &argb)) {
    const long id = static_cast<long>(argb.visualid);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_SYSTEM_TRAY_VISUAL", False), XA_VISUALID, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
  }
  XMapRaised(display_, window_);
  if (!TakeManagerSelection(display_, selection, window_)) {
    *error = "the tray selection was not taken";
    Stop();
    return false;
  }
  XSync(display_, False);
  if (!connection_.Serve([this](const XEvent& e) { Handle(e); }, error)) {
    Stop();
    return false;
  }
  return true;
}

void TrayManager::Stop() {
  connection_.Close();  // the window goes with the connection
  display_ = nullptr;
  window_ = 0;
  std::lock_guard<std::mutex> guard(lock_);
  docked_.clear();
}

std::vector<Window> TrayManager::Docked() {
  std::lock_guard<std::mutex> guard(lock_);
  return docked_;
}

void TrayManager::Handle(const XEvent& e) {
  if (e.type == DestroyNotify) {
    std::lock_guard<std::mutex> guard(lock_);
    docked_.erase(std::remove(docked_.begin(), docked_.end(), e.xdestroywindow.window), docked_.end());
    return;
  }
  if (e.type != ClientMessage || e.xclient.message_type != XInternAtom(display_, "_NET_SYSTEM_TRAY_OPCODE", False) ||
      e.xclient.data.l[1] != kRequestDock)
    return;
  const Window icon = static_cast<Window>(e.xclient.data.l[2]);
  size_t index;
  {
    std::lock_guard<std::mutex> guard(lock_);
    index = docked_.size();
    docked_.push_back(icon);
  }
  XAddToSaveSet(display_, icon);
  XReparentWindow(display_, icon, window_, static_cast<int>(index) * slot_, 0);
  XResizeWindow(display_, icon, static_cast<unsigned>(slot_), static_cast<unsigned>(slot_));
  // The tray's own background in the icon's (as icewm's tray gives it; refused for an icon of another
  // depth than the tray's): an icon shows only what it draws once the tray shows it.
  XSetWindowBackgroundPixmap(display_, icon, ParentRelative);
  XMapWindow(display_, icon);
  SendClientMessage(display_, icon, icon, "_XEMBED", NoEventMask,
                    {kEmbeddedNotify, 0, static_cast<long>(window_), kXEmbedVersion});
}
