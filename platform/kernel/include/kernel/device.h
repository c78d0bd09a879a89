#pragma once
// Driver and device objects: what the driver creates, attaches to the lower driver's device and
// hands to port-class, the registry and the I/O layer.

#include "kernel/object.h"

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;

using PDRIVER_OBJECT = DRIVER_OBJECT*;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
using PIRP = IRP*;
using PDRIVER_DISPATCH = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp);
using PDRIVER_UNLOAD = void (*)(PDRIVER_OBJECT driver);
using PDRIVER_ADD_DEVICE = NTSTATUS (*)(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDevice);

constexpr ULONG IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

struct DRIVER_EXTENSION {
  PDRIVER_OBJECT DriverObject;
  PDRIVER_ADD_DEVICE AddDevice;
};

struct DRIVER_OBJECT {
  OBJECT_HEADER Header;
  PDEVICE_OBJECT DeviceObject;  // first of the driver's devices, linked by NextDevice
  DRIVER_EXTENSION* DriverExtension;
  UNICODE_STRING DriverName;
  PDRIVER_UNLOAD DriverUnload;
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
  DRIVER_EXTENSION Extension;
};

constexpr ULONG DO_BUFFERED_IO = 0x4;
constexpr ULONG DO_DIRECT_IO = 0x10;
constexpr ULONG DO_DEVICE_INITIALIZING = 0x80;
constexpr ULONG DO_POWER_PAGABLE = 0x2000;
constexpr ULONG FILE_DEVICE_KS = 0x2F;
constexpr ULONG FILE_DEVICE_UNKNOWN = 0x22;
constexpr ULONG FILE_DEVICE_SECURE_OPEN = 0x100;

struct DEVICE_OBJECT {
  OBJECT_HEADER Header;
  PDRIVER_OBJECT DriverObject;
  PDEVICE_OBJECT NextDevice;
  PDEVICE_OBJECT AttachedDevice;  // the device attached on top of this one
  PDEVICE_OBJECT LowerDevice;     // the device this one is attached to
  PVOID DeviceExtension;
  USHORT Size;  // the device object with its extension, in bytes
  ULONG DeviceType;
  ULONG Characteristics;
  ULONG Flags;
  CHAR StackSize;
};

// Creates a device with a zeroed extension of `extensionSize` bytes; links it into the driver.
NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, ULONG deviceType,
                        ULONG characteristics, BOOLEAN exclusive, PDEVICE_OBJECT* device);
void IoDeleteDevice(PDEVICE_OBJECT device);
// Attaches `source` on top of the stack that `target` belongs to; returns the device it attached to
// (NULL when the attachment fails).
PDEVICE_OBJECT IoAttachDeviceToDeviceStack(PDEVICE_OBJECT source, PDEVICE_OBJECT target);
void IoDetachDevice(PDEVICE_OBJECT target);
// The top of the stack `device` belongs to; the Reference form adds a reference the caller drops
// with ObDereferenceObject.
PDEVICE_OBJECT IoGetAttachedDevice(PDEVICE_OBJECT device);
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device);

// Failure injection for the I/O services a driver's add-device and start paths call: the next
// `count` calls of the kind fail with `status` (-1: until cleared). A failed attachment returns NULL;
// a failed user mapping raises its status.
namespace kio {
enum class Call { CreateDevice, AttachDevice, RegisterInterface, SetInterfaceState, MapUserPages };
void FailNext(Call call, NTSTATUS status, long count = 1);
void ClearFailures();
// For the services: the armed status for `call`, or STATUS_SUCCESS.
NTSTATUS TakeFailure(Call call);
}  // namespace kio

namespace kdevice {
// A driver object for tests and tools (the loader's part); free with DeleteDriverObject.
PDRIVER_OBJECT CreateDriverObject(const WCHAR* name);
void DeleteDriverObject(PDRIVER_OBJECT driver);
}  // namespace kdevice
