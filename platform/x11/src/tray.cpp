// The desktop's system tray (the freedesktop system-tray protocol): while a tray manager owns
// _NET_SYSTEM_TRAY_S<screen>, the layer's notification icons dock there by XEmbed, each an X window
// of ours showing its picture at the size the tray gives it, instead of on the program's own taskbar.
// A tray that starts (its MANAGER announcement) or goes (its window destroyed) is followed. And the
// desktop's work area (_NET_WORKAREA, as a window manager publishes it).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state.h"
#include "win32/text.h"

namespace wx11 {

namespace {

constexpr long kIconEventMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                LeaveWindowMask | StructureNotifyMask | ExposureMask;
constexpr long kRequestDock = 0;  // SYSTEM_TRAY_REQUEST_DOCK
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;  // XEMBED_MAPPED: the tray maps the icon once it is embedded
constexpr int kArgbDepth = 32;
constexpr int kWorkAreaFields = 4;

// A straight colour channel (0..255) placed in a visual's channel mask.
unsigned long Channel(unsigned value, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;
  return ((value * top + 127) / 255) << shift;
}

}  // namespace

void TrayHost::IconsChanged() { state_.SyncIcons(); }

void State::FindTray() {
  Window manager;
  {
    Locked locked(*this);
    manager = XGetSelectionOwner(display, trayAtom);
  }
  if (manager != None) AdoptTray(manager);
}

// Hands the layer's icons to the tray whose manager window this is (leaving a tray docked before).
void State::AdoptTray(Window manager) {
  bool taken;
  {
    Locked locked(*this);
    if (manager == tray) return;
    UndockAllLocked();
    XSelectInput(display, manager, StructureNotifyMask);  // its end
    // A manager that went between its announcement and now is not taken (the selection's owner is
    // asked after the selection of its end, so an end after that is heard).
    taken = XGetSelectionOwner(display, trayAtom) == manager;
    tray = taken ? manager : 0;
    trayVisual = nullptr;
    if (taken) {
      // The visual the tray asks its icons to use: a 32-bit one lets the icons blend with it.
      const std::vector<long> id = PropertyItems(display, manager, Intern("_NET_SYSTEM_TRAY_VISUAL"), XA_VISUALID, 1);
      XVisualInfo wanted{};
      wanted.visualid = id.empty() ? 0 : static_cast<VisualID>(id[0]);
      int found = 0;
      XVisualInfo* info = id.empty() ? nullptr : XGetVisualInfo(display, VisualIDMask, &wanted, &found);
      if (info != nullptr && found > 0 && info[0].depth == kArgbDepth) {
        trayVisual = info[0].visual;
        trayDepth = info[0].depth;
        if (trayColormap != 0) XFreeColormap(display, trayColormap);
        trayColormap = XCreateColormap(display, root, trayVisual, AllocNone);
      }
      if (info != nullptr) XFree(info);
      hosting = true;
    }
  }
  if (!taken) {
    DropTray();
    return;
  }
  wshell::SetIconHost(&trayHost);
  SyncIcons();  // a tray that replaced another gets the icons too
}

// The tray went: the icons go back to the program's own taskbar.
void State::DropTray() {
  bool wasHosting;
  {
    Locked locked(*this);
    UndockAllLocked();
    tray = 0;
    trayVisual = nullptr;
    wasHosting = hosting;
    hosting = false;
  }
  if (wasHosting) wshell::SetIconHost(nullptr);
}

// The docked icons follow the layer's: new ones dock, changed ones are drawn again, gone ones go.
void State::SyncIcons() {
  const std::vector<wshell::Icon> icons = wshell::Icons();
  Locked locked(*this);
  if (tray == 0) return;
  const auto listed = [&](const DockedIcon& d) {
    return std::any_of(icons.begin(), icons.end(), [&](const wshell::Icon& i) { return i.window == d.owner && i.id == d.id; });
  };
  for (auto it = docked.begin(); it != docked.end();) {
    if (listed(*it)) {
      ++it;
      continue;
    }
    XDestroyWindow(display, it->window);  // the tray hears that it went
    it = docked.erase(it);
  }
  for (const wshell::Icon& icon : icons) {
    auto it = std::find_if(docked.begin(), docked.end(), [&](const DockedIcon& d) { return d.owner == icon.window && d.id == icon.id; });
    if (it == docked.end()) {
      DockLocked(icon);
      continue;
    }
    if (it->tip != icon.tip) {
      it->tip = icon.tip;
      NameWindowLocked(it->window, wtext::ToUtf8(icon.tip));
    }
    if (it->image.width != icon.image.width || it->image.height != icon.image.height || it->image.pixels != icon.image.pixels) {
      it->image = icon.image;
      DrawIconLocked(*it);
    }
  }
  XFlush(display);
}

// An X window for the icon, asked to be docked: the tray embeds it (XEmbed) and gives it its size.
void State::DockLocked(const wshell::Icon& icon) {
  DockedIcon d;
  d.owner = icon.window;
  d.id = icon.id;
  d.width = d.height = wshell::kIconButtonSize;
  d.image = icon.image;
  d.tip = icon.tip;
  XSetWindowAttributes a{};
  unsigned long mask = CWEventMask | CWBorderPixel;
  a.event_mask = kIconEventMask;
  a.border_pixel = 0;
  Visual* visualOfIcon = CopyFromParent;
  int depth = CopyFromParent;
  if (trayVisual != nullptr) {
    visualOfIcon = trayVisual;
    depth = trayDepth;
    a.colormap = trayColormap;
    a.background_pixel = 0;
    mask |= CWColormap | CWBackPixel;
  } else {
    a.background_pixmap = ParentRelative;  // the tray's own background around the icon
    mask |= CWBackPixmap;
  }
  d.window = XCreateWindow(display, root, 0, 0, static_cast<unsigned>(d.width), static_cast<unsigned>(d.height), 0, depth,
                           InputOutput, visualOfIcon, mask, &a);
  SelectDeviceButtonsLocked(d.window);
  DescribeWindowLocked(d.window, nullptr);
  NameWindowLocked(d.window, wtext::ToUtf8(icon.tip));
  // The size it asks for (a tray's socket takes the embedded window's minimum size as its request).
  XSizeHints size{};
  size.flags = PMinSize | PBaseSize;
  size.min_width = size.base_width = d.width;
  size.min_height = size.base_height = d.height;
  XSetWMNormalHints(display, d.window, &size);
  const long info[2] = {kXEmbedVersion, kXEmbedMapped};
  const Atom xembedInfo = Intern("_XEMBED_INFO");
  XChangeProperty(display, d.window, xembedInfo, xembedInfo, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(info), 2);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = tray;
  request.xclient.message_type = Intern("_NET_SYSTEM_TRAY_OPCODE");
  request.xclient.format = 32;
  request.xclient.data.l[0] = CurrentTime;
  request.xclient.data.l[1] = kRequestDock;
  request.xclient.data.l[2] = static_cast<long>(d.window);
  XSendEvent(display, tray, False, NoEventMask, &request);
  docked.push_back(std::move(d));
}

void State::UndockAllLocked() {
  for (const DockedIcon& icon : docked) XDestroyWindow(display, icon.window);
  docked.clear();
}

DockedIcon* State::DockedLocked(Window x) {
  const auto it = std::find_if(docked.begin(), docked.end(), [&](const DockedIcon& d) { return d.window == x; });
  return it == docked.end() ? nullptr : &*it;
}

// The icon's picture, as large as the tray's square allows, in the middle of its window. On the tray's
// own 32-bit visual it blends; on the screen's visual its pixels at least half covered show opaque and
// the others show the tray through the shape, given in the same step as the picture.
void State::DrawIconLocked(DockedIcon& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.image.width == 0) return;
  const int side = std::min(icon.width, icon.height);
  const wicon::Image picture = wicon::Scale(icon.image, side, side);
  const int left = (icon.width - side) / 2, top = (icon.height - side) / 2;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(icon.width) * icon.height, 0);
  for (int y = 0; y < side; ++y)
    std::copy_n(&picture.pixels[static_cast<size_t>(y) * side], side,
                &pixels[static_cast<size_t>(top + y) * icon.width + left]);
  const bool blends = trayVisual != nullptr;
  std::vector<unsigned char> mask;
  if (!blends && shape) {
    mask.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) mask[i] = Kept(pixels[i], false);
  }
  Visual* v = blends ? trayVisual : DefaultVisual(display, screen);
  const int depth = blends ? trayDepth : DefaultDepth(display, screen);
  if (!blends)
    for (std::uint32_t& p : pixels) {
      const std::uint32_t o = OpaquePixel(p);
      p = static_cast<std::uint32_t>(Channel((o >> 16) & 0xFF, v->red_mask) | Channel((o >> 8) & 0xFF, v->green_mask) |
                                     Channel(o & 0xFF, v->blue_mask));
    }
  const Pixmap drawn = uploader->Upload(icon.window, v, depth, icon.width, icon.height, pixels);
  if (drawn == None) return;
  const bool reshaped = !mask.empty() && mask != icon.shape;
  const OneStep step(display, reshaped);
  if (reshaped) ShapeLocked(icon.window, ShapeBounding, std::move(mask), icon.width, icon.height, &icon.shape);
  ShowPicture(display, icon.window, drawn);
}

// The server exposed the icon's window (the tray mapped it, whatever its size, even the very one it
// asked for, which comes with no ConfigureNotify; uncovered it; made it larger): it is given its
// picture, as a tray may have put its own background in the picture's place (icewm's does).
void State::OnIconExposed(const XExposeEvent& e) {
  if (e.count > 0) return;  // the last of a series
  Locked locked(*this);
  if (DockedIcon* icon = DockedLocked(e.window)) DrawIconLocked(*icon);
}

// Where the tray shows the icon (from a pointer event on it) and the rectangle of the tray's top-level
// window: the layer's notification area lies there, for the popup and the menu to open beside it.
void State::PlaceDockedIcon(const DockedIcon& icon, POINT screenPoint, POINT client) {
  RECT bar{};
  {
    Locked locked(*this);
    Window top = icon.window;
    for (;;) {
      Window rootOfTree = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (XQueryTree(display, top, &rootOfTree, &parent, &children, &count) == 0) return;
      if (children != nullptr) XFree(children);
      if (parent == root || parent == 0) break;
      top = parent;
    }
    XWindowAttributes a{};
    Window child = 0;
    int x = 0, y = 0;
    if (XGetWindowAttributes(display, top, &a) == 0 || !XTranslateCoordinates(display, top, root, 0, 0, &x, &y, &child))
      return;
    bar = RECT{x, y, x + a.width, y + a.height};
  }
  const RECT place{screenPoint.x - client.x, screenPoint.y - client.y, screenPoint.x - client.x + icon.width,
                   screenPoint.y - client.y + icon.height};
  wshell::PlaceHostedIcon(icon.owner, icon.id, place, bar);
}

// The window manager's work area of the current desktop, else the whole screen.
void State::ReadWorkArea() {
  RECT area{0, 0, 0, 0};
  {
    Locked locked(*this);
    area.right = DisplayWidth(display, screen);
    area.bottom = DisplayHeight(display, screen);
    const std::vector<long> current = PropertyItems(display, root, Intern("_NET_CURRENT_DESKTOP"), XA_CARDINAL, 1);
    const long desktop = current.empty() ? 0 : std::max(current[0], 0L);
    const std::vector<long> areas = PropertyItems(display, root, Intern("_NET_WORKAREA"), XA_CARDINAL, kWorkAreaFields * (desktop + 1));
    const size_t first = static_cast<size_t>(kWorkAreaFields * desktop);
    if (areas.size() >= first + kWorkAreaFields && areas[first + 2] > 0 && areas[first + 3] > 0)
      area = RECT{static_cast<LONG>(areas[first]), static_cast<LONG>(areas[first + 1]),
                  static_cast<LONG>(areas[first] + areas[first + 2]), static_cast<LONG>(areas[first + 1] + areas[first + 3])};
  }
  wshell::SetDesktopWorkArea(area);
}

}  // namespace wx11
