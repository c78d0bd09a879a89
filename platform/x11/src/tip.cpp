// The tip of a notification icon: the pointer resting on an icon (on the program's own taskbar or
// docked in the desktop's tray) shows its tip in a small window beside the bar, until it moves off.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state.h"
#include "tip_picture.h"
#include "win32/text.h"

namespace wx11 {

namespace {

// The pointer rests this long on a notification icon before its tip shows (the system's hover time).
constexpr auto kTipDelay = std::chrono::milliseconds(400);
constexpr int kTipGap = 2;

}  // namespace

// The pointer at an icon (or at none): resting on one starts its tip's delay.
void State::TrackTip(const TipTarget& target) {
  Locked locked(*this);
  if (target == tipTarget) return;
  HideTipLocked();
  tipTarget = target;
  tipDue = Clock::now() + kTipDelay;
}

void State::HideTipLocked() {
  if (tip != 0) XDestroyWindow(display, tip);
  tip = 0;
  tipTarget = TipTarget{};
}

// The tip of the icon the pointer rests on, above (or below) the bar that holds the icon.
void State::ShowTip() {
  TipTarget target;
  {
    Locked locked(*this);
    if (tipTarget.Empty() || tip != 0 || Clock::now() < tipDue) return;
    target = tipTarget;
  }
  std::u16string text;
  RECT r{};
  for (const wshell::Icon& icon : wshell::Icons())
    if (TipTarget{icon.window, icon.id} == target) {
      text = icon.tip;
      r = icon.rect;
    }
  if (text.empty()) return;
  RECT bar{};
  if (GetWindowRect(wshell::Taskbar(), &bar) && r.top >= bar.top && r.bottom <= bar.bottom) {
    r.top = bar.top;
    r.bottom = bar.bottom;
  }
  TipPicture picture = DrawTip(text);
  if (picture.pixels.empty()) return;
  Locked locked(*this);
  if (!(tipTarget == target) || tip != 0) return;
  const int screenWidth = DisplayWidth(display, screen);
  const int x = std::clamp<int>((r.left + r.right - picture.width) / 2, 0, std::max(0, screenWidth - picture.width));
  const int y = r.top - picture.height - kTipGap >= 0 ? r.top - picture.height - kTipGap : r.bottom + kTipGap;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.colormap = colormap;
  a.background_pixel = 0;
  a.border_pixel = 0;
  tip = XCreateWindow(display, root, x, y, static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 0,
                      32, InputOutput, visual.visual, CWOverrideRedirect | CWColormap | CWBackPixel | CWBorderPixel, &a);
  NameWindowLocked(tip, wtext::ToUtf8(text));
  DescribeWindowLocked(tip, "_NET_WM_WINDOW_TYPE_TOOLTIP");
  // Its picture is its background before it maps: it shows whole from the first moment.
  const Pixmap drawn = uploader->Upload(tip, visual.visual, visual.depth, picture.width, picture.height, picture.pixels);
  if (drawn != None) ShowPicture(display, tip, drawn);
  XMapRaised(display, tip);
  XFlush(display);
}

}  // namespace wx11
