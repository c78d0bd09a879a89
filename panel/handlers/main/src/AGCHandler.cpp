// The gain-control panel's handler.

#include "main/AGCHandler.h"

#include <cmath>
#include <limits>
#include <optional>

#include "framework/DriverInstance.h"
#include "framework/NoValue.h"
#include "skin/SkinButton.h"
#include "skin/SkinSlider.h"

namespace {

constexpr const char16_t* kEnableButton = u"BtnEnableAGC";
constexpr const char16_t* kSlider = u"AGC";

// The whole part of a finite value, held to the int32 range.
std::int32_t WholePart(float value) {
  const double whole = std::trunc(static_cast<double>(value));
  if (whole >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (whole <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(whole);
}

// "AGCControl" of the current device, from the device (the value cache updated); none when the read
// fails.
std::optional<std::int32_t> ReadControl() {
  std::int32_t value = 0;
  void* pointer = &value;
  if (CBaseHandler::GetDriver()->GetProperty(kAGCControl, &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, 0) != 0)
    return std::nullopt;
  return value;
}

std::int32_t WriteControl(std::int32_t on) {
  return CBaseHandler::GetDriver()->SetProperty(kAGCControl, &on, kPropertyInt0, 0, nullptr, 0, 0);
}

}  // namespace

CAGCHandler::CAGCHandler() { m_Name = u"AGCHandler"; }

int CAGCHandler::IsAGCEnabled() { return ReadControl().value_or(0) != 0 ? 1 : 0; }

int CAGCHandler::SetAGC(float value) {
  if (!std::isfinite(value)) return 0;
  const std::int32_t whole = WholePart(value);
  if (WriteControl(whole != 0 ? 1 : 0) != 0) return 0;
  m_nAGCValue = whole;
  return 1;
}

int CAGCHandler::ToggleAGC() {
  WriteControl(IsAGCEnabled() == 0 ? 1 : 0);
  return 1;
}

// Both controls of the key show it: the button checked and the slider at its end while on; a value that
// cannot be read leaves the button unchecked and the slider with no value.
void CAGCHandler::RefreshControls() {
  const std::optional<std::int32_t> value = ReadControl();
  const int on = value.value_or(0) != 0 ? 1 : 0;
  if (auto* button = FindControlAs<CxSkinButton>(kEnableButton)) button->SetCheck(on, TRUE);
  ShowPosition(*this, kSlider, value ? std::optional<float>(static_cast<float>(on)) : std::nullopt, TRUE);
  if (m_pPanel != nullptr) m_pPanel->Invalidate(FALSE);
}

BOOL CAGCHandler::OnClick(const std::u16string& name) {
  if (name == kEnableButton) ToggleAGC();
  return TRUE;
}

BOOL CAGCHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  return name == kSlider ? SetAGC(value) : FALSE;
}
