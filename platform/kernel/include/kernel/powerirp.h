#pragma once
// Power requests a driver asks the power manager for (PoRequestPowerIrp), and the system timer
// resolution (ExSetTimerResolution).
//
// A power request is routed to the power handling of the device's stack, which the port-class layer
// installs for an adapter device (kpower::SetStackHandler). It runs on a thread of its own, as the
// power manager's IRP would, so the requester may wait for its completion at PASSIVE_LEVEL or return
// from a completion routine. Requests are recorded and can be made to fail at once.

#include <functional>
#include <vector>

#include "kernel/device.h"
#include "kernel/iostatus.h"
#include "kernel/power.h"

constexpr UCHAR IRP_MN_WAIT_WAKE = 0x00;
constexpr UCHAR IRP_MN_SET_POWER = 0x02;
constexpr UCHAR IRP_MN_QUERY_POWER = 0x03;

using PREQUEST_POWER_COMPLETE = void (*)(PDEVICE_OBJECT device, UCHAR minorFunction, POWER_STATE state,
                                         PVOID context, PIO_STATUS_BLOCK ioStatus);

// STATUS_PENDING when the request was sent (the completion runs later, on another thread);
// otherwise the request failed at once and the completion never runs. *irp (optional) is NULL here:
// the stand-in's request is not an IRP the caller could touch.
NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT device, UCHAR minorFunction, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE completion, PVOID context, PIRP* irp);

// desiredTime in 100 ns units; set FALSE gives the caller's request back. Returns the resolution
// now in effect (1 ms while any request holds it, else 15.6 ms).
ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN setResolution);

namespace kpower {

// The power handling of the stack `device` belongs to: called with each set-power request's device
// state on the request's thread at PASSIVE_LEVEL; its status completes the request. An empty
// handler removes it. A stack without one completes set-power requests with success.
using StackHandler = std::function<NTSTATUS(DEVICE_POWER_STATE state)>;
void SetStackHandler(PDEVICE_OBJECT device, StackHandler handler);

struct Request {
  PDEVICE_OBJECT device;
  UCHAR minorFunction;
  DEVICE_POWER_STATE state;
  NTSTATUS status;  // STATUS_PENDING for a sent request, else the failure it met at once
};
std::vector<Request> Requests();
void ClearRequests();
// The next `count` requests fail at once with `status` (count -1: until cleared).
void FailRequests(NTSTATUS status, long count = 1);
void ClearFailures();
// Returns when no request is on its way (its handler and completion have run).
void WaitIdle();

// Timer-resolution requests set and not yet given back; below zero when a caller gave back more
// than it set.
long TimerResolutionBalance();
// Set and clear calls in order (TRUE: set).
std::vector<bool> TimerResolutionCalls();
void ResetTimerResolution();

}  // namespace kpower
