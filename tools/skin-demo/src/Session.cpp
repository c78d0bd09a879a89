/*
 * Plays a fixed script of pointer input on the demo dialog and collects a screen picture each time
 * the presenter is told of a window change. The panel is animated in, probes are hovered and one
 * clicked, the window is dragged, and the panel zooms out. Messages are pumped after each injected
 * input so that its effects are handled before the next step.
 */
#include "Session.h"

#include <cstdio>
#include <filesystem>

#include "DemoDialog.h"
#include "gdiplus/layered.h"
#include "win32/desktop.h"

namespace {

constexpr std::uint32_t kDesktop = 0xFF24303Cu;
constexpr int kMargin = 30;
constexpr POINT kDrag{60, 30};

class FrameGrabber : public wwin::Presenter {
 public:
  explicit FrameGrabber(RECT area) : area_(area) {}
  void WindowChanged(HWND) override { frames.push_back(wgdi::CaptureScreen(area_, kDesktop)); }
  std::vector<wgdi::Picture> frames;

 private:
  RECT area_;
};

void Pump() { AfxPumpPendingMessages(); }

POINT CentreOf(CDemoDialog& dialog, CLayerWnd* layer) {
  RECT r;
  layer->GetRectInRoot(&r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  dialog.CWnd::ClientToScreen(&p);
  return p;
}

void Hover(CDemoDialog& dialog, const char16_t* caption) {
  const POINT p = CentreOf(dialog, dialog.Probe(caption));
  wwin::InjectMouseMove(p.x, p.y);
  Pump();
}

}  // namespace

SessionResult RunScriptedSession() {
  SessionResult result;
  CDemoDialog dialog;
  if (!dialog.Build()) return result;
  result.built = true;
  RECT area;
  dialog.GetWindowRect(&area);
  // The area must still hold the window after the drag: a 360 by 240 window gives 480 by 330.
  InflateRect(&area, kMargin, kMargin);
  area.right += kDrag.x;
  area.bottom += kDrag.y;
  FrameGrabber grabber(area);
  wwin::SetPresenter(&grabber);
  dialog.CWnd::ShowWindow(SW_SHOW);
  dialog.CLayerWnd::Invalidate(TRUE);
  dialog.panel->AnimateShowHide(TRUE);
  Hover(dialog, u"Play");
  Hover(dialog, u"Mute");
  Hover(dialog, u"Off");  // disabled: no highlight
  const POINT play = CentreOf(dialog, dialog.Probe(u"Play"));
  wwin::InjectClick(play.x, play.y);
  Pump();
  // 40,40 lies above the panel, which starts at y = 100, so the drag grips the dialog itself.
  POINT grip{40, 40};
  dialog.CWnd::ClientToScreen(&grip);
  wwin::InjectDrag(grip, POINT{grip.x + kDrag.x, grip.y + kDrag.y}, 6);
  Pump();
  dialog.panel->m_nHideAnimationType = kPresetZoom;
  dialog.panel->AnimateShowHide(FALSE);
  dialog.CWnd::ShowWindow(SW_HIDE);
  // Detached before the frames are moved out and before the grabber, a local, goes away.
  wwin::SetPresenter(nullptr);
  dialog.CDialog::DestroyWindow();
  result.frames = std::move(grabber.frames);
  result.clicks = dialog.clicks;
  return result;
}

bool WriteFrames(const std::vector<wgdi::Picture>& frames, const std::string& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  for (size_t i = 0; i < frames.size(); ++i) {
    char name[32];
    // Zero padding keeps names in frame order when sorted, up to frame 999.
    std::snprintf(name, sizeof name, "/frame-%03zu.png", i);
    if (!wgdi::WritePng(folder + name, frames[i])) return false;
  }
  return true;
}
