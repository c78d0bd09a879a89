#include "stream/RM7184Render.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr WORD kDeviceChannels = 2;
}  // namespace

CRM7184Render::CRM7184Render(PUNKNOWN outerUnknown, ULONG interfaceNumber)
    : CUsbRenderStream(outerUnknown, interfaceNumber) {
  m_LogTransferErrors = TRUE;
}

ULONG CRM7184Render::PackedFrameBytes() const {
  const WAVEFORMATEX& f = m_CurrentWaveFormat.Format;
  const ULONG sampleBytes = f.wBitsPerSample / kBitsPerByte;
  if (f.nChannels <= kDeviceChannels || sampleBytes == 0 || f.nBlockAlign < kDeviceChannels * sampleBytes) return 0;
  return kDeviceChannels * sampleBytes;
}

ULONG CRM7184Render::ClientBytes(ULONG length) {
  const ULONG packed = PackedFrameBytes();
  return packed != 0 ? length / packed * m_CurrentWaveFormat.Format.nBlockAlign : length;
}

void CRM7184Render::LimitRequest(UCHAR* buffer, ULONG frames) {
  if (m_Limiter == nullptr || ChannelTable() == nullptr) return;
  LimitPass(buffer, frames, m_Limiter);
}

ULONG CRM7184Render::LimitAndPack(UCHAR* buffer, ULONG frames) {
  const ULONG packed = PackedFrameBytes();
  if (packed == 0) return 0;
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  LimitRequest(buffer, frames);
  // In place from the start: the write position never passes the read position.
  for (ULONG frame = 0; frame < frames; ++frame) std::memmove(buffer + frame * packed, buffer + frame * blockAlign, packed);
  return frames * packed;
}

// Stream spin lock held, at DISPATCH_LEVEL, after the clients filled and the engine processed.
void CRM7184Render::FinishRequest(UsbStreamRequest* request) {
  const ULONG packed = PackedFrameBytes();
  if (packed == 0) return;
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  const ULONG frames = request->length / blockAlign;
  LimitAndPack(static_cast<UCHAR*>(request->buffer), frames);
  URB_ISOCH_TRANSFER& urb = request->urb->UrbIsochronousTransfer;
  for (ULONG i = 0; i < urb.NumberOfPackets; ++i) {
    urb.IsoPacket[i].Offset = urb.IsoPacket[i].Offset / blockAlign * packed;
    urb.IsoPacket[i].Length = urb.IsoPacket[i].Length / blockAlign * packed;
  }
  request->length = frames * packed;
  urb.TransferBufferLength = request->length;
}
