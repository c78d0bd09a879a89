// The brand spatialiser's headphone surround handlers, plain and virtual.

#include "effects/QuavSurroundHeadPhoneHandler.h"

#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"
#include "effects/QuavSurroundSpeakersHandler.h"
#include "effects/SpeakerImages.h"
#include "framework/DriverInstance.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

// Runs two variants of a headphone surround panel over one shared base, which works on the keys
// and the channel count each variant hands it. A refresh checks the channel count, settles
// m_bEnabled and then calls ShowState, which draws from that member and from fresh reads of room
// and mode. A click is offered to ClickShared, and a name it does not take is matched against the
// mode buttons. The plain variant also has a channel-copy switch and a use-headphone key that can
// make an enabled effect count as off here.
constexpr const char16_t* kEnable = u"Enable_VELDAN_HPSPK_LFX";
constexpr const char16_t* kUseHeadphone = u"VELDAN_HPSPK_USEHP";
constexpr const char16_t* kChannelCopy = u"Enable_Channel_COPY_LFX";
constexpr const char16_t* kRoom = u"VELDAN_HPSPK_ROOMSIZE";
constexpr const char16_t* kMode = u"VELDAN_HPSPK_MODE";
constexpr const char16_t* kVirtualEnable = u"EnableVirtualSurroundEffect";
constexpr const char16_t* kVirtualRoom = u"VirtualSurroundRoomSize";
constexpr const char16_t* kVirtualMode = u"VirtualSurroundMode";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr const char16_t* kSpeakerSurround = u"QuavSurroundSpeakers";

constexpr const char16_t* kEnableButton = u"BtnEnableQuavSurroundHeadPhone";
constexpr const char16_t* kCopyButton = u"ChannelCopy";
constexpr const char16_t* kTestView = u"SpeakerTestView";
// Room radios by room value: 0 large, 1 medium, 2 small.
constexpr NameList<3> kRoomButtons = {u"RoomSizeL", u"RoomSizeM", u"RoomSizeS"};
constexpr NameList<2> kModeButtons = {u"BtnQuavMusic", u"BtnQuavMovie"};

}  // namespace

// ---- shared ------------------------------------------------------------------------------------------

void CQuavSurroundHeadPhoneBase::StopWork() {
  StopTestSoundAndWait(0);
  CBaseHandler::StopWork();
}

BOOL CQuavSurroundHeadPhoneBase::IsControlVisible(const std::u16string& name) {
  return name == kTestView ? m_bEnabled != 0 : TRUE;
}

// While the effect is off everything but the enable button is disabled; that button must stay
// usable, or the effect could not be switched on again.
BOOL CQuavSurroundHeadPhoneBase::IsControlEnabled(const std::u16string& name) {
  return name == kEnableButton ? TRUE : m_bEnabled != 0;
}

void CQuavSurroundHeadPhoneBase::OnPlayStart(int channel) { ShowPlayStart(*this, channel); }
void CQuavSurroundHeadPhoneBase::OnPlayEnd(int channel) { ShowPlayEnd(*this, channel); }

void CQuavSurroundHeadPhoneBase::WarnUnlessChannels() {
  std::int32_t channels = 0;
  ReadInt16(kChannels, channels);
  // The warning goes away only at exactly the expected count: the plain variant expects 2
  // channels, the virtual one 8.
  ShowWarning(channels != m_Keys.channels ? 1 : 0);
}

// The argument reaches the enable button alone. The diagrams, the test view and the enabled states
// follow m_bEnabled, so callers must settle that member first.
void CQuavSurroundHeadPhoneBase::ShowState(std::int32_t enableCheck) {
  SetCheck(*this, kEnableButton, enableCheck, FALSE);
  SetVisible(*this, u"Headphone_Diagram_On", m_bEnabled, FALSE);
  SetVisible(*this, u"Headphone_Diagram_Off", !m_bEnabled, FALSE);
  SetVisible(*this, kTestView, IsControlVisible(kTestView), FALSE);
  for (const char16_t* name : {u"Headphone_Logo", u"RoomTitle"}) UpdateControlEnabled(name, 0);
  for (Names button : kRoomButtons) UpdateControlEnabled(button, 0);
  ShowChoice(*this, kRoomButtons, ChoiceIndex(IntValue(m_Keys.room)), FALSE);
  // A device that cannot tell its mode shows no mode buttons, until it tells it again; a mode they have
  // no button for lights none.
  if (const std::optional<std::int32_t> mode = IntValue(m_Keys.mode)) {
    for (Names button : kModeButtons) {
      SetVisible(*this, button, TRUE, FALSE);
      UpdateControlEnabled(button, 0);
    }
    ShowChoice(*this, kModeButtons, ChoiceIndex(mode), FALSE);
  } else {
    for (std::size_t i = 0; i < kModeButtons.size(); ++i) {
      SetVisible(*this, kModeButtons[i], FALSE, TRUE);
    }
  }
  InvalidatePanel(*this);
}

int CQuavSurroundHeadPhoneBase::SetRoomSize(std::int32_t room) {
  if (Done(WriteInt(m_Keys.room, room))) {
    Report(*this, m_Keys.room, m_Keys.roomReport);
    return 1;
  }
  // After a refusal the radios are set from the room the device reads, so they do not keep showing
  // the clicked one.
  ShowChoice(*this, kRoomButtons, ChoiceIndex(IntValue(m_Keys.room)), TRUE);
  return 1;
}

// Returns true when the name is a shared control, with the click's outcome in result; false tells
// the caller to try its own controls. The two are separate because a handled click can still fail,
// as when ToggleEnable returns 0.
bool CQuavSurroundHeadPhoneBase::ClickShared(const std::u16string& name, BOOL* result) {
  *result = TRUE;
  if (name == kEnableButton) {
    *result = ToggleEnable();
    return true;
  }
  // The radio's index is the room value: RoomSizeS, index 2, writes 2.
  for (std::size_t i = 0; i < kRoomButtons.size(); ++i) {
    if (name != kRoomButtons[i]) continue;
    *result = SetRoomSize(static_cast<std::int32_t>(i));
    return true;
  }
  if (ClickSpeakerTest(*this, this, name)) return true;
  if (name == u"ChannelsSetting") {
    RequestSettingPanel();
    return true;
  }
  return false;
}

// ---- plain -------------------------------------------------------------------------------------------

CQuavSurroundHeadPhoneHandler::CQuavSurroundHeadPhoneHandler()
    : CQuavSurroundHeadPhoneBase(Keys{kEnable, kRoom, kMode, 2, 0}) {}
CHeadPhoneQuavSurroundHeadPhoneHandler::CHeadPhoneQuavSurroundHeadPhoneHandler() {
  m_Name = u"HeadPhoneQuavSurroundHeadPhoneHandler";
}
CSpeakerQuavSurroundHeadPhoneHandler::CSpeakerQuavSurroundHeadPhoneHandler() {
  m_Name = u"SpeakerQuavSurroundHeadPhoneHandler";
}

void CQuavSurroundHeadPhoneHandler::RefreshControls() {
  WarnUnlessChannels();
  std::int32_t value = 0;
  ReadInt(kEnable, value);
  m_bEnabled = value;
  IDriverInstance* driver = GetDriver();
  // Where the device also supports speaker surround, the effect counts as on for this panel only
  // if the use-headphone key reads 1. With enable 1 and use-headphone 0, m_bEnabled becomes 0 and
  // the panel is drawn as off.
  if (value != 0 && driver->IsFeatureSupported(driver->GetCurrentDeviceName() + kSpeakerSurround) != 0) {
    ReadInt(kUseHeadphone, value);
    m_bEnabled = value == 1 ? 1 : 0;
  }
  // A panel without the copy button skips the read as well, so m_bChannelCopy stays as it was.
  if (FindControl(kCopyButton) != nullptr) {
    UpdateControlEnabled(kCopyButton, 0);
    m_bChannelCopy = 0;
    ReadInt(kChannelCopy, m_bChannelCopy);
    SetCheck(*this, kCopyButton, m_bChannelCopy, FALSE);
  }
  ShowState(value);
}

// A refused switch puts the member back, so that the next click tries the same write.
int CQuavSurroundHeadPhoneHandler::ToggleEnable() {
  m_bEnabled = m_bEnabled != 0 ? 0 : 1;
  if (!Done(WriteInt(kEnable, m_bEnabled))) {
    m_bEnabled = m_bEnabled != 0 ? 0 : 1;
    return 0;
  }
  if (m_bEnabled != 0) {
    DisableDHDVSAndSurrSens();
    // On a device with speaker surround the refresh below also looks at this key; left at 0, it
    // would draw the panel as off right after switching on.
    WriteInt(kUseHeadphone, 1);
  } else {
    DisableGFSAndChannelCopy();
    ClearSpeakerTest(*this);
  }
  Refresh();
  // Reached only when the device has taken the switch; a refusal has returned above without a
  // report.
  for (const char16_t* key : {kEnable, kUseHeadphone, kChannelCopy}) Report(*this, key, 1);
  return 1;
}

int CQuavSurroundHeadPhoneHandler::ToggleChannelCopy() {
  return ToggleMemberSwitch(*this, m_bChannelCopy, kChannelCopy);
}

int CQuavSurroundHeadPhoneHandler::SetMode(std::int32_t mode) { return SetSpatialiserMode(*this, mode); }

BOOL CQuavSurroundHeadPhoneHandler::OnClick(const std::u16string& name) {
  if (name == kCopyButton) return ToggleChannelCopy();
  BOOL result = TRUE;
  if (ClickShared(name, &result)) return result;
  for (std::size_t i = 0; i < kModeButtons.size(); ++i)
    if (name == kModeButtons[i]) return SetMode(static_cast<std::int32_t>(i));
  return TRUE;
}

void CQuavSurroundHeadPhoneHandler::InitDeviceDefaults(std::int32_t kind) {
  // The effect and channel copy start off, but use-headphone starts at 1, so enabling the effect
  // selects the headphone side. Room 1 is the medium radio.
  static constexpr DefaultValue kDefaults[] = {
      {kEnable, 0}, {kUseHeadphone, 1}, {kChannelCopy, 0}, {kRoom, 1}, {kMode, 0}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}

// ---- virtual -----------------------------------------------------------------------------------------

CVirtualQuavSurroundHeadPhoneHandler::CVirtualQuavSurroundHeadPhoneHandler()
    : CQuavSurroundHeadPhoneBase(Keys{kVirtualEnable, kVirtualRoom, kVirtualMode, 8, 1}) {}
CSpeakerVirtualQuavSurroundHeadPhoneHandler::CSpeakerVirtualQuavSurroundHeadPhoneHandler() {
  m_Name = u"SpeakerVirtualQuavSurroundHeadPhoneHandler";
}

void CVirtualQuavSurroundHeadPhoneHandler::RefreshControls() {
  WarnUnlessChannels();
  std::int32_t value = 0;
  ReadInt(kVirtualEnable, value);
  // There is no use-headphone key in this variant, so the enable value serves as both the state
  // and the check mark.
  m_bEnabled = value;
  ShowState(value);
}

int CVirtualQuavSurroundHeadPhoneHandler::ToggleEnable() {
  m_bEnabled = m_bEnabled != 0 ? 0 : 1;
  if (!Done(WriteInt(kVirtualEnable, m_bEnabled))) {
    // Undoes the flip, so that the next click tries the same value again.
    m_bEnabled = m_bEnabled != 0 ? 0 : 1;
    return 0;
  }
  if (m_bEnabled == 0) ClearSpeakerTest(*this);
  Refresh();
  for (const char16_t* key : {kVirtualEnable, kVirtualMode, kVirtualRoom}) Report(*this, key, 1);
  return 1;
}

int CVirtualQuavSurroundHeadPhoneHandler::SetMode(std::int32_t mode) {
  if (Done(WriteInt(kVirtualMode, mode))) {
    Report(*this, kVirtualMode, 1);
    return 0;
  }
  // The buttons go back to the mode the device reads, since the clicked one was refused.
  ShowChoice(*this, kModeButtons, ChoiceIndex(IntValue(kVirtualMode)), TRUE);
  return 0;
}

BOOL CVirtualQuavSurroundHeadPhoneHandler::OnClick(const std::u16string& name) {
  BOOL result = TRUE;
  if (ClickShared(name, &result)) return result;
  for (std::size_t i = 0; i < kModeButtons.size(); ++i)
    if (name == kModeButtons[i]) return SetMode(static_cast<std::int32_t>(i));
  return TRUE;
}
