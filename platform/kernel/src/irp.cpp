/*
 * Allocates request packets, passes them down a stack of drivers and completes them back up. Each
 * packet is one pool block: the IRP, then an array of stack locations. IoCallDriver steps down one
 * location and dispatches; IoCompleteRequest climbs from there, running completion routines until
 * one keeps the packet or the top is passed. A cancel routine must be taken off again before the
 * packet is completed, reused or freed.
 */
#include "kernel/irp.h"

#include <cstring>

#include "kernel/pool.h"

namespace {

constexpr ULONG kIrpTag = MakeTag("Irp ");
constexpr USHORT kIrpType = 6;
KSPIN_LOCK g_cancelLock;

// Rounds sizeof(IRP) up so that the location array behind it is aligned: 203 bytes with an
// alignment of 8 would give 208.
SIZE_T StackOffset() { return (sizeof(IRP) + alignof(IO_STACK_LOCATION) - 1) / alignof(IO_STACK_LOCATION) * alignof(IO_STACK_LOCATION); }

PIO_STACK_LOCATION FirstLocation(PIRP irp) {
  return reinterpret_cast<PIO_STACK_LOCATION>(reinterpret_cast<char*>(irp) + StackOffset());
}

void InitializeIrp(PIRP irp, USHORT size, CHAR stackSize) {
  std::memset(irp, 0, size);
  irp->Type = kIrpType;
  irp->Size = size;
  irp->StackCount = stackSize;
  // Starts one past the array, since no driver owns a location yet. With two locations the count
  // starts at 3, two calls take it to 2 and 1, and 0 means the stack is used up.
  irp->CurrentLocation = static_cast<CHAR>(stackSize + 1);
  irp->Tail.Overlay.CurrentStackLocation = FirstLocation(irp) + stackSize;
  InitializeListHead(&irp->Tail.Overlay.ListEntry);
}

bool ShouldInvoke(UCHAR control, PIRP irp) {
  if (NT_SUCCESS(irp->IoStatus.Status) && (control & SL_INVOKE_ON_SUCCESS)) return true;
  if (!NT_SUCCESS(irp->IoStatus.Status) && (control & SL_INVOKE_ON_ERROR)) return true;
  return irp->Cancel && (control & SL_INVOKE_ON_CANCEL);
}

// Completion has passed the top location: only IRPs built for a waiting caller may get here.
void FinishAtTop(PIRP irp) {
  if (!irp->BuiltForCaller)
    KeBugCheckEx("a driver-allocated IRP completed past its last stack location: its completion routine "
                 "must return STATUS_MORE_PROCESSING_REQUIRED");
  if (irp->UserIosb != nullptr) *irp->UserIosb = irp->IoStatus;
  // The pointer is read out before the packet is freed, and the event is set last: the waiter may
  // reuse its status block and event as soon as it wakes.
  PKEVENT event = irp->UserEvent;
  IoFreeIrp(irp);
  if (event != nullptr) KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

}  // namespace

USHORT IoSizeOfIrp(CHAR stackSize) {
  return static_cast<USHORT>(StackOffset() + sizeof(IO_STACK_LOCATION) * static_cast<SIZE_T>(stackSize));
}

PIRP IoAllocateIrp(CHAR stackSize, BOOLEAN) {
  if (stackSize < 1) KeBugCheckEx("IoAllocateIrp: an IRP needs at least one stack location");
  const USHORT size = IoSizeOfIrp(stackSize);
  auto* irp = static_cast<PIRP>(ExAllocatePoolWithTag(NonPagedPool, size, kIrpTag));
  if (irp != nullptr) InitializeIrp(irp, size, stackSize);
  return irp;
}

void IoFreeIrp(PIRP irp) {
  if (irp->Type != kIrpType) KeBugCheckEx("IoFreeIrp: not an IRP");
  if (irp->CancelRoutine != nullptr) KeBugCheckEx("IoFreeIrp: the IRP still has a cancel routine");
  irp->Type = 0;
  ExFreePoolWithTag(irp, kIrpTag);
}

void IoReuseIrp(PIRP irp, NTSTATUS status) {
  if (irp->CancelRoutine != nullptr) KeBugCheckEx("IoReuseIrp: the IRP still has a cancel routine");
  // Wipes the caller's event, status block and BuiltForCaller too, so a reused packet needs a
  // completion routine that keeps it from reaching FinishAtTop.
  InitializeIrp(irp, irp->Size, irp->StackCount);
  irp->IoStatus.Status = status;
}

void IoSetNextIrpStackLocation(PIRP irp) {
  --irp->CurrentLocation;
  --irp->Tail.Overlay.CurrentStackLocation;
}

void IoSkipCurrentIrpStackLocation(PIRP irp) {
  // Cancels out the decrement in the next IoCallDriver, so the lower driver sees this driver's own
  // location and parameters.
  ++irp->CurrentLocation;
  ++irp->Tail.Overlay.CurrentStackLocation;
}

void IoCopyCurrentIrpStackLocationToNext(PIRP irp) {
  PIO_STACK_LOCATION current = IoGetCurrentIrpStackLocation(irp);
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  *next = *current;
  // The copied routine belongs to the driver above; left in place it would run twice.
  next->CompletionRoutine = nullptr;
  next->Context = nullptr;
  next->Control = 0;
}

void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN invokeOnSuccess,
                            BOOLEAN invokeOnError, BOOLEAN invokeOnCancel) {
  // The routine goes into the lower driver's location, where IoCompleteRequest finds it on the way
  // up. Call this after IoCopyCurrentIrpStackLocationToNext, which clears it.
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->CompletionRoutine = routine;
  next->Context = context;
  next->Control = 0;
  if (invokeOnSuccess) next->Control |= SL_INVOKE_ON_SUCCESS;
  if (invokeOnError) next->Control |= SL_INVOKE_ON_ERROR;
  if (invokeOnCancel) next->Control |= SL_INVOKE_ON_CANCEL;
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine) {
  // The exchange lets just one side win the routine: a driver that gets null back when clearing
  // the one it had set knows that IoCancelIrp has already taken it.
  return __atomic_exchange_n(&irp->CancelRoutine, routine, __ATOMIC_SEQ_CST);
}

NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp) {
  KeAssertIrqlAtMost(DISPATCH_LEVEL, "IoCallDriver");
  if (device == nullptr || irp == nullptr) KeBugCheckEx("IoCallDriver: NULL device or IRP");
  IoSetNextIrpStackLocation(irp);
  if (irp->CurrentLocation <= 0) KeBugCheckEx("IoCallDriver: no more IRP stack locations");
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  stack->DeviceObject = device;
  PDRIVER_DISPATCH dispatch = nullptr;
  if (device->DriverObject != nullptr && stack->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION)
    dispatch = device->DriverObject->MajorFunction[stack->MajorFunction];
  if (dispatch == nullptr) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_INVALID_DEVICE_REQUEST;
  }
  // The packet may be completed and freed inside dispatch, so it is not touched afterwards.
  return dispatch(device, irp);
}

void IoCompleteRequest(PIRP irp, CHAR) {
  KeAssertIrqlAtMost(DISPATCH_LEVEL, "IoCompleteRequest");
  if (irp->IoStatus.Status == STATUS_PENDING) KeBugCheckEx("IoCompleteRequest with STATUS_PENDING");
  // Atomic: a canceller may be exchanging the routine on another thread.
  if (__atomic_load_n(&irp->CancelRoutine, __ATOMIC_SEQ_CST) != nullptr)
    KeBugCheckEx("IoCompleteRequest: the IRP still has a cancel routine");
  while (irp->CurrentLocation <= irp->StackCount) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    irp->PendingReturned = (stack->Control & SL_PENDING_RETURNED) != 0;
    const PIO_COMPLETION_ROUTINE routine = stack->CompletionRoutine;
    const PVOID context = stack->Context;
    const bool invoke = routine != nullptr && ShouldInvoke(stack->Control, irp);
    // Emptied before the call, since the routine may free or reuse the packet.
    stack->CompletionRoutine = nullptr;
    stack->Control = 0;
    IoSkipCurrentIrpStackLocation(irp);
    const bool atTop = irp->CurrentLocation > irp->StackCount;
    if (invoke) {
      // A routine gets the device of the driver that set it, one location up; one set by the
      // packet's allocator has no such location and gets null.
      PDEVICE_OBJECT owner = atTop ? nullptr : IoGetCurrentIrpStackLocation(irp)->DeviceObject;
      if (routine(owner, irp, context) == STATUS_MORE_PROCESSING_REQUIRED) return;
    } else if (irp->PendingReturned && !atTop) {
      // With no routine run to pass the pending mark on, it is copied up to the next driver's
      // location here.
      IoMarkIrpPending(irp);
    }
  }
  FinishAtTop(irp);
}

void IoAcquireCancelSpinLock(KIRQL* irql) { KeAcquireSpinLock(&g_cancelLock, irql); }
void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&g_cancelLock, irql); }

BOOLEAN IoCancelIrp(PIRP irp) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  irp->Cancel = TRUE;
  const PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
  if (routine == nullptr) {
    IoReleaseCancelSpinLock(irql);
    return FALSE;
  }
  // The cancel lock is still held here: the cancel routine must release it with this saved level.
  irp->CancelIrql = irql;
  routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
  return TRUE;
}

PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT device, PVOID inputBuffer,
                                   ULONG inputLength, PVOID outputBuffer, ULONG outputLength, BOOLEAN internal,
                                   PKEVENT event, PIO_STATUS_BLOCK ioStatus) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoBuildDeviceIoControlRequest");
  if (device == nullptr) return nullptr;
  PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
  if (irp == nullptr) return nullptr;
  irp->BuiltForCaller = TRUE;
  irp->UserEvent = event;
  irp->UserIosb = ioStatus;
  irp->UserBuffer = outputBuffer;
  // The caller's buffers are used in place, not copied, so they must stay valid until the request
  // completes.
  irp->AssociatedIrp.SystemBuffer = inputBuffer;
  PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
  next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
  next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
  next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
  next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
  return irp;
}
