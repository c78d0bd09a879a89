// The device services that are not plain property reads and writes: channel test sounds, monitoring
// of the capture inputs, and the ASIO panel.

#include <array>

#include "Internal.h"
#include "app/SettingFile.h"
#include "framework/DriverInstance.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The speaker bit of the channel mask each test channel plays on; any other channel plays front left.
constexpr std::array<std::uint32_t, 8> kChannelMasks = {0x1, 0x2, 0x10, 0x20, 0x4, 0x8, 0x200, 0x400};
constexpr std::uint32_t kFrontLeft = 0x1;

std::uint32_t SpeakerMask(std::int32_t channel) {
  return channel >= 0 && channel < static_cast<std::int32_t>(kChannelMasks.size()) ? kChannelMasks[channel]
                                                                                    : kFrontLeft;
}

// The capture inputs that can be monitored, in the order their monitoring is restored, with the
// setting that says whether it was on. "AuxIn" has no endpoint name of its own.
struct ListenEndpoint {
  const char16_t* name;
  std::int32_t kind;
  int CSettingFile::*setting;
};
constexpr std::array<ListenEndpoint, 3> ListenEndpointTable = {{
    {u"MicIn", kEndpointMicIn, &CSettingFile::MicInListenToDevice},
    {u"LineIn", kEndpointLineIn, &CSettingFile::LineInListenToDevice},
    {u"AuxIn", kEndpointAuxIn, &CSettingFile::AuxInListenToDevice},
}};

}  // namespace

// ---- test sounds ---------------------------------------------------------------------------------

int CDriverInstance::PlayChannelSound(const std::u16string& path, std::int32_t channel) {
  DeviceIdentity identity{};
  {
    Guard guard(m_DeviceListLock);
    if (m_Config.playTestSound == nullptr || m_pCurrentDevice == nullptr) return 0;
    identity = m_pCurrentDevice->identity;
  }
  constexpr std::int32_t kLoops = -1;
  return m_Config.playTestSound(path.c_str(), SpeakerMask(channel), &identity, kLoops) == 0 ? 1 : 0;
}

int CDriverInstance::StopChannelSound() {
  {
    Guard guard(m_DeviceListLock);
    if (m_Config.stopTestSound == nullptr || m_pCurrentDevice == nullptr) return 0;
  }
  return m_Config.stopTestSound() == 0 ? 1 : 0;
}

int CDriverInstance::CloseChannelSound() {
  {
    Guard guard(m_DeviceListLock);
    if (m_Config.closeTestSound == nullptr || m_pCurrentDevice == nullptr) return 0;
  }
  return m_Config.closeTestSound() == 0 ? 1 : 0;
}

// ---- monitoring ----------------------------------------------------------------------------------

std::int32_t CDriverInstance::StartListen(DeviceRecord* device) {
  if (m_Config.runListen == nullptr) return 0;
  DeviceIdentity identity = device->identity;
  return m_Config.runListen(&identity);
}

std::int32_t CDriverInstance::StopListen(DeviceRecord* device) {
  if (m_Config.stopListen == nullptr) return 0;
  DeviceIdentity identity = device->identity;
  return m_Config.stopListen(&identity);
}

// The device-list lock is held. The device and the flag of the capture input of the kind (the
// desktop microphone shares the microphone's); false for another kind.
bool CDriverInstance::ListenRole(std::int32_t kind, DeviceRecord** device, std::int32_t** idle) {
  switch (kind) {
    case kEndpointMicIn:
    case kEndpointDesktopMic:
      *device = m_pMicInDevice;
      *idle = &m_MicListenIdle;
      return true;
    case kEndpointLineIn:
      *device = m_pLineInDevice;
      *idle = &m_LineListenIdle;
      return true;
    case kEndpointAuxIn:
      *device = m_pAuxInDevice;
      *idle = &m_AuxListenIdle;
      return true;
    default: return false;
  }
}

int CDriverInstance::SetListen(std::int32_t kind, std::int32_t on) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = nullptr;
  std::int32_t* idle = nullptr;
  if (!ListenRole(kind, &device, &idle) || device == nullptr) return 0;
  const std::int32_t stopped = StopListen(device);
  if (stopped == 0) *idle = 1;
  // A failed stop of monitoring that never started leaves the flag 1: it is started all the same.
  if (on != 0 && *idle == 1) {
    if (StartListen(device) != 0) return 0;
    *idle = 0;
    return 1;
  }
  return stopped == 0 ? 1 : 0;
}

void CDriverInstance::StopAllListen(std::int32_t force) {
  Guard guard(m_DeviceListLock);
  for (std::int32_t kind : {kEndpointMicIn, kEndpointLineIn, kEndpointAuxIn}) {
    DeviceRecord* device = nullptr;
    std::int32_t* idle = nullptr;
    ListenRole(kind, &device, &idle);
    if (device != nullptr && StopListen(device) == 0) *idle = 1;
    if (force != 0) *idle = 1;
  }
}

void CDriverInstance::RestoreListenStates() {
  const CSettingFile* settings = framework_detail::Settings();
  if (settings == nullptr) return;
  for (const ListenEndpoint& row : ListenEndpointTable)
    if (settings->*row.setting == 1) SetListen(row.kind, 1);
}

std::int32_t CDriverInstance::GetListenIdle(std::int32_t kind) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = nullptr;
  std::int32_t* idle = nullptr;
  return ListenRole(kind, &device, &idle) ? *idle : -1;
}

// ---- the ASIO panel ------------------------------------------------------------------------------

void CDriverInstance::OpenAsioPanel() {
  const std::u16string text = GetAsioGuid();
  quenlink::Guid guid{};
  // The plain form without braces; a text that does not convert opens nothing.
  if (m_Config.showAsioPanel == nullptr || text.empty() || !ParseGuidText(text, false, &guid)) return;
  m_Config.showAsioPanel(&guid);
}
