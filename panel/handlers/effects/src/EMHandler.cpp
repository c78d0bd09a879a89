// The environment handler.

#include "effects/EMHandler.h"

#include "effects/EffectSupport.h"
#include "framework/NoValue.h"

namespace {

using namespace effects;

// The first three strings are keys for ReadInt, IntValue and WriteInt; the last two name controls
// of the panel.
constexpr const char16_t* kEnable = u"Enable_RFX_GFX";
constexpr const char16_t* kRoomSize = u"RFX_ROOMSIZE";
constexpr const char16_t* kEnvironment = u"RFX_ENVIRONMENT";
constexpr const char16_t* kSwitch = u"BtnEnableEM";
constexpr const char16_t* kList = u"EffectList";

// The room buttons in the order the panel walks them, with their sizes.
struct RoomButton {
  const char16_t* name;
  std::int32_t size;
};
constexpr RoomButton kRoomButtons[] = {{u"BtnLargeRoom", 2}, {u"BtnMediumRoom", 1}, {u"BtnSmallRoom", 0}};

// The quick buttons and the environments they choose (list item = environment - 1).
struct QuickButton {
  const char16_t* name;
  std::int32_t environment;
};
constexpr QuickButton kQuickButtons[] = {
    {u"BtnUnderWater", 23}, {u"BtnPsychotic", 26}, {u"BtnBathroom", 4}, {u"BtnConcertHall", 8}};

constexpr const char16_t* kRoomNames[] = {kRoomButtons[0].name, kRoomButtons[1].name, kRoomButtons[2].name};

// The room button of the size; none for a size that could not be read or has no button.
std::optional<std::size_t> RoomChoice(const std::optional<std::int32_t>& size) {
  // The result is an index into kRoomButtons and kRoomNames, not the size: size 2 gives index 0
  // and size 0 gives index 2. An empty optional equals no int, so an unread size falls through to
  // nullopt.
  for (std::size_t i = 0; i < std::size(kRoomButtons); ++i)
    if (size == kRoomButtons[i].size) return i;
  return std::nullopt;
}

// A value of a key, 0 when it cannot be read.
std::int32_t Get(const char16_t* key) {
  std::int32_t value = 0;
  ReadInt(key, value);
  return value;
}

}  // namespace

CSpeakerEMHandler::CSpeakerEMHandler() { m_Name = u"SpeakerEMHandler"; }
CHeadPhoneEMHandler::CHeadPhoneEMHandler() { m_Name = u"HeadPhoneEMHandler"; }
CSPDIFOutEMHandler::CSPDIFOutEMHandler() { m_Name = u"SPDIFOutEMHandler"; }

void CEMHandler::RefreshControls() {
  RefreshControls(1, 0);
  InvalidatePanel(*this);
}

// With full at 0 the switch and the room choice are left as they stand; the list, the quick
// buttons and the enabled states are refreshed either way.
void CEMHandler::RefreshControls(int full, int redrawPanel) {
  if (full != 0) SetCheck(*this, kSwitch, Get(kEnable), FALSE);
  for (const RoomButton& button : kRoomButtons) UpdateControlEnabled(button.name, 0);
  if (full != 0) ShowChoice(*this, kRoomNames, RoomChoice(IntValue(kRoomSize)), FALSE);
  UpdateControlEnabled(u"TextRoomSize", 0);
  UpdateControlEnabled(u"EM_Logo", 0);
  const std::optional<std::int32_t> environment = IntValue(kEnvironment);
  UpdateControlEnabled(kList, 0);
  ShowItem(*this, kList, environment ? std::optional<int>(*environment - 1) : std::nullopt, FALSE);
  SetVisible(*this, u"BtnEffectInCombox", IsControlVisible(u"BtnEffectInCombox"), FALSE);
  UpdateControlEnabled(u"TextEM", 0);
  for (const QuickButton& button : kQuickButtons) {
    UpdateControlEnabled(button.name, 0);
    // An unread environment equals none of the table's values, so the quick buttons are then
    // unchecked.
    if (environment == button.environment) CheckInGroup(*this, button.name, FALSE);
    else SetCheck(*this, button.name, FALSE, FALSE);
  }
  if (redrawPanel != 0) RedrawPanel(*this);
}

// The switch stays enabled while the effect is off, since it is the way to turn it on again. Other
// controls follow the key, which is read anew on each call; an unreadable key disables them.
BOOL CEMHandler::IsControlEnabled(const std::u16string& name) {
  if (name == kSwitch) return TRUE;
  return Get(kEnable);
}

BOOL CEMHandler::OnClick(const std::u16string& name) {
  if (name == kSwitch) {
    ToggleEnable();
    return TRUE;
  }
  for (const RoomButton& button : kRoomButtons) {
    if (name != button.name) continue;
    SetRoomSize(button.size);
    return TRUE;
  }
  for (const QuickButton& button : kQuickButtons) {
    if (name != button.name) continue;
    // BtnBathroom, for example, selects list item 3 and then writes environment 4.
    SetListSelection(*this, kList, button.environment - 1, TRUE);
    SetEnvironment(button.environment);
    return TRUE;
  }
  return TRUE;
}

// The quick buttons follow the list only when the device took the environment.
void CEMHandler::OnSelChange(const std::u16string&, int index) {
  // Item 22 becomes environment 23, which checks BtnUnderWater in the second loop below. An
  // environment without a quick button leaves the four unchecked.
  const int environment = index + 1;
  if (!WriteEnvironment(environment)) return;
  for (const QuickButton& button : kQuickButtons) SetCheck(*this, button.name, FALSE, TRUE);
  for (const QuickButton& button : kQuickButtons)
    if (environment == button.environment) SetCheck(*this, button.name, TRUE, TRUE);
}

int CEMHandler::ToggleEnable() {
  // Nonzero counts as on and becomes 0; a switch that cannot be read counts as off and becomes 1.
  const std::int32_t next = Get(kEnable) == 0 ? 1 : 0;
  if (!Done(WriteInt(kEnable, next))) return 1;
  SetCheck(*this, kSwitch, next, FALSE);
  // The switch was set just above and the room size has not changed, so the partial refresh is
  // enough.
  RefreshControls(0, 1);
  Report(*this, kEnable, 1);
  return 1;
}

void CEMHandler::SetEnvironment(int environment) { WriteEnvironment(environment); }

bool CEMHandler::WriteEnvironment(int environment) {
  if (!Done(WriteInt(kEnvironment, environment))) return false;
  Report(*this, kEnvironment, 0);
  return true;
}

void CEMHandler::SetRoomSize(int roomSize) {
  if (Done(WriteInt(kRoomSize, roomSize))) {
    Report(*this, kRoomSize, 0);
    return;
  }
  // The write was refused, so the buttons go back to the size the key still holds rather than
  // staying on the one clicked.
  ShowChoice(*this, kRoomNames, RoomChoice(IntValue(kRoomSize)), TRUE);
}

void CEMHandler::InitDeviceDefaults(std::int32_t kind) {
  // The effect starts switched off, with the size of BtnSmallRoom and the first item of the list.
  static constexpr DefaultValue kDefaults[] = {{kEnable, 0}, {kRoomSize, 0}, {kEnvironment, 1}};
  WriteDefaultsByEnableKey(kind, kDefaults);
}
