// The processing half of the stream engine: client lists and the pass that runs the clients over
// the device buffer. Runs at DISPATCH_LEVEL; allocates nothing.

#include <algorithm>

#include "common/FloatingPointSection.h"
#include "dsp/DspLimiter.h"
#include "ipp/ipps.h"
#include "stream/StreamEngine.h"

namespace {

constexpr float kScale24 = 8388608.0f;  // 2^23
constexpr int kScaleFactor16 = 15;
constexpr int kScaleFactor24 = 23;
constexpr int kScaleFactor32 = 31;

}  // namespace

NTSTATUS StreamEngine::CheckPass(const char* method, ULONG bytes, ULONG* frames) const {
  const WORD blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  if (blockAlign == 0) {
    DbgPrint("%s no running format (nBlockAlign 0)\n", method);
    return STATUS_UNSUCCESSFUL;
  }
  if (bytes % blockAlign != 0) {
    DbgPrint("0 != lBufSize(%d) Div m_CurrentWaveFormat.Format.nBlockAlign(%d) \n", bytes, blockAlign);
    return STATUS_UNSUCCESSFUL;
  }
  *frames = bytes / blockAlign;
  return STATUS_SUCCESS;
}

// The float path needs one channel buffer per channel; wider PCM formats cannot be processed.
static bool FitsChannelTable(const WAVEFORMATEXTENSIBLE& format, const char* method) {
  if (format.Format.nChannels <= kProcessingMaxChannels) return true;
  DbgPrint("%s PCM format of %d channels exceeds the %d channel buffers\n", method, format.Format.nChannels,
           kProcessingMaxChannels);
  return false;
}

NTSTATUS StreamEngine::RunList(CLinkedList* list, PVOID data, ULONG frames) {
  CLinkedList::Position position = list->GetHeadPosition();
  IProcessingClient* client;
  while (list->NextPointer(&position, &client)) {
    const NTSTATUS status = client->Process(&m_CurrentWaveFormat, data, frames);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS StreamEngine::RunMainClients(PVOID data, ULONG frames, ULONG mode) {
  return RunList(m_MainClients, mode == kModeChannelTable ? static_cast<PVOID>(m_ChannelBuffers) : data, frames);
}

NTSTATUS StreamEngine::RunAux1Clients(ULONG frames) { return RunList(m_Aux1Clients, m_ChannelBuffers, frames); }
NTSTATUS StreamEngine::RunAux2Clients(ULONG frames) { return RunList(m_Aux2Clients, m_ChannelBuffers, frames); }

NTSTATUS StreamEngine::ProcessAll(PVOID buffer, ULONG bytes) {
  ULONG frames = 0;
  NTSTATUS status = CheckPass("StreamEngine::ProcessAll", bytes, &frames);
  if (!NT_SUCCESS(status)) return status;
  const WORD kind = SampleKind();
  CFloatingPointSection floating;
  KeAcquireSpinLockAtDpcLevel(&m_EngineLock);
  const bool anyMain = !m_MainClients->IsEmpty();
  const bool anyAux1 = !m_Aux1Clients->IsEmpty();
  const bool anyAux2 = !m_Aux2Clients->IsEmpty();
  // Without clients the buffer stays exactly as it is: no conversion round trip.
  const bool runs = kind == kKindPcm ? (anyMain || anyAux1 || anyAux2) : anyMain;
  if (runs && kind == kKindPcm && !FitsChannelTable(m_CurrentWaveFormat, "StreamEngine::ProcessAll"))
    status = STATUS_NOT_SUPPORTED;
  auto* position = static_cast<BYTE*>(buffer);
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  while (runs && NT_SUCCESS(status) && frames > 0) {
    const ULONG chunk = std::min(frames, kProcessingChunkFrames);
    if (kind == kKindPcm) {
      ConvertToFloat(position, chunk);
      if (anyMain) status = RunMainClients(position, chunk, kModeChannelTable);
      if (NT_SUCCESS(status) && anyAux1) status = RunAux1Clients(chunk);
      if (NT_SUCCESS(status) && anyAux2) status = RunAux2Clients(chunk);
      if (!NT_SUCCESS(status)) break;  // this chunk and the rest keep the stream clients' data
      ConvertFromFloat(position, chunk);
    } else {
      status = RunMainClients(position, chunk, kind);
    }
    position += chunk * blockAlign;
    frames -= chunk;
  }
  KeReleaseSpinLockFromDpcLevel(&m_EngineLock);
  return status;
}

NTSTATUS StreamEngine::ProcessMain(PVOID buffer, ULONG bytes) {
  ULONG frames = 0;
  NTSTATUS status = CheckPass("StreamEngine::ProcessMain", bytes, &frames);
  if (!NT_SUCCESS(status) || m_MainClients->IsEmpty()) return status;
  const WORD kind = SampleKind();
  if (kind == kKindPcm && !FitsChannelTable(m_CurrentWaveFormat, "StreamEngine::ProcessMain"))
    return STATUS_NOT_SUPPORTED;
  CFloatingPointSection floating;
  auto* position = static_cast<BYTE*>(buffer);
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  while (frames > 0) {
    const ULONG chunk = std::min(frames, kProcessingChunkFrames);
    if (kind == kKindPcm) {
      ConvertToFloat(position, chunk);
      status = RunList(m_MainClients, m_ChannelBuffers, chunk);
      if (!NT_SUCCESS(status)) break;
      ConvertFromFloat(position, chunk);
    } else {
      status = RunList(m_MainClients, position, chunk);
      if (!NT_SUCCESS(status)) break;
    }
    position += chunk * blockAlign;
    frames -= chunk;
  }
  return status;
}

NTSTATUS StreamEngine::ProcessAux(CLinkedList* list, const char* method, PVOID buffer, ULONG bytes) {
  ULONG frames = 0;
  const NTSTATUS status = CheckPass(method, bytes, &frames);
  if (!NT_SUCCESS(status) || list->IsEmpty()) return status;
  CFloatingPointSection floating;
  if (SampleKind() != kKindPcm) return STATUS_SUCCESS;
  return RunList(list, buffer, frames);
}

NTSTATUS StreamEngine::ProcessAux1(PVOID buffer, ULONG bytes) {
  return ProcessAux(m_Aux1Clients, "StreamEngine::ProcessAux1", buffer, bytes);
}

NTSTATUS StreamEngine::ProcessAux2(PVOID buffer, ULONG bytes) {
  return ProcessAux(m_Aux2Clients, "StreamEngine::ProcessAux2", buffer, bytes);
}

void StreamEngine::ConvertToFloat(PVOID buffer, ULONG frames) {
  const WORD channels = m_CurrentWaveFormat.Format.nChannels;
  const int samples = static_cast<int>(frames * channels);
  if (samples == 0 || channels > kProcessingMaxChannels) return;
  switch (m_CurrentWaveFormat.Format.wBitsPerSample) {
    case 16:
      ippsConvert_16s32f_Sfs(static_cast<const Ipp16s*>(buffer), m_Scratch, samples, kScaleFactor16);
      break;
    case 24:
      ippsConvert_24s32f(static_cast<const Ipp8u*>(buffer), m_Scratch, samples);
      ippsDivC_32f_I(kScale24, m_Scratch, samples);
      break;
    case 32:
      ippsConvert_32s32f_Sfs(static_cast<const Ipp32s*>(buffer), m_Scratch, samples, kScaleFactor32);
      break;
    default:
      return;
  }
  ippsDeinterleave_32f(m_Scratch, channels, static_cast<int>(frames), m_ChannelBuffers);
}

void StreamEngine::ConvertFromFloat(PVOID buffer, ULONG frames) {
  const WORD channels = m_CurrentWaveFormat.Format.nChannels;
  const int samples = static_cast<int>(frames * channels);
  if (samples == 0 || channels > kProcessingMaxChannels) return;
  const WORD bits = m_CurrentWaveFormat.Format.wBitsPerSample;
  if (bits != 16 && bits != 24 && bits != 32) return;  // the buffer keeps its input
  ippsInterleave_32f(m_ChannelBuffers, channels, static_cast<int>(frames), m_Scratch);
  switch (bits) {
    case 16:
      ippsConvert_32f16s_Sfs(m_Scratch, static_cast<Ipp16s*>(buffer), samples, ippRndZero, -kScaleFactor16);
      break;
    case 24:
      ippsConvert_32f24s_Sfs(m_Scratch, static_cast<Ipp8u*>(buffer), samples, ippRndNear, -kScaleFactor24);
      break;
    default:
      ippsConvert_32f32s_Sfs(m_Scratch, static_cast<Ipp32s*>(buffer), samples, ippRndZero, -kScaleFactor32);
      break;
  }
}

NTSTATUS StreamEngine::AddAuxClient(CLinkedList* list, IProcessingClient* client) {
  if (client == nullptr) return STATUS_INVALID_PARAMETER;
  client->AddRef();
  KIRQL irql;
  KeAcquireSpinLock(&m_EngineLock, &irql);
  const CListNode* node = list->AddTailPointer(client);
  KeReleaseSpinLock(&m_EngineLock, irql);
  if (node != nullptr) return STATUS_SUCCESS;
  client->Release();
  return STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS StreamEngine::RemoveAuxClient(CLinkedList* list, IProcessingClient* client) {
  KIRQL irql;
  KeAcquireSpinLock(&m_EngineLock, &irql);
  CListNode* node = list->Find(reinterpret_cast<ULONG_PTR>(client));
  if (node != nullptr) {
    list->RemoveAt(node);
    client->Release();
  }
  KeReleaseSpinLock(&m_EngineLock, irql);
  return node != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void StreamEngine::ReleaseAuxClients(CLinkedList* list) {
  if (list == nullptr) return;
  KIRQL irql;
  KeAcquireSpinLock(&m_EngineLock, &irql);
  IProcessingClient* client;
  while (list->RemoveHeadPointer(&client)) client->Release();
  KeReleaseSpinLock(&m_EngineLock, irql);
}

NTSTATUS StreamEngine::AddAux1Client(IProcessingClient* client) { return AddAuxClient(m_Aux1Clients, client); }
NTSTATUS StreamEngine::AddAux2Client(IProcessingClient* client) { return AddAuxClient(m_Aux2Clients, client); }
NTSTATUS StreamEngine::RemoveAux1Client(IProcessingClient* client) { return RemoveAuxClient(m_Aux1Clients, client); }
NTSTATUS StreamEngine::RemoveAux2Client(IProcessingClient* client) { return RemoveAuxClient(m_Aux2Clients, client); }
void StreamEngine::ReleaseAux1Clients() { ReleaseAuxClients(m_Aux1Clients); }
void StreamEngine::ReleaseAux2Clients() { ReleaseAuxClients(m_Aux2Clients); }

void StreamEngine::LimitPass(PVOID buffer, ULONG frames, CDspLimiter* limiter) {
  CFloatingPointSection floating;
  KeAcquireSpinLockAtDpcLevel(&m_EngineLock);
  auto* position = static_cast<BYTE*>(buffer);
  const ULONG blockAlign = m_CurrentWaveFormat.Format.nBlockAlign;
  while (frames > 0) {
    const ULONG chunk = std::min(frames, kProcessingChunkFrames);
    ConvertToFloat(position, chunk);
    limiter->Process(m_ChannelBuffers, chunk);
    ConvertFromFloat(position, chunk);
    position += chunk * blockAlign;
    frames -= chunk;
  }
  KeReleaseSpinLockFromDpcLevel(&m_EngineLock);
}
