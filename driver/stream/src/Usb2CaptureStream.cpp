/*
 * Runs capture on an interface whose sample rate is set at a clock source rather than at an
 * endpoint, and passes each completed request's bytes on from where they landed in the capture
 * ring.
 */
#include "stream/Usb2CaptureStream.h"

#include <algorithm>

namespace {
}  // namespace

CUsb2CaptureStream::CUsb2CaptureStream(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG clockSourceId)
    : CUsbCaptureStream(outerUnknown, interfaceNumber), m_ClockSourceId(clockSourceId) {}

NTSTATUS CUsb2CaptureStream::AllocateResources(StreamClientRecord* record, ULONG* currentFrame) {
  CMutexGuard mutex(m_StreamMutex);
  ResourcePlan plan{};
  const NTSTATUS status = PlanCapture(record, &plan, kClass2RingTag);
  if (!NT_SUCCESS(status)) return status;
  return AllocateWithPlan(record, plan, currentFrame);
}

NTSTATUS CUsb2CaptureStream::PrepareDevice(StreamClientRecord* record) {
  return SetClockRate(m_ClockSourceId, record->format.Format.nSamplesPerSec);
}

// The clock source carries the rate: no endpoint request.
NTSTATUS CUsb2CaptureStream::SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) {
  return SelectAlternate(alternateSetting, record);
}

BOOLEAN CUsb2CaptureStream::IsAlternateSettingValid(UCHAR alternateSetting, ULONG) {
  return QueryValidAlternate(alternateSetting);
}

void CUsb2CaptureStream::DeliverCapturedData(UsbStreamRequest* request) {
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  const ULONG silence = std::min(
      blockAlign * (m_CurrentWaveFormat.Format.nSamplesPerSec / m_PacketsPerFrame / kMillisecondsPerSecond + 1),
      SlotBytes());
  KIRQL irql;
  KeAcquireSpinLock(&m_CaptureLock, &irql);
  // Read before CopyPackets fills the ring, so it marks where this request's data begins.
  const ULONG start = m_CaptureWrite;
  const ULONG written = CopyPackets(request, silence);
  if (written != 0) {
    // Hands on all the bytes just written, with no trim to whole blocks and no use of
    // m_CaptureRead, unlike the base class. The lock is held throughout, so the calls made here
    // must not block.
    const ULONG last = HandOn(start, written);
    Notify(EngineCommandAdvance, written, last);
  }
  KeReleaseSpinLock(&m_CaptureLock, irql);
}
