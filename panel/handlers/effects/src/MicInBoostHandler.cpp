// The microphone boost handler.

#include "effects/MicInBoostHandler.h"

#include <algorithm>

#include "effects/EffectSupport.h"
#include "framework/DriverInstance.h"
#include "framework/NoValue.h"
#include "panel/Format.h"
#include "skin/SkinSlider.h"

namespace {

using namespace effects;

constexpr const char16_t* kBoost = u"BoostControl";
constexpr const char16_t* kFeature = u"Boost";
constexpr const char16_t* kSlider = u"Boost";
constexpr const char16_t* kCheckBox = u"BtnEnableBoost";
constexpr const char16_t* kValueText = u"BoostValue";

// The argument of the newer form: what a read answers.
enum BoostArgument : std::int32_t { kValue = 0, kMaximum = 1, kMinimum = 2, kStep = 3 };
// Before the device answers, the newer form assumes 0..30 dB in steps of 1.
constexpr std::int32_t kAssumedMaximum = 30;
constexpr std::int32_t kAssumedStep = 1;
// The older form's switch shows as this many dB when on.
constexpr std::int32_t kOlderOnLevel = 20;

std::u16string Decimal(std::int32_t value) {
  std::u16string text;
  return FormatString(text, u"%d", value);
}

// A limit of the newer form, truncated, into `out` when the device answers it.
void ReadLimit(BoostArgument argument, std::int32_t& out) {
  float value = 0;
  if (Done(ReadFloatAt(kBoost, argument, value, Cache::Keep))) out = TruncToInt32(value);
}

}  // namespace

CMicInBoostHandler::CMicInBoostHandler() { m_Name = u"MicInBoostHandler"; }

bool CMicInBoostHandler::IsCheckBoxMode(std::int32_t low, std::int32_t high, std::int32_t step) {
  if (high <= low) return true;
  const std::int64_t span = std::int64_t{high} - low;
  return span / std::max(step, 1) <= 1;
}

void CMicInBoostHandler::RefreshControls() {
  bool checkBox = true;
  if (IsVistaOrLater()) {
    m_High = kAssumedMaximum;
    m_Step = kAssumedStep;
    ReadLimit(kMaximum, m_High);
    ReadLimit(kMinimum, m_Low);
    ReadLimit(kStep, m_Step);
    float value = 0;
    m_Current = Done(ReadFloatAt(kBoost, kValue, value, Cache::Update)) ? std::optional<std::int32_t>(TruncToInt32(value))
                                                                         : std::nullopt;
    checkBox = IsCheckBoxMode(m_Low, m_High, m_Step);
  } else {
    const std::optional<std::int32_t> on = IntValue(kBoost);
    m_Current = on ? std::optional<std::int32_t>(*on != 0 ? kOlderOnLevel : 0) : std::nullopt;
  }
  ShowBoostMode(checkBox);
  if (checkBox) {
    SetCheck(*this, kCheckBox, m_Current.value_or(0) != 0, TRUE);
  } else {
    if (auto* slider = FindControlAs<IxSkinSlider>(kSlider)) {
      slider->SetMax(m_High);
      slider->SetMin(m_Low);
      slider->SetSmallChange(std::max(m_Step, 1));
    }
    ShowPosition(*this, kSlider, m_Current ? std::optional<float>(static_cast<float>(*m_Current)) : std::nullopt, FALSE);
    SetText(*this, u"BoostLowValue", Decimal(m_Low));
    SetText(*this, u"BoostHighValue", Decimal(m_High));
    SetTextBoxText(*this, kValueText, CurrentText(), FALSE);
  }
  InvalidatePanel(*this);
}

void CMicInBoostHandler::ShowBoostMode(bool checkBox) {
  SetVisible(*this, u"ShowSlider", !checkBox, FALSE);
  SetVisible(*this, u"ShowCheckBox", checkBox, FALSE);
}

// A refused boost keeps the current one, which the value box shows.
int CMicInBoostHandler::SetBoost(float value) {
  const std::int32_t level = TruncToInt32(value);
  const QlResult written = IsVistaOrLater() ? WriteFloatAt(kBoost, kValue, value) : WriteInt(kBoost, level != 0 ? 1 : 0);
  if (Done(written)) m_Current = level;
  SetTextBoxText(*this, kValueText, CurrentText(), TRUE);
  return Done(written) ? 1 : 0;
}

void CMicInBoostHandler::ToggleBoost() {
  float value = 0;
  std::int32_t on = 0;
  const bool read = IsVistaOrLater() ? Done(ReadFloatAt(kBoost, kValue, value, Cache::Update))
                                     : Done(ReadInt(kBoost, on));
  const bool off = IsVistaOrLater() ? value == 0 : on == 0;
  const std::int32_t next = !read ? 0 : off ? m_High : m_Low;
  SetBoost(static_cast<float>(next));
}

std::u16string CMicInBoostHandler::CurrentText() const { return m_Current ? Decimal(*m_Current) : u""; }

BOOL CMicInBoostHandler::OnClick(const std::u16string& name) {
  if (name == kCheckBox) ToggleBoost();
  return TRUE;
}

BOOL CMicInBoostHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  return name == kSlider ? SetBoost(value) : FALSE;
}

// Newer form: 0 dB where the device cannot read the level. Older form: 0 where it cannot read the
// switch, or where the switch holds anything but 0 and 1.
void CMicInBoostHandler::InitDeviceDefaults(std::int32_t kind) {
  if (IsVistaOrLater()) {
    float value = 0;
    if (!Done(ReadFloatOfKindAt(kind, kBoost, kValue, value, Cache::Keep))) WriteFloatOfKindAt(kind, kBoost, kValue, 0.0f);
    return;
  }
  std::int32_t on = 0;
  const bool read = Done(ReadIntOfKind(kind, kBoost, on));
  if (!read || (on != 0 && on != 1)) WriteIntOfKind(kind, kBoost, 0);
}
