// The low-latency interface's opens and its negotiation: device name, channels, sample types,
// latencies, buffer sizes, rate and I/O format, and the peer's notify event.

#include <algorithm>
#include <cstring>

#include "AsioInternal.h"
#include "core/Settings.h"

using namespace asio_internal;

namespace {

// AsioLoadDefaults falls back on these three values when a loaded setting is out of range or, for
// the rate, when a capable engine does not offer it.
constexpr ULONG kDefaultSampleRate = 48000;
constexpr ULONG kDefaultLatencyIndex = 4;
constexpr ULONG kDefaultSampleType = asio::kInt16;
// Sample types offered, in reply order.
constexpr ULONG kCandidateTypes[] = {asio::kInt16, asio::kInt24, asio::kInt32Lsb16, asio::kInt32Lsb24, asio::kInt32};
// One bit for each entry of kCandidateTypes, so five entries give 0x1F. GetSampleTypes starts from
// this mask and clears what an engine lacks.
constexpr ULONG kAllCandidates = (1u << std::size(kCandidateTypes)) - 1;
// Two ULONGs stand before the list in the GetSampleTypes reply: the current type and the number of
// types.
constexpr ULONG kSampleTypesHeaderBytes = 8;
constexpr char kFixedDeviceName[] = "Dravin USB ASIO Device";
constexpr ULONG kChannelNameBytes = sizeof(asio::ChannelInfo::name);
// DSD rates are multiples of one of these base rates.
constexpr ULONG kDsdBase44 = 44100;
constexpr ULONG kDsdBase48 = 48000;
constexpr ULONG kDsdLowRateInput = 2816;
// The limits GetBufferSize reports are milliseconds, turned into frames or DSD samples at the
// open's rate.
constexpr ULONG kDsdMinimumMs = 4;
constexpr ULONG kPcmMinimumMs = 2;
constexpr ULONG kMaximumMs = 50;

bool IsDsdSubFormat(const WAVEFORMATEXTENSIBLE& f) { return f.SubFormat == kDsdSubFormat; }
bool IsPcmSubFormat(const WAVEFORMATEXTENSIBLE& f) { return f.SubFormat == KSDATAFORMAT_SUBTYPE_PCM; }

// The bit of kCandidateTypes that a PCM format offers.
ULONG SampleTypeBit(const WAVEFORMATEXTENSIBLE& f) {
  ULONG type = 0;
  switch (f.Format.wBitsPerSample) {
    case 16: type = asio::kInt16; break;
    case 24: type = asio::kInt24; break;
    case 32:
      // Within a 32-bit container only 16 and 24 valid bits have a type of their own here. Any
      // other count, such as 20 or 32, is offered as kInt32.
      type = f.Samples.wValidBitsPerSample == 16   ? asio::kInt32Lsb16
             : f.Samples.wValidBitsPerSample == 24 ? asio::kInt32Lsb24
                                                   : asio::kInt32;
      break;
    default: return 0;
  }
  // The bit number is the type's index in the table: a 24-bit format gives 1 << 1 = 2, and 24
  // valid bits in a 32-bit container give 1 << 3 = 8.
  for (ULONG i = 0; i < std::size(kCandidateTypes); ++i)
    if (kCandidateTypes[i] == type) return 1u << i;
  return 0;
}

// Takes no length: the buffer must already have room for the whole list, for example 16 bytes for
// the four values of GetBufferSize.
void WriteUlongs(PVOID buffer, std::initializer_list<ULONG> values) {
  std::copy(values.begin(), values.end(), static_cast<ULONG*>(buffer));
}

// Copied bytewise, so the buffer needs no particular alignment, but it must hold at least four
// bytes.
ULONG ReadUlong(PVOID buffer) {
  ULONG value;
  std::memcpy(&value, buffer, sizeof value);
  return value;
}

}  // namespace

// ---- adapter-wide state ----------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::AsioAllocateRings() {
  // Ring entries are indexed by engine number, so the engines must exist before this runs. An
  // adapter without engines succeeds and has no array.
  m_AsioRingCount = GetEngineCount();
  if (m_AsioRingCount == 0) return STATUS_SUCCESS;
  const SIZE_T bytes = sizeof(AsioRingEntry) * m_AsioRingCount;
  // Non-paged because entries are copied and cleared while the m_AsioLock spin lock is held, where
  // a page fault cannot be served.
  m_AsioRings = static_cast<AsioRingEntry*>(ExAllocatePoolWithTag(NonPagedPool, bytes, kTag));
  if (m_AsioRings == nullptr) {
    // The loops over the rings are bounded by this count, so zero keeps them from touching the
    // null array.
    m_AsioRingCount = 0;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // A zeroed entry has a null block, which the other methods read as "no block for this engine".
  std::memset(m_AsioRings, 0, bytes);
  return STATUS_SUCCESS;
}

// Brings the loaded settings into the ranges that later code relies on without checking again: the
// latency index is used directly as an index into kLatencyMs, and the sample type sizes the PCM
// blocks.
void CAdapterCommon::AsioLoadDefaults() {
  LowLatencyDefaults& d = m_LowLatency;
  // The default type is settled first, because the current type falls back on it in the next step.
  if (!IsListedSampleType(d.defaultSampleType)) d.defaultSampleType = kDefaultSampleType;
  if (!IsListedSampleType(d.currentSampleType)) d.currentSampleType = d.defaultSampleType;
  if (d.latencyIndex >= asio::kLatencyCount) d.latencyIndex = kDefaultLatencyIndex;
  // The loaded rate carries no format of its own, so the format is inferred from which side of the
  // lowest DSD rate it lies on.
  const ULONG ioFormat = d.sampleRate >= asio::kLowestDsdRate ? asio::kIoFormatDsd : asio::kIoFormatPcm;
  // A rate below 1000 would make the frames per millisecond zero in the latency and buffer size
  // calculations.
  if (d.sampleRate < kMsPerSecond || !AsioEveryEngineOffers(d.sampleRate, ioFormat)) d.sampleRate = kDefaultSampleRate;
}

// Linear search by file object; null means the file has no open here. The callers hold
// m_PowerLock, and the result is good only while they do, since Close unlinks and frees the record
// under that lock.
CAdapterCommon::AsioOpenContext* CAdapterCommon::AsioFindContext(PFILE_OBJECT file) {
  for (LIST_ENTRY* entry = m_AsioOpens.Flink; entry != &m_AsioOpens; entry = entry->Flink) {
    auto* open = CONTAINING_RECORD(entry, AsioOpenContext, links);
    if (open->file == file) return open;
  }
  return nullptr;
}

// Wakes the peers of all opens that registered an event, including the open whose request caused
// the change. The callers hold m_PowerLock, which keeps both the list and the event references in
// place during the walk.
void CAdapterCommon::AsioSignalNotifyEvents() {
  for (LIST_ENTRY* entry = m_AsioOpens.Flink; entry != &m_AsioOpens; entry = entry->Flink) {
    auto* open = CONTAINING_RECORD(entry, AsioOpenContext, links);
    if (open->notifyEvent != nullptr) KeSetEvent(open->notifyEvent, kEventIncrement, FALSE);
  }
}

// The open's own rate, which can differ from m_LowLatency.sampleRate: SetSampleRate leaves it
// alone while the open has buffers, so it goes on describing the blocks that exist.
ULONG CAdapterCommon::AsioRate(const AsioOpenContext* open) const { return open->sampleRate; }

// ---- engines and their formats ---------------------------------------------------------------------------

bool CAdapterCommon::AsioCapable(ULONG engineIndex) {
  ULONG record[kCapabilityDwords] = {};
  constexpr ULONG kFlagsDword = 6;
  // The engine pointer is tested as well as the flag, so callers that saw true pass AsioEngine's
  // result on without a null check.
  return NT_SUCCESS(GetEngineCapabilities(engineIndex, record)) &&
         (record[kFlagsDword] & kCapabilityDword6LowLatency) != 0 && AsioEngine(engineIndex) != nullptr;
}

// Turns a failed lookup into null, whatever the status was.
IStreamEngine* CAdapterCommon::AsioEngine(ULONG engineIndex) {
  IStreamEngine* engine = nullptr;
  return NT_SUCCESS(GetEngine(engineIndex, &engine)) ? engine : nullptr;
}

// The largest channel count among the engine's PCM (or DSD) formats.
ULONG CAdapterCommon::AsioChannelCount(IStreamEngine* engine, ULONG ioFormat) {
  ULONG channels = 0;
  WAVEFORMATEXTENSIBLE f;
  for (ULONG i = 0; i < engine->GetFormatCount(); ++i) {
    // A format that cannot be read is passed over, so it neither adds channels nor fails the
    // query.
    if (!NT_SUCCESS(engine->GetFormat(i, &f))) continue;
    if (ioFormat == asio::kIoFormatDsd ? IsDsdSubFormat(f) : IsPcmSubFormat(f))
      channels = std::max<ULONG>(channels, f.Format.nChannels);
  }
  return channels;
}

// Union of the types one engine offers over its PCM formats. GetSampleTypes then intersects these
// masks across the engines.
ULONG CAdapterCommon::AsioCollectSampleTypes(IStreamEngine* engine) {
  ULONG bits = 0;
  WAVEFORMATEXTENSIBLE f;
  for (ULONG i = 0; i < engine->GetFormatCount(); ++i)
    if (NT_SUCCESS(engine->GetFormat(i, &f)) && IsPcmSubFormat(f)) bits |= SampleTypeBit(f);
  return bits;
}

// PCM formats are compared by their rate directly. DSD formats are listed at the rate of the
// PCM-like frames that carry the bits, so the DSD bit rate is converted before it is compared.
bool CAdapterCommon::AsioIsRateSupported(IStreamEngine* engine, ULONG rate, ULONG ioFormat) {
  WAVEFORMATEXTENSIBLE f;
  for (ULONG i = 0; i < engine->GetFormatCount(); ++i) {
    if (!NT_SUCCESS(engine->GetFormat(i, &f))) continue;
    if (ioFormat == asio::kIoFormatPcm) {
      if (IsPcmSubFormat(f) && f.Format.nSamplesPerSec == rate) return true;
      continue;
    }
    const ULONG bits = f.Format.wBitsPerSample;
    const ULONG pairs = f.Format.nChannels / 2;
    // Formats that would divide by zero offer nothing.
    if (!IsDsdSubFormat(f) || bits == 0 || (bits != 16 && pairs == 0)) continue;
    // For 2822400, a 16-bit format must run at 2822400 / 16 = 176400, whatever its channel count.
    // A 32-bit format with two channels must run at 2822400 / 32 / 1 = 88200, and with four
    // channels at 2822400 / 32 / 2 = 44100.
    if (f.Format.nSamplesPerSec == (bits == 16 ? rate / 16 : rate / bits / pairs)) return true;
  }
  return false;
}

// One capable engine without the rate is enough to refuse it. Engines that are not capable have no
// say, and with no capable engine the answer is true.
bool CAdapterCommon::AsioEveryEngineOffers(ULONG rate, ULONG ioFormat) {
  for (ULONG i = 0; i < GetEngineCount(); ++i)
    if (AsioCapable(i) && !AsioIsRateSupported(AsioEngine(i), rate, ioFormat)) return false;
  return true;
}

// One readable format of the kind is enough; its rate and channels do not matter here.
bool CAdapterCommon::AsioHasFormatKind(IStreamEngine* engine, ULONG ioFormat) {
  WAVEFORMATEXTENSIBLE f;
  for (ULONG i = 0; i < engine->GetFormatCount(); ++i)
    if (NT_SUCCESS(engine->GetFormat(i, &f)) && (ioFormat == asio::kIoFormatDsd ? IsDsdSubFormat(f) : IsPcmSubFormat(f)))
      return true;
  return false;
}

// ---- opens -----------------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::Open(PFILE_OBJECT file) {
  CMutexGuard guard(m_PowerLock);
  // Non-paged and zero-filled: both event pointers start as null and buffersCreated as 0.
  auto* open = static_cast<AsioOpenContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(AsioOpenContext), kTag));
  if (open == nullptr) return STATUS_UNSUCCESSFUL;
  std::memset(open, 0, sizeof *open);
  open->file = file;
  open->sampleType = m_LowLatency.currentSampleType;
  open->latencyIndex = m_LowLatency.latencyIndex;
  open->sampleRate = m_LowLatency.sampleRate;
  // Each open starts as PCM even if the adapter's rate is a DSD rate. CreateBuffers refuses that
  // mismatch, so such a peer first has to set a DSD format or a PCM rate.
  open->ioFormat = asio::kIoFormatPcm;
  InsertTailList(&m_AsioOpens, &open->links);
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::Close(PFILE_OBJECT file) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr) return STATUS_UNSUCCESSFUL;
  // Cleanup takes m_PowerLock again on the same thread, so the lock has to allow nested
  // acquisition. It completes a held stop of this file and disposes of the buffers if this open
  // owns them.
  Cleanup(file);
  if (m_AsioOwner == open) {
    m_AsioOwner = nullptr;
    m_AsioOwnerFlag = 0;
  }
  // The default type comes back into force only when no open owns buffers. While another open
  // does, its type stays, because its PCM blocks were sized from it.
  if (m_AsioOwner == nullptr) {
    ULONG type = m_LowLatency.defaultSampleType;
    ReadWriteSettingByName(m_FunctionDevice, kSettingWrite, &type, sizeof type, u"ASIOMLDataBitDepth");
    m_LowLatency.currentSampleType = type;
  }
  // The reference and the list link must go before the record is freed; otherwise the event object
  // would leak and later list walks would run through freed memory.
  if (open->notifyEvent != nullptr) ObDereferenceObject(open->notifyEvent);
  RemoveEntryList(&open->links);
  ExFreePoolWithTag(open, kTag);
  return STATUS_SUCCESS;
}

// Final teardown of the opens still listed, called by AsioShutDown after the switch event has been
// taken from the notification path and streaming has stopped, so the events can be dropped here.
void CAdapterCommon::AsioFreeOpens() {
  while (!IsListEmpty(&m_AsioOpens)) {
    // The entry leaves the list before it is freed, so the loop condition never reads a freed
    // link.
    auto* open = CONTAINING_RECORD(RemoveHeadList(&m_AsioOpens), AsioOpenContext, links);
    if (open->notifyEvent != nullptr) ObDereferenceObject(open->notifyEvent);
    if (open->bufferSwitchEvent != nullptr) ObDereferenceObject(open->bufferSwitchEvent);
    ExFreePoolWithTag(open, kTag);
  }
}

// The product string, blanks at its end removed, in the ANSI code page.
NTSTATUS CAdapterCommon::AsioReadDeviceName(char* name, ULONG* chars) {
  // `name` must have room for kDeviceNameChars + 1 bytes. On a failed string read `chars` is left
  // as it was, so the caller sets it beforehand.
  WCHAR text[kDeviceNameChars + 1] = {};
  ULONG units = 0;
  NTSTATUS status = ReadStringText(m_ProductIndex, kTag, kDeviceNameChars, text, &units);
  if (!NT_SUCCESS(status)) return status;
  UNICODE_STRING source{static_cast<USHORT>(units * sizeof(WCHAR)), static_cast<USHORT>(sizeof text), text};
  ANSI_STRING ansi{0, static_cast<USHORT>(kDeviceNameChars + 1), name};
  // FALSE converts into the caller's buffer instead of allocating one. Text that needs more bytes
  // in the code page than the buffer holds fails here, and GetDeviceName then uses the fixed name.
  status = RtlUnicodeStringToAnsiString(&ansi, &source, FALSE);
  *chars = NT_SUCCESS(status) ? ansi.Length : 0;
  return status;
}

// ---- queries ---------------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::GetDeviceName(PFILE_OBJECT file, PVOID buffer, ULONG* length) {
  CMutexGuard guard(m_PowerLock);
  if (AsioFindContext(file) == nullptr || length == nullptr) return STATUS_INVALID_PARAMETER;
  // A missing buffer counts as no room, which turns the call into a query for the needed length.
  const ULONG room = buffer != nullptr ? *length : 0;
  char name[kDeviceNameChars + 1] = {};
  ULONG chars = 0;
  // A device without a product string, or one whose string cannot be read or converted, gets the
  // fixed name.
  if (m_ProductIndex != 0 && NT_SUCCESS(AsioReadDeviceName(name, &chars))) {
    *length = chars + 1;
    if (room == 0) return STATUS_BUFFER_OVERFLOW;
    // A product name is not cut: ten characters need 11 bytes, and with less the caller gets the
    // needed length and an error.
    if (room < chars + 1) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(buffer, name, chars + 1);
    return STATUS_SUCCESS;
  }
  *length = sizeof kFixedDeviceName;
  if (room == 0) return STATUS_BUFFER_OVERFLOW;
  // Cut to the buffer, always with its zero.
  const ULONG copied = std::min<ULONG>(room - 1, sizeof kFixedDeviceName - 1);
  std::memcpy(buffer, kFixedDeviceName, copied);
  static_cast<char*>(buffer)[copied] = 0;
  *length = copied + 1;
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetChannels(PFILE_OBJECT file, PVOID buffer, ULONG outLength) {
  CMutexGuard guard(m_PowerLock);
  if (AsioFindContext(file) == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  if (outLength != sizeof(asio::ChannelCounts)) return STATUS_SUCCESS;
  asio::ChannelCounts counts{};
  // Adds up the channels by direction over the capable engines. The counts come from the PCM
  // formats, whichever I/O format the open has chosen.
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    if (!AsioCapable(i)) continue;
    IStreamEngine* engine = AsioEngine(i);
    ++counts.engines;
    (engine->IsCapture() ? counts.inputs : counts.outputs) += AsioChannelCount(engine, asio::kIoFormatPcm);
  }
  std::memcpy(buffer, &counts, sizeof counts);
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetChannelInfo(PFILE_OBJECT file, PVOID buffer, ULONG inLength, ULONG outLength) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  if (inLength < asio::kChannelInfoRequestBytes || outLength != sizeof(asio::ChannelInfo)) return STATUS_SUCCESS;
  asio::ChannelInfo info{};
  // The buffer carries both the request and the reply, so the request is copied out before the
  // reply is written over it.
  std::memcpy(&info, buffer, asio::kChannelInfoRequestBytes);
  const ULONG isInput = info.isInput != 0 ? 1 : 0;
  // Channels are numbered per direction, running on from engine to engine. With capture engines of
  // 2 and 4 channels, input 3 passes the first (3 is not below 2) and matches the second (3 < 6),
  // where it is named as that engine's channel 1.
  ULONG first = 0;
  for (ULONG i = 0; i < GetEngineCount(); ++i) {
    if (!AsioCapable(i)) continue;
    IStreamEngine* engine = AsioEngine(i);
    if ((engine->IsCapture() != 0 ? 1u : 0u) != isInput) continue;
    const ULONG channels = AsioChannelCount(engine, open->ioFormat);
    if (info.channel < first + channels) {
      // This is the adapter-wide flag: it is set while some open owns buffers and says nothing
      // about the single channel.
      info.isActive = m_AsioOwnerFlag;
      info.channelGroup = 0;
      info.sampleType = open->ioFormat == asio::kIoFormatDsd ? asio::kDsd : m_LowLatency.currentSampleType;
      WCHAR engineName[kEngineNameChars] = {};
      engine->GetName(engineName);
      RtlStringCchPrintfA(info.name, kChannelNameBytes, "%ws_%02d ch", engineName, info.channel - first);
      break;
    }
    first += channels;
  }
  // Every field not filled is zero: the system buffer past the request is never handed back as it was.
  std::memcpy(buffer, &info, sizeof info);
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::QueryState(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  if (AsioFindContext(file) == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  // Nonzero while an open owns the buffers, whichever file asks.
  WriteUlongs(buffer, {m_AsioOwnerFlag});
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetSampleTypes(PFILE_OBJECT file, PVOID buffer, ULONG* length) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || length == nullptr) return STATUS_INVALID_PARAMETER;
  // Only types that every capable engine offers survive. If one engine gives 1 | 2 = 3 and another
  // 2 | 8 = 10, the mask ends as 2, which leaves kInt24 alone.
  ULONG offered = kAllCandidates;
  for (ULONG i = 0; i < GetEngineCount(); ++i)
    if (AsioCapable(i)) offered &= AsioCollectSampleTypes(AsioEngine(i));
  ULONG types[std::size(kCandidateTypes)];
  ULONG count = 0;
  for (ULONG i = 0; i < std::size(kCandidateTypes); ++i)
    if ((offered & (1u << i)) != 0) types[count++] = kCandidateTypes[i];
  // Three common types need 8 + 3 * 4 = 20 bytes.
  const ULONG needed = kSampleTypesHeaderBytes + count * sizeof(ULONG);
  const ULONG room = buffer != nullptr ? *length : 0;
  *length = needed;
  if (room == 0) return STATUS_BUFFER_OVERFLOW;
  // Unlike the length query above, a buffer that is present but too short gets a length of 0 and
  // no partial list.
  if (room < needed) {
    *length = 0;
    return STATUS_BUFFER_TOO_SMALL;
  }
  // The adapter-wide type may have been changed through another open, so this open's copy is
  // refreshed before it is reported.
  open->sampleType = m_LowLatency.currentSampleType;
  auto* reply = static_cast<ULONG*>(buffer);
  reply[0] = open->sampleType;
  reply[1] = count;
  std::copy(types, types + count, reply + 2);
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetLatencyTable(PFILE_OBJECT file, PVOID buffer, ULONG* length) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || length == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG room = buffer != nullptr ? *length : 0;
  *length = sizeof(asio::LatencyTable);
  if (room == 0) return STATUS_BUFFER_OVERFLOW;
  if (room < sizeof(asio::LatencyTable)) {
    *length = 0;
    return STATUS_BUFFER_TOO_SMALL;
  }
  // The index is shared by all opens; the refresh picks up a change made through another one.
  open->latencyIndex = m_LowLatency.latencyIndex;
  asio::LatencyTable table{open->latencyIndex, asio::kLatencyCount, {}};
  std::copy(std::begin(asio::kLatencyMs), std::end(asio::kLatencyMs), table.milliseconds);
  std::memcpy(buffer, &table, sizeof table);
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetLatencies(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  open->latencyIndex = m_LowLatency.latencyIndex;
  // The index is in range because AsioLoadDefaults and SetLatencyIndex both hold it below
  // kLatencyCount.
  const ULONG ms = asio::kLatencyMs[open->latencyIndex];
  const ULONG rate = AsioRate(open);
  ULONG input = 0;
  ULONG output = 0;
  if (open->ioFormat == asio::kIoFormatPcm) {
    // The division comes first and drops the remainder: 44100 gives 44 frames per millisecond, so
    // 10 ms are 440 frames, not 441. The output latency is reported as twice the input latency.
    input = rate / kMsPerSecond * ms;
    output = 2 * input;
  } else if (rate >= asio::kLowestDsdRate) {
    // 2822400 divides by 44100, so m = 64 and one millisecond is 64 * 44 = 2816 samples. 3072000
    // does not, so it uses 48000 and gets 64 * 48 = 3072.
    const ULONG base = rate % kDsdBase44 == 0 ? kDsdBase44 : kDsdBase48;
    const ULONG perMs = base / kMsPerSecond;  // 44 or 48
    const ULONG m = rate / base;
    input = ms * m * perMs;
    output = 2 * input;
  } else {
    // Reached when the open was switched to DSD while its rate is still a PCM rate; SetIoFormat
    // does not change the rate. A fixed amount per millisecond stands in until a DSD rate is set.
    input = ms * kDsdLowRateInput;
    output = 2 * input;
  }
  WriteUlongs(buffer, {input, output});
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetBufferSize(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  open->latencyIndex = m_LowLatency.latencyIndex;
  const ULONG ms = asio::kLatencyMs[open->latencyIndex];
  const ULONG rate = AsioRate(open);
  if (open->ioFormat == asio::kIoFormatPcm) {
    const ULONG perMs = rate / kMsPerSecond;
    // The reply holds minimum, maximum, preferred size and granularity. At 48000 that is 96, 2400,
    // 48 times the latency, and 1.
    WriteUlongs(buffer, {perMs * kPcmMinimumMs, perMs * kMaximumMs, perMs * ms, 1});
    return STATUS_SUCCESS;
  }
  ULONG base = 0;
  if (rate >= asio::kLowestDsdRate && rate % kDsdBase44 == 0) base = kDsdBase44;
  else if (rate >= asio::kLowestDsdRate && rate % kDsdBase48 == 0) base = kDsdBase48;
  // Here, unlike in GetLatencies, a DSD open whose rate is too low or a multiple of neither base
  // is refused.
  if (base == 0) return STATUS_INVALID_PARAMETER;
  const ULONG m = rate / base;
  const ULONG k = base / kMsPerSecond;
  // The first latency entry is not used as a DSD preference; the second one takes its place.
  const ULONG preferredMs = open->latencyIndex == 0 ? asio::kLatencyMs[1] : ms;
  // At 2822400, m is 64 and k is 44, so the minimum is 4 * 64 * 44 = 11264, the maximum 140800 and
  // the granularity 64. Each size is a multiple of m and so fits the granularity.
  WriteUlongs(buffer, {kDsdMinimumMs * m * k, kMaximumMs * m * k, preferredMs * m * k, m});
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetSampleRate(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  if (AsioFindContext(file) == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  // The adapter-wide rate, which is the one CreateBuffers adopts, and not the rate the open's
  // present buffers were made for.
  WriteUlongs(buffer, {m_LowLatency.sampleRate});
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::GetIoFormat(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  WriteUlongs(buffer, {open->ioFormat});
  return STATUS_SUCCESS;
}

// ---- settings --------------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::SetSampleType(PFILE_OBJECT file, ULONG type) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || !IsListedSampleType(type)) return STATUS_INVALID_PARAMETER;
  // Sets the type for the whole adapter but does not store it; Close goes back to the default once
  // no open owns buffers.
  open->sampleType = m_LowLatency.currentSampleType = type;
  AsioSignalNotifyEvents();
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::SetLatencyIndex(PFILE_OBJECT file, ULONG index) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || index >= asio::kLatencyCount) return STATUS_INVALID_PARAMETER;
  open->latencyIndex = m_LowLatency.latencyIndex = index;
  // Stored as well as set. The notify events follow, since the latencies and preferred sizes the
  // other peers read earlier no longer hold.
  ReadWriteSettingByName(m_FunctionDevice, kSettingWrite, &index, sizeof index, u"ASIOMLDataLatency");
  AsioSignalNotifyEvents();
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::CanSampleRate(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG rate = ReadUlong(buffer);
  // Zero is a malformed request, while a rate the engines lack is answered with
  // STATUS_UNSUCCESSFUL, so the caller can tell the two apart.
  if (rate == 0) return STATUS_INVALID_PARAMETER;
  return AsioEveryEngineOffers(rate, open->ioFormat) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS CAdapterCommon::SetSampleRate(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  ULONG rate = ReadUlong(buffer);
  // The rate must match the open's format, so a peer moving to DSD sets the I/O format before the
  // rate.
  if (!RateSuitsFormat(rate, open->ioFormat) || rate < kMsPerSecond) return STATUS_INVALID_PARAMETER;
  if (!AsioEveryEngineOffers(rate, open->ioFormat)) return STATUS_UNSUCCESSFUL;
  // Existing blocks were sized for the old rate, so the open keeps it. The adapter-wide rate below
  // still changes, and CreateBuffers picks it up when the peer builds its buffers again.
  if (open->buffersCreated == 0) open->sampleRate = rate;
  m_LowLatency.sampleRate = rate;
  ReadWriteSettingByName(m_FunctionDevice, kSettingWrite, &rate, sizeof rate, u"ASIOMLSampleRate");
  if (open->buffersCreated != 0) AsioSignalNotifyEvents();  // the peer must rebuild
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::CanDoIoFormat(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  if (AsioFindContext(file) == nullptr || buffer == nullptr) return STATUS_INVALID_PARAMETER;
  const ULONG format = ReadUlong(buffer);
  if (format != asio::kIoFormatPcm && format != asio::kIoFormatDsd) return STATUS_UNSUCCESSFUL;
  // One capable engine without a format of this kind rules it out for the whole interface.
  for (ULONG i = 0; i < GetEngineCount(); ++i)
    if (AsioCapable(i) && !AsioHasFormatKind(AsioEngine(i), format)) return STATUS_UNSUCCESSFUL;
  return STATUS_SUCCESS;
}

NTSTATUS CAdapterCommon::SetIoFormat(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  // The nested call has checked the file and the buffer, and m_PowerLock stays held across both
  // steps, so the lookup after a success cannot return null.
  const NTSTATUS status = CanDoIoFormat(file, buffer);
  if (NT_SUCCESS(status)) AsioFindContext(file)->ioFormat = ReadUlong(buffer);
  return status;
}

// ---- the notify event ------------------------------------------------------------------------------------

NTSTATUS CAdapterCommon::SetNotifyEvent(PFILE_OBJECT file, PVOID buffer) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  // An open holds one notify event at a time. A second one is refused until ReleaseNotifyEvent,
  // since overwriting the pointer would lose the first reference.
  if (open == nullptr || buffer == nullptr || open->notifyEvent != nullptr) return STATUS_INVALID_PARAMETER;
  return AsioReferenceEvent(buffer, &open->notifyEvent);
}

NTSTATUS CAdapterCommon::ReleaseNotifyEvent(PFILE_OBJECT file) {
  CMutexGuard guard(m_PowerLock);
  AsioOpenContext* open = AsioFindContext(file);
  if (open == nullptr || open->notifyEvent == nullptr) return STATUS_INVALID_PARAMETER;
  ObDereferenceObject(open->notifyEvent);
  // Cleared under the lock, so that Close does not drop the reference a second time and
  // AsioSignalNotifyEvents skips this open.
  open->notifyEvent = nullptr;
  return STATUS_SUCCESS;
}

// Turns a user handle into a referenced event. It must run in the context of the process that owns
// the handle. The reference keeps the event alive after the peer closes its handle, and each
// success has to be matched by one ObDereferenceObject.
NTSTATUS CAdapterCommon::AsioReferenceEvent(PVOID handleBuffer, PKEVENT* event) {
  HANDLE handle;
  std::memcpy(&handle, handleBuffer, sizeof handle);
  PVOID object = nullptr;
  // UserMode makes the object manager check the handle as the peer's own, with the right to set
  // the event, and the type argument rejects handles to other kinds of object.
  const NTSTATUS status =
      ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, ExEventObjectType, UserMode, &object, nullptr);
  *event = NT_SUCCESS(status) ? static_cast<PKEVENT>(object) : nullptr;
  return status;
}
