#pragma once
// The render stream of device variant D: the engine runs eight channels for the operating system and
// the effect chain, the device plays two. Each filled request is limited and packed to its first two
// channels before it is sent; the clients are told the eight-channel byte counts.

#include "stream/UsbRenderStream.h"

class CRM7184Render : public CUsbRenderStream {
 public:
  CRM7184Render(PUNKNOWN outerUnknown, ULONG interfaceNumber);

  // What a filled request goes through before it is sent: the stream's limiter over `frames` frames
  // of the running format, then channels 0 and 1 of each frame packed from the start of `buffer`.
  // The packed bytes; 0 (nothing done) when the running format is not packed. At DISPATCH_LEVEL.
  ULONG LimitAndPack(UCHAR* buffer, ULONG frames);

 protected:
  void FinishRequest(UsbStreamRequest* request) override;
  ULONG ClientBytes(ULONG length) override;

 private:
  // Bytes of one frame once only channels 0 and 1 are left; 0 when the format is not packed.
  ULONG PackedFrameBytes() const;
  void LimitRequest(UCHAR* buffer, ULONG frames);
};
