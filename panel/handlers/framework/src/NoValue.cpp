/*
 * Shows a value in a skin control found by name, or the control's empty state when there is no
 * value. Each function looks its control up through Find and does nothing when the name is empty
 * or no such control exists.
 */
#include "framework/NoValue.h"

#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"

namespace {

template <typename T>
T* Find(const CBaseHandler& handler, const std::u16string& name) {
  return name.empty() ? nullptr : handler.FindControlAs<T>(name);
}

}  // namespace

void ShowChoice(const CBaseHandler& handler, std::span<const char16_t* const> radios, std::optional<std::size_t> chosen,
                BOOL redraw) {
  if (chosen && *chosen < radios.size())
    if (auto* radio = Find<CxSkinRadioButton>(handler, radios[*chosen])) return radio->CheckInGroup(redraw);
  // Reached without a choice, with an index past the end, or when the chosen radio is not found.
  // The first radio found clears the whole group, so the loop ends there.
  for (const char16_t* name : radios)
    if (auto* radio = Find<CxSkinRadioButton>(handler, name)) return radio->ClearGroup(redraw);
}

void ShowPosition(const CBaseHandler& handler, const std::u16string& slider, std::optional<float> position,
                  BOOL redraw) {
  auto* control = Find<CxSkinSlider>(handler, slider);
  if (control == nullptr) return;
  if (position) control->SetPos(*position, redraw);
  else control->ShowNoValue(redraw);
}

void ShowText(const CBaseHandler& handler, const std::u16string& control, const std::optional<std::u16string>& text,
              BOOL redraw) {
  CxSkinCtrl* found = Find<CxSkinCtrl>(handler, control);
  if (found == nullptr) return;
  // A text box takes the redraw flag itself; other controls get the text first and are then
  // redrawn on request.
  if (auto* box = dynamic_cast<IxSkinTextBox*>(found)) return box->SetText(text.value_or(u""), redraw);
  static_cast<IxSkinCtrl*>(found)->SetText(text.value_or(u""));
  if (redraw) found->Redraw(FALSE);
}

void ShowItem(const CBaseHandler& handler, const std::u16string& list, std::optional<int> index, BOOL redraw) {
  auto* control = Find<CxSkinComboBox>(handler, list);
  if (control == nullptr) return;
  // With 3 items, indexes 0 to 2 select; -1, 3 or no index shows no item.
  if (index && *index >= 0 && *index < control->GetCount()) control->SetCurSel(*index, redraw);
  else control->ShowNoItem(redraw);
}
