#pragma once
// The power-management interface an adapter object registers with the port-class library.

#include "portcls/unknown.h"

// {793417D0-35FE-11D1-AD08-00A0C90AB1B0}
inline constexpr GUID IID_IAdapterPowerManagement = {0x793417D0, 0x35FE, 0x11D1,
                                                     {0xAD, 0x08, 0x00, 0xA0, 0xC9, 0x0A, 0xB1, 0xB0}};

struct IAdapterPowerManagement : IUnknown {
  virtual void PowerChangeState(POWER_STATE newState) = 0;
  virtual NTSTATUS QueryPowerChangeState(POWER_STATE newStateQuery) = 0;
  virtual NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES capabilities) = 0;
};
using PADAPTERPOWERMANAGEMENT = IAdapterPowerManagement*;

// Registers the adapter's power management for the device: the port-class layer keeps its
// IAdapterPowerManagement (with a reference, until the device is removed) and calls it on every
// device power change (kportcls::SetDevicePower), including those power requests for the device's
// stack bring. `unknown` without the interface: its query's status. A second registration replaces
// the first.
NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN unknown, PDEVICE_OBJECT deviceObject);
