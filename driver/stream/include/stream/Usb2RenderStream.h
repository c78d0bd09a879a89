#pragma once
// The Audio Class 2 render stream: the rate is set on the clock source entity; with an explicit
// feedback endpoint the stream reads the device's rate and sizes its packets from it.

#include "stream/UsbRenderStream.h"

class CUsb2RenderStream : public CUsbRenderStream {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC2");

  CUsb2RenderStream(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG clockSourceId);

  NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) override;
  NTSTATUS FreeRequests() override;
  NTSTATUS AbortPipe() override;
  NTSTATUS RecoverFromError() override;
  NTSTATUS SendStreamUrb() override;
  NTSTATUS OnUrbComplete(PDEVICE_OBJECT device, PIRP irp, UsbStreamRequest* request) override;
  NTSTATUS AllocateResources(StreamClientRecord* record, ULONG* currentFrame) override;
  BOOLEAN IsAlternateSettingValid(UCHAR alternateSetting, ULONG sampleRate) override;

  NTSTATUS SendFeedbackUrb();
  LONG MeasuredRate() const { return ReadNoFence(&m_MeasuredRate); }

 protected:
  NTSTATUS PrepareDevice(StreamClientRecord* record) override;
  NTSTATUS AllocateRequests() override;

 private:
  static NTSTATUS FeedbackIrpCompletion(PDEVICE_OBJECT device, PIRP irp, PVOID context);
  NTSTATUS OnFeedbackComplete(PIRP irp, UsbStreamRequest* request);
  void ParseFeedback(const URB_ISOCH_TRANSFER& urb);
  // The sample rate one feedback value stands for.
  LONG FeedbackRate(ULONG value, bool fourBytes) const;
  // The measured rate, kept within what the request buffers hold: one spare sample per packet.
  LONG SizingRate() const;
  NTSTATUS ResetPipe(IUsbDeviceAccess* usb, USBD_PIPE_HANDLE pipe);
  USBD_PIPE_HANDLE FeedbackPipe() const;

  ULONG m_ClockSourceId;
  volatile LONG m_MeasuredRate = 0;  // the feedback completion writes it, the send path reads it
  UCHAR m_FeedbackPipeIndex = 0;
  RequestRing m_FeedbackRing{};
};
