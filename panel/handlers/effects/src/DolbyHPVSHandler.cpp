// The Dolby Headphone / Virtual Speaker handlers: the device's own Dolby keys, and the virtual form
// over the generic virtual-surround keys.

#include "effects/DolbyHPVSHandler.h"

#include <functional>

#include "effects/ControlTables.h"
#include "effects/EffectSupport.h"

namespace {

using namespace effects;

constexpr const char16_t* kEnable = u"Enable_DHDVS_LFX";
constexpr const char16_t* kUseHeadphone = u"DHDVS_USEDH";
constexpr const char16_t* kHeadphoneMode = u"DH_Mode";
constexpr const char16_t* kSpeakerMode = u"DVS_Mode";
constexpr const char16_t* kChannels = u"DevChannelNumControl";
constexpr const char16_t* kSurroundRoom = u"VirtualSurroundRoomSize";
constexpr const char16_t* kVirtualSurround = u"EnableVirtualSurroundEffect";

constexpr const char16_t* kBtnEnable = u"BtnEnableDolbySurroundEffect";
constexpr const char16_t* kWarningContent = u"WarningContent";
constexpr const char16_t* kMainContent = u"MainContent";
constexpr std::int32_t kStereo = 2;
// A failed channel-count read of the default render device counts as stereo.
constexpr std::int32_t kDefaultRenderUnread = 2;

constexpr NameList<3> kHeadphoneRoomButtons = {u"BtnHPDH1", u"BtnHPDH2", u"BtnHPDH3"};
constexpr NameList<3> kHeadphoneRoomImages = {u"ImgHPDH1", u"ImgHPDH2", u"ImgHPDH3"};
constexpr NameList<2> kSpeakerRoomButtons = {u"BtnVSSmall", u"BtnVSLarge"};

// When a control of the panel is shown: for an output mode (headphone 1, virtual speaker 0) and,
// for the room images, a room mode of that output.
struct ShownWhen {
  const char16_t* name;
  std::int32_t useHeadphone;
  enum Room { AnyRoom, HeadphoneRoom, SpeakerRoom } room;
  std::int32_t mode;
};
constexpr ShownWhen kShownWhen[] = {
    {u"BSDHP", 1, ShownWhen::AnyRoom, 0},           {u"BSDVS", 0, ShownWhen::AnyRoom, 0},
    {u"ImgHPDH1", 1, ShownWhen::HeadphoneRoom, 0},  {u"ImgHPDH2", 1, ShownWhen::HeadphoneRoom, 1},
    {u"ImgHPDH3", 1, ShownWhen::HeadphoneRoom, 2},  {u"ImgVSSmall", 0, ShownWhen::SpeakerRoom, 0},
    {u"ImgVSLarge", 0, ShownWhen::SpeakerRoom, 1},
};
// The names whose visibility needs no virtual-speaker mode.
constexpr NameList<4> kHeadphoneSide = {u"BSDHP", u"ImgHPDH1", u"ImgHPDH2", u"ImgHPDH3"};

// What a button of the panel calls, with its argument.
struct Click {
  const char16_t* name;
  int (IDolbyHPVSHandler::*setter)(int);
  int argument;
};
constexpr Click kClicks[] = {
    {u"BtnEnableHP", &IDolbyHPVSHandler::SetUseHeadphone, 1},
    {u"BtnEnableVS", &IDolbyHPVSHandler::SetUseHeadphone, 0},
    {u"BtnHPDH1", &IDolbyHPVSHandler::SetHeadphoneMode, 0},
    {u"BtnHPDH2", &IDolbyHPVSHandler::SetHeadphoneMode, 1},
    {u"BtnHPDH3", &IDolbyHPVSHandler::SetHeadphoneMode, 2},
    {u"BtnVSSmall", &IDolbyHPVSHandler::SetSpeakerMode, 0},
    {u"BtnVSLarge", &IDolbyHPVSHandler::SetSpeakerMode, 1},
};
bool IsDefaultRenderStereo() {
  std::int32_t channels = kDefaultRenderUnread;
  ReadInt16OfDefaultRender(kChannels, channels);
  return channels == kStereo;
}

// The current device's channel count; 0 when it cannot be read.
std::int32_t CurrentChannels() {
  std::int32_t channels = 0;
  ReadInt16(kChannels, channels);
  return channels;
}

// The button at the value's place checked, the others not; none for a value that could not be read.
template <std::size_t N>
void CheckTheOneAt(const CBaseHandler& handler, const NameList<N>& buttons, const std::optional<std::int32_t>& index,
                   BOOL redraw) {
  for (std::size_t i = 0; i < N; ++i) SetCheck(handler, buttons[i], index == static_cast<std::int32_t>(i), redraw);
}

}  // namespace

// ---- the device's own Dolby keys -------------------------------------------------------------------

CDolbyHPVSHandler::CDolbyHPVSHandler() { m_Name = u"DolbyHPVSHandler"; }
CHeadPhoneDolbyHPVSHandler::CHeadPhoneDolbyHPVSHandler() { m_Name = u"HeadPhoneDolbyHPVSHandler"; }
CSpeakerDolbyHPVSHandler::CSpeakerDolbyHPVSHandler() { m_Name = u"SpeakerDolbyHPVSHandler"; }

int CDolbyHPVSHandler::AccessProperty(const std::u16string& key, std::int32_t& value, int read) {
  if (read == 0) return Done(WriteInt(key, value)) ? 1 : 0;
  value = 0;
  return Done(ReadInt(key, value)) ? 1 : 0;
}

// The current device decides between the warning and the panel; the update then judges by the
// default render device, which may hide the panel again.
void CDolbyHPVSHandler::RefreshControls() {
  const bool stereo = CurrentChannels() == kStereo;
  ShowMainContent(stereo ? 1 : 0);
  if (stereo) UpdateControls();
  InvalidatePanel(*this);
}

void CDolbyHPVSHandler::UpdateControls() {
  m_bStereoOutput = IsDefaultRenderStereo() ? 1 : 0;
  for (const char16_t* name : DolbyHPVSControls) {
    CxSkinCtrl* control = FindControl(name);
    if (control == nullptr) continue;
    const BOOL visible = IsControlVisible(name);
    control->SetVisible(visible, FALSE);
    if (visible) control->Enable(IsControlEnabled(name), FALSE);
  }
  SetCheck(*this, kBtnEnable, ReadKey(kEnable).value_or(0), FALSE);
  const std::optional<std::int32_t> useHeadphone = ReadKey(kUseHeadphone);
  SetCheck(*this, u"BtnEnableHP", useHeadphone == 1, FALSE);
  SetCheck(*this, u"BtnEnableVS", useHeadphone == 0, FALSE);
  CheckTheOneAt(*this, kSpeakerRoomButtons, ReadKey(kSpeakerMode), FALSE);
  CheckTheOneAt(*this, kHeadphoneRoomButtons, ReadKey(kHeadphoneMode), FALSE);
}

std::optional<std::int32_t> CDolbyHPVSHandler::ReadKey(const std::u16string& key) {
  std::int32_t value = 0;
  if (AccessProperty(key, value, 1) == 0) return std::nullopt;
  return value;
}

// Every call reads the device again; only the stereo flag comes from the last update. A picture of a
// mode that cannot be read is not shown.
BOOL CDolbyHPVSHandler::IsControlVisible(const std::u16string& name) {
  if (name == kWarningContent) return m_bStereoOutput == 0;
  if (name == kMainContent) return m_bStereoOutput != 0;
  const std::optional<std::int32_t> useHeadphone = ReadKey(kUseHeadphone);
  const std::optional<std::int32_t> headphoneMode = ReadKey(kHeadphoneMode);
  const std::optional<std::int32_t> speakerMode =
      Contains(kHeadphoneSide, name) ? std::optional<std::int32_t>(0) : ReadKey(kSpeakerMode);
  for (const ShownWhen& rule : kShownWhen) {
    if (name != rule.name) continue;
    if (useHeadphone != rule.useHeadphone) return FALSE;
    if (rule.room == ShownWhen::HeadphoneRoom) return headphoneMode == rule.mode;
    if (rule.room == ShownWhen::SpeakerRoom) return speakerMode == rule.mode;
    return TRUE;
  }
  return TRUE;
}

BOOL CDolbyHPVSHandler::IsControlEnabled(const std::u16string& name) {
  std::int32_t enabled = 0;
  AccessProperty(kEnable, enabled, 1);
  return Contains(DolbyHPVSDependentControls, name) ? enabled != 0 : TRUE;
}

BOOL CDolbyHPVSHandler::OnClick(const std::u16string& name) {
  if (name == kBtnEnable) {
    ToggleEnable();
    return TRUE;
  }
  if (name == u"ChannelsSetting") {
    RequestSettingPanel();
    return TRUE;
  }
  for (const Click& click : kClicks) {
    if (name != click.name) continue;
    std::invoke(click.setter, static_cast<IDolbyHPVSHandler&>(*this), click.argument);
    return TRUE;
  }
  return FALSE;
}

// Turning the effect on switches DTS Surround Sensation and the brand spatialiser off first, once the
// device took the switch.
int CDolbyHPVSHandler::ToggleEnable() {
  std::int32_t value = 0;
  AccessProperty(kEnable, value, 1);
  const std::int32_t next = value == 0 ? 1 : 0;
  if (!Done(WriteInt(kEnable, next))) return 0;
  if (next == 1) DisableSurrSensAndHPSPK();
  UpdateControls();
  InvalidatePanel(*this);
  Report(*this, kEnable, 1);
  return 1;
}

int CDolbyHPVSHandler::WriteMode(const std::u16string& key, int value) {
  std::int32_t written = value;
  const int done = AccessProperty(key, written, 0);
  UpdateControls();
  InvalidatePanel(*this);
  Report(*this, key, 0);
  return done;
}

int CDolbyHPVSHandler::SetUseHeadphone(int useHeadphone) { return WriteMode(kUseHeadphone, useHeadphone); }
int CDolbyHPVSHandler::SetHeadphoneMode(int mode) { return WriteMode(kHeadphoneMode, mode); }
int CDolbyHPVSHandler::SetSpeakerMode(int mode) { return WriteMode(kSpeakerMode, mode); }

void CDolbyHPVSHandler::InitDeviceDefaults(std::int32_t kind) {
  static constexpr DefaultValue kDefaults[] = {{kEnable, 0}, {kHeadphoneMode, 0}, {kSpeakerMode, 0}, {kUseHeadphone, 0}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}

// ---- the virtual form -------------------------------------------------------------------------------

CVirtualDolbyHPVSHandler::CVirtualDolbyHPVSHandler() { m_Name = u"VirtualDolbyHPVSHandler"; }
CSpeakerVirtualDolbyHPVSHandler::CSpeakerVirtualDolbyHPVSHandler() { m_Name = u"SpeakerVirtualDolbyHPVSHandler"; }

void CVirtualDolbyHPVSHandler::RefreshControls() {
  std::int32_t value = 0;
  ReadInt(kVirtualSurround, value);
  const BOOL on = value == 1;
  SetCheck(*this, kBtnEnable, on, TRUE);
  SetEnabled(*this, u"BSDHP", on, FALSE);
  const std::optional<std::int32_t> room = IntValue(kSurroundRoom);
  CheckTheOneAt(*this, kHeadphoneRoomButtons, room, FALSE);
  for (std::size_t i = 0; i < kHeadphoneRoomImages.size(); ++i)
    SetVisible(*this, kHeadphoneRoomImages[i], room == static_cast<std::int32_t>(i), FALSE);
  InvalidatePanel(*this);
}

BOOL CVirtualDolbyHPVSHandler::OnClick(const std::u16string& name) {
  if (name == kBtnEnable) {
    ToggleEnable();
    return TRUE;
  }
  for (std::size_t i = 0; i < kHeadphoneRoomButtons.size(); ++i) {
    if (name != kHeadphoneRoomButtons[i]) continue;
    SetHeadphoneMode(static_cast<int>(i));
    return TRUE;
  }
  return FALSE;
}

int CVirtualDolbyHPVSHandler::ToggleEnable() { return ToggleVirtualSurround(*this); }

int CVirtualDolbyHPVSHandler::SetHeadphoneMode(int mode) {
  const QlResult written = WriteInt(kSurroundRoom, mode);
  Refresh();
  Report(*this, kSurroundRoom, 1);
  return Done(written) ? 1 : 0;
}

int CVirtualDolbyHPVSHandler::SetUseHeadphone(int) { return 1; }
int CVirtualDolbyHPVSHandler::SetSpeakerMode(int) { return 1; }
