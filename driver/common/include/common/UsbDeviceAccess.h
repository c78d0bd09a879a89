#pragma once
// The adapter's USB side as the device classes, entities and streams use it: descriptors, the
// configuration, the lower driver, synchronous URBs, the frame number, IRPs, the port, and the count
// of running streams that keeps the device out of selective suspend. Interface only; the adapter
// object implements it.

#include "portcls/unknown.h"
#include "usb/usb.h"

// {4E0BFAF2-66CC-40AC-8203-C3C4D08CD4FF}
inline constexpr GUID IID_IUsbDeviceAccess = {0x4E0BFAF2, 0x66CC, 0x40AC,
                                              {0x82, 0x03, 0xC3, 0xC4, 0xD0, 0x8C, 0xD4, 0xFF}};

struct IUsbDeviceAccess : IUnknown {
  virtual PUSB_CONFIGURATION_DESCRIPTOR GetConfigurationDescriptor() = 0;
  virtual USBD_CONFIGURATION_HANDLE GetConfigurationHandle() = 0;
  virtual UCHAR GetControlInterfaceNumber() = 0;
  virtual NTSTATUS SetDevicePresent(UCHAR present) = 0;
  // FALSE once the device left (a surprise removal or a failed port): nothing may be installed for it.
  virtual BOOLEAN IsDevicePresent() = 0;
  // IoCallDriver to the lower device object.
  virtual NTSTATUS CallLowerDriver(PIRP irp) = 0;
  virtual NTSTATUS SubmitUrbSync(PURB urb) = 0;
  // Writes 0, then the current USB frame when the bus can tell it; callers use only the frame.
  virtual NTSTATUS QueryCurrentFrame(ULONG* frame) = 0;
  // An IRP with room for the adapter and the lower stack.
  virtual PIRP AllocateIrp() = 0;
  virtual NTSTATUS FreeIrp(PIRP irp) = 0;
  virtual BOOLEAN IsHighSpeed() = 0;
  // TRUE when the device is no longer on its port.
  virtual BOOLEAN CheckPortStatus() = 0;
  virtual BOOLEAN CyclePort() = 0;
  virtual PDEVICE_OBJECT GetLowerDeviceObject() = 0;
  // Return the new count.
  virtual LONG AddActiveStream() = 0;
  virtual LONG ReleaseActiveStream() = 0;
  virtual NTSTATUS CreateAudioDevice() = 0;
};
using PUSBDEVICEACCESS = IUsbDeviceAccess*;
