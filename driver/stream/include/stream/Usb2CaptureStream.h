#pragma once
// The Audio Class 2 capture stream: the rate is set on the clock source entity, and every request's
// data is handed on at once, whole frames or not.

#include "stream/UsbCaptureStream.h"

class CUsb2CaptureStream : public CUsbCaptureStream {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC2");

  CUsb2CaptureStream(PUNKNOWN outerUnknown, ULONG interfaceNumber, ULONG clockSourceId);

  NTSTATUS SelectInterface(UCHAR alternateSetting, StreamClientRecord* record) override;
  NTSTATUS AllocateResources(StreamClientRecord* record, ULONG* currentFrame) override;
  BOOLEAN IsAlternateSettingValid(UCHAR alternateSetting, ULONG sampleRate) override;
  void DeliverCapturedData(UsbStreamRequest* request) override;

 protected:
  NTSTATUS PrepareDevice(StreamClientRecord* record) override;

 private:
  ULONG m_ClockSourceId;
};
