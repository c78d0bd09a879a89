#pragma once
// The wave-cyclic shapes a miniport stream implements (IMiniportWaveCyclicStream over a DMA channel,
// IDmaChannel, IDrmAudioStream), the port's Notify, and the DRM content forwarding call.
// The port's other operations (Init, registry, DMA channel creation) come with the port objects.

#include <vector>

#include "portcls/kspin.h"
#include "portcls/servicegroup.h"

using PHYSICAL_ADDRESS = LARGE_INTEGER;

// {22C6AC60-851B-11D0-9A7F-00AA0038ACFE}
inline constexpr GUID IID_IDmaChannel = {0x22C6AC60, 0x851B, 0x11D0, {0x9A, 0x7F, 0x00, 0xAA, 0x00, 0x38, 0xAC, 0xFE}};
// {B4C90AC8-5791-11D0-86F9-00A0C911B544}
inline constexpr GUID IID_IMiniportWaveCyclicStream = {0xB4C90AC8, 0x5791, 0x11D0,
                                                       {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
// {B4C90A26-5791-11D0-86F9-00A0C911B544}
inline constexpr GUID IID_IPortWaveCyclic = {0xB4C90A26, 0x5791, 0x11D0, {0x86, 0xF9, 0x00, 0xA0, 0xC9, 0x11, 0xB5, 0x44}};
// {1915C967-3299-48CB-A3E4-69FD1D1B306E}
inline constexpr GUID IID_IDrmAudioStream = {0x1915C967, 0x3299, 0x48CB, {0xA3, 0xE4, 0x69, 0xFD, 0x1D, 0x1B, 0x30, 0x6E}};

struct IDmaChannel : IUnknown {
  virtual NTSTATUS AllocateBuffer(ULONG bufferSize, PHYSICAL_ADDRESS* physicalAddressConstraint) = 0;
  virtual void FreeBuffer() = 0;
  virtual ULONG TransferCount() = 0;
  virtual ULONG MaximumBufferSize() = 0;
  virtual ULONG AllocatedBufferSize() = 0;
  virtual ULONG BufferSize() = 0;
  virtual void SetBufferSize(ULONG bufferSize) = 0;
  virtual PVOID SystemAddress() = 0;
  virtual PHYSICAL_ADDRESS PhysicalAddress() = 0;
  virtual PVOID GetAdapterObject() = 0;
  virtual void CopyTo(PVOID destination, PVOID source, ULONG byteCount) = 0;
  virtual void CopyFrom(PVOID destination, PVOID source, ULONG byteCount) = 0;
};
using PDMACHANNEL = IDmaChannel*;

struct IMiniportWaveCyclicStream : IUnknown {
  virtual NTSTATUS SetFormat(PKSDATAFORMAT dataFormat) = 0;
  // Returns the notification interval in milliseconds actually used.
  virtual ULONG SetNotificationFreq(ULONG interval, ULONG* framingSize) = 0;
  virtual NTSTATUS SetState(KSSTATE state) = 0;
  virtual NTSTATUS GetPosition(ULONG* position) = 0;
  virtual NTSTATUS NormalizePhysicalPosition(LONGLONG* physicalPosition) = 0;
  virtual void Silence(PVOID buffer, ULONG byteCount) = 0;
};
using PMINIPORTWAVECYCLICSTREAM = IMiniportWaveCyclicStream*;

struct IPortWaveCyclic : IUnknown {
  // Tells the port that a period is done; the port requests service on the stream's group.
  virtual void Notify(PSERVICEGROUP serviceGroup) = 0;
};
using PPORTWAVECYCLIC = IPortWaveCyclic*;

struct DRMRIGHTS {
  BOOL CopyProtect;
  ULONG Reserved;
  BOOL DigitalOutputDisable;
};
using PCDRMRIGHTS = const DRMRIGHTS*;

struct IDrmAudioStream : IUnknown {
  virtual NTSTATUS SetContentId(ULONG contentId, PCDRMRIGHTS drmRights) = 0;
};

struct DRMFORWARD {
  DWORD Flags;
  PVOID DeviceObject;
  PVOID FileObject;
  PVOID Context;
};

// Forwards protected content to the driver below; the stand-in records the call and succeeds.
NTSTATUS PcForwardContentToDeviceObject(ULONG contentId, PVOID reserved, const DRMFORWARD* drmForward);

namespace kportcls {

struct ForwardedContent {
  ULONG contentId;
  DRMFORWARD forward;
};
std::vector<ForwardedContent> Forwarded();
void ClearForwarded();

// A wave-cyclic port for tests and tools: Notify counts and requests service on the group.
class RecordingWaveCyclicPort : public IPortWaveCyclic, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  RecordingWaveCyclicPort() : CUnknown(nullptr) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  void Notify(PSERVICEGROUP serviceGroup) override;
  ULONG Notifications() const { return static_cast<ULONG>(ReadAcquire(&m_Notifications)); }

 private:
  volatile LONG m_Notifications = 0;
};

}  // namespace kportcls
