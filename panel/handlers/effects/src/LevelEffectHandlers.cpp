// The level-effect handlers: one body over a descriptor per effect.

#include "effects/LevelEffectHandlers.h"

#include <algorithm>
#include <limits>
#include <span>

#include "effects/EffectSupport.h"
#include "framework/NoValue.h"
#include "skin/SkinTextBox.h"
#include "win32/system.h"

namespace effects {

// One level parameter: its key, its controls, its range on the panel's scale and how it is stored.
struct LevelParameter {
  const char16_t* key = nullptr;  // null: the effect has no such parameter
  const char16_t* slider = nullptr;
  const char16_t* textBox = nullptr;
  const char16_t* reset = nullptr;  // null: no reset button
  std::int32_t resetValue = 0;      // panel scale; also the start-up default and the first value
  // Both ends are allowed values. The range is tested for typed numbers only; a slider's value is
  // written without this test.
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  const char16_t* rangeMessage = nullptr;  // shown as it stands, untranslated
  bool mapped = false;                     // panel 0 is device 0, panel L >= 1 is device L + 4
};

// All that tells one effect from another, so that CLevelEffectHandler needs no code per effect.
// The handler reads device values, converts them to the panel's scale for its members and
// controls, and converts back on each write. A null key or control name marks a part that the
// effect lacks, and the methods skip it. A new effect needs a descriptor here, a constructor and
// an InitDeviceDefaults that pass it on.
struct LevelEffect {
  const char16_t* enableKey;
  const char16_t* enableButton;
  const char16_t* logo;
  LevelParameter parameters[2];
  // The mode is kept in m_nSecond, the member that the constructor fills from parameters[1]. An
  // effect with a mode should therefore leave its second parameter empty, as smart volume does.
  const char16_t* modeKey;         // smart volume's mode, else null
  const char16_t* modeList;
  const char16_t* modeOnEnableKey;  // dynamic bass: written 1 at every switch-on and start-up
};

}  // namespace effects

namespace {

using namespace effects;

constexpr std::int32_t kMappedOffset = 4;
// The lowest device value that stands for a panel level above 0: 5 is panel 1. Device values 1 to
// 4 have no panel level of their own and show as 0.
constexpr std::int32_t kFirstMappedDeviceValue = 5;
constexpr const char16_t* kCaptionKey = u"ml_Message_Caption";
constexpr UINT kRangeBox = MB_ICONINFORMATION;

// The level is mapped, so its default of 3 on the panel is stored as 7, and the panel's 0 to 6
// become 0 and 5 to 10 on the device.
const LevelEffect kSheenor = {
    u"Enable_AUDIOSHEENOR_LFX",
    u"BtnEnableAudioSheenor",
    u"AudioSheenor_Logo",
    {{u"AUDIOSHEENOR_LEVEL", u"SheenorLevel", u"LevelTextBox", u"ResetSheenor", 3, 0, 6, u"Please input 0 -- 6", true},
     {}},
    nullptr,
    nullptr,
    nullptr};

// Has two independent parameters, both stored just as the panel shows them, and a mode key that
// the user never sees.
const LevelEffect kDynamicBass = {
    u"Enable_VIRTUALBASS_LFX",
    u"BtnEnableDynamicBass",
    u"DynamicBass_Logo",
    {{u"VIRTUALBASS_Level", u"BassLevel", u"LevelTextBox", u"ResetBassLevel", 5, 0, 10, u"Please input 0 -- 10", false},
     {u"VIRTUALBASS_CutOffFrequency", u"CutoffFrequency", u"FrequencyTextBox", u"ResetFrequency", 200, 100, 400,
      u"Please input 100 -- 400", false}},
    nullptr,
    nullptr,
    u"VIRTUALBASS_Mode"};

// Has no reset button; its 70 serves only as start-up default and first value. The second
// parameter is empty and the mode list takes its place.
const LevelEffect kSmartVolume = {
    u"Enable_ADAPTIVEVOLUME_GFX",
    u"BtnEnableSmartVol",
    u"SmartVol_Logo",
    {{u"ADAPTIVEVOLUME_LEVEL", u"VolumeLevel", u"LevelTextBox", nullptr, 70, 0, 100, u"Please input 0 -- 100", false},
     {}},
    u"ADAPTIVEVOLUME_MODE",
    u"Mode",
    nullptr};

// The two levels differ in storage: the voice level is mapped, so 3 is stored as 7, but the noise
// suppression level is stored unchanged.
const LevelEffect kVoiceClarity = {
    u"Enable_VOICECLARITY_LFX",
    u"BtnEnableVoiceClarity",
    u"VoiceClarity_Logo",
    {{u"VOICECLARITY_LEVEL", u"VoiceClarityLevel", u"LevelTextBox", u"ResetVoiceLevel", 3, 0, 6, u"Please input 0 -- 6",
      true},
     {u"VOICECLARITY_NOISESUPP_LEVEL", u"SuppLevel", u"SuppLevelTextBox", u"ResetSuppLevel", 0, 0, 20,
      u"Please input 0 -- 20", false}},
    nullptr,
    nullptr,
    nullptr};

// Inverse of ToPanel for the levels in a parameter's range: a mapped 3 goes out as 7 and comes
// back as 3, and 0 stays 0.
std::int32_t ToDevice(const LevelParameter& parameter, std::int32_t value) {
  if (!parameter.mapped) return value;
  return value <= 0 ? 0 : value + kMappedOffset;
}

// A negative device value shows as 0.
std::int32_t ToPanel(const LevelParameter& parameter, std::int32_t value) {
  if (parameter.mapped) return value < kFirstMappedDeviceValue ? 0 : value - kMappedOffset;
  return value < 0 ? 0 : value;
}

bool InRange(const LevelParameter& parameter, std::int32_t value) {
  // Compared as unsigned numbers, so a negative one is out of range.
  const auto unsignedValue = static_cast<std::uint32_t>(value);
  return unsignedValue >= static_cast<std::uint32_t>(parameter.minimum) &&
         unsignedValue <= static_cast<std::uint32_t>(parameter.maximum);
}

// Besides the blank this accepts the range from tab to carriage return, codes 9 to 13, which
// includes line feed, vertical tab and form feed.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

namespace effects {

// Skips leading space, takes one optional sign and reads digits up to the first other character,
// so " -12ab" gives -12. Text without digits gives 0, which means that an empty box counts as a
// typed 0. Numbers too large for 32 bits stop at the nearest limit: 99999999999 gives 2147483647.
std::int32_t ParseTypedNumber(const std::u16string& text) {
  std::size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  // 2147483648, the magnitude of the smallest 32-bit integer; the largest positive one is a step
  // lower, hence the kLimit - 1 below.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  // Once the magnitude is past the limit, further digits are consumed but no longer added. The sum
  // thus stays below 21474836490, far from overflowing 64 bits however long the text is.
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (text[at] - u'0');
  if (negative) return static_cast<std::int32_t>(-std::min(magnitude, kLimit));
  return static_cast<std::int32_t>(std::min(magnitude, kLimit - 1));
}

}  // namespace effects

CLevelEffectHandler::CLevelEffectHandler(const LevelEffect& effect)
    : m_Effect(effect), m_nLevel(effect.parameters[0].resetValue), m_nSecond(effect.parameters[1].resetValue) {}

CQuavAudioSheenorHandler::CQuavAudioSheenorHandler() : CLevelEffectHandler(kSheenor) {}
CQuavDynamicBassHandler::CQuavDynamicBassHandler() : CLevelEffectHandler(kDynamicBass) {}
CQuavSmartVolHandler::CQuavSmartVolHandler() : CLevelEffectHandler(kSmartVolume) {}
CQuavVoiceClarityHandler::CQuavVoiceClarityHandler() : CLevelEffectHandler(kVoiceClarity) {}

void CQuavAudioSheenorHandler::InitDeviceDefaults(std::int32_t kind) { WriteStartUpDefaults(kSheenor, kind); }
void CQuavDynamicBassHandler::InitDeviceDefaults(std::int32_t kind) { WriteStartUpDefaults(kDynamicBass, kind); }
void CQuavSmartVolHandler::InitDeviceDefaults(std::int32_t kind) { WriteStartUpDefaults(kSmartVolume, kind); }
void CQuavVoiceClarityHandler::InitDeviceDefaults(std::int32_t kind) { WriteStartUpDefaults(kVoiceClarity, kind); }

void CLevelEffectHandler::WriteStartUpDefaults(const LevelEffect& effect, std::int32_t kind) {
  // Four rows are enough for the largest case the loop can build: the switch, two parameters and
  // one mode.
  DefaultValue rows[4] = {{effect.enableKey, 0}};
  std::size_t count = 1;
  for (const LevelParameter& parameter : effect.parameters) {
    if (parameter.key == nullptr) continue;
    // Rows go straight to the driver, so the panel-scale default has to be converted first.
    rows[count++] = {parameter.key, ToDevice(parameter, parameter.resetValue)};
    // The address comparison adds the mode once, directly after the first parameter.
    if (&parameter == &effect.parameters[0] && effect.modeKey != nullptr) rows[count++] = {effect.modeKey, 0};
  }
  // Each key is tested separately, so one missing value is filled in without touching the stored
  // ones.
  WriteDefaultsByKey(kind, std::span<const DefaultValue>(rows, count));
  // Written without a test, so it replaces whatever the device held, unlike the rows above.
  if (effect.modeOnEnableKey != nullptr) WriteIntOfKind(kind, effect.modeOnEnableKey, 1);
}

// Takes the text from the member and not from the box, which lets OnEnter and OnKillFocus use it
// to undo what was typed.
std::u16string CLevelEffectHandler::ParameterText(int parameter) {
  const std::optional<std::int32_t>& value = Member(parameter);
  return value ? DecimalText(*value) : u"";
}

void CLevelEffectHandler::ShowParameter(int parameter, BOOL redraw) {
  SetTextBoxText(*this, m_Effect.parameters[parameter].textBox, ParameterText(parameter), redraw);
}

// A value that cannot be read is none: the switch off, no number in a box, no thumb on a slider, no
// item in the mode list.
void CLevelEffectHandler::RefreshControls() {
  m_nEnable = IntValue(m_Effect.enableKey).value_or(0);
  SetCheck(*this, m_Effect.enableButton, m_nEnable != 0, FALSE);
  for (int index = 0; index < 2; ++index) {
    const LevelParameter& parameter = m_Effect.parameters[index];
    if (parameter.key == nullptr) continue;
    const std::optional<std::int32_t> device = IntValue(parameter.key);
    // Converted before it is kept: the members hold panel values, and a device value of 7 for a
    // mapped level is kept as 3.
    Member(index) = device ? std::optional<std::int32_t>(ToPanel(parameter, *device)) : std::nullopt;
    ShowPosition(*this, parameter.slider, device ? std::optional<float>(static_cast<float>(*Member(index))) : std::nullopt,
                 FALSE);
    ShowParameter(index, FALSE);
  }
  if (m_Effect.modeKey != nullptr) {
    const std::optional<std::int32_t> mode = IntValue(m_Effect.modeKey);
    // The list gets only item 0 or 1, so any mode other than 0 selects item 1.
    m_nSecond = mode ? std::optional<std::int32_t>(*mode != 0 ? 1 : 0) : std::nullopt;
    ShowItem(*this, m_Effect.modeList, m_nSecond, FALSE);
  }
  SetEnabled(*this, u"MainContent", m_nEnable != 0, FALSE);
  SetEnabled(*this, m_Effect.logo, m_nEnable != 0, FALSE);
  InvalidatePanel(*this);
}

// A refused write of any of them changes no member, so that the next click acts on the device's state.
int CLevelEffectHandler::WriteEnable(std::int32_t on) {
  if (!Done(WriteInt(m_Effect.enableKey, on))) return 0;
  m_nEnable = on;
  Refresh();
  Report(*this, m_Effect.enableKey, 1);
  // The mode that goes with switching on, only once the device has switched the effect on.
  if (m_Effect.modeOnEnableKey != nullptr && on != 0) WriteInt(m_Effect.modeOnEnableKey, 1);
  return 1;
}

// Serves slider moves: the value is on the panel's scale and the slider already stands there, so
// only the text box is updated. Returns 0 without any change if the effect has no such parameter
// or the driver refuses.
int CLevelEffectHandler::WriteParameter(int index, std::int32_t value) {
  const LevelParameter& parameter = m_Effect.parameters[index];
  if (parameter.key == nullptr || !Done(WriteInt(parameter.key, ToDevice(parameter, value)))) return 0;
  Report(*this, parameter.key, 0);
  Member(index) = value;
  ShowParameter(index, TRUE);
  return 1;
}

int CLevelEffectHandler::WriteMode(std::int32_t index) {
  if (m_Effect.modeKey == nullptr || !Done(WriteInt(m_Effect.modeKey, index))) return 0;
  Report(*this, m_Effect.modeKey, 0);
  return 1;
}

BOOL CLevelEffectHandler::OnClick(const std::u16string& name) {
  if (name == m_Effect.enableButton) {
    WriteEnable(m_nEnable == 0 ? 1 : 0);
    return TRUE;
  }
  for (int index = 0; index < 2; ++index) {
    const LevelParameter& parameter = m_Effect.parameters[index];
    // The null test must come first, because comparing a string with a null pointer is undefined.
    // The slider and text box searches below need it for the same reason.
    if (parameter.reset == nullptr || name != parameter.reset) continue;
    // Nothing to write when the value is already the default. A member that holds no value
    // compares unequal, so a reset still works after a failed read.
    if (Member(index) == parameter.resetValue) return TRUE;
    if (!Done(WriteInt(parameter.key, ToDevice(parameter, parameter.resetValue)))) return TRUE;
    Report(*this, parameter.key, 0);
    Member(index) = parameter.resetValue;
    SetSliderPos(*this, parameter.slider, static_cast<float>(parameter.resetValue), TRUE);
    ShowParameter(index, TRUE);
    return TRUE;
  }
  return TRUE;
}

BOOL CLevelEffectHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  for (int index = 0; index < 2; ++index) {
    const LevelParameter& parameter = m_Effect.parameters[index];
    if (parameter.slider == nullptr || name != parameter.slider) continue;
    WriteParameter(index, TruncToInt32(value));
    return TRUE;
  }
  return FALSE;
}

// Enter commits a typed number. One out of range is never written: the box gets its former text
// back and the range message appears. One in range is written only if it differs from the member,
// and then the slider follows.
BOOL CLevelEffectHandler::OnEnter(const std::u16string& name, const std::u16string& text) {
  for (int index = 0; index < 2; ++index) {
    const LevelParameter& parameter = m_Effect.parameters[index];
    if (parameter.textBox == nullptr || name != parameter.textBox) continue;
    const std::int32_t value = ParseTypedNumber(text);
    if (!InRange(parameter, value)) {
      ShowParameter(index, TRUE);
      ShowMessage(*this, parameter.rangeMessage, LanguageText(kCaptionKey), kRangeBox);
      return TRUE;
    }
    // Shows the number as it was understood, so "+5" or "007" turns into 5 or 7, even when the
    // value is unchanged and nothing is written below. If the driver refuses the write,
    // OnKillFocus later brings back the stored number.
    SetTextBoxText(*this, parameter.textBox, DecimalText(value), TRUE);
    if (value == Member(index) || !Done(WriteInt(parameter.key, ToDevice(parameter, value)))) return TRUE;
    Report(*this, parameter.key, 0);
    Member(index) = value;
    SetSliderPos(*this, parameter.slider, static_cast<float>(value), TRUE);
    return TRUE;
  }
  return TRUE;
}

// Leaving the box without Enter drops the typed text. The box is set only if it differs from the
// stored value, and nothing is written to the device.
BOOL CLevelEffectHandler::OnKillFocus(const std::u16string& name, const std::u16string& text) {
  for (int index = 0; index < 2; ++index) {
    const LevelParameter& parameter = m_Effect.parameters[index];
    if (parameter.textBox == nullptr || name != parameter.textBox) continue;
    const std::u16string stored = ParameterText(index);
    if (stored != text) SetTextBoxText(*this, parameter.textBox, stored, FALSE);
    return TRUE;
  }
  return TRUE;
}

void CLevelEffectHandler::OnSelChange(const std::u16string& name, int index) {
  // Only an effect with a mode list reacts; the list's index is written unchanged as the mode.
  if (m_Effect.modeList != nullptr && name == m_Effect.modeList) WriteMode(index);
}
