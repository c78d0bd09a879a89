/*
 * Records wave-cyclic port activity for later inspection: forwarded DRM content goes to a log
 * shared by the whole process and guarded by one mutex, and RecordingWaveCyclicPort counts its
 * notifications before passing them to the service group.
 */
#include "portcls/wavecyclic.h"

#include <mutex>

namespace {
std::mutex g_forwardLock;
std::vector<kportcls::ForwardedContent>& ForwardLog() {
  // Allocated once and not deleted, so the log stays usable while other statics are being
  // destroyed.
  static auto* log = new std::vector<kportcls::ForwardedContent>();
  return *log;
}
}  // namespace

NTSTATUS PcForwardContentToDeviceObject(ULONG contentId, PVOID, const DRMFORWARD* drmForward) {
  if (drmForward == nullptr) return STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_forwardLock);
  ForwardLog().push_back({contentId, *drmForward});
  return STATUS_SUCCESS;
}

namespace kportcls {

// Returns a copy, so the caller can read it after the lock is gone.
std::vector<ForwardedContent> Forwarded() {
  std::lock_guard<std::mutex> guard(g_forwardLock);
  return ForwardLog();
}

void ClearForwarded() {
  std::lock_guard<std::mutex> guard(g_forwardLock);
  ForwardLog().clear();
}

NTSTATUS RecordingWaveCyclicPort::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IPortWaveCyclic) return ReturnInterface(static_cast<IPortWaveCyclic*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

void RecordingWaveCyclicPort::Notify(PSERVICEGROUP serviceGroup) {
  // Counted even when there is no service group to call.
  InterlockedIncrement(&m_Notifications);
  if (serviceGroup != nullptr) serviceGroup->RequestService();
}

}  // namespace kportcls
