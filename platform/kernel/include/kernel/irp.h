#pragma once
// I/O request packets: allocation with stack locations, passing an IRP down a device stack,
// completion through completion routines (a routine that returns STATUS_MORE_PROCESSING_REQUIRED
// takes the IRP back), cancellation with the cancel spin lock, and device-control requests built
// for a caller that waits on an event.

#include "kernel/device.h"
#include "kernel/dispatcher.h"
#include "kernel/fileobject.h"
#include "kernel/iostatus.h"
#include "kernel/list.h"
#include "kernel/power.h"

constexpr UCHAR IRP_MJ_CREATE = 0x00;
constexpr UCHAR IRP_MJ_CLOSE = 0x02;
constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
constexpr UCHAR IRP_MJ_CLEANUP = 0x12;
constexpr UCHAR IRP_MJ_POWER = 0x16;
constexpr UCHAR IRP_MJ_PNP = 0x1B;

// Plug and Play minor functions.
constexpr UCHAR IRP_MN_START_DEVICE = 0x00;
constexpr UCHAR IRP_MN_QUERY_REMOVE_DEVICE = 0x01;
constexpr UCHAR IRP_MN_REMOVE_DEVICE = 0x02;
constexpr UCHAR IRP_MN_CANCEL_REMOVE_DEVICE = 0x03;
constexpr UCHAR IRP_MN_STOP_DEVICE = 0x04;
constexpr UCHAR IRP_MN_QUERY_STOP_DEVICE = 0x05;
constexpr UCHAR IRP_MN_CANCEL_STOP_DEVICE = 0x06;
constexpr UCHAR IRP_MN_QUERY_INTERFACE = 0x08;
constexpr UCHAR IRP_MN_SURPRISE_REMOVAL = 0x17;

// Device-control codes: device type, function, transfer method and the access the caller's handle
// must have been granted.
constexpr ULONG METHOD_BUFFERED = 0;
constexpr ULONG METHOD_IN_DIRECT = 1;
constexpr ULONG METHOD_OUT_DIRECT = 2;
constexpr ULONG METHOD_NEITHER = 3;
constexpr ULONG FILE_ANY_ACCESS = 0;
constexpr ULONG FILE_READ_ACCESS = 1;
constexpr ULONG FILE_WRITE_ACCESS = 2;
constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
  return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr ULONG IoControlMethod(ULONG code) { return code & 3; }
constexpr ULONG IoControlAccess(ULONG code) { return (code >> 14) & 3; }
constexpr ULONG IoControlDeviceType(ULONG code) { return code >> 16; }

enum POWER_STATE_TYPE { SystemPowerState = 0, DevicePowerState = 1 };

// Stack location control bits.
constexpr UCHAR SL_PENDING_RETURNED = 0x01;
constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

constexpr CHAR IO_NO_INCREMENT = 0;

using PIO_COMPLETION_ROUTINE = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, PVOID context);
using PDRIVER_CANCEL = void (*)(PDEVICE_OBJECT device, PIRP irp);

// A driver-to-driver interface handed out by IRP_MN_QUERY_INTERFACE; specific interfaces extend it.
using PINTERFACE_REFERENCE = void (*)(PVOID context);
using PINTERFACE_DEREFERENCE = void (*)(PVOID context);
struct INTERFACE {
  USHORT Size;
  USHORT Version;
  PVOID Context;
  PINTERFACE_REFERENCE InterfaceReference;
  PINTERFACE_DEREFERENCE InterfaceDereference;
};
using PINTERFACE = INTERFACE*;

struct IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  UCHAR Control;
  union {
    // Each field fills a pointer-sized slot, so Others.ArgumentN and these overlay as drivers expect.
    struct {
      alignas(sizeof(PVOID)) ULONG OutputBufferLength;
      alignas(sizeof(PVOID)) ULONG InputBufferLength;
      alignas(sizeof(PVOID)) ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      PVOID Argument1;
      PVOID Argument2;
      PVOID Argument3;
      PVOID Argument4;
    } Others;
    struct {
      const GUID* InterfaceType;
      USHORT Size;
      USHORT Version;
      PINTERFACE Interface;
      PVOID InterfaceSpecificData;
    } QueryInterface;
    struct {
      PVOID SecurityContext;
      alignas(sizeof(PVOID)) ULONG Options;
      alignas(sizeof(PVOID)) ACCESS_MASK DesiredAccess;  // what the opener asked for (and was granted)
    } Create;
    struct {
      alignas(sizeof(PVOID)) ULONG SystemContext;
      alignas(sizeof(PVOID)) POWER_STATE_TYPE Type;
      alignas(sizeof(PVOID)) POWER_STATE State;
      alignas(sizeof(PVOID)) ULONG ShutdownType;
    } Power;
    struct {
      PVOID AllocatedResources;
      PVOID AllocatedResourcesTranslated;
    } StartDevice;
  } Parameters;
  PDEVICE_OBJECT DeviceObject;
  PFILE_OBJECT FileObject;
  PIO_COMPLETION_ROUTINE CompletionRoutine;
  PVOID Context;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;
static_assert(offsetof(IO_STACK_LOCATION, Parameters.Others.Argument3) ==
              offsetof(IO_STACK_LOCATION, Parameters.DeviceIoControl.IoControlCode));

struct IRP {
  USHORT Type;
  USHORT Size;
  PVOID MdlAddress;
  ULONG Flags;
  union {
    IRP* MasterIrp;
    PVOID SystemBuffer;
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  KPROCESSOR_MODE RequestorMode;
  BOOLEAN PendingReturned;
  CHAR StackCount;
  CHAR CurrentLocation;
  BOOLEAN Cancel;
  KIRQL CancelIrql;
  PDRIVER_CANCEL CancelRoutine;  // change only with IoSetCancelRoutine
  PVOID UserBuffer;
  PIO_STATUS_BLOCK UserIosb;
  PKEVENT UserEvent;
  struct {
    struct {
      PVOID DriverContext[4];  // free for the driver that currently owns the IRP
      LIST_ENTRY ListEntry;    // the same, for queuing
      PIO_STACK_LOCATION CurrentStackLocation;
      PFILE_OBJECT OriginalFileObject;  // the file the I/O manager sent the request for
    } Overlay;
  } Tail;
  BOOLEAN BuiltForCaller;  // made by IoBuildDeviceIoControlRequest: freed when completion reaches the top
};

USHORT IoSizeOfIrp(CHAR stackSize);
// Non-paged pool, tag "Irp "; NULL when the pool refuses.
PIRP IoAllocateIrp(CHAR stackSize, BOOLEAN chargeQuota);
void IoFreeIrp(PIRP irp);
// Makes a completed driver-allocated IRP ready to be sent again, with IoStatus.Status = status.
void IoReuseIrp(PIRP irp, NTSTATUS status);

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) { return irp->Tail.Overlay.CurrentStackLocation; }
inline PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) { return irp->Tail.Overlay.CurrentStackLocation - 1; }
void IoSetNextIrpStackLocation(PIRP irp);
void IoSkipCurrentIrpStackLocation(PIRP irp);
// The next location gets the current one's parameters (not its completion routine).
void IoCopyCurrentIrpStackLocationToNext(PIRP irp);
inline void IoMarkIrpPending(PIRP irp) { IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED; }
void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, BOOLEAN invokeOnSuccess,
                            BOOLEAN invokeOnError, BOOLEAN invokeOnCancel);
// Interlocked; returns the previous routine.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine);

// Passes the IRP to `device`'s driver through its next stack location.
NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp);
// Runs the completion routines from the current location upward. A routine's
// STATUS_MORE_PROCESSING_REQUIRED ends the walk; the IRP then belongs to that routine's owner.
void IoCompleteRequest(PIRP irp, CHAR priorityBoost);

// TRUE when a cancel routine was called. The routine runs with the cancel spin lock held and must
// release it with IoReleaseCancelSpinLock(irp->CancelIrql).
BOOLEAN IoCancelIrp(PIRP irp);
void IoAcquireCancelSpinLock(KIRQL* irql);
void IoReleaseCancelSpinLock(KIRQL irql);

// A device-control IRP for `device` (IRP_MJ_INTERNAL_DEVICE_CONTROL when `internal`). When its
// completion reaches the top, IoStatus is copied to *ioStatus, `event` is set and the IRP freed.
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT device, PVOID inputBuffer,
                                   ULONG inputLength, PVOID outputBuffer, ULONG outputLength, BOOLEAN internal,
                                   PKEVENT event, PIO_STATUS_BLOCK ioStatus);
