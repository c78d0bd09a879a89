#pragma once
// The render stream of device family A: its formats follow the endpoint type its name is given for
// (speaker, headphone, S/PDIF), and every allocation writes the sample rate and the non-PCM flag
// into the chip's register 0.

#include "common/ChipRegisters.h"
#include "stream/UsbRenderStream.h"

class CUsbRenderStreamA : public CUsbRenderStream {
 public:
  using CUsbRenderStream::CUsbRenderStream;

  using CUsbStreamEngine::Initialize;
  // The stream, then the family-A device whose registers it writes (not referenced: the device
  // owns the stream).
  NTSTATUS Initialize(ULONG isCapture, PUNKNOWN adapter, IChipRegisters* device);

  NTSTATUS SetName(const WCHAR* name) override;
  NTSTATUS AllocateResources(StreamClientRecord* record, ULONG* currentFrame) override;

 private:
  void ApplyEndpointType(ULONG endpointType);
  // Drops every format of the kind (at the rate, when not 0) from the engine's lists and the
  // alternate-setting list.
  void RemoveFormats(WORD kind, DWORD rate);
  NTSTATUS AddFamilyFormat(WORD kind, DWORD rate, UCHAR alternateSetting);
  void WriteFormatRegisters(const WAVEFORMATEXTENSIBLE& format);

 protected:
  IChipRegisters* m_Device = nullptr;
};
