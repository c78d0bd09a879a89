#pragma once
// Service sinks and service groups: a port asks a group for service and the group calls every member.
// Requests are counted, so tests see how often a stream's port was notified.

#include "portcls/unknown.h"

// {22C6AC64-851B-11D0-9A7F-00AA0038ACFE}
inline constexpr GUID IID_IServiceSink = {0x22C6AC64, 0x851B, 0x11D0, {0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE}};
// {22C6AC65-851B-11D0-9A7F-00AA0038ACFE}
inline constexpr GUID IID_IServiceGroup = {0x22C6AC65, 0x851B, 0x11D0, {0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE}};

struct IServiceSink : IUnknown {
  virtual void RequestService() = 0;
};
using PSERVICESINK = IServiceSink*;

struct IServiceGroup : IServiceSink {
  // Members are referenced while they belong to the group.
  virtual NTSTATUS AddMember(PSERVICESINK sink) = 0;
  virtual void RemoveMember(PSERVICESINK sink) = 0;
  virtual void SupportDelayedService() = 0;
  // Negative: relative, in 100 ns units; the service runs from a timer DPC.
  virtual void RequestDelayedService(ULONGLONG dueTime) = 0;
  virtual void CancelDelayedService() = 0;
};
using PSERVICEGROUP = IServiceGroup*;

// A new service group with one reference (non-paged pool, tag "PcSg").
NTSTATUS PcNewServiceGroup(PSERVICEGROUP* serviceGroup, PUNKNOWN outerUnknown);

namespace kportcls {
// Service requests the group has had (direct and delayed ones that ran).
ULONG ServiceRequests(PSERVICEGROUP serviceGroup);
}  // namespace kportcls
