// The check box and the radio button: the click rules and the radio group.

#include "skin/SkinCheckbox.h"

#include <vector>

#include "skin/SkinPanel.h"

namespace {

constexpr LONG kLabelMarkMargin = 2;  // between the focus mark and its label

// The radio buttons of `group` among the layer's children, panels entered depth first.
void CollectGroup(CLayerWnd* layer, const std::u16string& group, std::vector<CxSkinRadioButton*>* out) {
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = layer->GetChildAfter(child)) {
    if (child->IsKindOf(RUNTIME_CLASS(CxSkinPanel))) {
      CollectGroup(child, group, out);
    } else if (child->IsKindOf(RUNTIME_CLASS(CxSkinRadioButton))) {
      auto* radio = static_cast<CxSkinRadioButton*>(child);
      if (radio->GetGroupName() == group) out->push_back(radio);
    }
  }
}

}  // namespace

IMPLEMENT_DYNAMIC(CxSkinCheckbox, CxSkinButton)
IMPLEMENT_DYNAMIC(CxSkinRadioButton, CxSkinCheckbox)

void CxSkinCheckbox::SetCheckDownSkin(std::u16string path) {
  LoadImage(kPowerDown, path, false, u"SetPowerSkin: failed to load down image (%s)!");
}

void CxSkinCheckbox::SetCheckDisableSkin(std::u16string path) {
  LoadImage(kPowerDisable, path, false, u"SetPowerSkin: failed to load disabled image (%s)!");
}

void CxSkinCheckbox::OnLButtonUp(UINT flags, POINT point) {
  if (Inside(point) && IsEnabled(TRUE)) {
    IxSkinButton* button = this;
    button->SetCheck(!button->GetCheck(), TRUE);
  }
  CxSkinButton::OnLButtonUp(flags, point);
}

void CxSkinCheckbox::PaintFocus(Gdiplus::Graphics* graphics) {
  if (!ShowsFocusMark()) return;
  const RECT whole = LogicalRect();
  RECT around = whole;
  if (!m_strText.empty()) {
    const RECT words = TextBounds();
    RECT label{words.left - kLabelMarkMargin, whole.top, words.right + kLabelMarkMargin, whole.bottom};
    // A box at the left is the words' own: the mark goes round both, in the room kept left of the box.
    if (ImagePlacement() == kImageAtLeft) label.left = whole.left;
    ::IntersectRect(&around, &label, &whole);
  }
  PaintFocusMark(graphics, around, TextColour(), false);
}

bool CxSkinRadioButton::IgnoresPress() {
  if (!m_bClickArmed) return true;
  IxSkinButton* button = this;
  return !RepeatClick && button->GetCheck();
}

void CxSkinRadioButton::OnLButtonDown(UINT flags, POINT point) {
  if (IgnoresPress()) return;
  CxSkinButton::OnLButtonDown(flags, point);
}

void CxSkinRadioButton::OnLButtonDblClk(UINT flags, POINT point) {
  if (IgnoresPress()) return;
  CxSkinButton::OnLButtonDblClk(flags, point);
}

void CxSkinRadioButton::OnLButtonUp(UINT flags, POINT point) {
  if (IgnoresPress()) return;
  IxSkinButton* button = this;
  if (Inside(point) && IsEnabled(TRUE) && !button->IsSelected()) CheckInGroup(TRUE);
  CxSkinButton::OnLButtonUp(flags, point);
}

std::vector<CxSkinRadioButton*> CxSkinRadioButton::Group() {
  CLayerWnd* scope = FindEventSinkLayer(this);
  if (scope == nullptr) scope = GetRoot();  // no handler anywhere above: the whole window
  std::vector<CxSkinRadioButton*> group;
  if (scope != nullptr) CollectGroup(scope, m_strGroupName, &group);
  return group;
}

void CxSkinRadioButton::CheckInGroup(BOOL redraw) {
  const std::u16string name = GetName();
  for (CxSkinRadioButton* radio : Group()) static_cast<IxSkinButton*>(radio)->SetCheck(radio->GetName() == name, redraw);
}

void CxSkinRadioButton::ClearGroup(BOOL redraw) {
  for (CxSkinRadioButton* radio : Group()) static_cast<IxSkinButton*>(radio)->SetCheck(FALSE, redraw);
}
