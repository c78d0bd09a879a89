// Applying: a stored profile (the default render endpoint's values), its pending format, and the
// factory defaults (every endpoint the file names, once per output terminal).

#include <algorithm>
#include <cmath>

#include "DeviceValues.h"
#include "contract/QuenlinkApi.h"
#include "panel/Strings.h"
#include "profiles/ProfileEngine.h"

using profiles_detail::ReadValue;
using profiles_detail::WriteValue;

namespace {

constexpr std::u16string_view kDefaultDevice = u"DefaultDeviceControl";
constexpr std::u16string_view kOutputTerminal = u"OutputTerminalTypeControl";
constexpr std::u16string_view kDeviceSpecific = u"DeviceSpecificControl";
constexpr std::u16string_view kFormatRecordKey = u"DevFormatControl";
// The three format values in the order they are written one by one.
constexpr std::array<std::u16string_view, 3> kFormatKeys = {u"DevChannelNumControl", u"DevSampleRateControl",
                                                            u"DevBitDepthControl"};
constexpr std::int32_t kFormatValueBytes = 4;
constexpr std::int32_t kSpdifChannels = 2;

// Arguments of the default-device and output-terminal controls.
constexpr std::int32_t kCaptureRole = 0;
constexpr std::int32_t kRenderRole = 1;
constexpr std::int32_t kConsoleRole = 0;
constexpr std::int32_t kTerminalArgument = 0;
constexpr std::int32_t kTerminalMaskArgument = 2;
// Output terminal types: speakers, headphones, digital output.
constexpr std::int32_t kTerminalSpeakers = 1;
constexpr std::int32_t kTerminalHeadphones = 2;
constexpr std::int32_t kTerminalDigital = 3;

bool IsCaptureKind(std::int32_t kind) {
  return kind == kEndpointMicIn || kind == kEndpointLineIn || kind == kEndpointStereoMix ||
         kind == kEndpointDesktopMic || kind == kEndpointSPDIFInRCA || kind == kEndpointSPDIFIn;
}

int FormatSlotOf(std::u16string_view key) {
  const auto it = std::find(kFormatKeys.begin(), kFormatKeys.end(), key);
  return it == kFormatKeys.end() ? -1 : static_cast<int>(it - kFormatKeys.begin());
}

std::int32_t TerminalOfKind(std::int32_t kind, std::int32_t previous) {
  if (kind == kEndpointSpeaker || kind == kEndpointSpeakerQuarter) return kTerminalSpeakers;
  if (kind == kEndpointHeadPhone) return kTerminalHeadphones;
  if (kind == kEndpointSPDIFOut) return kTerminalDigital;
  return previous;
}

std::int32_t WritePrimary(IDriverInstance& driver, std::u16string_view key, std::int32_t value,
                          std::int32_t argument = kTerminalArgument) {
  return driver.SetPropertyOfPrimaryRender(std::u16string(key), &value, kPropertyInt0, 0, &argument, kPropertyInt, 0);
}

bool ReadPrimary(IDriverInstance& driver, std::u16string_view key, std::int32_t argument, std::int32_t* value) {
  void* pointer = value;
  void* args = &argument;
  return driver.GetPropertyOfPrimaryRender(std::u16string(key), &pointer, kPropertyInt0, 0, &args, kPropertyInt, 0, 1,
                                           0) == 0;
}

}  // namespace

BOOL CProfileEngine::ApplyProfile(const std::u16string& key) {
  // The exact test for "UserDefine" stays as the panel has always made it: the user-defined item's own
  // key, "UserDefine$", names no record anyway.
  const ProfileRecord* record = FindRecord(key);
  if (m_Profiles.empty() || key == u"UserDefine" || record == nullptr) return 0;
  if (key == m_CurrentProfileKey) return 1;
  m_Host.StopVirtualSpeakerPanels();
  const std::int32_t renderKind = RenderKind();
  ResetEffectSwitches(ProfileBitOfKind(renderKind), m_Driver);
  WalkProfileTree(record->root.get(), ProfileWalkMode::Applying, nullptr);
  ApplyPendingFormat(renderKind);
  // A profile the device took only in part is not the current one: the current key is then found as
  // for a panel shown anew, from what the device keeps.
  m_CurrentProfileKey = key;
  SelectCurrentProfile();
  m_Host.Refresh();
  m_Host.CheckDevicePanel();
  return 1;
}

int CProfileEngine::ApplyProperty() {
  const std::int32_t kind = ExactProfileEndpointKind(m_Walk.EndpointName(), m_Walk.DataFlow(), 0);
  // A stored profile changes only the default render endpoint; "FactoryDefault.xml" every endpoint it names.
  if (kind != RenderKind() && m_ApplyingAll == 0) return -1;
  const std::u16string key = m_Walk.Key();
  return GetCatalogueValueType(key) == kProfileValueFloat ? ApplyFloatProperty(kind, key)
                                                          : ApplyIntegerProperty(kind, key);
}

int CProfileEngine::ApplyFloatProperty(std::int32_t kind, const std::u16string& key) {
  const auto value = static_cast<float>(ParseDecimal(m_Walk.Value()));
  const bool channelled = key == u"VolumeControl" || key == u"AAVolumeControl";
  const std::int32_t channel = ToInt32(m_Walk.Args());
  float current = 0;
  const bool read = ReadValue(m_Driver, kind, key, kPropertyFloat, 0, &current, channelled ? 0 : 1, 0,
                              channelled ? &channel : nullptr);
  if (read && std::fabs(current - value) < kProfileFloatTolerance) return 0;
  return WriteValue(m_Driver, kind, key, &value, kPropertyFloat, 0, channelled ? &channel : nullptr);
}

int CProfileEngine::ApplyIntegerProperty(std::int32_t kind, const std::u16string& key) {
  const std::int32_t value = ToInt32(m_Walk.Value());
  const bool defaultDevice = key == kDefaultDevice;
  if (defaultDevice && !IsCaptureKind(kind)) m_DefaultDeviceKinds.push_back(kind);
  std::int32_t current = 0;
  const bool read = ReadValue(m_Driver, kind, key, kPropertyInt0, 0, &current, 1);
  if (read && current == value) {
    RememberFormat(key, value, 0);
    return 0;
  }
  if (defaultDevice && IsCaptureKind(kind)) {
    const std::int32_t result = WriteValue(m_Driver, kind, key, &value, kPropertyInt0, 0, &kCaptureRole);
    m_Host.PostOwnerMessage(kDeviceListChangedMessage);
    return result;
  }
  if (defaultDevice) {
    // On a device with output terminals the kinds collected above choose the terminal after a
    // factory-default load instead.
    std::int32_t terminal = 0;
    void* pointer = &terminal;
    std::int32_t argument = kTerminalArgument;
    void* args = &argument;
    if (m_Driver.GetProperty(std::u16string(kOutputTerminal), &pointer, kPropertyInt0, 0, &args, kPropertyInt, 0, 1,
                             0) == 0)
      return -1;
    const std::int32_t result = WriteValue(m_Driver, kind, key, &value, kPropertyInt0, 0, &kRenderRole);
    m_Host.PostOwnerMessage(kDeviceListChangedMessage);
    return result;
  }
  if (key == kDeviceSpecific) {
    const std::int32_t argument = 0;
    return WriteValue(m_Driver, kind, key, &value, kPropertyInt0, 0, &argument);
  }
  if (FormatSlotOf(key) >= 0) {
    RememberFormat(key, value, 1);
    return WriteValue(m_Driver, kind, key, &value, kPropertyInt0, kFormatValueBytes);
  }
  return WriteValue(m_Driver, kind, key, &value, kPropertyInt0, 0);
}

void CProfileEngine::RememberFormat(const std::u16string& key, std::int32_t value, std::int32_t pending) {
  const int slot = FormatSlotOf(key);
  if (slot < 0) return;
  m_PendingFormat[slot] = {pending, value, true};
}

void CProfileEngine::ApplyPendingFormat(std::int32_t kind) {
  int pending = 0;
  for (const PendingFormat& format : m_PendingFormat) pending += format.flag != 0 ? 1 : 0;
  if (kind == kEndpointSPDIFOut) {
    m_PendingFormat[kChannels].value = kSpdifChannels;
    m_PendingFormat[kChannels].named = true;
  }
  // Two or three values change together in one record; when the record cannot be made or is refused,
  // each changed value is written on its own as for a single change.
  if (pending < 2 || !WriteFormatRecord(kind)) {
    for (std::size_t slot = 0; slot < kFormatSlots; ++slot) {
      if (m_PendingFormat[slot].flag == 0) continue;
      WriteValue(m_Driver, kind, std::u16string(kFormatKeys[slot]), &m_PendingFormat[slot].value, kPropertyInt0,
                 kFormatValueBytes);
    }
  }
  ClearPendingFormat();
}

bool CProfileEngine::WriteFormatRecord(std::int32_t kind) {
  // A value the profile did not name is the device's own, never a 0 in the record.
  for (std::size_t slot = 0; slot < kFormatSlots; ++slot) {
    PendingFormat& format = m_PendingFormat[slot];
    if (!format.named &&
        !ReadValue(m_Driver, kind, std::u16string(kFormatKeys[slot]), kPropertyInt0, 0, &format.value, 1))
      return false;
  }
  const quenlink::DeviceFormatRecord record{m_PendingFormat[kSampleRate].value, m_PendingFormat[kBitDepth].value,
                                            m_PendingFormat[kChannels].value};
  return WriteValue(m_Driver, kind, std::u16string(kFormatRecordKey), &record, kPropertyBlock, sizeof record) == 0;
}

void CProfileEngine::ClearPendingFormat() {
  for (PendingFormat& format : m_PendingFormat) format = {};
}

bool CProfileEngine::IsFactoryFileAccepted(IProfileController& controller, const std::u16string& path) {
  m_CheckingOnly = true;
  m_CheckPassed = false;
  m_PathBeingLoaded = path;
  controller.SetListener(this);
  controller.Load(path);
  controller.SetListener(nullptr);
  m_CheckingOnly = false;
  return m_CheckPassed;
}

int CProfileEngine::LoadFactoryDefault() {
  const std::u16string path = m_Folders.program + std::u16string(kFactoryDefaultName);
  IProfileController* controller = GetProfileControl();
  if (controller == nullptr) return 0;
  // The file is read and checked before anything is written: one that cannot be read or is refused
  // changes nothing, not even the output terminal.
  if (!IsFactoryFileAccepted(*controller, path)) return 0;
  // Each load sets the listener again: the effect restore between loads may use the controller itself.
  const auto load = [&] {
    m_ApplyingAll = 1;
    controller->SetListener(this);
    const int loaded = controller->Load(path);
    controller->SetListener(nullptr);
    return loaded;
  };
  int result = 0;
  std::int32_t saved = 0;
  m_DefaultDeviceKinds.clear();
  if (!ReadPrimary(m_Driver, kOutputTerminal, kTerminalArgument, &saved)) {
    result = load();
  } else {
    std::int32_t supported = 0;
    ReadPrimary(m_Driver, kOutputTerminal, kTerminalMaskArgument, &supported);
    // Each terminal type's endpoint is configured while it is the active output.
    for (const std::int32_t terminal : {kTerminalSpeakers, kTerminalHeadphones}) {
      if ((supported & (1 << (terminal - 1))) == 0) continue;
      WritePrimary(m_Driver, kOutputTerminal, terminal);
      m_Driver.EnumerateDevices();
      m_Host.RestoreAllEffects();
      WritePrimary(m_Driver, kDefaultDevice, 1, kConsoleRole);
      result = load();
    }
    RestoreOutputTerminal(saved);
    m_Driver.EnumerateDevices();
    m_Host.PostOwnerMessage(kDeviceListChangedMessage);
  }
  m_ApplyingAll = 0;
  // The format values a factory load remembered belong to no single endpoint; the next profile
  // applied starts without them.
  ClearPendingFormat();
  return result;
}

void CProfileEngine::RestoreOutputTerminal(std::int32_t saved) {
  std::int32_t previous = kTerminalSpeakers;
  while (!m_DefaultDeviceKinds.empty()) {
    previous = TerminalOfKind(m_DefaultDeviceKinds.back(), previous);
    m_DefaultDeviceKinds.pop_back();
    if (WritePrimary(m_Driver, kOutputTerminal, previous) == 0) return;
  }
  WritePrimary(m_Driver, kOutputTerminal, saved);
}
