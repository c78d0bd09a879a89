// The shared device part: lifetime, the descriptor-entity list, capabilities, power, engine
// reinstallation and the status thread's start and stop.

#include "uac/UacDevice.h"

#include <cstring>

#include "common/AdapterExtension.h"
#include "common/EndpointNames.h"
#include "common/UsbDeviceAccess.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

// A size in bytes, not characters: 102 bytes hold 51 WCHARs, terminator included. The allocation
// in EngineNameBuffer and the limit given to FormatEngineName both use it and must stay equal.
constexpr ULONG kEngineNameBytes = 102;

}  // namespace

CUacDevice::CUacDevice(PUNKNOWN outerUnknown, USHORT vendorId, USHORT productId, ULONG objectTag)
    : AudioHal(outerUnknown), m_VendorId(vendorId), m_ProductId(productId), m_ObjectTag(objectTag) {
  // Both are notification events, so once set they stay signalled until KeClearEvent is called.
  // That is why StartStatusThread and StopStatusThread clear them explicitly.
  KeInitializeEvent(&m_StopEvent, NotificationEvent, FALSE);
  KeInitializeEvent(&m_ThreadExitEvent, NotificationEvent, FALSE);
}

// The references must be released before the list is deleted, because the list stores entities as
// plain pointer values. The list is null when Initialize never ran or could not allocate it; both
// steps accept that.
CUacDevice::~CUacDevice() {
  if (m_ControlInterfaceInfo != nullptr) ExFreePoolWithTag(m_ControlInterfaceInfo, kUrbTag);
  ClearUacEntities();
  delete m_UacEntities;
}

void CUacDevice::OnFinalRelease() { StopEntities(); }

NTSTATUS CUacDevice::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IAudioDeviceTopology) return ReturnInterface(static_cast<IAudioDeviceTopology*>(this), object);
  return AudioHal::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUacDevice::Initialize(PRESOURCELIST resources, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                                PDEVICE_OBJECT physicalDevice) {
  // The list is created before the base initialisation, so that code adding entities from there on
  // finds one; AddUacEntity fails without it. If the base call fails, the list stays and the
  // destructor frees it.
  m_UacEntities = new (NonPagedPool, m_ObjectTag) CLinkedList();
  if (m_UacEntities == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  return AudioHal::Initialize(resources, functionDevice, lowerDevice, physicalDevice);
}

NTSTATUS CUacDevice::GetCallbackObject(PCALLBACK_OBJECT* callbackObject) {
  if (callbackObject == nullptr) return STATUS_UNSUCCESSFUL;
  *callbackObject = AudioHal::GetCallbackObject();
  return STATUS_SUCCESS;
}

// The record must have room for kCapabilityDwords ULONGs and is zeroed first, so a failure to find
// an engine leaves zeros rather than stale data.
NTSTATUS CUacDevice::GetEngineCapabilities(ULONG engineIndex, ULONG* record) {
  if (record == nullptr) return STATUS_INVALID_PARAMETER;
  std::memset(record, 0, kCapabilityDwords * sizeof(ULONG));
  const ULONG count = GetEngineCount();
  IStreamEngine* engine = nullptr;
  // An index past the end is clamped to the last engine: with 2 engines, index 5 reads engine 1.
  // Only a device without engines, or a failed lookup, is refused.
  if (count == 0 || !NT_SUCCESS(GetEngine(engineIndex < count ? engineIndex : count - 1, &engine)))
    return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = QueryCapabilities(engine->IsCapture(), engine->GetEndpointType(), record);
  // Other success codes are folded into STATUS_SUCCESS, while errors pass through unchanged.
  return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}

// ---- the descriptor-backed entities ------------------------------------------------------------------

NTSTATUS CUacDevice::AddUacEntity(CUacEntity* entity) {
  if (entity == nullptr) return STATUS_INVALID_PARAMETER;
  if (m_UacEntities == nullptr) return STATUS_UNSUCCESSFUL;
  // The list owns one reference per entry, taken before the entry becomes reachable and given back
  // if the list cannot grow. ClearUacEntities releases it later.
  entity->AddRef();
  if (m_UacEntities->AddHead(reinterpret_cast<ULONG_PTR>(entity)) != nullptr) return STATUS_SUCCESS;
  entity->Release();
  return STATUS_INSUFFICIENT_RESOURCES;
}

// The walk does not stop at a match, so with duplicate ids the last one in the list wins. As
// AddUacEntity inserts at the head, that is the entity added first. The pointer returned carries
// no new reference; the list keeps the entity alive.
NTSTATUS CUacDevice::FindUacEntity(ULONG usbId, CUacEntity** entity) {
  if (entity == nullptr) return STATUS_INVALID_PARAMETER;
  *entity = nullptr;
  CLinkedList::Position position = m_UacEntities != nullptr ? m_UacEntities->GetHeadPosition() : nullptr;
  CUacEntity* candidate = nullptr;
  while (position != nullptr && m_UacEntities->NextPointer(&position, &candidate))
    if (candidate->GetId() == usbId) *entity = candidate;
  return *entity != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS CUacDevice::AdoptEntity(CDescriptorEntity* entity, const UCHAR* descriptor) {
  // A null entity is reported as an allocation failure, so the result of a non-throwing new can be
  // passed straight in.
  if (entity == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // This temporary reference keeps the entity alive through Init. After the Release below, the
  // list's reference remains on success; on failure the entity goes unless someone else holds it.
  entity->AddRef();
  NTSTATUS status = entity->Init(descriptor, static_cast<IAudioHal*>(this));
  if (NT_SUCCESS(status)) status = AddUacEntity(entity);
  entity->Release();
  return status;
}

void CUacDevice::ClearUacEntities() {
  CUacEntity* entity = nullptr;
  while (m_UacEntities != nullptr && m_UacEntities->RemoveHeadPointer(&entity)) entity->Release();
}

// ---- power ---------------------------------------------------------------------------------------------

bool CUacDevice::DeviceLeft() {
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  // Without the access interface the answer is false, so callers carry on; only a device that
  // reports itself absent counts as gone.
  return usb && !usb->IsDevicePresent();
}

NTSTATUS CUacDevice::InstallEngines() {
  if (DeviceLeft()) return STATUS_NO_SUCH_DEVICE;
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    IStreamEngine* engine = nullptr;
    NTSTATUS status = GetEngine(i, &engine);
    if (NT_SUCCESS(status)) status = engine->Install(m_FunctionDevice, nullptr, static_cast<IAudioHal*>(this));
    // The first failure ends the loop, and engines installed before it stay installed.
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

void CUacDevice::PowerChangeState(POWER_STATE newState) {
  const DEVICE_POWER_STATE state = newState.DeviceState;
  // Held for the whole transition, so two power changes cannot interleave their engine and entity
  // steps.
  CMutexGuard guard(m_DeviceLock);
  // A repeated state is ignored, as is anything outside D0 to D3, such as PowerDeviceUnspecified.
  if (state == m_PowerState || state < PowerDeviceD0 || state > PowerDeviceD3) return;
  // On the way up, the device and its entity settings are restored before an engine hears of the
  // new state.
  if (state == PowerDeviceD0) {
    OnPowerUp();
    ApplyEntitySettings();
  }
  // Recorded before the engines are told, so the new state stands even if one of them fails, and a
  // second request for it returns early.
  m_PowerState = state;
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    IStreamEngine* engine = nullptr;
    NTSTATUS status = GetEngine(i, &engine);
    if (NT_SUCCESS(status)) status = engine->NotifyPowerState(state);
    if (NT_SUCCESS(status) && state == PowerDeviceD0)
      status = engine->Install(m_FunctionDevice, nullptr, static_cast<IAudioHal*>(this));
    // A failing engine ends only this loop; the entities are still started or stopped below.
    if (!NT_SUCCESS(status)) break;
  }
  if (state == PowerDeviceD0) StartEntities();
  else StopEntities();
}

// ---- reinstallation ------------------------------------------------------------------------------------

NTSTATUS CUacDevice::ReinstallEngines(ULONG terminalId) {
  if (GetEngineCount() == 0) return STATUS_UNSUCCESSFUL;
  if (DeviceLeft()) return STATUS_NO_SUCH_DEVICE;
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    IStreamEngine* engine = nullptr;
    NTSTATUS status = GetEngine(i, &engine);
    // Only engines with a changed endpoint type are touched. The check consumes the change, so it
    // must be followed directly by the reinstallation.
    if (NT_SUCCESS(status) && IsEndpointTypeChanged(engine)) status = ReinstallEngine(engine, terminalId);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

// The engine's endpoint-type node reports a change, which is taken (its flag cleared).
bool CUacDevice::IsEndpointTypeChanged(IStreamEngine* engine) {
  for (ULONG i = 0; i < engine->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(engine->GetEntity(i, &entity)) || entity->GetType() != kNodeEndpointType) continue;
    CInterface<IEndpointTypeNode> node(entity, IID_IEndpointTypeNode);
    if (!node || !node->HasChanged()) continue;
    // One change is reported once: the next call returns false unless the node changes again.
    // Returning at the first changed node leaves the flags of later nodes for the next call.
    node->ClearChanged();
    return true;
  }
  return false;
}

NTSTATUS CUacDevice::ReinstallEngine(IStreamEngine* engine, ULONG) {
  // Allocated before anything is torn down, so a failed allocation leaves the engine installed
  // under its old name.
  EngineNameBuffer name;
  if (!name) return STATUS_UNSUCCESSFUL;
  // Covers uninstall, rename and install as one step, so another holder of this lock does not meet
  // the engine half-way.
  CMutexGuard guard(Engine(engine)->InstallLock());
  NTSTATUS status = UninstallRenamed(engine, name.Get());
  if (!NT_SUCCESS(status)) return status;
  PauseBeforeInstall();
  return engine->Install(m_FunctionDevice, nullptr, static_cast<IAudioHal*>(this));
}

// The buffer is paged pool, so it may be created and used only below DISPATCH_LEVEL.
CUacDevice::EngineNameBuffer::EngineNameBuffer()
    : m_Name(static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, kEngineNameBytes, kTempTag))) {}

CUacDevice::EngineNameBuffer::~EngineNameBuffer() {
  if (m_Name != nullptr) ExFreePoolWithTag(m_Name, kTempTag);
}

// The name takes the number of the last wave filter of that type and direction.
NTSTATUS CUacDevice::UninstallRenamed(IStreamEngine* engine, WCHAR* name) {
  NTSTATUS status = engine->Uninstall(m_FunctionDevice, nullptr, static_cast<IAudioHal*>(this));
  if (!NT_SUCCESS(status)) return status;
  const ULONG type = engine->GetEndpointType();
  const ADAPTER_EXTENSION* extension = GetAdapterExtension(m_FunctionDevice);
  const UCHAR* counters = extension == nullptr       ? nullptr
                          : engine->IsCapture() != 0 ? extension->CaptureNameCounters
                                                     : extension->RenderNameCounters;
  // The range check keeps an unknown type from reading past the counter table. A counter of 3
  // gives number 2; a counter of 0, a missing extension or an unknown type gives 0.
  const ULONG count = counters != nullptr && type < kEndpointNameCounters ? counters[type] : 0;
  status = FormatEngineName(name, kEngineNameBytes, engine->IsCapture(), type, count != 0 ? count - 1 : 0);
  return NT_SUCCESS(status) ? engine->SetName(name) : status;
}

// ---- the status thread -------------------------------------------------------------------------------

NTSTATUS CUacDevice::StartStatusThread() {
  if (StatusThreadRunning()) return STATUS_SUCCESS;
  StopStatusThread();  // one that ended by itself (a failed transfer) is cleaned up and started again
  CInterface<IUsbDeviceAccess> usb(GetOuterUnknown(), IID_IUsbDeviceAccess);
  if (!usb) return usb.Status();
  PUSB_CONFIGURATION_DESCRIPTOR configuration = usb->GetConfigurationDescriptor();
  PUSB_INTERFACE_DESCRIPTOR control = USBD_ParseConfigurationDescriptorEx(
      configuration, configuration, m_ControlInterface, 0, USB_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, USBD_ANY);
  // No control interface, or one without endpoints, means there is nothing to listen to, which is
  // not an error.
  if (control == nullptr || control->bNumEndpoints == 0) return STATUS_SUCCESS;
  NTSTATUS status = SelectControlInterface(usb.Get(), control);
  // Success with no copy is the case where the select URB could not be allocated; the device then
  // runs without a thread.
  if (!NT_SUCCESS(status) || m_ControlInterfaceInfo == nullptr) return status;
  m_StatusPipe = FindStatusPipe(*m_ControlInterfaceInfo);
  if (m_StatusPipe != kNoPipe) {
    // A signal left from an earlier run would stop the new thread at once, or let StopStatusThread
    // pass its first wait too early.
    KeClearEvent(&m_StopEvent);
    KeClearEvent(&m_ThreadExitEvent);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE handle = nullptr;
    // The thread gets a bare this pointer and no reference is taken for it, so it must be stopped
    // before the object is destroyed.
    status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr, StatusThreadStart, this);
    if (NT_SUCCESS(status)) {
      // The object reference outlives the handle closed below. StopStatusThread waits on it and
      // then drops it.
      ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, PsThreadType, KernelMode,
                                reinterpret_cast<PVOID*>(&m_StatusThread), nullptr);
      KeSetPriorityThread(m_StatusThread, StatusThreadPriority());
      ZwClose(handle);
      return STATUS_SUCCESS;
    }
  }
  // No status pipe, or no thread: nothing is left for StopEntities to wait for.
  ExFreePoolWithTag(m_ControlInterfaceInfo, kUrbTag);
  m_ControlInterfaceInfo = nullptr;
  m_StatusPipe = kNoPipe;
  m_BulkPipe = kNoPipe;
  // With no status pipe this is still the success of SelectControlInterface; after a failed thread
  // creation it is that error.
  return status;
}

// Selects alternate setting 0 of the control interface and keeps a copy of its pipes. A select URB
// that cannot be allocated leaves the device without status reports (success, no copy).
NTSTATUS CUacDevice::SelectControlInterface(IUsbDeviceAccess* usb, PUSB_INTERFACE_DESCRIPTOR descriptor) {
  const USHORT size = GET_SELECT_INTERFACE_REQUEST_SIZE(descriptor->bNumEndpoints);
  auto* urb = static_cast<PURB>(ExAllocatePoolWithTag(NonPagedPool, size, kUrbTag));
  if (urb == nullptr) return STATUS_SUCCESS;
  std::memset(urb, 0, size);
  auto& select = urb->UrbSelectInterface;
  select.Hdr.Length = size;
  select.Hdr.Function = URB_FUNCTION_SELECT_INTERFACE;
  select.ConfigurationHandle = usb->GetConfigurationHandle();
  // The interface part is the whole URB less what lies in front of it, so its length leaves room
  // for bNumEndpoints pipes.
  select.Interface.Length = static_cast<USHORT>(size - offsetof(URB_SELECT_INTERFACE, Interface));
  select.Interface.InterfaceNumber = m_ControlInterface;
  select.Interface.AlternateSetting = 0;
  NTSTATUS status = usb->SubmitUrbSync(urb);
  // The USB stack may rewrite this length, so it is checked before it sizes a copy: at least an
  // interface without pipes, no more than the URB holds, and enough for the reported pipe count.
  // Two pipes reported with room for one are rejected.
  const USHORT infoBytes = select.Interface.Length;
  if (NT_SUCCESS(status) && (infoBytes < GET_USBD_INTERFACE_SIZE(0) || infoBytes > size - offsetof(URB_SELECT_INTERFACE, Interface) ||
                             infoBytes < GET_USBD_INTERFACE_SIZE(select.Interface.NumberOfPipes)))
    status = STATUS_UNSUCCESSFUL;
  if (NT_SUCCESS(status)) {
    m_ControlInterfaceInfo = static_cast<PUSBD_INTERFACE_INFORMATION>(ExAllocatePoolWithTag(NonPagedPool, infoBytes, kUrbTag));
    if (m_ControlInterfaceInfo != nullptr) std::memcpy(m_ControlInterfaceInfo, &select.Interface, infoBytes);
    else status = STATUS_INSUFFICIENT_RESOURCES;
  }
  ExFreePoolWithTag(urb, kUrbTag);
  return status;
}

void CUacDevice::StatusThreadStart(PVOID context) { static_cast<CUacDevice*>(context)->StatusThread(); }

// StopStatusThread waits for this event without a timeout, so the thread has to signal it on every
// way out.
void CUacDevice::StatusThreadDone() { KeSetEvent(&m_ThreadExitEvent, IO_NO_INCREMENT, FALSE); }

// Valid only while the interface copy exists and m_StatusPipe is not kNoPipe; neither is checked
// here.
USBD_PIPE_HANDLE CUacDevice::StatusPipe() const {
  return m_ControlInterfaceInfo->Pipes[m_StatusPipe].PipeHandle;
}

void CUacDevice::StopStatusThread() {
  if (m_StatusThread == nullptr) return;
  // The copy may be freed only after both waits, since StatusPipe reads the pipe handle from it.
  // For a thread that has already ended the waits return at once, which lets StartStatusThread use
  // this as cleanup.
  KeSetEvent(&m_StopEvent, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(&m_ThreadExitEvent, Executive, KernelMode, FALSE, nullptr);
  KeWaitForSingleObject(m_StatusThread, Executive, KernelMode, FALSE, nullptr);  // the thread itself has ended
  ObDereferenceObject(m_StatusThread);
  m_StatusThread = nullptr;
  ExFreePoolWithTag(m_ControlInterfaceInfo, kUrbTag);
  m_ControlInterfaceInfo = nullptr;
  m_StatusPipe = kNoPipe;
  m_BulkPipe = kNoPipe;
  KeClearEvent(&m_StopEvent);
  KeClearEvent(&m_ThreadExitEvent);
}
