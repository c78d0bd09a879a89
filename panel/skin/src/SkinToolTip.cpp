#include "skin/SkinToolTip.h"

#include <algorithm>

#include "skin/LayerWnd.h"

namespace {
constexpr int kTipSize = 10;
}  // namespace

CxSkinToolTip::~CxSkinToolTip() {
  if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CxSkinToolTip::Create(CWnd* owner) {
  return CreateEx(WS_EX_TOPMOST, u"", WS_POPUP, RECT{0, 0, kTipSize, kTipSize}, owner);
}

BOOL CxSkinToolTip::AddTool(CLayerWnd* layer, const std::u16string& text, const RECT*, int id) {
  if (layer == nullptr) return FALSE;
  RECT inRoot{};
  layer->GetRectInRoot(&inRoot);
  tools_.push_back({layer, id, inRoot, text});
  return TRUE;
}

void CxSkinToolTip::RemoveTool(CLayerWnd* layer, int id) {
  const auto it = std::find_if(tools_.begin(), tools_.end(),
                               [&](const CxSkinToolTipInfo& t) { return t.layer == layer && t.id == id; });
  if (it != tools_.end()) tools_.erase(it);
}

void CxSkinToolTip::UpdateTipText(const std::u16string& text, CLayerWnd* layer) {
  const auto it =
      std::find_if(tools_.begin(), tools_.end(), [&](const CxSkinToolTipInfo& t) { return t.layer == layer; });
  if (it != tools_.end()) it->text = text;
}

void CxSkinToolTip::RelayEvent(MSG*) {}

void CxSkinToolTip::Hide() {
  if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
}
