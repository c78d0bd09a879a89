// The adapter-common object: creation, interfaces, what it forwards to the created device, its
// component id and its end.

#include "adapter/AdapterCommon.h"

#include <cstring>

#include "common/StreamEngineInterface.h"

namespace {

constexpr ULONG kFineTimerResolution = 10000;  // 1 ms in 100 ns units

// The USB-audio manufacturer and product GUIDs of a vendor and product id, and the USB audio
// component GUID.
constexpr ULONG kUsbAudioMidBase = 0x4E1CECD2;
constexpr ULONG kUsbAudioPidBase = 0xABCC5A5E;
constexpr GUID kUsbAudioMid = {kUsbAudioMidBase, 0x1679, 0x463B, {0xA7, 0x2F, 0xA5, 0xBF, 0x64, 0xC8, 0x6E, 0xBA}};
constexpr GUID kUsbAudioPid = {kUsbAudioPidBase, 0xC263, 0x463B, {0xA7, 0x2F, 0xA5, 0xBF, 0x64, 0xC8, 0x6E, 0xBA}};
constexpr GUID kComponentUsbAudio = {0x8F1275F0, 0x26E9, 0x4264, {0xBA, 0x4D, 0x39, 0xFF, 0xF0, 0x1D, 0x94, 0xAA}};

}  // namespace

CAdapterCommon::CAdapterCommon() : AudioHal(nullptr) {
  KeInitializeSpinLock(&m_IdleLock);
  // The DPC gets the bare object pointer and holds no reference, so StopIdleMachinery must have
  // flushed it before the memory goes.
  KeInitializeDpc(&m_IdleDpc, OnIdleTimer, this);
  KeInitializeTimer(&m_IdleTimer);
  // Both events start set: with no idle request and no power change outstanding, a wait on them
  // returns at once. m_WorkItemsDone starts clear because m_WorkItems starts at 1 and only the
  // stop path can take it to 0.
  KeInitializeEvent(&m_IdleDone, NotificationEvent, TRUE);
  KeInitializeEvent(&m_D0Done, NotificationEvent, TRUE);
  KeInitializeEvent(&m_WorkItemsDone, NotificationEvent, FALSE);
  InitializeListHead(&m_AsioOpens);
  KeInitializeSpinLock(&m_AsioLock);
  HoldTimerResolution(true);
}

NTSTATUS NewAdapterCommon(IAudioHal** adapter) {
  if (adapter == nullptr) return STATUS_INVALID_PARAMETER;
  // This form of new returns NULL when the pool is exhausted, and that NULL is stored first, so
  // the caller's pointer is defined on both outcomes.
  auto* object = new (NonPagedPool, CAdapterCommon::kObjectTag) CAdapterCommon();
  *adapter = object;
  if (object == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  object->AddRef();
  return STATUS_SUCCESS;
}

// Runs on the last Release, before the destructor, while calls through the device still work. The
// order matters: idle work is ended first so that nothing queued reaches a released device, then
// low-latency streaming is shut down, which still needs the device's engines. Only m_Device
// carries a reference to drop; the other pointers lead into the same device and are just cleared.
void CAdapterCommon::OnFinalRelease() {
  StopIdleMachinery();
  AsioShutDown();
  if (m_Device != nullptr) m_Device->Release();
  m_Device = nullptr;
  m_DeviceHal = nullptr;
  m_DevicePower = nullptr;
  m_DeviceTopology = nullptr;
}

// The device is gone by now, so the descriptor that GetConfigurationDescriptor lent out can be
// freed.
CAdapterCommon::~CAdapterCommon() {
  FreeResources();
  m_ConfigurationHandle = nullptr;
  HoldTimerResolution(false);
}

// Pointers and counts are reset after freeing, so a repeated call does nothing. Ring entries are
// freed as plain memory: their blocks and clients must already have been taken down by
// AsioShutDown.
void CAdapterCommon::FreeResources() {
  // The blocks go before the array that lists them; empty slots are skipped, so a partly filled
  // array can be freed too.
  for (ULONG i = 0; m_Interfaces != nullptr && i < m_InterfaceCount; ++i)
    if (m_Interfaces[i] != nullptr) ExFreePoolWithTag(m_Interfaces[i], kUsbTag);
  if (m_Interfaces != nullptr) ExFreePoolWithTag(m_Interfaces, kUsbTag);
  m_Interfaces = nullptr;
  m_InterfaceCount = 0;
  if (m_Configuration != nullptr) ExFreePoolWithTag(m_Configuration, kUsbTag);
  m_Configuration = nullptr;
  if (m_AsioRings != nullptr) ExFreePoolWithTag(m_AsioRings, kUsbTag);
  m_AsioRings = nullptr;
  m_AsioRingCount = 0;
}

void CAdapterCommon::HoldTimerResolution(bool hold) {
  // Set and clear balance: a power-down already gave the resolution back, so the end does not again.
  if (hold == m_TimerResolutionHeld) return;
  ExSetTimerResolution(hold ? kFineTimerResolution : 0, hold);
  m_TimerResolutionHeld = hold;
}

NTSTATUS CAdapterCommon::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  // The casts choose which base's interface pointer is handed out; the bases have separate
  // vtables, so a plain `this` would not do.
  if (iid == IID_IUsbDeviceAccess) return ReturnInterface(static_cast<IUsbDeviceAccess*>(this), object);
  if (iid == IID_IAsioPrivate) return ReturnInterface(static_cast<IAsioPrivate*>(this), object);
  if (iid == IID_IAudioDeviceTopology) {
    *object = nullptr;
    // Devices without the interface (variants B, C and D) answer nothing here, so that callers fail
    // cleanly instead of using a null pointer.
    return m_DeviceTopology != nullptr ? ReturnInterface(m_DeviceTopology, object) : STATUS_INVALID_PARAMETER;
  }
  return AudioHal::NonDelegatingQueryInterface(iid, object);
}

const USBD_INTERFACE_INFORMATION* CAdapterCommon::InterfaceInformation(ULONG index) const {
  // NULL covers both an index past the end and the time before a configuration is selected.
  return m_Interfaces != nullptr && index < m_InterfaceCount ? m_Interfaces[index] : nullptr;
}

// ---- IAudioHal ----------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::GetEngineCapabilities(ULONG engineIndex, ULONG* record) {
  return m_DeviceHal != nullptr ? m_DeviceHal->GetEngineCapabilities(engineIndex, record) : STATUS_UNSUCCESSFUL;
}

// Zero without a device, so loops over the engines simply do not run.
ULONG CAdapterCommon::GetEngineCount() { return m_DeviceHal != nullptr ? m_DeviceHal->GetEngineCount() : 0; }

NTSTATUS CAdapterCommon::GetEngine(ULONG index, IStreamEngine** engine) {
  if (m_DeviceHal != nullptr) return m_DeviceHal->GetEngine(index, engine);
  // The output is cleared on failure so that a caller never keeps a stale engine pointer.
  if (engine != nullptr) *engine = nullptr;
  return STATUS_UNSUCCESSFUL;
}

ULONG CAdapterCommon::GetEntityCount() { return m_DeviceHal != nullptr ? m_DeviceHal->GetEntityCount() : 0; }

NTSTATUS CAdapterCommon::GetEntity(ULONG index, IAudioEntity** entity) {
  if (m_DeviceHal != nullptr) return m_DeviceHal->GetEntity(index, entity);
  if (entity != nullptr) *entity = nullptr;
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS CAdapterCommon::StartEntities() {
  return m_DeviceHal != nullptr ? m_DeviceHal->StartEntities() : STATUS_UNSUCCESSFUL;
}

NTSTATUS CAdapterCommon::StopEntities() {
  return m_DeviceHal != nullptr ? m_DeviceHal->StopEntities() : STATUS_UNSUCCESSFUL;
}

NTSTATUS CAdapterCommon::RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) {
  return m_DeviceHal != nullptr ? m_DeviceHal->RegisterCallback(function, context, handle) : STATUS_UNSUCCESSFUL;
}

NTSTATUS CAdapterCommon::UnregisterCallback(PVOID handle) {
  return m_DeviceHal != nullptr ? m_DeviceHal->UnregisterCallback(handle) : STATUS_UNSUCCESSFUL;
}

NTSTATUS CAdapterCommon::GetComponentId(KSCOMPONENTID* componentId) {
  if (componentId == nullptr) return STATUS_INVALID_PARAMETER;
  // Fields not set below, such as the name GUID and the version, are reported as zero.
  std::memset(componentId, 0, sizeof(*componentId));
  componentId->Manufacturer = kUsbAudioMid;
  // The id is added to the whole 32-bit field: vendor 0x1234 gives 0x4E1CECD2 + 0x1234 =
  // 0x4E1CFF06. A large id carries into the upper half: product 0xFFFF gives 0xABCC5A5E + 0xFFFF =
  // 0xABCD5A5D, so do not replace the sum with an OR.
  componentId->Manufacturer.Data1 = kUsbAudioMidBase + m_VendorId;
  componentId->Product = kUsbAudioPid;
  componentId->Product.Data1 = kUsbAudioPidBase + m_ProductId;
  componentId->Component = kComponentUsbAudio;
  return STATUS_SUCCESS;
}
