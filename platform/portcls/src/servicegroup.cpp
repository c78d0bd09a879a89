/*
 * Fans one service request out to up to 16 member sinks, at once or from a timer. RequestService
 * counts the request and calls the members under the spin lock that also guards the member array;
 * RequestDelayedService arms a timer whose DPC makes the same call later. The group holds a
 * reference on a member from AddMember until RemoveMember or its own destruction.
 */
#include "portcls/servicegroup.h"

namespace {

constexpr ULONG kServiceGroupTag = MakeTag("PcSg");

class CServiceGroup : public IServiceGroup, public CUnknown {
 public:
  static constexpr ULONG kMaxMembers = 16;

  DECLARE_STD_UNKNOWN()
  explicit CServiceGroup(PUNKNOWN outer) : CUnknown(outer) {
    KeInitializeSpinLock(&m_Lock);
    KeInitializeDpc(&m_Dpc, OnDelayedService, this);
    KeInitializeTimer(&m_Timer);
  }

  ~CServiceGroup() override {
    // The order matters: cancelling the timer stops it from queuing the DPC, removing takes out
    // one already queued, and flushing waits for one that is running. After that the members can
    // be released without a callback using them.
    KeCancelTimer(&m_Timer);
    KeRemoveQueueDpc(&m_Dpc);
    KeFlushQueuedDpcs();
    for (ULONG i = 0; i < m_Count; ++i) m_Members[i]->Release();
  }

  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IServiceGroup || iid == IID_IServiceSink)
      return ReturnInterface(static_cast<IServiceGroup*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  void RequestService() override {
    InterlockedIncrement(&m_Requests);
    KIRQL irql;
    KeAcquireSpinLock(&m_Lock, &irql);
    // Members run at DISPATCH_LEVEL with the lock held, so a member must not call back into this
    // group: the spin lock is not recursive.
    for (ULONG i = 0; i < m_Count; ++i) m_Members[i]->RequestService();
    KeReleaseSpinLock(&m_Lock, irql);
  }

  NTSTATUS AddMember(PSERVICESINK sink) override {
    if (sink == nullptr) return STATUS_INVALID_PARAMETER;
    KIRQL irql;
    KeAcquireSpinLock(&m_Lock, &irql);
    const bool room = m_Count < kMaxMembers;
    if (room) {
      sink->AddRef();
      m_Members[m_Count++] = sink;
    }
    KeReleaseSpinLock(&m_Lock, irql);
    return room ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
  }

  void RemoveMember(PSERVICESINK sink) override {
    PSERVICESINK removed = nullptr;
    KIRQL irql;
    KeAcquireSpinLock(&m_Lock, &irql);
    for (ULONG i = 0; i < m_Count && removed == nullptr; ++i) {
      if (m_Members[i] != sink) continue;
      removed = sink;
      // The last member fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
      m_Members[i] = m_Members[--m_Count];
    }
    KeReleaseSpinLock(&m_Lock, irql);
    // Released outside the lock, since the last release may run a destructor.
    if (removed != nullptr) removed->Release();
  }

  void SupportDelayedService() override {}

  void RequestDelayedService(ULONGLONG dueTime) override {
    LARGE_INTEGER due;
    // KeSetTimer reads a negative value as a relative delay and a positive one as absolute time,
    // so the sign bit must survive the cast.
    due.QuadPart = static_cast<LONGLONG>(dueTime);
    KeSetTimer(&m_Timer, due, &m_Dpc);
  }

  void CancelDelayedService() override { KeCancelTimer(&m_Timer); }

  ULONG Requests() const { return static_cast<ULONG>(ReadAcquire(&m_Requests)); }

 private:
  static void OnDelayedService(PKDPC, PVOID context, PVOID, PVOID) {
    static_cast<CServiceGroup*>(context)->RequestService();
  }

  KSPIN_LOCK m_Lock;
  PSERVICESINK m_Members[kMaxMembers] = {};
  ULONG m_Count = 0;
  volatile LONG m_Requests = 0;
  KTIMER m_Timer;
  KDPC m_Dpc;
};

}  // namespace

NTSTATUS PcNewServiceGroup(PSERVICEGROUP* serviceGroup, PUNKNOWN outerUnknown) {
  if (serviceGroup == nullptr) return STATUS_INVALID_PARAMETER;
  *serviceGroup = nullptr;
  auto* group = new (NonPagedPool, kServiceGroupTag) CServiceGroup(outerUnknown);
  if (group == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  group->AddRef();
  *serviceGroup = group;
  return STATUS_SUCCESS;
}

namespace kportcls {
ULONG ServiceRequests(PSERVICEGROUP serviceGroup) { return static_cast<CServiceGroup*>(serviceGroup)->Requests(); }
}  // namespace kportcls
