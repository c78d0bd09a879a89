// The low-latency interface's shared buffers: one block per engine that can serve the interface,
// allocated, mapped into the peer's process, described in its header, selected by the peer's
// channels, and unmapped and freed again.

#include <algorithm>
#include <cstring>

#include "AsioInternal.h"

using namespace asio_internal;

namespace {

constexpr ULONG kHeaderBytes = sizeof(asio::ChannelBlockHeader);
constexpr ULONG kPairsTag = MakeTag("USBd");
// A block larger than this is refused (a device announcing absurd channel counts).
constexpr ULONGLONG kMaximumBlockBytes = 64ull << 20;

struct CreateRequest {
  asio::CreateRequestHeader header;
  asio::ChannelSelection* pairs;  // a copy: the request's buffer also takes the reply
};

}  // namespace

// ---- create ----------------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::CreateBuffers(PFILE_OBJECT file, PVOID request, ULONG inLength, PVOID addresses,
                                       ULONG* outLength) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || request == nullptr || addresses == nullptr || outLength == nullptr)
    return STATUS_INVALID_PARAMETER;
  const ULONG replyRoom = *outLength;
  *outLength = 0;
  // The request's counts are checked before anything is allocated.
  if (inLength < sizeof(asio::CreateRequestHeader)) return STATUS_INVALID_PARAMETER;
  CreateRequest parsed{};
  std::memcpy(&parsed.header, request, sizeof parsed.header);
  const ULONG count = parsed.header.count;
  const ULONG totalChannels = AsioTotalChannels(open->ioFormat);
  if (count > (inLength - sizeof parsed.header) / sizeof(asio::ChannelSelection) || count > totalChannels ||
      parsed.header.bufferFrames == 0)
    return STATUS_INVALID_PARAMETER;
  if (CheckPortStatus()) return STATUS_INVALID_PARAMETER;  // the device left its port
  // One set of buffers at a time, made by the owner.
  if (open->buffersCreated != 0 || (m_AsioOwner != nullptr && m_AsioOwner != open)) return STATUS_INVALID_PARAMETER;
  open->sampleRate = m_LowLatency.sampleRate;
  if (!RateSuitsFormat(open->sampleRate, open->ioFormat)) return STATUS_INVALID_PARAMETER;
  if (count != 0) {
    parsed.pairs = static_cast<asio::ChannelSelection*>(
        ExAllocatePoolWithTag(PagedPool, count * sizeof(asio::ChannelSelection), kPairsTag));
    if (parsed.pairs == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(parsed.pairs, static_cast<const UCHAR*>(request) + sizeof parsed.header,
                count * sizeof(asio::ChannelSelection));
  }
  m_AsioOwner = open;
  m_AsioOwnerFlag = 1;
  NTSTATUS status = AsioMakeBuffers(open, parsed.header.bufferFrames, parsed.pairs, count, addresses, replyRoom);
  if (parsed.pairs != nullptr) ExFreePoolWithTag(parsed.pairs, kPairsTag);
  if (NT_SUCCESS(status)) {
    open->buffersCreated = 1;
    *outLength = replyRoom;
    return status;
  }
  AsioFreeBlocks();
  m_AsioOwner = nullptr;
  m_AsioOwnerFlag = 0;
  return status;
}

ULONG CAdapterCommon::AsioTotalChannels(ULONG ioFormat) {
  ULONG total = 0;
  for (ULONG i = 0; i < GetEngineCount(); ++i)
    if (AsioCapable(i)) total += AsioChannelCount(AsioEngine(i), ioFormat);
  return total;
}

ULONG CAdapterCommon::AsioCapableCount() {
  ULONG count = 0;
  for (ULONG i = 0; i < GetEngineCount(); ++i)
    if (AsioCapable(i)) ++count;
  return count;
}

// Steps 3 to 7 of the create: blocks, selection, the reply, the signalling block, the clients.
NTSTATUS CAdapterCommon::AsioMakeBuffers(AsioOpenContext* open, ULONG bufferFrames, const asio::ChannelSelection* pairs,
                                         ULONG count, PVOID addresses, ULONG replyRoom) {
  // One user address per engine that serves the interface, pointer-sized.
  if (replyRoom != AsioCapableCount() * sizeof(PVOID)) return STATUS_INVALID_PARAMETER;
  ULONG firstInput = 0;
  ULONG firstOutput = 0;
  for (ULONG i = 0; i < m_AsioRingCount && i < GetEngineCount(); ++i) {
    if (!AsioCapable(i)) continue;
    const NTSTATUS status = AsioMakeBlock(i, open->ioFormat, AsioRate(open), &firstInput, &firstOutput);
    if (!NT_SUCCESS(status)) return status;
  }
  m_AsioBufferFrames = bufferFrames;
  for (ULONG p = 0; p < count; ++p)
    if (!AsioSelectChannel(pairs[p])) return STATUS_INVALID_PARAMETER;  // a pair that selects no block
  auto* reply = static_cast<UCHAR*>(addresses);
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    if (m_AsioRings[i].block == nullptr) continue;
    std::memcpy(reply, &m_AsioRings[i].userAddress, sizeof(PVOID));
    reply += sizeof(PVOID);
  }
  AsioChooseSignallingBlock();
  return AsioRegisterClients();
}

NTSTATUS CAdapterCommon::AsioMakeBlock(ULONG engineIndex, ULONG ioFormat, ULONG rate, ULONG* firstInput,
                                       ULONG* firstOutput) {
  IStreamEngine* engine = AsioEngine(engineIndex);
  const ULONG channels = AsioChannelCount(engine, ioFormat);
  const bool input = engine->IsCapture() != 0;
  ULONGLONG dataSize = 0;
  if (ioFormat == asio::kIoFormatDsd) {
    const ULONGLONG frameBytes = ULONGLONG{channels} * kDsdContainerBytes;
    dataSize = frameBytes * (ULONGLONG{rate} / kDsdRateDivisor * kRingMs / kMsPerSecond);
  } else {
    const ULONGLONG frameBytes = ULONGLONG{channels} * ContainerBytes(m_LowLatency.currentSampleType);
    dataSize = frameBytes * (ULONGLONG{rate} * kRingMs / kMsPerSecond);  // 40 ms in whole frames
  }
  if (dataSize + kHeaderBytes > kMaximumBlockBytes) return STATUS_INSUFFICIENT_RESOURCES;
  const ULONG blockBytes = static_cast<ULONG>(dataSize + kHeaderBytes);
  auto* block = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, blockBytes, kTag));
  if (block == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(block, 0, kHeaderBytes);
  std::memset(block + kHeaderBytes, ioFormat == asio::kIoFormatDsd ? kDsdFillByte : 0, dataSize);
  PMDL mdl = IoAllocateMdl(block, blockBytes, FALSE, FALSE, nullptr);
  if (mdl == nullptr) {
    ExFreePoolWithTag(block, kTag);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  MmBuildMdlForNonPagedPool(mdl);
  PVOID user = nullptr;
  const NTSTATUS status = AsioMapBlock(mdl, &user);
  if (!NT_SUCCESS(status)) {
    IoFreeMdl(mdl);
    ExFreePoolWithTag(block, kTag);
    return status;
  }
  AsioRingEntry ring{};
  ring.block = reinterpret_cast<asio::ChannelBlockHeader*>(block);
  ring.userAddress = user;
  ring.mdl = mdl;
  ring.data = block + kHeaderBytes;
  ring.blockBytes = blockBytes;
  ring.input = input ? 1 : 0;
  ring.channels = channels;
  ring.dataSize = static_cast<ULONG>(dataSize);
  ULONG& first = input ? *firstInput : *firstOutput;
  ring.firstChannel = first;
  first += channels;
  Publish(&ring.block->input, ring.input);
  Publish(&ring.block->channels, channels);
  Publish(&ring.block->firstChannel, ring.firstChannel);
  Publish(&ring.block->dataSize, ring.dataSize);
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  m_AsioRings[engineIndex] = ring;
  KeReleaseSpinLock(&m_AsioLock, irql);
  return STATUS_SUCCESS;
}

// Maps the whole block into the calling process; a mapping that raises is a failure with its code.
NTSTATUS CAdapterCommon::AsioMapBlock(PMDL mdl, PVOID* user) {
  *user = nullptr;
  NTSTATUS status = STATUS_SUCCESS;
  try {
    *user = MmMapLockedPagesSpecifyCache(mdl, UserMode, MmCached, nullptr, FALSE, HighPagePriority);
  } catch (const KernelException& raised) {
    status = raised.status;
  }
  if (NT_SUCCESS(status) && *user == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
  return status;
}

// Marks the block of the pair's direction whose channel range holds its channel.
bool CAdapterCommon::AsioSelectChannel(const asio::ChannelSelection& pair) {
  const ULONG input = pair.isInput != 0 ? 1 : 0;
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    AsioRingEntry& ring = m_AsioRings[i];
    if (ring.block == nullptr || ring.input != input) continue;
    if (pair.channel < ring.firstChannel || pair.channel - ring.firstChannel >= ring.channels) continue;
    ring.selected = 1;
    Publish(&ring.block->selected, 1);
    return true;
  }
  return false;
}

// The last selected capture block, else the last selected block.
void CAdapterCommon::AsioChooseSignallingBlock() {
  AsioRingEntry* chosen = nullptr;
  for (ULONG i = 0; i < m_AsioRingCount; ++i)
    if (m_AsioRings[i].selected != 0 && m_AsioRings[i].input != 0) chosen = &m_AsioRings[i];
  for (ULONG i = 0; chosen == nullptr && i < m_AsioRingCount; ++i)
    if (m_AsioRings[m_AsioRingCount - 1 - i].selected != 0) chosen = &m_AsioRings[m_AsioRingCount - 1 - i];
  if (chosen == nullptr) return;
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  chosen->signalling = 1;
  KeReleaseSpinLock(&m_AsioLock, irql);
  Publish(&chosen->block->signalling, 1);
}

// ---- dispose ---------------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::DisposeBuffers(PFILE_OBJECT file) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || open != m_AsioOwner) return STATUS_INVALID_PARAMETER;
  AsioDispose(open);
  return STATUS_SUCCESS;
}

// Streaming stopped, the clients unregistered, the blocks unmapped and freed: the open owns nothing.
void CAdapterCommon::AsioDispose(AsioOpenContext* open) {
  AsioDropStreaming(open);
  AsioUnregisterClients();
  AsioFreeBlocks();
  open->buffersCreated = 0;
  m_AsioOwnerFlag = 0;
  m_AsioOwner = nullptr;
}

// Streaming stopped (unless a power-down already stopped it) and the owner's buffer-switch event
// taken out of the notification path and dropped.
void CAdapterCommon::AsioDropStreaming(AsioOpenContext* open) {
  if (m_AsioStreaming) AsioStopStreaming();
  m_AsioSuspended = false;
  AsioTakeSwitchEvent();
  if (open->bufferSwitchEvent != nullptr) ObDereferenceObject(open->bufferSwitchEvent);
  open->bufferSwitchEvent = nullptr;
}

// Each entry is cleared under the spin lock before its block goes, so the notification path never
// sees a block being freed.
void CAdapterCommon::AsioFreeBlocks() {
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    KIRQL irql;
    KeAcquireSpinLock(&m_AsioLock, &irql);
    const AsioRingEntry ring = m_AsioRings[i];
    std::memset(&m_AsioRings[i], 0, sizeof ring);
    KeReleaseSpinLock(&m_AsioLock, irql);
    if (ring.block == nullptr) continue;
    MmUnmapLockedPages(ring.userAddress, ring.mdl);
    IoFreeMdl(ring.mdl);
    ExFreePoolWithTag(ring.block, kTag);
  }
  m_AsioBufferFrames = 0;
}

// ---- cleanup, removal ------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::Cleanup(PFILE_OBJECT file) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr) return STATUS_SUCCESS;
  AsioCompleteHeldStopOf(file, STATUS_CANCELLED);
  if (m_AsioOwner == open) AsioDispose(open);
  return STATUS_SUCCESS;
}

void CAdapterCommon::AsioShutDown() {
  if (m_AsioStreaming) AsioStopStreaming();
  AsioTakeSwitchEvent();
  AsioCompleteHeldStopOf(nullptr, STATUS_NO_SUCH_DEVICE);
  AsioUnregisterClients();
  AsioFreeBlocks();
  AsioFreeOpens();
  m_AsioOwner = nullptr;
  m_AsioOwnerFlag = 0;
}
