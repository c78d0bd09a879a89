// The adapter-driver side of the library: driver initialisation, the adapter device, and the
// dispatcher for PnP, power, create, close and kernel-streaming property requests.

#include "portcls/adapter.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "port_internal.h"

namespace {

// Takes the requests sent to an adapter device and routes each by its major function. AddDevice
// leads to PcAddAdapterDevice, which puts a signed PortClassPart at the start of the device
// extension and attaches the device to the stack below; the PnP path later finds that record again
// through Part. A create request ties a file to a filter, or to a pin when it is relative to an
// open filter, and the PcFile kept in FsContext carries that choice to the property and close
// requests. The set of open PcFile records, under its own lock, decides which FsContext values are
// recognised.
constexpr ULONG kPartSignature = MakeTag("PcDx");
constexpr ULONG kFileTag = MakeTag("PcFi");
constexpr USHORT kPinNameUnits = 1 + 38;  // "\" + the pin-create GUID string

// The library's part at the start of the adapter device's extension.
struct PortClassPart {
  ULONG Signature;
  PCPFNSTARTDEVICE StartDevice;
  ULONG MaxObjects;
  PDEVICE_OBJECT PhysicalDevice;
  PDEVICE_OBJECT LowerDevice;
  // Set on surprise removal and on removal; from then on DispatchCreate answers
  // STATUS_NO_SUCH_DEVICE.
  BOOLEAN Removed;
};
static_assert(sizeof(PortClassPart) <= PORT_CLASS_DEVICE_EXTENSION_SIZE);

// A filter or pin the library opened for a file.
struct PcFile {
  // True for a pin, false for a filter. Property requests and relative pin creation are accepted
  // on filters only.
  bool pin;
  PUNKNOWN target;  // referenced
};

struct Files {
  std::mutex lock;
  std::set<PcFile*> open;
};

Files& OpenFiles() {
  // Allocated once and not deleted, so no static destructor can take the set away while files are
  // still being closed.
  static auto* files = new Files();
  return *files;
}

std::atomic<DWORD> g_version{kVersionWinServer2003_UAAQFE};
std::atomic<bool> g_versionAnswered{true};

// Returns the library's record, or NULL for a device that does not carry one. The size is tested
// before the signature is read, so a device with a shorter extension is not read past its end.
PortClassPart* Part(PDEVICE_OBJECT device) {
  if (device == nullptr || device->DeviceExtension == nullptr) return nullptr;
  // The extension starts at the device object's size rounded up to 16: a size of 328 gives (328 +
  // 15) / 16 = 21, times 16 = 336.
  const SIZE_T extensionOffset = (sizeof(DEVICE_OBJECT) + 15) / 16 * 16;
  if (device->Size < extensionOffset + sizeof(PortClassPart)) return nullptr;
  auto* part = static_cast<PortClassPart*>(device->DeviceExtension);
  return part->Signature == kPartSignature ? part : nullptr;
}

PcFile* FileOf(PFILE_OBJECT file) {
  if (file == nullptr || file->FsContext == nullptr) return nullptr;
  Files& files = OpenFiles();
  std::lock_guard<std::mutex> guard(files.lock);
  auto* candidate = static_cast<PcFile*>(file->FsContext);
  // The pointer is only compared with the set, not followed, so an FsContext that some other code
  // filled in gives NULL instead of being read as a PcFile.
  return files.open.count(candidate) != 0 ? candidate : nullptr;
}

NTSTATUS ForwardDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<KEVENT*>(context), IO_NO_INCREMENT, FALSE);
  // This status stops the completion at this driver, so the request still belongs to
  // ForwardAndWait's caller, which has to complete it again.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

// Passes the request to the lower device and waits for it to come back.
NTSTATUS ForwardAndWait(PortClassPart* part, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoCopyCurrentIrpStackLocationToNext(irp);
  IoSetCompletionRoutine(irp, ForwardDone, &done, TRUE, TRUE, TRUE);
  IoCallDriver(part->LowerDevice, irp);
  // Waits on every path, even when the lower driver completed at once; the event is then already
  // set. Returning sooner would leave the completion routine with an event on a dead stack frame.
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  return irp->IoStatus.Status;
}

NTSTATUS PassDown(PortClassPart* part, PIRP irp) {
  // Hands this driver's own stack location to the lower driver. No completion routine is set, so
  // the request must not be touched after the call.
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(part->LowerDevice, irp);
}

NTSTATUS RemoveDevice(PDEVICE_OBJECT device, PortClassPart* part, PIRP irp) {
  // New opens are refused first, then the ports are taken down while the lower device is still
  // attached. The request goes down before the detach, because PassDown needs LowerDevice, and the
  // device is deleted last because `part` lies in its extension.
  part->Removed = TRUE;
  kportcls::RemoveDevice(device);
  irp->IoStatus.Status = STATUS_SUCCESS;
  PDEVICE_OBJECT lower = part->LowerDevice;
  const NTSTATUS status = PassDown(part, irp);
  IoDetachDevice(lower);
  IoDeleteDevice(device);
  return status;
}

NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  PortClassPart* part = Part(device);
  if (part == nullptr) return PcCompleteIrp(device, irp, STATUS_INVALID_DEVICE_REQUEST);
  switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE: {
      // The devices below must have started before the adapter touches its hardware, so
      // StartDevice runs on the way back up and only after success. A failure from below or from
      // StartDevice becomes the status of the request.
      NTSTATUS status = ForwardAndWait(part, irp);
      if (NT_SUCCESS(status)) status = part->StartDevice(device, irp, nullptr);
      return PcCompleteIrp(device, irp, status);
    }
    case IRP_MN_REMOVE_DEVICE:
      return RemoveDevice(device, part, irp);
    case IRP_MN_SURPRISE_REMOVAL:
      part->Removed = TRUE;
      // A PnP request that is handled here goes down with success already set; one that is not
      // handled, as in the default case, goes down with its status unchanged.
      irp->IoStatus.Status = STATUS_SUCCESS;
      return PassDown(part, irp);
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
      irp->IoStatus.Status = STATUS_SUCCESS;
      return PassDown(part, irp);
    default:
      return PassDown(part, irp);
  }
}

// Device power changes go to the adapter and the ports; the bus below takes no power requests here.
NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  NTSTATUS status = STATUS_SUCCESS;
  // System power requests, and minor functions other than set and query, are completed with
  // success and change nothing. Only a query can fail, when the registered adapter interface
  // refuses the state.
  if (stack->Parameters.Power.Type == DevicePowerState) {
    const DEVICE_POWER_STATE state = stack->Parameters.Power.State.DeviceState;
    if (stack->MinorFunction == IRP_MN_SET_POWER) kportcls::SetDevicePower(device, state);
    if (stack->MinorFunction == IRP_MN_QUERY_POWER) status = portcls_internal::QueryAdapterPower(device, state);
  }
  return PcCompleteIrp(device, irp, status);
}

// Takes over the caller's reference on `target`: it is kept in the record until DispatchClose, or
// released here when the record cannot be allocated.
NTSTATUS OpenFile(PFILE_OBJECT file, bool pin, PUNKNOWN target) {
  auto* record = static_cast<PcFile*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(PcFile), kFileTag));
  if (record == nullptr) {
    target->Release();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *record = {pin, target};
  {
    Files& files = OpenFiles();
    std::lock_guard<std::mutex> guard(files.lock);
    files.open.insert(record);
  }
  file->FsContext = record;
  return STATUS_SUCCESS;
}

// A pin-create request relative to an open filter: "\{pin GUID}" then the connection and format.
NTSTATUS CreatePin(PFILE_OBJECT file, PcFile* filter) {
  const USHORT units = file->FileName.Length / sizeof(WCHAR);
  // The length is tested before the buffer is read. A name needs at least 39 units, the backslash
  // and 38 GUID characters, and a pin cannot be the parent of another pin.
  if (filter->pin || units < kPinNameUnits || file->FileName.Buffer[0] != u'\\' ||
      std::memcmp(file->FileName.Buffer + 1, KSSTRING_Pin, (kPinNameUnits - 1) * sizeof(WCHAR)) != 0)
    return STATUS_OBJECT_NAME_NOT_FOUND;
  const auto* connect = reinterpret_cast<const UCHAR*>(file->FileName.Buffer + kPinNameUnits);
  // Length counts bytes, so the connection data starts at byte 78 and a name of 200 bytes leaves
  // 122. Zero bytes may be left here; kportcls::CreatePin rejects a block that is too short.
  const ULONG bytes = file->FileName.Length - kPinNameUnits * sizeof(WCHAR);
  PUNKNOWN pin = nullptr;
  const NTSTATUS status = kportcls::CreatePin(filter->target, connect, bytes, &pin);
  return NT_SUCCESS(status) ? OpenFile(file, true, pin) : status;
}

NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (file == nullptr) return PcCompleteIrp(device, irp, STATUS_INVALID_PARAMETER);
  if (PortClassPart* part = Part(device); part != nullptr && part->Removed)
    return PcCompleteIrp(device, irp, STATUS_NO_SUCH_DEVICE);
  // A related file that this library opened makes this a pin request. With no related file, or one
  // it does not know, the name is looked up as a subdevice.
  if (PcFile* related = FileOf(file->RelatedFileObject)) return PcCompleteIrp(device, irp, CreatePin(file, related));
  if (file->FileName.Length < sizeof(WCHAR) || file->FileName.Buffer[0] != u'\\')
    return PcCompleteIrp(device, irp, STATUS_OBJECT_NAME_NOT_FOUND);
  UNICODE_STRING name = file->FileName;
  // Works on a copy of the string descriptor, so the file object keeps its full name. "\Wave" with
  // a Length of 10 becomes "Wave" with a Length of 8.
  ++name.Buffer;
  name.Length -= sizeof(WCHAR);
  name.MaximumLength = name.Length;
  PUNKNOWN port = portcls_internal::FindSubdevice(device, &name);
  if (port == nullptr) return PcCompleteIrp(device, irp, STATUS_OBJECT_NAME_NOT_FOUND);
  return PcCompleteIrp(device, irp, OpenFile(file, false, port));
}

NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
  if (PcFile* record = FileOf(file)) {
    {
      Files& files = OpenFiles();
      std::lock_guard<std::mutex> guard(files.lock);
      // The record leaves the set before it is freed, so FileOf stops finding it. The lock is
      // dropped before Release, which may run a pin's destructor and with it the miniport's code.
      files.open.erase(record);
    }
    file->FsContext = nullptr;
    record->target->Release();
    ExFreePoolWithTag(record, kFileTag);
  }
  // A file with no record here, such as one whose create failed, also closes with success.
  return PcCompleteIrp(device, irp, STATUS_SUCCESS);
}

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  PcFile* record = FileOf(stack->FileObject);
  const auto& parameters = stack->Parameters.DeviceIoControl;
  if (record == nullptr || record->pin || parameters.IoControlCode != IOCTL_KS_PROPERTY)
    return PcCompleteIrp(device, irp, STATUS_INVALID_DEVICE_REQUEST);
  // Carries the client's buffer length into Property and brings back the length to report, which
  // can be larger than the buffer when the handler asks for more room.
  ULONG valueSize = parameters.OutputBufferLength;
  const NTSTATUS status = kportcls::Property(record->target, parameters.Type3InputBuffer,
                                             parameters.InputBufferLength, irp->UserBuffer, &valueSize);
  irp->IoStatus.Information = valueSize;
  return PcCompleteIrp(device, irp, status);
}

// There is nothing to undo: initialisation only fills in the driver object, and each device is
// deleted by its own remove request.
void UnloadDriver(PDRIVER_OBJECT) {}

}  // namespace

NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT driverObject, PUNICODE_STRING, PDRIVER_ADD_DEVICE addDevice) {
  if (driverObject == nullptr || addDevice == nullptr) return STATUS_INVALID_PARAMETER;
  // A failure set up for this call is returned before the driver object is changed.
  const NTSTATUS status = portcls_internal::g_failures.Take(kportcls::Call::InitializeAdapterDriver);
  if (!NT_SUCCESS(status)) return status;
  driverObject->DriverExtension->AddDevice = addDevice;
  driverObject->DriverUnload = UnloadDriver;
  // Every major function goes to one dispatcher, so types it does not handle are completed with
  // STATUS_INVALID_DEVICE_REQUEST there.
  for (auto& entry : driverObject->MajorFunction) entry = PcDispatchIrp;
  return STATUS_SUCCESS;
}

NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject,
                            PCPFNSTARTDEVICE startDevice, ULONG maxObjects, ULONG deviceExtensionSize) {
  if (driverObject == nullptr || physicalDeviceObject == nullptr || startDevice == nullptr)
    return STATUS_INVALID_PARAMETER;
  if (deviceExtensionSize == 0) deviceExtensionSize = PORT_CLASS_DEVICE_EXTENSION_SIZE;
  // Zero asks for the default size. A smaller value is refused because the library's record must
  // fit in front of the driver's own data.
  if (deviceExtensionSize < PORT_CLASS_DEVICE_EXTENSION_SIZE) return STATUS_INVALID_PARAMETER;
  PDEVICE_OBJECT device = nullptr;
  NTSTATUS status = IoCreateDevice(driverObject, deviceExtensionSize, nullptr, FILE_DEVICE_KS,
                                   FILE_DEVICE_SECURE_OPEN, FALSE, &device);
  if (!NT_SUCCESS(status)) return status;
  auto* part = static_cast<PortClassPart*>(device->DeviceExtension);
  *part = {kPartSignature, startDevice, maxObjects, physicalDeviceObject, nullptr, FALSE};
  part->LowerDevice = IoAttachDeviceToDeviceStack(device, physicalDeviceObject);
  // Without a lower device no request could be passed on, so the new device is deleted again and
  // AddDevice fails.
  if (part->LowerDevice == nullptr) {
    IoDeleteDevice(device);
    return STATUS_UNSUCCESSFUL;
  }
  device->Flags |= DO_DIRECT_IO | DO_POWER_PAGABLE;
  // A device created in AddDevice has to clear this flag itself; until then the I/O manager
  // refuses to open it. It is cleared last, once the record and the attachment are in place.
  device->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

NTSTATUS PcDispatchIrp(PDEVICE_OBJECT deviceObject, PIRP irp) {
  switch (IoGetCurrentIrpStackLocation(irp)->MajorFunction) {
    case IRP_MJ_PNP: return DispatchPnp(deviceObject, irp);
    case IRP_MJ_POWER: return DispatchPower(deviceObject, irp);
    case IRP_MJ_CREATE: return DispatchCreate(deviceObject, irp);
    case IRP_MJ_CLOSE: return DispatchClose(deviceObject, irp);
    // Cleanup leaves the record alone; the file's reference is given up at close.
    case IRP_MJ_CLEANUP: return PcCompleteIrp(deviceObject, irp, STATUS_SUCCESS);
    case IRP_MJ_DEVICE_CONTROL: return DispatchDeviceControl(deviceObject, irp);
    default: return PcCompleteIrp(deviceObject, irp, STATUS_INVALID_DEVICE_REQUEST);
  }
}

NTSTATUS PcCompleteIrp(PDEVICE_OBJECT, PIRP irp, NTSTATUS status) {
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  // Returns the argument, since the request may already be freed once IoCompleteRequest has been
  // called. Information must be set before this call.
  return status;
}

namespace portcls_internal {
DWORD PortClsVersion() { return g_version.load(); }
bool PortClsVersionAnswered() { return g_versionAnswered.load(); }
}  // namespace portcls_internal

namespace kportcls {

void SetVersion(DWORD version, bool answered) {
  g_version.store(version);
  g_versionAnswered.store(answered);
}

// The pointer is borrowed: no reference is added, and it is good only while the file stays open.
PUNKNOWN FileTarget(PFILE_OBJECT file) {
  PcFile* record = FileOf(file);
  return record != nullptr ? record->target : nullptr;
}

PDEVICE_OBJECT PhysicalDevice(PDEVICE_OBJECT adapterDevice) {
  PortClassPart* part = Part(adapterDevice);
  return part != nullptr ? part->PhysicalDevice : nullptr;
}

PDEVICE_OBJECT LowerDevice(PDEVICE_OBJECT adapterDevice) {
  PortClassPart* part = Part(adapterDevice);
  return part != nullptr ? part->LowerDevice : nullptr;
}

}  // namespace kportcls
