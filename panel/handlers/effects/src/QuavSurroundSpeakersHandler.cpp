// The brand spatialiser's speaker surround handler, and the spatialiser's mode operation that the
// headphone surround panels share.

#include "effects/QuavSurroundSpeakersHandler.h"

#include <algorithm>

#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "effects/SpeakerImages.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

// Fills a speaker panel from a handful of device properties and writes the user's changes back. A
// refresh reads the properties into members and sets the controls from those members; clicks and
// slider moves arrive by control name, write a property and report its key. A value the device
// refuses is not kept in the members. Speaker tests go through the shared helpers, with the
// handler itself as the player's listener. The mode is written by a free function that takes the
// handler, so it needs no state of this class.
constexpr const char16_t* kEnable = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kUseHeadphone = u"VELDAN_HPSPK_USEHP";
constexpr const char16_t* kChannelCopy = u"Enable_Channel_COPY_LFX";
constexpr const char16_t* kExpansion = u"VELDAN_HPSPK_SFX";
constexpr const char16_t* kAngle = u"VELDAN_HPSPK_SPKANGLE";
constexpr const char16_t* kMode = u"VELDAN_HPSPK_MODE";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr std::int32_t kStereo = 2;

constexpr const char16_t* kEnableButton = u"BtnEnableQuavSurroundSpeakers";
constexpr const char16_t* kCopyButton = u"ChannelCopy";
constexpr const char16_t* kExpansionSlider = u"SFExpansion";
constexpr const char16_t* kAngleSlider = u"SPKAngle";
// The position in the list is the mode number: OnClick writes 0 for the first button and 1 for the
// second, so the order must not change.
constexpr NameList<2> kModeButtons = {u"BtnQuavMusic", u"BtnQuavMovie"};

// The slider works in degrees, the device stores an index. Indexes 0 to 3 stand for 5, 10, 15 and
// 20 degrees, and index 4 jumps to 30.
constexpr std::int32_t kAngleStep = 5;
constexpr std::int32_t kWidestIndex = 4;
constexpr float kWidestAngle = 30;

}  // namespace

namespace effects {

// Returns 0 whether or not the device took the mode, so callers cannot tell from the result.
int SetSpatialiserMode(CBaseHandler& handler, std::int32_t mode) {
  if (Done(WriteInt(kMode, mode))) {
    Report(handler, kMode, 0);
    return 0;
  }
  // After a refused write the buttons follow the mode read back from the device, not the one asked
  // for.
  ShowChoice(handler, kModeButtons, ChoiceIndex(IntValue(kMode)), TRUE);
  return 0;
}

}  // namespace effects

CQuavSurroundSpeakersHandler::CQuavSurroundSpeakersHandler() { m_Name = u"QuavSurroundSpeakersHandler"; }
CSpeakerQuavSurroundSpeakersHandler::CSpeakerQuavSurroundSpeakersHandler() {
  m_Name = u"SpeakerQuavSurroundSpeakersHandler";
}
// Without the usual suffix: the endpoint kind comes from the name's prefix all the same.
CHeadPhoneQuavSurroundSpeakersHandler::CHeadPhoneQuavSurroundSpeakersHandler() {
  m_Name = u"HeadPhoneQuavSurroundSpeakers";
}

// Rounds down to a step: 17 / 5 is 3 steps, so index 2, which reads back as 15 degrees. Below 10
// degrees the clamp gives index 0. There is no index for 25: it becomes index 4 and reads back as
// 30.
std::int32_t CQuavSurroundSpeakersHandler::AngleIndexOf(std::int32_t degrees) {
  const std::int32_t steps = degrees / kAngleStep;
  const std::int32_t index = steps == static_cast<std::int32_t>(kWidestAngle) / kAngleStep ? kWidestIndex : steps - 1;
  return std::clamp(index, 0, kWidestIndex);
}

float CQuavSurroundSpeakersHandler::AngleOfIndex(std::int32_t index) {
  if (index == kWidestIndex) return kWidestAngle;
  // An index outside 0 to 4 is shown as the narrowest angle, 5 degrees.
  if (index < 0 || index > kWidestIndex) return kAngleStep;
  return static_cast<float>(kAngleStep * (index + 1));
}

void CQuavSurroundSpeakersHandler::ReadState() {
  std::int32_t enabled = 0;
  ReadInt(kEnable, enabled);
  // The same switch serves headphones too. When it is on with the headphone key nonzero, this
  // speaker panel counts as off.
  if (enabled != 0) {
    std::int32_t headphones = 0;
    ReadInt(kUseHeadphone, headphones);
    enabled = headphones == 0 ? 1 : 0;
  }
  m_bEnabled = enabled;
  m_bChannelCopy = 0;
  ReadInt(kChannelCopy, m_bChannelCopy);
  // Signed: a negative expansion stays negative. A value that cannot be read is none.
  const std::optional<std::int32_t> expansion = IntValue(kExpansion);
  m_fSoundFieldExpansion = expansion ? std::optional<float>(static_cast<float>(*expansion)) : std::nullopt;
  const std::optional<std::int32_t> index = IntValue(kAngle);
  m_fSpeakerAngle = index ? std::optional<float>(AngleOfIndex(*index)) : std::nullopt;
}

void CQuavSurroundSpeakersHandler::RefreshControls() {
  std::int32_t channels = 0;
  ReadInt16(kChannels, channels);
  // Any channel count but two brings up the warning, yet the controls below are still filled in.
  ShowWarning(channels != kStereo ? 1 : 0);
  ReadState();
  SetCheck(*this, kEnableButton, m_bEnabled, FALSE);
  SetVisible(*this, u"Speaker_Diagram_On", m_bEnabled, FALSE);
  SetVisible(*this, u"Speaker_Diagram_Off", !m_bEnabled, FALSE);
  SetCheck(*this, kCopyButton, m_bChannelCopy, FALSE);
  SetEnabled(*this, kCopyButton, m_bEnabled, FALSE);
  ShowPosition(*this, kExpansionSlider, m_fSoundFieldExpansion, FALSE);
  SetEnabled(*this, kExpansionSlider, m_bEnabled, FALSE);
  ShowPosition(*this, kAngleSlider, m_fSpeakerAngle, FALSE);
  SetEnabled(*this, kAngleSlider, m_bEnabled, FALSE);
  for (const char16_t* name : QuavSurroundSpeakersControls) SetEnabled(*this, name, m_bEnabled, FALSE);
  // A device that cannot tell its mode shows no mode buttons, until it tells it again; a mode they have
  // no button for lights none.
  if (const std::optional<std::int32_t> mode = IntValue(kMode)) {
    for (Names button : kModeButtons) {
      SetVisible(*this, button, TRUE, FALSE);
      SetEnabled(*this, button, m_bEnabled, FALSE);
    }
    ShowChoice(*this, kModeButtons, ChoiceIndex(mode), FALSE);
  } else {
    for (const char16_t* name : kModeButtons) SetVisible(*this, name, FALSE, TRUE);
  }
  InvalidatePanel(*this);
}

void CQuavSurroundSpeakersHandler::StopWork() {
  // A running test calls back into this handler through OnPlayStart and OnPlayEnd, so it is ended
  // before the base class stops its work.
  StopTestSoundAndWait(0);
  CBaseHandler::StopWork();
}

// A refused switch puts the member back, so that the next click tries the same write.
int CQuavSurroundSpeakersHandler::ToggleEnable() {
  m_bEnabled = m_bEnabled != 0 ? 0 : 1;
  if (!Done(WriteInt(kEnable, m_bEnabled))) {
    m_bEnabled = m_bEnabled != 0 ? 0 : 1;
    return 0;
  }
  if (m_bEnabled != 0) {
    DisableDHDVSAndSurrSens();
    // Without this the next ReadState would still count the spatialiser as belonging to the
    // headphones and show the panel as off.
    WriteInt(kUseHeadphone, 0);
  } else {
    DisableGFSAndChannelCopy();
    ClearSpeakerTest(*this);
  }
  Refresh();
  // The steps above can touch all three properties, so all three are reported whichever way the
  // switch went.
  for (const char16_t* key : {kEnable, kUseHeadphone, kChannelCopy}) Report(*this, key, 1);
  return 1;
}

int CQuavSurroundSpeakersHandler::ToggleChannelCopy() {
  return ToggleMemberSwitch(*this, m_bChannelCopy, kChannelCopy);
}

int CQuavSurroundSpeakersHandler::SetSoundFieldExpansion(float value) {
  // The device gets a whole number while the member keeps the slider's own value, until the next
  // ReadState replaces it with the stored one.
  if (!Done(WriteInt(kExpansion, TruncToInt32(value)))) return 0;
  Report(*this, kExpansion, 0);
  m_fSoundFieldExpansion = value;
  return 1;
}

int CQuavSurroundSpeakersHandler::SetSpeakerAngle(float degrees) {
  if (!Done(WriteInt(kAngle, AngleIndexOf(TruncToInt32(degrees))))) return 0;
  Report(*this, kAngle, 0);
  m_fSpeakerAngle = degrees;
  return 1;
}

int CQuavSurroundSpeakersHandler::SetMode(std::int32_t mode) { return SetSpatialiserMode(*this, mode); }

BOOL CQuavSurroundSpeakersHandler::OnClick(const std::u16string& name) {
  if (name == kEnableButton) return ToggleEnable();
  if (name == kCopyButton) return ToggleChannelCopy();
  if (ClickSpeakerTest(*this, this, name)) return FALSE;
  if (name == u"ChannelsSetting") {
    RequestSettingPanel();
  } else if (name == kModeButtons[0]) {
    SetMode(0);
  } else if (name == kModeButtons[1]) {
    SetMode(1);
  }
  return FALSE;
}

BOOL CQuavSurroundSpeakersHandler::OnValueChanged(const std::u16string& name, float value, BOOL) {
  if (name == kExpansionSlider) return SetSoundFieldExpansion(value);
  if (name == kAngleSlider) return SetSpeakerAngle(value);
  return FALSE;
}

void CQuavSurroundSpeakersHandler::OnPlayStart(int channel) { ShowPlayStart(*this, channel); }
void CQuavSurroundSpeakersHandler::OnPlayEnd(int channel) { ShowPlayEnd(*this, channel); }

// Angle 0 is an index, so the default is 5 degrees. The expansion has no row and is not given a
// default here.
void CQuavSurroundSpeakersHandler::InitDeviceDefaults(std::int32_t kind) {
  static constexpr DefaultValue kDefaults[] = {
      {kEnable, 0}, {kUseHeadphone, 0}, {kChannelCopy, 0}, {kAngle, 0}, {kMode, 0}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}
