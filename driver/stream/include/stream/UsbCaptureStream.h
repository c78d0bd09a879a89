#pragma once
// The Audio Class 1 capture stream: requests of empty packets the device fills, copied into the
// capture ring, from which whole frames go through the engine's processing pass to the clients.

#include "stream/UsbStreamEngine.h"

class CUsbCaptureStream : public CUsbStreamEngine {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC1");

  CUsbCaptureStream(PUNKNOWN outerUnknown, ULONG interfaceNumber);

  NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) override;
  NTSTATUS SendStreamUrb() override;
  NTSTATUS OnUrbComplete(PDEVICE_OBJECT device, PIRP irp, UsbStreamRequest* request) override;
  NTSTATUS AllocateResources(StreamClientRecord* record, ULONG* currentFrame) override;
  virtual void DeliverCapturedData(UsbStreamRequest* request);

  ULONG CaptureRingBytes() const { return m_CaptureRingBytes; }

 protected:
  // Class 1 sizing with the ring tag of the class; requestsInFlight is raised so that the requests
  // in flight cover at least 10 frames, and written back to the record.
  NTSTATUS PlanCapture(StreamClientRecord* record, ResourcePlan* plan, ULONG ringTag);
  // Copies the request's packets into the capture ring: an empty good packet becomes silence of
  // `silenceBytes`; no packet counts for more than its slot. Returns the bytes written.
  ULONG CopyPackets(UsbStreamRequest* request, ULONG silenceBytes);
  // Hands [offset, offset + bytes) of the ring on in one or two pieces: processing, then capture
  // notifications; returns the length of the last piece.
  ULONG HandOn(ULONG offset, ULONG bytes);
  ULONG SlotBytes() const { return m_SamplesPerPacket * m_CurrentWaveFormat.Format.nBlockAlign; }
};
