// The adapter's USB requests: synchronous URBs with their time limit, the frame number, port status,
// reset and cycle.

#include "adapter/AdapterCommon.h"
#include "AdapterInternal.h"

using adapter_internal::RelativeMs;

namespace {

constexpr LONGLONG kPortRetryDelayMs = 100;

}  // namespace

NTSTATUS CAdapterCommon::SetDevicePresent(UCHAR present) {
  WriteUCharRelease(&m_DevicePresent, present);
  return STATUS_SUCCESS;
}

// Selective suspend waits while a request is out.
NTSTATUS CAdapterCommon::SubmitUrbSync(PURB urb) {
  InterlockedIncrement(&m_IdleHold);
  const NTSTATUS status = SubmitUrbAndWait(*this, urb);
  InterlockedDecrement(&m_IdleHold);
  return status;
}

NTSTATUS CAdapterCommon::QueryCurrentFrame(ULONG* frame) {
  if (frame == nullptr) return STATUS_INVALID_PARAMETER;
  *frame = 0;
  ULONG current = 0;
  // A bus without the time query leaves the frame unknown (0).
  if (m_Bus.QueryBusTime != nullptr && NT_SUCCESS(m_Bus.QueryBusTime(m_Bus.BusContext, &current))) *frame = current;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS CAdapterCommon::FreeIrp(PIRP irp) {
  IoFreeIrp(irp);
  return STATUS_SUCCESS;
}

// A port request to the lower device, awaited without limit; STATUS_INSUFFICIENT_RESOURCES when it
// cannot be built.
NTSTATUS CAdapterCommon::PortRequest(ULONG code, PVOID argument) {
  KEVENT done;
  IO_STATUS_BLOCK ioStatus{};
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  PIRP irp = IoBuildDeviceIoControlRequest(code, m_LowerDevice, nullptr, 0, nullptr, 0, TRUE, &done, &ioStatus);
  if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = argument;
  NTSTATUS status = IoCallDriver(m_LowerDevice, irp);
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    status = ioStatus.Status;
  }
  return status;
}

// The port is reset and the device taken through D3 back to D0, as after a re-plug.
void CAdapterCommon::ResetPort() {
  PortRequest(IOCTL_INTERNAL_USB_RESET_PORT, nullptr);
  if (m_DevicePower == nullptr) return;
  POWER_STATE state{};
  state.DeviceState = PowerDeviceD3;
  m_DevicePower->PowerChangeState(state);
  state.DeviceState = PowerDeviceD0;
  m_DevicePower->PowerChangeState(state);
}

BOOLEAN CAdapterCommon::CheckPortStatus() {
  if (!DevicePresent()) return TRUE;
  CMutexGuard guard(m_PortLock);
  ULONG port = 0;
  NTSTATUS status = PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port);
  if (status == STATUS_NO_SUCH_DEVICE) {
    LARGE_INTEGER delay = RelativeMs(kPortRetryDelayMs);
    KeDelayExecutionThread(KernelMode, FALSE, &delay);
    port = 0;
    status = PortRequest(IOCTL_INTERNAL_USB_GET_PORT_STATUS, &port);
    if (!NT_SUCCESS(status)) {
      CyclePort();
      return !DevicePresent();
    }
    if ((port & USBD_PORT_CONNECTED) != 0) ResetPort();
  }
  if (!NT_SUCCESS(status) || (port & USBD_PORT_CONNECTED) == 0) SetDevicePresent(0);
  return !DevicePresent();
}

BOOLEAN CAdapterCommon::CyclePort() {
  if (InterlockedExchange(&m_CycleGuard, 1) != 0) return !DevicePresent();
  PortRequest(IOCTL_INTERNAL_USB_CYCLE_PORT, nullptr);
  SetDevicePresent(0);
  return TRUE;
}
