#pragma once
// The Audio Class 1 render stream: packets sized from the sample rate with a remainder carried from
// packet to packet, filled by the running client and the engine's processing pass, sent to the
// data endpoint; the endpoint's sampling frequency is set with a class request.

#include "stream/UsbStreamEngine.h"

class CUsbRenderStream : public CUsbStreamEngine {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC1");

  CUsbRenderStream(PUNKNOWN outerUnknown, ULONG interfaceNumber);

  NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) override;
  NTSTATUS SendStreamUrb() override;
  NTSTATUS OnUrbComplete(PDEVICE_OBJECT device, PIRP irp, UsbStreamRequest* request) override;
  NTSTATUS AllocateResources(StreamClientRecord* record, ULONG* currentFrame) override;

 protected:
  // Builds a request with packets sized for `rate` samples per second and submits it.
  NTSTATUS SendRenderUrb(LONG rate);
  // What a class does to a filled and processed request before it is sent (stream spin lock held).
  virtual void FinishRequest(UsbStreamRequest*) {}
  // The bytes the clients filled for a request of `length` bytes on the wire.
  virtual ULONG ClientBytes(ULONG length) { return length; }
  // The render completion: the period is reported, the request recycled and refilled, or the error
  // handed to the worker. `scanPackets`: a failed packet fails the request.
  NTSTATUS CompleteRender(PIRP irp, UsbStreamRequest* request, BOOLEAN scanPackets);
  // Sets the packets' offsets and lengths for `rate`; returns the transfer length.
  ULONG SizePackets(URB_ISOCH_TRANSFER& urb, LONG rate);
  // Size of the request buffer: one spare sample in every packet.
  ULONG RenderBufferBytes(const ResourcePlan& plan, WORD blockAlign) const;

  BOOLEAN m_LogTransferErrors = FALSE;
};
