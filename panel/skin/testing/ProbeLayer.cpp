/*
 * A container hands mouse presses, releases and moves to the base class, while any other layer
 * writes them to the shared log and then runs the action stored under the call's name. Key, focus,
 * activation, paint and mouse-out calls are logged for both kinds. The log is held by plain
 * pointer, so it must outlive the layer.
 */
#include "ProbeLayer.h"

#include <algorithm>

#include "gdiplus/gdiplus.h"

ProbeLayer::ProbeLayer(std::string name, std::vector<std::string>* log, bool container)
    : name(std::move(name)), log(log), container(container) {}

void ProbeLayer::Record(const std::string& op, POINT point) {
  log->push_back(name + " " + op + " " + std::to_string(point.x) + "," + std::to_string(point.y));
  Act(op);
}

// Copying the function keeps it alive when the action deletes the layer and its map with it. No
// member may be touched after action() returns, so callers make this their last step.
void ProbeLayer::Act(const std::string& op) {
  const auto it = actions.find(op);
  if (it != actions.end()) {
    const auto action = it->second;  // the action may delete this layer
    action();
  }
}

void ProbeLayer::OnLButtonDown(UINT flags, POINT point) {
  if (takesFocusAndCapture) {
    SetFocus();
    SetCapture();
  }
  if (container) {
    CLayerWnd::OnLButtonDown(flags, point);
    return;
  }
  Record("OnLButtonDown", point);
}
void ProbeLayer::OnRButtonDown(UINT flags, POINT point) {
  if (container) return CLayerWnd::OnRButtonDown(flags, point);
  Record("OnRButtonDown", point);
}
void ProbeLayer::OnLButtonUp(UINT flags, POINT point) {
  if (container) return CLayerWnd::OnLButtonUp(flags, point);
  Record("OnLButtonUp", point);
}
void ProbeLayer::OnRButtonUp(UINT flags, POINT point) {
  if (container) return CLayerWnd::OnRButtonUp(flags, point);
  Record("OnRButtonUp", point);
}
void ProbeLayer::OnLButtonDblClk(UINT flags, POINT point) {
  if (container) return CLayerWnd::OnLButtonDblClk(flags, point);
  Record("OnLButtonDblClk", point);
}
void ProbeLayer::OnMouseMove(UINT flags, POINT point) {
  if (container) return CLayerWnd::OnMouseMove(flags, point);
  Record("OnMouseMove", point);
}
void ProbeLayer::OnMouseOut(UINT flags, POINT point) {
  CLayerWnd::OnMouseOut(flags, point);
  log->push_back(name + " OnMouseOut");
  Act("OnMouseOut");
}
BOOL ProbeLayer::OnMouseWheel(UINT flags, short delta, POINT point) {
  if (container) return CLayerWnd::OnMouseWheel(flags, delta, point);
  // Logs without calling Act, so an action stored under OnMouseWheel does not run.
  log->push_back(name + " OnMouseWheel " + std::to_string(delta));
  return wheelAnswer;
}
void ProbeLayer::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  log->push_back(name + " OnKeyDown " + std::to_string(key));
  if (container) CLayerWnd::OnKeyDown(key, repeat, flags);
}
void ProbeLayer::OnKillFocus(CLayerWnd*) {
  log->push_back(name + " OnKillFocus");
  Act("OnKillFocus");
}

void ProbeLayer::OnWindowActivation(BOOL active) {
  log->push_back(name + " OnWindowActivation " + std::to_string(active));
}

void ProbeLayer::Paint(CDC* dc, const RECT* clip) {
  log->push_back(name + " Paint at " + std::to_string(dc->GetViewportOrg().x) + "," +
                 std::to_string(dc->GetViewportOrg().y));
  RECT r;
  GetClientRect(&r);
  Gdiplus::Graphics g(dc->GetSafeHdc());
  // The top byte is scaled by the opaque share: 255 at transparency 40 gives 255 * 60 / 100 = 153.
  // Without the clamp, a transparency above 100 would make the factor negative, which wraps in
  // unsigned arithmetic.
  const int alpha = static_cast<int>((colour >> 24) * (100 - std::clamp(m_nAnimTransparency, 0, 100)) / 100);
  Gdiplus::SolidBrush brush(Gdiplus::Color(static_cast<Gdiplus::ARGB>(alpha << 24) | (colour & 0xFFFFFF)));
  g.FillRectangle(&brush, 0, 0, r.right, r.bottom);
  if (container) CLayerWnd::Paint(dc, clip);
}

LRESULT ProbeLayer::OnPostedMessage(UINT message, LPARAM lParam, int) {
  log->push_back(name + " OnPostedMessage " + std::to_string(message) + " " + std::to_string(lParam));
  return 0;
}
