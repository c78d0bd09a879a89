#pragma once
// Requests the managers build: one stack location above the target stack is the manager's own, so
// its completion routine takes the IRP back (STATUS_MORE_PROCESSING_REQUIRED) and the manager
// frees it.

#include "kernel/kernel.h"

namespace kos::detail {

// An IRP for the stack whose top is `top`, positioned so that IoGetNextIrpStackLocation is the top
// driver's location; NULL when the pool refuses.
PIRP AllocateIrp(PDEVICE_OBJECT top);
// Sends the IRP to `top`, waits for its completion, frees it and returns its IoStatus.
IO_STATUS_BLOCK CallAndWait(PDEVICE_OBJECT top, PIRP irp);

}  // namespace kos::detail
