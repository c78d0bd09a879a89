/*
 * Builds a small driver stack over the simulated headset and answers USB and device queries from
 * it. Create runs StartDevice, which makes the driver and device objects, attaches to the
 * headset's device, then reads and selects the configuration before asking for the bus interface;
 * each step uses what the one before stored. Later requests go down through m_Lower, while
 * m_Present records whether the device still counts as plugged in. Entities, engines and an
 * aggregated device are added after Create and stay referenced until the destructor.
 */
#include "SimAdapter.h"

#include <cstring>

#include "common/UsbSyncRequests.h"
#include "usb/usbaudio.h"
#include "usb/usbdlib.h"

namespace {

// The configuration is allocated and freed under this one tag; ExFreePoolWithTag needs the tag
// used at allocation.
constexpr ULONG kConfigurationTag = MakeTag("USBd");

}  // namespace

CSimAdapter::CSimAdapter(sim::Headset* headset) : CUnknown(nullptr), m_Headset(headset) {}

CSimAdapter* CSimAdapter::Create(sim::Headset* headset) {
  auto* adapter = new (NonPagedPool, kPoolTag) CSimAdapter(headset);
  if (adapter == nullptr) return nullptr;
  // Taken before StartDevice so that Release on failure runs the destructor, which frees whatever
  // part of the start succeeded.
  adapter->AddRef();
  if (!NT_SUCCESS(adapter->StartDevice())) {
    adapter->Release();
    return nullptr;
  }
  return adapter;
}

CSimAdapter::~CSimAdapter() {
  if (m_Device != nullptr) m_Device->Release();
  for (IAudioEntity* entity : m_Entities) entity->Release();
  for (IStreamEngine* engine : m_Engines) engine->Release();
  if (m_Configuration != nullptr) ExFreePoolWithTag(m_Configuration, kConfigurationTag);
  // The device object is detached before it is deleted, and the driver object that owns it goes
  // last.
  if (m_Fdo != nullptr) {
    IoDetachDevice(m_Lower);
    IoDeleteDevice(m_Fdo);
  }
  if (m_Driver != nullptr) kdevice::DeleteDriverObject(m_Driver);
}

NTSTATUS CSimAdapter::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUsbDeviceAccess) return ReturnInterface(static_cast<IUsbDeviceAccess*>(this), object);
  const bool deviceInterface =
      iid == IID_IAudioHal || iid == IID_IAudioDeviceTopology || iid == IID_IAdapterPowerManagement;
  // m_Device is a non-delegating IUnknown, so this query is answered by the device itself and does
  // not come back here. Until a device is attached, IAudioHal falls through to the adapter's own
  // implementation.
  if (m_Device != nullptr && deviceInterface) return m_Device->QueryInterface(iid, object);
  if (iid == IID_IAudioHal) return ReturnInterface(static_cast<IAudioHal*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CSimAdapter::StartDevice() {
  m_Driver = kdevice::CreateDriverObject(u"\\Driver\\Corvane");
  if (m_Driver == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = IoCreateDevice(m_Driver, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &m_Fdo);
  if (!NT_SUCCESS(status)) return status;
  // CallLowerDriver and PortRequest send to m_Lower, so the attach has to precede the first
  // request.
  m_Lower = IoAttachDeviceToDeviceStack(m_Fdo, m_Headset->DeviceObject());
  // The adapter's own reading and checks: a configuration it refuses never reaches the parser here.
  status = ReadConfigurationDescriptor(*this, kConfigurationTag, &m_Configuration);
  if (NT_SUCCESS(status)) status = SelectConfiguration();
  if (NT_SUCCESS(status)) status = QueryBusInterface();
  return status;
}

NTSTATUS CSimAdapter::SelectConfiguration() {
  std::vector<USBD_INTERFACE_LIST_ENTRY> list;
  // Looks up alternate setting 0 of each interface by number, which requires numbers running from
  // 0 without gaps: with bNumInterfaces 3, interfaces 0, 1 and 2 must exist or the start fails.
  for (LONG number = 0; number < m_Configuration->bNumInterfaces; ++number) {
    auto* d = USBD_ParseConfigurationDescriptorEx(m_Configuration, m_Configuration, number, 0, USBD_ANY, USBD_ANY, USBD_ANY);
    if (d == nullptr) return STATUS_UNSUCCESSFUL;
    list.push_back({d, nullptr});
  }
  // The null descriptor ends the list for USBD, so three interfaces make four entries.
  list.push_back({nullptr, nullptr});
  PURB urb = USBD_CreateConfigurationRequestEx(m_Configuration, list.data());
  if (urb == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = SubmitUrbSync(urb);
  // The handle lives in the URB and must be copied out before the URB is freed.
  m_ConfigurationHandle = urb->UrbSelectConfiguration.ConfigurationHandle;
  ExFreePool(urb);
  auto* control = USBD_ParseConfigurationDescriptorEx(m_Configuration, m_Configuration, USBD_ANY, USBD_ANY,
                                                      USB_CLASS_AUDIO, AUDIO_SUBCLASS_CONTROL, USBD_ANY);
  // Without an audio control interface the number stays 0.
  if (control != nullptr) m_ControlInterface = control->bInterfaceNumber;
  return status;
}

NTSTATUS CSimAdapter::QueryBusInterface() {
  const NTSTATUS status = QueryUsbBusInterface(*this, &m_Bus);
  if (NT_SUCCESS(status)) m_HighSpeed = BusIsHighSpeed(m_Bus);
  return status;
}

NTSTATUS CSimAdapter::SetDevicePresent(UCHAR present) {
  m_Present = present;
  return STATUS_SUCCESS;
}

NTSTATUS CSimAdapter::SubmitUrbSync(PURB urb) { return SubmitUrbAndWait(*this, urb); }

NTSTATUS CSimAdapter::QueryCurrentFrame(ULONG* frame) {
  *frame = 0;
  if (m_Bus.QueryBusTime != nullptr) m_Bus.QueryBusTime(m_Bus.BusContext, frame);
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS CSimAdapter::FreeIrp(PIRP irp) {
  IoFreeIrp(irp);
  return STATUS_SUCCESS;
}

NTSTATUS CSimAdapter::PortRequest(ULONG code, ULONG* portStatus) {
  KEVENT done;
  IO_STATUS_BLOCK iosb{};
  // The event and status block are on this stack, so the function must not return while the
  // request is pending.
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  PIRP irp = IoBuildDeviceIoControlRequest(code, m_Lower, nullptr, 0, nullptr, 0, TRUE, &done, &iosb);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The port status request takes its output pointer in Argument1 of the next stack location, not
  // in an output buffer.
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = portStatus;
  if (IoCallDriver(m_Lower, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return iosb.Status;
}

// Returns TRUE when the device is gone. A failed request counts as gone too, and once m_Present is
// FALSE the port is not asked again until SetDevicePresent sets it.
BOOLEAN CSimAdapter::CheckPortStatus() {
  if (!m_Present) return TRUE;
  ULONG port = 0;
  const NTSTATUS status = PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port);
  if (!NT_SUCCESS(status) || (port & USBD_PORT_CONNECTED) == 0) m_Present = FALSE;
  return !m_Present;
}

BOOLEAN CSimAdapter::CyclePort() {
  // The exchange lets one caller through, even when several race. The guard is not reset, so later
  // calls send nothing and just report whether the device is gone.
  if (InterlockedExchange(&m_CycleGuard, 1) != 0) return !m_Present;
  PortRequest(IOCTL_INTERNAL_USB_CYCLE_PORT, nullptr);
  InterlockedIncrement(&m_PortCycles);  // the worker cycles, a test reads
  m_Present = FALSE;
  return TRUE;
}

// The pointer is lent without an added reference. A bad index also clears the output: with two
// entities, index 2 stores NULL and fails.
NTSTATUS CSimAdapter::GetEntity(ULONG index, IAudioEntity** entity) {
  if (entity == nullptr) return STATUS_INVALID_PARAMETER;
  *entity = index < m_Entities.size() ? m_Entities[index] : nullptr;
  return *entity != nullptr ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

void CSimAdapter::AddEntity(IAudioEntity* entity) {
  entity->AddRef();
  m_Entities.push_back(entity);
}

// Takes over the caller's reference without AddRef; the destructor releases it.
void CSimAdapter::AttachDevice(PUNKNOWN device) { m_Device = device; }

void CSimAdapter::AddEngine(IStreamEngine* engine) {
  engine->AddRef();
  m_Engines.push_back(engine);
}

// Also lends the pointer without a reference, but leaves the output untouched on failure.
NTSTATUS CSimAdapter::GetEngine(ULONG index, IStreamEngine** engine) {
  if (engine == nullptr || index >= m_Engines.size()) return STATUS_INVALID_PARAMETER;
  *engine = m_Engines[index];
  return STATUS_SUCCESS;
}

NTSTATUS CSimAdapter::GetEngineCapabilities(ULONG engineIndex, ULONG* record) {
  if (record == nullptr || engineIndex >= m_Engines.size()) return STATUS_INVALID_PARAMETER;
  // Copies the whole array whichever engine is asked, so the caller's record needs room for
  // kCapabilityDwords values.
  std::memcpy(record, capabilities, sizeof(capabilities));
  return STATUS_SUCCESS;
}
