// The device list: enumeration, capability probes, roles, the current device and the endpoint-name
// operations.

#include <algorithm>
#include <climits>

#include "Internal.h"
#include "app/PanorelApp.h"
#include "framework/DriverInstance.h"
#include "panel/Strings.h"
#include "win32/ini.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// A library that reports more devices than this is not believed beyond this many.
constexpr std::uint32_t kMaxDevicesPerFlow = 256;
// ReadDeviceInfo reads items up to index 6, so a shorter list must be refused.
constexpr std::size_t kFeatureItems = 7;
constexpr std::int32_t kRoleArgument = 0;
constexpr std::int32_t kCommunicationsArgument = 2;
constexpr std::size_t kCodeUnits = 4;
constexpr DWORD kAsioGuidUnits = 100;

// Narrower than the lenient check in ReadDeviceInfo, which also admits state 8: such a device is
// listed but gets none of the roles in AssignRoles.
bool IsUsable(const DeviceRecord& record) { return record.identity.state >= 1 && record.identity.state <= 4; }

bool OneOf(std::int32_t kind, std::initializer_list<std::int32_t> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

using framework_detail::IsActive;
using framework_detail::Settings;

}  // namespace

bool framework_detail::IsActive(const DeviceRecord* record) {
  return record != nullptr && record->identity.state == quenlink::kStateActive;
}

// Takes the four units after each prefix: "usb\vid_12ab&pid_34cd" gives "12ab" and "34cd". The
// ven_ and dev_ forms are tried only when vid_ or pid_ is absent. The search is case-sensitive and
// expects lower case. Both outputs stay untouched unless both codes are found.
bool FindHardwareIdCodes(std::u16string_view id, std::u16string* vendor, std::u16string* product) {
  const auto find = [&](std::u16string_view first, std::u16string_view second) {
    const size_t at = id.find(first);
    return at != std::u16string_view::npos ? at : id.find(second);
  };
  const size_t vendorAt = find(u"vid_", u"ven_");
  const size_t productAt = find(u"pid_", u"dev_");
  if (vendorAt == std::u16string_view::npos || productAt == std::u16string_view::npos) return false;
  *vendor = std::u16string(id.substr(vendorAt + 4, kCodeUnits));
  *product = std::u16string(id.substr(productAt + 4, kCodeUnits));
  return true;
}

// The driver call takes pointers to pointers, hence the local copies; the argument is copied so
// that the caller's constant is not handed out. A null `arg` sends no argument at all. True means
// the driver returned 0.
bool CDriverInstance::ReadValue(DeviceRecord* device, const char16_t* key, std::int32_t type, const std::int32_t* arg,
                                std::int32_t argType, bool updateCache, void* value) {
  std::int32_t argument = arg != nullptr ? *arg : 0;
  void* valuePointer = value;
  void* argPointer = &argument;
  return DriverGetProperty(device, key, &valuePointer, type, 0, arg != nullptr ? &argPointer : nullptr, argType, 0,
                           updateCache ? 1 : 0, 0) == 0;
}

// The buffer is 512 bytes, which is 256 units. `text` changes only on success, so callers can keep
// an earlier value after a failure.
bool CDriverInstance::ReadText(DeviceRecord* device, const char16_t* key, std::u16string* text) {
  constexpr std::int32_t kTextBytes = 512;
  char16_t buffer[kTextBytes / sizeof(char16_t)] = {};
  void* pointer = buffer;
  if (DriverGetProperty(device, key, &pointer, kPropertyText, kTextBytes, nullptr, 0, 0, 1, 0) != 0) return false;
  *text = framework_detail::BufferText(buffer, sizeof buffer);
  return true;
}

// Must hold before DeviceCount or ListDevice runs, since they call these function pointers
// unchecked.
bool CDriverInstance::CanEnumerate() const {
  return m_Config.createDeviceList != nullptr && m_Config.getDeviceCount != nullptr && m_Config.getDeviceById != nullptr;
}

// The call's result is not looked at; a call that leaves the count unwritten yields 0, so nothing
// is enumerated for that flow.
std::uint32_t CDriverInstance::DeviceCount(std::int32_t flow) {
  std::uint32_t count = 0;
  m_Config.getDeviceCount(flow, &count);
  return std::min(count, kMaxDevicesPerFlow);
}

// Fills in the device id and the feature words, and returns false for a device that should not be
// listed. `lenient` also admits states 2, 3, 4 and 8. In the comma-separated features,
// "1,0,0,0,5,0,2" gives the words 1, 5 and 2. A failure can leave the record partly filled, so its
// contents count only after true.
bool CDriverInstance::ReadDeviceInfo(DeviceRecord& record, bool lenient) {
  const DeviceIdentity& identity = record.identity;
  if (identity.endpointKind <= 0) return false;
  if (identity.state != quenlink::kStateActive && !(lenient && OneOf(identity.state, {2, 3, 4, 8}))) return false;
  std::u16string text;
  if (!ReadText(&record, u"GetDeviceID", &text)) return false;
  record.deviceId = text;
  if (!ReadText(&record, u"GetSupportFeature", &text)) return false;
  std::vector<std::u16string> items;
  SplitString(items, text, u",");
  if (items.size() < kFeatureItems) return false;
  record.featureWord0 = ToInt32(items[0]);
  record.featureWord1 = ToInt32(items[4]);
  record.featureWord2 = ToInt32(items[6]);
  return true;
}

// Counts from the library with temporary records and leaves m_DeviceList and the roles alone. An
// inactive device is looked for only when the strict check fails.
std::int32_t CDriverInstance::CountActiveDevices() {
  if (!CanEnumerate() || m_Config.createDeviceList() != 0) return 0;
  std::int32_t active = 0;
  std::uint32_t listed = 0;
  bool inactivePresent = false;
  for (std::int32_t flow : {quenlink::kFlowRender, quenlink::kFlowCapture}) {
    const std::uint32_t count = DeviceCount(flow);
    listed += count;
    for (std::uint32_t index = 0; index < count; ++index) {
      DeviceRecord record;
      m_Config.getDeviceById(flow, index, &record.identity);
      if (ReadDeviceInfo(record, false)) ++active;
      else if (ReadDeviceInfo(record, true)) inactivePresent = true;
    }
  }
  // Set only when the library lists exactly one device over both flows and that one is readable
  // but inactive. With one inactive render device and no capture device, the function returns 0
  // and sets this. It is not reset here.
  if (listed == 1 && active == 0 && inactivePresent) m_PresentButInactive = 1;
  return active;
}

// The first matching device keeps a role, so the enumeration order decides between several. Runs
// while identity.flow still holds what the library reported, before ListDevice overwrites it.
void CDriverInstance::AssignRoles(DeviceRecord* record) {
  if (!IsUsable(*record)) return;
  const std::int32_t kind = record->identity.endpointKind;
  const bool render = record->identity.flow == quenlink::kFlowRender;
  const bool capture = record->identity.flow == quenlink::kFlowCapture;
  // Only a render device can take the render roles (a capture input reported with a render kind
  // must not become the device the output writes go to).
  const auto take = [&](DeviceRecord*& role, bool applies) {
    if (role == nullptr && applies) role = record;
  };
  take(m_pPrimaryRender, render && OneOf(kind, {1, 7, 4, 12}));
  take(m_pPrimarySpeaker, render && OneOf(kind, {1, 12}));
  take(m_pMicInDevice, capture && kind == kEndpointMicIn);
  take(m_pLineInDevice, capture && kind == kEndpointLineIn);
  take(m_pAuxInDevice, capture && kind == kEndpointAuxIn);
}

// Expects identity.flow and the endpoint kind already corrected by ListDevice. Each probe asks the
// driver for a property, and for several of them a successful read is itself the answer, whatever
// value comes back.
void CDriverInstance::ProbeCapabilities(DeviceRecord& record, std::int32_t flow) {
  const std::int32_t kind = record.identity.endpointKind;
  const bool active = record.identity.state == quenlink::kStateActive;
  std::int32_t number = 0;
  float level = 0;
  const std::int32_t zero = 0;
  if (flow == quenlink::kFlowRender) {
    // Here the value counts as well: the read must succeed and give exactly 1.
    const auto supported = [&](const char16_t* key) {
      return ReadValue(&record, key, kPropertyInt, nullptr, 0, true, &number) && number == 1 ? 1 : 0;
    };
    record.supportsDolbyDigitalLive = supported(u"IsSupportDolbyDigitalLive");
    record.supportsDTSInteractive = supported(u"IsSupportDTSInteractive");
    record.supportsQuavSurround71 = supported(u"IsSupportQuavSurround71");
    if (active && (kind == kEndpointSpeaker || kind == kEndpointHeadPhone))
      record.supportsHWEQ = ReadValue(&record, u"HWEQBassControl", kPropertyFloat, nullptr, 0, true, &level) &&
                            ReadValue(&record, u"HWEQTrebleControl", kPropertyFloat, nullptr, 0, true, &level);
    // This flag belongs to the whole instance, not the record: one active headphone that answers
    // is enough.
    if (active && kind == kEndpointHeadPhone &&
        ReadValue(&record, u"HPAmplifierControl", kPropertyInt0, &zero, 0, false, &number))
      m_HPAmplifierPresent = 1;
  }
  if (flow == quenlink::kFlowCapture && active && (kind == kEndpointMicIn || kind == kEndpointDesktopMic)) {
    const bool boost = m_Vista ? ReadValue(&record, u"BoostControl", kPropertyFloat, &zero, 0, false, &level)
                               : ReadValue(&record, u"BoostControl", kPropertyInt, nullptr, 0, true, &number);
    // A successful read is not enough for a USB device when m_Vista is off: it is still marked as
    // having no boost.
    if (boost) record.supportsBoost = !m_Vista && IsUsbDevice(record) ? 0 : 1;
  }
  // Asked for both flows and in any listed state. With m_Vista off the rule is the reverse of the
  // boost one: only a USB device that answers gets 1.
  if (ReadValue(&record, u"AGCControl", kPropertyInt, nullptr, 0, true, &number))
    record.supportsAGC = !m_Vista && !IsUsbDevice(record) ? 0 : 1;
}

// Builds one record, or returns null for a device not to be listed. The roles keep raw pointers to
// the record. Moving the unique_ptr into the list does not move the record, so they stay valid,
// but nothing after AssignRoles may drop it.
std::unique_ptr<DeviceRecord> CDriverInstance::ListDevice(std::int32_t flow, std::uint32_t index) {
  auto record = std::make_unique<DeviceRecord>();
  m_Config.getDeviceById(flow, index, &record->identity);
  // Saved before identity.flow is replaced by the flow that was asked for; RefreshDefaultDevices
  // later needs the reported one to choose between the two default roles.
  record->reportedFlow = record->identity.flow;
  if (!ReadDeviceInfo(*record, true)) return nullptr;
  AssignRoles(record.get());
  std::int32_t isDefault = 0;
  // Unlike the roles in AssignRoles, a later device that reports itself as default replaces an
  // earlier one.
  if (ReadValue(record.get(), u"DefaultDeviceControl", kPropertyInt, &kRoleArgument, 1, true, &isDefault) &&
      isDefault != 0)
    (record->reportedFlow == quenlink::kFlowRender ? m_pDefaultRender : m_pDefaultCapture) = record.get();
  // Done after the roles are assigned, which depend on the reported kind and flow, and before the
  // probes, which depend on the corrected ones.
  DeviceIdentity& identity = record->identity;
  if ((identity.endpointKind == kEndpointSPDIFOut || identity.endpointKind == kEndpointSPDIFInRCA) &&
      flow == quenlink::kFlowCapture)
    identity.endpointKind = kEndpointSPDIFIn;
  identity.flow = flow;
  ProbeCapabilities(*record, flow);
  return record;
}

// If the library cannot build its list, the old records and roles stay in place, and the name and
// GUID are read again for the old current device. Render devices are listed before capture
// devices, which decides every "first match" search in the list.
void CDriverInstance::EnumerateDevices() {
  Guard guard(m_DeviceListLock);
  if (CanEnumerate() && m_Config.createDeviceList() == 0) {
    ClearDeviceList();
    for (std::int32_t flow : {quenlink::kFlowRender, quenlink::kFlowCapture}) {
      const std::uint32_t count = DeviceCount(flow);
      for (std::uint32_t index = 0; index < count; ++index)
        if (auto record = ListDevice(flow, index)) m_DeviceList.push_back(std::move(record));
    }
    SelectCurrentAfterEnumeration();
    RolesChanged();
  }
  StoreFriendlyName();
  LoadAsioGuid();
}

// Tries the kind saved in the settings first. If the first device of that kind is not active,
// SelectCurrentOfKind leaves no current device, and the default one is tried instead. With no
// active default either, there is no current device.
void CDriverInstance::SelectCurrentAfterEnumeration() {
  if (m_DeviceList.empty()) {
    m_pCurrentDevice = nullptr;
    return;
  }
  if (const CSettingFile* settings = Settings()) {
    const std::u16string last = settings->GetLastAPOName();
    const std::int32_t kind = ::EndpointKindFromPrefix(last);
    if (!last.empty() && kind > 0) SelectCurrentOfKind(kind);
  }
  if (m_pCurrentDevice == nullptr) SelectDefaultAsCurrent();
}

void CDriverInstance::StoreFriendlyName() {
  std::u16string name;
  CSettingFile* settings = Settings();
  if (m_pCurrentDevice != nullptr && ReadText(m_pCurrentDevice, u"GetDeviceFriendlyName", &name) && settings != nullptr)
    settings->AudioDevice = name;
}

// Cleared first, so a device without codes or without an entry ends with an empty GUID rather than
// the previous device's.
void CDriverInstance::LoadAsioGuid() {
  m_AsioGuid.clear();
  std::u16string id, vendor, product;
  if (m_pCurrentDevice == nullptr || !ReadText(m_pCurrentDevice, u"GetDeviceID", &id) ||
      !FindHardwareIdCodes(id, &vendor, &product))
    return;
  // The section name is both codes joined in upper case: "12ab" and "34cd" look up [12AB34CD].
  std::u16string section = vendor + product;
  MakeUpperAscii(section);
  char16_t guid[kAsioGuidUnits] = {};
  const std::u16string file = m_ProgramFolder + u"ASIO.ini";
  // A null default gives an empty string when the section or key is missing. The size includes the
  // terminator, so at most 99 units are read.
  GetPrivateProfileStringW(section.c_str(), u"GUID", nullptr, guid, kAsioGuidUnits, file.c_str());
  m_AsioGuid = guid;
}

std::u16string CDriverInstance::GetAsioGuid() {
  Guard guard(m_DeviceListLock);
  return m_AsioGuid;
}

// Nulls the pointers into the records before freeing them. The caller must hold m_DeviceListLock.
void CDriverInstance::ClearDeviceList() {
  m_pCurrentDevice = m_pDefaultRender = m_pDefaultCapture = m_pPrimaryRender = m_pPrimarySpeaker = nullptr;
  m_pMicInDevice = m_pLineInDevice = m_pAuxInDevice = nullptr;
  m_DeviceList.clear();
}

// Asks the devices themselves instead of using the stored default roles. As render devices come
// first in the list, an active default render device wins over a default capture one. Returns 0
// and leaves the current device as it was when none qualifies.
int CDriverInstance::SelectDefaultAsCurrent() {
  for (const auto& record : m_DeviceList) {
    std::int32_t isDefault = 0;
    if (IsActive(record.get()) &&
        ReadValue(record.get(), u"DefaultDeviceControl", kPropertyInt, &kRoleArgument, 1, true, &isDefault) &&
        isDefault != 0) {
      m_pCurrentDevice = record.get();
      return 1;
    }
  }
  return 0;
}

// Returns 1 when the selection changed, which includes losing it: if the first device of the kind
// is inactive, the current device becomes null. Returns 0 when that kind is already current or not
// listed.
int CDriverInstance::SelectCurrentOfKind(std::int32_t kind) {
  if (kind <= 0 || (m_pCurrentDevice != nullptr && m_pCurrentDevice->identity.endpointKind == kind)) return 0;
  DeviceRecord* record = FirstOfKind(kind, INT32_MIN, INT32_MAX);
  if (record == nullptr) return 0;
  m_pCurrentDevice = IsActive(record) ? record : nullptr;
  return 1;
}

// The outer guard keeps the selection and the name it records together; MakeCurrentDevice takes
// the same recursive lock again. GetVolumePanelName later returns this name.
int CDriverInstance::SelectCurrentDevice(const std::u16string& panelName) {
  Guard guard(m_DeviceListLock);
  const int changed = MakeCurrentDevice(panelName);
  if (m_pCurrentDevice != nullptr) m_pCurrentDevice->panelName = panelName;
  return changed;
}

// RolesChanged is called even when the selection stayed the same.
int CDriverInstance::MakeCurrentDevice(const std::u16string& panelName) {
  Guard guard(m_DeviceListLock);
  const int changed = SelectCurrentOfKind(::EndpointKindFromPrefix(panelName));
  RolesChanged();
  return changed;
}

// Reads the default flags again without rebuilding the list, so the record pointers stay valid.
// Returns 1 if either default role moved or was lost.
int CDriverInstance::RefreshDefaultDevices() {
  Guard guard(m_DeviceListLock);
  bool changed = false;
  bool seen[2] = {false, false};
  for (const auto& record : m_DeviceList) {
    std::int32_t isDefault = 0;
    if (!ReadValue(record.get(), u"DefaultDeviceControl", kPropertyInt, &kRoleArgument, 1, true, &isDefault) ||
        isDefault == 0)
      continue;
    const bool render = record->reportedFlow == quenlink::kFlowRender;
    DeviceRecord*& role = render ? m_pDefaultRender : m_pDefaultCapture;
    // Compared before the assignment below, which would otherwise hide the change.
    changed = changed || role != record.get();
    role = record.get();
    seen[render ? 0 : 1] = true;
  }
  // A role for which no device reported itself as default is cleared, so it does not keep naming
  // the former one.
  for (auto [role, wasSeen] : {std::pair{&m_pDefaultRender, seen[0]}, std::pair{&m_pDefaultCapture, seen[1]}}) {
    if (wasSeen || *role == nullptr) continue;
    *role = nullptr;
    changed = true;
  }
  RolesChanged();
  return changed ? 1 : 0;
}

int CDriverInstance::SetDefaultRender(const std::u16string& name) {
  return SetDefaultOfKind(::EndpointKindFromName(name), true);
}

int CDriverInstance::SetDefaultCapture(const std::u16string& name) {
  return SetDefaultOfKind(::EndpointKindFromName(name), false);
}

// Returns 0 when nothing was tried: the kind does not fit the direction, is already the default,
// or is not listed. Returns 1 once the device has been asked, even if it refused; the role then
// stays as it was.
int CDriverInstance::SetDefaultOfKind(std::int32_t kind, bool render) {
  const bool allowed = render ? OneOf(kind, {1, 7, 4, 9, 12}) : OneOf(kind, {2, 3, 8, 10, 11, 104});
  if (!allowed) return 0;
  Guard guard(m_DeviceListLock);
  DeviceRecord*& role = render ? m_pDefaultRender : m_pDefaultCapture;
  if (role != nullptr && role->identity.endpointKind == kind) return 0;
  DeviceRecord* record = FirstOfKind(kind, INT32_MIN, INT32_MAX);
  if (record == nullptr) return 0;
  const std::int32_t on = 1;
  if (DriverSetProperty(record, u"DefaultDeviceControl", &on, kPropertyInt, 0, &kRoleArgument, 1, 0) != 0) return 1;
  // The role is the one the list reads back ("DefaultDeviceControl" of kRoleArgument): once the device
  // took that write, it keeps the record as the default whatever it answers for communications.
  role = record;
  RolesChanged();
  DriverSetProperty(record, u"DefaultDeviceControl", &on, kPropertyInt, 0, &kCommunicationsArgument, 1, 0);
  return 1;
}

// Tries 8, 6, 4 and 2 channels and keeps the first count the driver accepts: if 8 is refused and 6
// accepted, the answer is 6. The result is cached in the record. A 0 is not remembered, so the
// next call probes again.
std::int32_t CDriverInstance::ProbeMaxChannels(DeviceRecord* record) {
  if (record == nullptr) return 0;
  if (record->maxChannels != 0) return record->maxChannels;
  for (std::uint16_t channels : {8, 6, 4, 2}) {
    quenlink::FormatQueryArgs query{channels, 16, 44100};
    std::int32_t supported = 0;
    void* valuePointer = &supported;
    void* argPointer = &query;
    if (DriverGetProperty(record, u"IsSupportFormat", &valuePointer, kPropertyInt, 0, &argPointer, kPropertyBlock,
                          sizeof query, 1, 0) == 0 &&
        supported == 1)
      return record->maxChannels = channels;
  }
  return 0;
}

std::int32_t CDriverInstance::GetMaxChannels(std::int32_t useCurrent) {
  Guard guard(m_DeviceListLock);
  return ProbeMaxChannels(useCurrent != 0 ? m_pCurrentDevice : m_pDefaultRender);
}

bool CDriverInstance::IsUsbDevice(const DeviceRecord& record) const {
  return record.deviceId.find(u"usb\\") != std::u16string::npos;
}

// The state bounds are inclusive; INT32_MIN to INT32_MAX accepts any state. The pointer is good
// only until the list is cleared, so callers hold the lock while using it.
DeviceRecord* CDriverInstance::FirstOfKind(std::int32_t kind, std::int32_t minState, std::int32_t maxState) {
  for (const auto& record : m_DeviceList)
    if (record->identity.endpointKind == kind && record->identity.state >= minState && record->identity.state <= maxState)
      return record.get();
  return nullptr;
}

std::u16string CDriverInstance::NameOf(const DeviceRecord* record) const {
  return record != nullptr ? ::EndpointKindName(record->identity.endpointKind) : u"";
}

// AssignRoles also gives the role to inactive devices, so holding it is not enough.
int CDriverInstance::HasPrimaryRender() {
  Guard guard(m_DeviceListLock);
  return IsActive(m_pPrimaryRender) ? 1 : 0;
}

int CDriverInstance::HasPrimarySpeaker() {
  Guard guard(m_DeviceListLock);
  return IsActive(m_pPrimarySpeaker) ? 1 : 0;
}

std::u16string CDriverInstance::GetDefaultRenderName() {
  Guard guard(m_DeviceListLock);
  return NameOf(m_pDefaultRender);
}

std::u16string CDriverInstance::GetDefaultCaptureName() {
  Guard guard(m_DeviceListLock);
  return NameOf(m_pDefaultCapture);
}

std::u16string CDriverInstance::GetCurrentDeviceName() {
  Guard guard(m_DeviceListLock);
  return NameOf(m_pCurrentDevice);
}

// Empty when the role's holder is inactive, unlike the default and current names, which are
// returned in any state.
std::u16string CDriverInstance::GetPrimaryRenderName() {
  Guard guard(m_DeviceListLock);
  return HasPrimaryRender() != 0 ? NameOf(m_pPrimaryRender) : u"";
}

std::u16string CDriverInstance::GetPrimarySpeakerName() {
  Guard guard(m_DeviceListLock);
  return HasPrimarySpeaker() != 0 ? NameOf(m_pPrimarySpeaker) : u"";
}

std::vector<std::int32_t> CDriverInstance::AppendDefaultRenderKind(std::vector<std::int32_t> kinds) {
  Guard guard(m_DeviceListLock);
  if (m_pDefaultRender != nullptr) kinds.push_back(m_pDefaultRender->identity.endpointKind);
  return kinds;
}

// Returns the masked bit itself, so the result is 0 or 2; test it against zero, not against 1.
std::int32_t CDriverInstance::IsAsioSupported() {
  Guard guard(m_DeviceListLock);
  return m_pDefaultRender != nullptr ? (m_pDefaultRender->featureWord2 & 0x2) : 0;
}

std::int32_t CDriverInstance::GetEndpointState(const std::u16string& name) {
  const std::int32_t kind = ::EndpointKindFromName(name);
  if (kind <= 0) return 0;
  Guard guard(m_DeviceListLock);
  const DeviceRecord* record = FirstOfKind(kind, INT32_MIN, INT32_MAX);
  return record != nullptr ? record->identity.state : 0;
}

// Falls back to the endpoint name with "Vol" appended until SelectCurrentDevice has stored a panel
// name. Enumeration makes new records, so stored names are lost then.
std::u16string CDriverInstance::GetVolumePanelName(const std::u16string& endpointName) {
  const std::int32_t kind = ::EndpointKindFromName(endpointName);
  if (kind <= 0) return u"";
  Guard guard(m_DeviceListLock);
  const DeviceRecord* record = FirstOfKind(kind, INT32_MIN, INT32_MAX);
  return record != nullptr && !record->panelName.empty() ? record->panelName : endpointName + u"Vol";
}

// `identity` is left unchanged when no active device of the kind is listed, so the caller should
// initialise it.
void CDriverInstance::GetDeviceIdentity(DeviceIdentity& identity, std::int32_t kind) {
  if (kind <= 0) return;
  Guard guard(m_DeviceListLock);
  if (const DeviceRecord* record = FirstOfKind(kind, quenlink::kStateActive, quenlink::kStateActive))
    identity = record->identity;
}

// The leading :: picks the free function; without it each of these members would call itself.
std::int32_t CDriverInstance::EndpointKindFromName(const std::u16string& name) { return ::EndpointKindFromName(name); }
std::int32_t CDriverInstance::EndpointKindFromPrefix(const std::u16string& name) {
  return ::EndpointKindFromPrefix(name);
}
std::u16string CDriverInstance::EndpointKindName(std::int32_t kind) { return ::EndpointKindName(kind); }

std::int32_t CDriverInstance::GetDeviceListSize() {
  Guard guard(m_DeviceListLock);
  return static_cast<std::int32_t>(m_DeviceList.size());
}

// Counts in the stored list, whereas CountActiveDevices asks the library again.
std::int32_t CDriverInstance::CountListedActiveDevices() {
  Guard guard(m_DeviceListLock);
  return static_cast<std::int32_t>(
      std::count_if(m_DeviceList.begin(), m_DeviceList.end(), [](const auto& record) { return IsActive(record.get()); }));
}

// Returns copies, so the caller can read them without the lock while the list is rebuilt.
std::vector<DeviceRecord> CDriverInstance::GetDeviceList() {
  Guard guard(m_DeviceListLock);
  std::vector<DeviceRecord> list;
  for (const auto& record : m_DeviceList) list.push_back(*record);
  return list;
}

// The order of RoleHolders must match the values of DeviceRole. A role nobody holds is null,
// matches no record and gives -1. The index holds only until the next enumeration.
std::int32_t CDriverInstance::GetRoleIndex(DeviceRole role) {
  Guard guard(m_DeviceListLock);
  const DeviceRecord* holder = RoleHolders()[static_cast<std::size_t>(role)];
  for (std::size_t i = 0; i < m_DeviceList.size(); ++i)
    if (m_DeviceList[i].get() == holder) return static_cast<std::int32_t>(i);
  return -1;
}
