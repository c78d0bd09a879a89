/*
 * Allocates IRPs with a spare stack location and sends them synchronously.
 */
#include "Send.h"

namespace kos::detail {

namespace {

NTSTATUS Completed(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<KEVENT*>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

PIRP AllocateIrp(PDEVICE_OBJECT top) {
  PIRP irp = IoAllocateIrp(static_cast<CHAR>(top->StackSize + 1), FALSE);
  if (irp != nullptr) IoSetNextIrpStackLocation(irp);  // the manager's own location
  return irp;
}

IO_STATUS_BLOCK CallAndWait(PDEVICE_OBJECT top, PIRP irp) {
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  IoSetCompletionRoutine(irp, Completed, &done, TRUE, TRUE, TRUE);
  // The returned status is ignored: the event covers immediate and later completion alike, and
  // IoStatus has the final result.
  IoCallDriver(top, irp);
  KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const IO_STATUS_BLOCK result = irp->IoStatus;
  IoFreeIrp(irp);
  return result;
}

}  // namespace kos::detail
