/*
 * Stands in for a bus: it creates a driver object and one PDO, and its PnP dispatch finds the
 * CBusDevice through the device extension, records the minor code and completes the IRP.
 */
#include "kos/BusDevice.h"

namespace kos {

CBusDevice::CBusDevice() {
  m_Driver = kdevice::CreateDriverObject(u"\\Driver\\TestBus");
  m_Driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
  IoCreateDevice(m_Driver, sizeof(CBusDevice*), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &m_Device);
  *static_cast<CBusDevice**>(m_Device->DeviceExtension) = this;
  m_Device->Flags &= ~DO_DEVICE_INITIALIZING;
}

CBusDevice::~CBusDevice() {
  IoDeleteDevice(m_Device);
  kdevice::DeleteDriverObject(m_Driver);
}

std::vector<UCHAR> CBusDevice::PnpMinors() const { return m_Minors; }

NTSTATUS CBusDevice::DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
  auto* self = *static_cast<CBusDevice**>(device->DeviceExtension);
  const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
  self->m_Minors.push_back(minor);
  NTSTATUS status = irp->IoStatus.Status;
  // An interface query keeps the status it arrived with, so STATUS_NOT_SUPPORTED goes back
  // unchanged; other minors succeed.
  if (minor != IRP_MN_QUERY_INTERFACE) status = STATUS_SUCCESS;
  irp->IoStatus.Status = status;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

}  // namespace kos
