#pragma once
// Small helpers the adapter's files share.

#include "kernel/kernel.h"

namespace adapter_internal {

constexpr LONGLONG kHundredNsPerMs = 10000;

// A relative due time or time-out of `ms` milliseconds.
inline LARGE_INTEGER RelativeMs(LONGLONG ms) {
  LARGE_INTEGER due;
  due.QuadPart = -ms * kHundredNsPerMs;
  return due;
}

// Completion routine of an IRP the adapter waits for: sets the event and keeps the IRP.
inline NTSTATUS SignalEvent(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace adapter_internal
