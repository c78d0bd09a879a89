/*
 * Creates, stacks and deletes device objects and creates driver objects, all as pool blocks whose
 * header carries the routine that frees them. A new device goes on its driver's singly linked list
 * through NextDevice, while a stack is linked both ways through AttachedDevice and LowerDevice.
 * Creating and attaching first ask TakeFailure for an armed failure, so an injected error leaves
 * the lists and stacks as they were.
 */
#include "kernel/device.h"

#include <algorithm>
#include <cstring>

#include "internal.h"
#include "kernel/faults.h"
#include "kernel/irql.h"
#include "kernel/pool.h"

namespace {
constexpr ULONG kDeviceTag = MakeTag("Devi");
constexpr ULONG kDriverTag = MakeTag("Driv");

// Allocated once and left undeleted, so it stays usable while static destructors run at exit.
CFailureList<kio::Call>& Failures() {
  static auto* failures = new CFailureList<kio::Call>();
  return *failures;
}

// The header address is handed to the pool as the block address, so Header must stay the first
// member of the object.
void DeleteDeviceObject(OBJECT_HEADER* header) { ExFreePoolWithTag(header, kDeviceTag); }
void DeleteDriver(OBJECT_HEADER* header) { ExFreePoolWithTag(header, kDriverTag); }
}  // namespace

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING, ULONG deviceType,
                        ULONG characteristics, BOOLEAN, PDEVICE_OBJECT* device) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoCreateDevice");
  if (driver == nullptr || device == nullptr) return STATUS_INVALID_PARAMETER;
  const NTSTATUS injected = kio::TakeFailure(kio::Call::CreateDevice);
  if (!NT_SUCCESS(injected)) return injected;
  // Rounds up to a multiple of 16 so that the extension starts at an aligned offset: a size of 200
  // gives 215 / 16 * 16 = 208.
  const SIZE_T extensionOffset = (sizeof(DEVICE_OBJECT) + 15) / 16 * 16;
  auto* memory = static_cast<unsigned char*>(
      ExAllocatePoolWithTag(NonPagedPool, extensionOffset + extensionSize, kDeviceTag));
  if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The links must start out null, because the stack walks stop at a null AttachedDevice.
  std::memset(memory, 0, extensionOffset + extensionSize);
  auto* created = reinterpret_cast<DEVICE_OBJECT*>(memory);
  ObInitializeObject(&created->Header, KObjectDevice, DeleteDeviceObject);
  created->DriverObject = driver;
  created->DeviceExtension = extensionSize != 0 ? memory + extensionOffset : nullptr;
  // Size has 16 bits, so a larger total is recorded as 0xFFFF although the block is allocated in
  // full.
  created->Size = static_cast<USHORT>(std::min<SIZE_T>(extensionOffset + extensionSize, 0xFFFF));
  created->DeviceType = deviceType;
  created->Characteristics = characteristics;
  created->Flags = DO_DEVICE_INITIALIZING;
  created->StackSize = 1;
  // Pushed at the head, so the driver's list runs from the newest device to the oldest.
  created->NextDevice = driver->DeviceObject;
  driver->DeviceObject = created;
  *device = created;
  return STATUS_SUCCESS;
}

void IoDeleteDevice(PDEVICE_OBJECT device) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoDeleteDevice");
  // Walks the links rather than the devices, so the head needs no special case. A device that is
  // not on the list ends the walk at null and changes nothing.
  PDEVICE_OBJECT* link = &device->DriverObject->DeviceObject;
  while (*link != nullptr && *link != device) link = &(*link)->NextDevice;
  if (*link == device) *link = device->NextDevice;
  // Both tables must drop the device before the dereference, which may free it; interface entries
  // are matched by address, and a later device could get the same one.
  kinternal::ForgetDeviceBinding(device);
  kinternal::ForgetDeviceInterfaces(device);
  ObDereferenceObject(device);
}

PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target) {
  if (source == nullptr || target == nullptr) return nullptr;
  if (!NT_SUCCESS(kio::TakeFailure(kio::Call::AttachDevice))) return nullptr;
  // The source goes on top of the whole stack, not directly on the target. With B already on A,
  // attaching C to A links C above B, returns B and makes the stack sizes 1, 2, 3.
  PDEVICE_OBJECT top = target;
  while (top->AttachedDevice != nullptr) top = top->AttachedDevice;
  top->AttachedDevice = source;
  source->LowerDevice = top;
  source->StackSize = static_cast<CHAR>(top->StackSize + 1);
  return top;
}

// Takes the lower device of the pair, the one the attach returned. The upper device's back link is
// cleared first, while it can still be reached from here.
void IoDetachDevice(PDEVICE_OBJECT target) {
  if (target == nullptr || target->AttachedDevice == nullptr) return;
  target->AttachedDevice->LowerDevice = nullptr;
  target->AttachedDevice = nullptr;
}

PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT device) {
  while (device != nullptr && device->AttachedDevice != nullptr) device = device->AttachedDevice;
  return device;
}

// The caller owns the added reference and must drop it with ObDereferenceObject; a null device
// gives null and no reference.
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device) {
  PDEVICE_OBJECT top = IoGetAttachedDevice(device);
  if (top != nullptr) ObReferenceObject(top);
  return top;
}

namespace kio {
void FailNext(Call call, NTSTATUS status, long count) { Failures().Arm(call, status, count); }
void ClearFailures() { Failures().Clear(); }
NTSTATUS TakeFailure(Call call) { return Failures().Take(call); }
}  // namespace kio

namespace kdevice {

PDRIVER_OBJECT CreateDriverObject(const WCHAR* name) {
  auto* driver = static_cast<DRIVER_OBJECT*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(DRIVER_OBJECT), kDriverTag));
  if (driver == nullptr) return nullptr;
  std::memset(driver, 0, sizeof(DRIVER_OBJECT));
  ObInitializeObject(&driver->Header, KObjectOther, DeleteDriver);
  // The string points at the caller's characters instead of copying them, so the name must outlive
  // the driver object.
  RtlInitUnicodeString(&driver->DriverName, name);
  // The extension is embedded in the driver object and is freed with it.
  driver->Extension.DriverObject = driver;
  driver->DriverExtension = &driver->Extension;
  return driver;
}

void DeleteDriverObject(PDRIVER_OBJECT driver) { ObDereferenceObject(driver); }

}  // namespace kdevice
