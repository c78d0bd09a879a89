#pragma once
// The adapter-driver side of the port-class library: the driver entry hands the driver to the
// library (its dispatch entries and add-device routine), the add-device routine makes the adapter
// device through it, and the library's dispatcher serves what the driver does not:
// - PnP: IRP_MN_START_DEVICE goes down the stack first, then to the driver's start routine;
//   IRP_MN_REMOVE_DEVICE drops the device's subdevices, connections and power registration,
//   passes the removal down, detaches and deletes the adapter device; every other PnP request is
//   passed down (surprise removal marks the device gone: no filter or pin opens on it any more,
//   STATUS_NO_SUCH_DEVICE);
// - power: a device set-power request goes to the adapter's registered power management and every
//   port of the device (kportcls::SetDevicePower), a device query-power to the adapter's
//   QueryPowerChangeState;
// - create and close on a subdevice's name ("\" + the name it was registered with, case-insensitive)
//   open and close that filter; a create relative to a filter's file whose name is the pin-create
//   request ("\{146F1A80-4791-11D0-A5D6-28DB04C10000}" followed by the KSPIN_CONNECT and its data
//   format) creates a pin on it;
// - device control IOCTL_KS_PROPERTY on a filter's file is a property request on its port
//   (kportcls::Property); other codes: STATUS_INVALID_DEVICE_REQUEST.

#include "portcls/port.h"

using PCPFNSTARTDEVICE = NTSTATUS (*)(PDEVICE_OBJECT deviceObject, PIRP irp, PRESOURCELIST resourceList);

// Sets the driver's add-device routine and points every dispatch entry at PcDispatchIrp.
NTSTATUS PcInitializeAdapterDriver(PDRIVER_OBJECT driverObject, PUNICODE_STRING registryPath,
                                   PDRIVER_ADD_DEVICE addDevice);
// Creates the adapter device (extension: `deviceExtensionSize` bytes, at least
// PORT_CLASS_DEVICE_EXTENSION_SIZE; 0 means that size; smaller: STATUS_INVALID_PARAMETER), keeps
// `startDevice` and the subdevice limit `maxObjects` in the library's part, and attaches it to the
// physical device's stack. A failed creation returns its status; a failed attachment deletes the
// device and returns STATUS_UNSUCCESSFUL. The adapter device is the top of the stack on success.
NTSTATUS PcAddAdapterDevice(PDRIVER_OBJECT driverObject, PDEVICE_OBJECT physicalDeviceObject,
                            PCPFNSTARTDEVICE startDevice, ULONG maxObjects, ULONG deviceExtensionSize);
NTSTATUS PcDispatchIrp(PDEVICE_OBJECT deviceObject, PIRP irp);
// Stores `status` in the IRP and completes it (no priority boost); returns `status`.
NTSTATUS PcCompleteIrp(PDEVICE_OBJECT deviceObject, PIRP irp, NTSTATUS status);

// The port-class library's version, read from a port.
// {7D89A7BB-869B-4567-8DBE-1E168CC853DE}
inline constexpr GUID IID_IPortClsVersion = {0x7D89A7BB, 0x869B, 0x4567, {0x8D, 0xBE, 0x1E, 0x16, 0x8C, 0xC8, 0x53, 0xDE}};
struct IPortClsVersion : IUnknown {
  virtual DWORD GetVersion() = 0;
};
enum : DWORD {
  kVersionWin98 = 0,
  kVersionWin98SE,
  kVersionWin2K,
  kVersionWin98SE_QFE2,
  kVersionWin2K_SP2,
  kVersionWinME,
  kVersionWin98SE_QFE3,
  kVersionWinME_QFE1,
  kVersionWinXP,
  kVersionWinXPSP1,
  kVersionWinServer2003,
  kVersionWin2K_UAAQFE,
  kVersionWinXP_UAAQFE,
  kVersionWinServer2003_UAAQFE,
};

// IOCTL_KS_PROPERTY: METHOD_NEITHER; the input is the property request, the output the value.
constexpr ULONG IOCTL_KS_PROPERTY = CTL_CODE(FILE_DEVICE_KS, 0x000, METHOD_NEITHER, FILE_ANY_ACCESS);
// The name a pin-create request's file name begins with (after the "\").
inline constexpr const WCHAR* KSSTRING_Pin = u"{146F1A80-4791-11D0-A5D6-28DB04C10000}";

namespace kportcls {

// The version ports report from now on (kVersionWinServer2003_UAAQFE by default); with
// `answered` FALSE ports do not answer IPortClsVersion at all.
void SetVersion(DWORD version, bool answered = true);

// What a file of the library stands for: the port of an open filter or the pin of an open pin,
// not referenced; NULL for a file the library did not open.
PUNKNOWN FileTarget(PFILE_OBJECT file);

// The adapter device's start routine, physical device and lower device as PcAddAdapterDevice kept
// them; NULL for a device it did not make.
PDEVICE_OBJECT PhysicalDevice(PDEVICE_OBJECT adapterDevice);
PDEVICE_OBJECT LowerDevice(PDEVICE_OBJECT adapterDevice);

}  // namespace kportcls
