// The render karaoke handlers: two sections of the same form over their own keys, feature, members
// and column of the control table.

#include "effects/KaraokeHandler.h"

#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "framework/DriverInstance.h"
#include "framework/NoValue.h"

using namespace effects;

// Runs two karaoke effects, key shift and vocal cancel, through one set of methods. A Section
// describes each effect by its driver keys, feature name, controls, reset level and pointers to
// the handler's members, so Toggle, SetLevel, Reset and UpdateSection hold no code for one effect
// alone. A refresh reads all four properties into the members and then draws both sections from
// them. Clicks and slider moves are matched by control name to a section, written to the driver,
// and shown and reported only if the write succeeds.
struct CKaraokeHandler::Section {
  const char16_t* enableKey;
  const char16_t* levelKey;
  const char16_t* feature;
  // Pointers to members, not to values: the two Section objects are shared by all handler objects,
  // and each method applies them to its own with this->*.
  std::int32_t CKaraokeHandler::*on;
  std::optional<std::int32_t> CKaraokeHandler::*level;
  int column;  // of KaraokeControls
  const char16_t* reset;
  std::int32_t resetLevel;

  const char16_t* Control(int row) const { return KaraokeControls[row][column]; }
};

namespace {

// Rows of KaraokeControls. The switch has to stay row 0, because UpdateSection treats every row
// from the slider on as a control that is enabled only while the effect is on.
constexpr int kSwitchRow = 0, kSliderRow = 1, kTextRow = 2;
constexpr const char16_t* kLogo = u"Karivo_Logo";
// Serves both as the level that the reset button writes and as the start-up default.
constexpr std::int32_t kVocalCancelReset = 50;

}  // namespace

const CKaraokeHandler::Section CKaraokeHandler::kKeyShift = {u"Enable_KEYSHIFT_GFX",        u"KEYSHIFT_LEVEL",
                                                   u"PitchShifter",               &CKaraokeHandler::m_bKeyShift,
                                                   &CKaraokeHandler::m_nKeyShiftLevel, 0,
                                                   u"BtnKSReset",                 0};
const CKaraokeHandler::Section CKaraokeHandler::kVocalCancel = {u"Enable_VOCALCANCEL_GFX",        u"VOCALCANCEL_LEVEL",
                                                      u"VocalFading",                   &CKaraokeHandler::m_bVocalCancel,
                                                      &CKaraokeHandler::m_nVocalCancelLevel, 1,
                                                      u"BtnVCReset",                    kVocalCancelReset};

CKaraokeHandler::CKaraokeHandler() { m_Name = u"KaraokeHandler"; }
CHeadPhoneKaraokeHandler::CHeadPhoneKaraokeHandler() { m_Name = u"HeadPhoneKaraokeHandler"; }
CSPDIFOutKaraokeHandler::CSPDIFOutKaraokeHandler() { m_Name = u"SPDIFOutKaraokeHandler"; }
CSpeakerKaraokeHandler::CSpeakerKaraokeHandler() { m_Name = u"SpeakerKaraokeHandler"; }

// The key-shift switch is the first row, so if the device already has it, none of the four values
// is written, those of vocal cancel included.
void CKaraokeHandler::InitDeviceDefaults(std::int32_t kind) {
  static constexpr DefaultValue kDefaults[] = {{u"Enable_KEYSHIFT_GFX", 0},
                                               {u"Enable_VOCALCANCEL_GFX", 0},
                                               {u"VOCALCANCEL_LEVEL", kVocalCancelReset},
                                               {u"KEYSHIFT_LEVEL", 0}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}

// A switch that cannot be read is off, a level that cannot be read is none.
void CKaraokeHandler::ReadState() {
  m_bKeyShift = IntValue(kKeyShift.enableKey).value_or(0);
  m_bVocalCancel = IntValue(kVocalCancel.enableKey).value_or(0);
  m_nVocalCancelLevel = IntValue(kVocalCancel.levelKey);
  m_nKeyShiftLevel = IntValue(kKeyShift.levelKey);
}

// An unknown level empties the box instead of showing 0, which is a real key-shift level.
void CKaraokeHandler::ShowLevelText(const std::u16string& name, const std::optional<std::int32_t>& level) {
  SetTextBoxText(*this, name, level ? DecimalText(*level) : u"", TRUE);
}

// A section the device lacks is switched off and its switch disabled (the device is not written);
// one it has again gets its switch back.
void CKaraokeHandler::UpdateSection(const Section& section) {
  // A reference to the handler's own member, so clearing it below also affects the logo test in
  // UpdateControls and the next Toggle.
  std::int32_t& on = this->*section.on;
  const BOOL supported = GetDriver()->IsFeatureSupported(section.feature);
  SetEnabled(*this, section.Control(kSwitchRow), supported, FALSE);
  // Has to come before the check mark and the enabling below, which all follow this value.
  if (!supported) on = 0;
  SetCheck(*this, section.Control(kSwitchRow), on, FALSE);
  const std::optional<std::int32_t>& level = this->*section.level;
  ShowPosition(*this, section.Control(kSliderRow), level ? std::optional<float>(static_cast<float>(*level)) : std::nullopt,
               FALSE);
  ShowLevelText(section.Control(kTextRow), level);
  SetEnabled(*this, section.reset, on, FALSE);
  // Runs to the end of the table, so a row added to KaraokeControls is enabled and disabled with
  // the effect without a change here.
  for (std::size_t row = kSliderRow; row < KaraokeControls.size(); ++row)
    SetEnabled(*this, section.Control(static_cast<int>(row)), on, FALSE);
}

void CKaraokeHandler::UpdateControls(int keyShiftPart, int vocalCancelPart) {
  if (keyShiftPart) UpdateSection(kKeyShift);
  if (vocalCancelPart) UpdateSection(kVocalCancel);
  // Set on every call, even for a single section, because the logo stays enabled while either
  // effect is on.
  SetEnabled(*this, kLogo, m_bKeyShift != 0 || m_bVocalCancel != 0, FALSE);
}

void CKaraokeHandler::RefreshControls() {
  ReadState();
  // Draws from the members only, so ReadState has to run before it.
  UpdateControls(1, 1);
  InvalidatePanel(*this);
}

// Answers TRUE for every name, also for one that belongs to neither section, whereas
// OnValueChanged answers FALSE for a slider it does not know.
BOOL CKaraokeHandler::OnClick(const std::u16string& name) {
  if (name == kKeyShift.Control(kSwitchRow)) ToggleKeyShift();
  else if (name == kKeyShift.reset) Reset(kKeyShift);
  else if (name == kVocalCancel.reset) Reset(kVocalCancel);
  else if (name == kVocalCancel.Control(kSwitchRow)) ToggleVocalCancel();
  return TRUE;
}

BOOL CKaraokeHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  if (name == kKeyShift.Control(kSliderRow)) {
    SetKeyShiftLevel(value);
    return TRUE;
  }
  if (name == kVocalCancel.Control(kSliderRow)) {
    SetVocalCancelLevel(value);
    return TRUE;
  }
  return FALSE;
}

int CKaraokeHandler::ToggleKeyShift() { return Toggle(kKeyShift); }
int CKaraokeHandler::ToggleVocalCancel() { return Toggle(kVocalCancel); }
int CKaraokeHandler::SetKeyShiftLevel(float level) { return SetLevel(kKeyShift, level); }
int CKaraokeHandler::SetVocalCancelLevel(float level) { return SetLevel(kVocalCancel, level); }

// A refused switch puts the member back, so that the next click tries the same write.
int CKaraokeHandler::Toggle(const Section& section) {
  std::int32_t& on = this->*section.on;
  const std::int32_t before = on;
  on = before == 0 ? 1 : 0;
  if (!Done(WriteInt(section.enableKey, on))) {
    on = before;
    return 0;
  }
  // The section is recognised by its address, so callers must pass kKeyShift or kVocalCancel
  // itself; a copy would match neither and only the logo would be updated.
  UpdateControls(&section == &kKeyShift, &section == &kVocalCancel);
  InvalidatePanel(*this);
  Report(*this, section.enableKey, 1);
  return 1;
}

// Called for slider moves, so it updates the number beside the slider but does not position the
// slider itself. A position of -2.7 is written as -2.
int CKaraokeHandler::SetLevel(const Section& section, float level) {
  const std::int32_t value = TruncToInt32(level);
  if (!Done(WriteInt(section.levelKey, value))) return 0;
  this->*section.level = value;
  ShowLevelText(section.Control(kTextRow), value);
  Report(*this, section.levelKey, 0);
  InvalidatePanel(*this);
  return 1;
}

// Here the slider has not been moved by the user, so unlike SetLevel this also sets its position.
// A refused write returns before any control changes.
int CKaraokeHandler::Reset(const Section& section) {
  if (!Done(WriteInt(section.levelKey, section.resetLevel))) return 0;
  this->*section.level = section.resetLevel;
  SetSliderPos(*this, section.Control(kSliderRow), static_cast<float>(section.resetLevel), TRUE);
  ShowLevelText(section.Control(kTextRow), section.resetLevel);
  Report(*this, section.levelKey, 0);
  return 1;
}
