// The Class 2 descriptor parsers: AudioControl descriptors into clock, unit and terminal entities,
// AudioStreaming interfaces into stream engines whose formats follow their clock's rates.

#include "stream/Usb2CaptureStream.h"
#include "stream/Usb2RenderStream.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac2Device.h"
#include "uac/Uac2Entities.h"

namespace {

constexpr ULONG kMaxChannels = 8;
constexpr ULONG kFormatTypeOffset = 3;  // a FORMAT_TYPE's own bFormatType
constexpr WORD kExtensibleExtraBytes = 22;
constexpr ULONG kFormatPcm = 1u << 0;
constexpr ULONG kFormatRawData = (1u << 15) | (1u << 31);
constexpr ULONG kFormatAc3 = 1u << 0;      // Type III
constexpr ULONG kFormatWmaPro = 1u << 12;  // Type III

inline constexpr GUID kRawDataSubFormat = MakeWaveSubFormat(0xE4B6);
inline constexpr GUID kAc3SubFormat = MakeWaveSubFormat(0x0092);
inline constexpr GUID kWmaProSubFormat = MakeWaveSubFormat(0x0164);

}  // namespace

// ---- AudioControl ----------------------------------------------------------------------------------------

NTSTATUS CUac2Device::ParseAudioControl(PVOID descriptor, ULONG length) {
  const NTSTATUS status = ParseControlDescriptors(descriptor, length, AUDIO_PROTOCOL_CLASS_2, kUac2ControlRules);
  return NT_SUCCESS(status) ? CheckAcyclic() : status;
}

// Effect and processing units, clock selectors and multipliers and sample-rate converters are not
// supported.
NTSTATUS CUac2Device::CreateEntity(UCHAR* descriptor) {
  const ULONG id = m_UacEntities->GetCount();  // provisional: the entity takes its USB id
  CDescriptorEntity* entity = nullptr;
  switch (descriptor[2]) {
    case AUDIO_AC_INPUT_TERMINAL: entity = new (NonPagedPool, kObjectTag) CUac2InputTerminal(nullptr, id); break;
    case AUDIO_AC_OUTPUT_TERMINAL: entity = new (NonPagedPool, kObjectTag) CUac2OutputTerminal(nullptr, id); break;
    case AUDIO_AC_MIXER_UNIT:
    case AUDIO2_AC_EXTENSION_UNIT:
      entity = new (NonPagedPool, kObjectTag) CUac2GenericUnit(nullptr, id, descriptor[2]);
      break;
    case AUDIO_AC_SELECTOR_UNIT: entity = new (NonPagedPool, kObjectTag) CUac2SelectorUnit(nullptr, id); break;
    case AUDIO_AC_FEATURE_UNIT: entity = new (NonPagedPool, kObjectTag) CUac2FeatureUnit(nullptr, id); break;
    case AUDIO2_AC_CLOCK_SOURCE: entity = new (NonPagedPool, kObjectTag) CUac2ClockSource(nullptr, id); break;
    default: return STATUS_UNSUCCESSFUL;
  }
  return AdoptEntity(entity, descriptor);
}

// ---- AudioStreaming --------------------------------------------------------------------------------------

NTSTATUS CUac2Device::ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) {
  return ParseStreamingDescriptors(configuration, descriptor, length, AUDIO_PROTOCOL_CLASS_2, kUac2StreamingRules);
}

// The output node of the clock source that times `terminal`; a clock id naming anything but a clock
// source: STATUS_UNSUCCESSFUL.
NTSTATUS CUac2Device::ClockNodeOf(CUacEntity* terminal, ULONG* clockNodeId) {
  CInterface<IUac2Terminal> link(static_cast<IAudioEntity*>(terminal), IID_IUac2Terminal);
  if (!link) return STATUS_INVALID_PARAMETER;
  ULONG clockId = 0;
  CUacEntity* clock = nullptr;
  NTSTATUS status = link->GetClockSourceId(&clockId);
  if (NT_SUCCESS(status)) status = FindUacEntity(clockId, &clock);
  if (NT_SUCCESS(status) && clock->GetType() != AUDIO2_AC_CLOCK_SOURCE) status = STATUS_UNSUCCESSFUL;
  return NT_SUCCESS(status) ? clock->GetHeadNodeId(clockNodeId) : status;
}

NTSTATUS CUac2Device::NewStream(bool capture, UCHAR interfaceNumber, CUacEntity* terminal, CUsbStreamEngine** engine) {
  ULONG clockNodeId = 0;
  const NTSTATUS status = ClockNodeOf(terminal, &clockNodeId);
  if (!NT_SUCCESS(status)) return status;
  *engine = capture ? static_cast<CUsbStreamEngine*>(new (NonPagedPool, kObjectTag)
                                                         CUsb2CaptureStream(nullptr, interfaceNumber, clockNodeId))
                    : new (NonPagedPool, kObjectTag) CUsb2RenderStream(nullptr, interfaceNumber, clockNodeId);
  return *engine != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// The formats of a FORMAT_TYPE descriptor under the last AS_GENERAL, one per rate of the stream's
// clock. A format the driver cannot carry is left out, the rest of the device stays usable.
// The AS_GENERAL's format type decides what is read, the descriptor walk measured the FORMAT_TYPE by
// its own: one too short for the fields read here is cut short, one of another type than its
// AS_GENERAL is refused.
NTSTATUS CUac2Device::AddFormats(StreamingState& state, const UCHAR* descriptor) {
  const UCHAR* general = state.general;
  if (general == nullptr || state.engine == nullptr) return STATUS_INVALID_PARAMETER;
  const UCHAR formatType = general[AUDIO2_AS_FORMAT_TYPE_OFFSET];
  if (formatType != FORMAT_TYPE_I && formatType != FORMAT_TYPE_III) return STATUS_INVALID_PARAMETER;
  if (descriptor[0] < AUDIO2_FORMAT_TYPE_BYTES) {
    DbgPrint("%s FORMAT_TYPE of %u bytes under a Type %u AS_GENERAL: its fields need %u\n", __func__, descriptor[0],
             formatType, AUDIO2_FORMAT_TYPE_BYTES);
    return STATUS_UNSUCCESSFUL;
  }
  if (descriptor[kFormatTypeOffset] != formatType) {
    DbgPrint("%s FORMAT_TYPE of Type %u under a Type %u AS_GENERAL\n", __func__, descriptor[kFormatTypeOffset],
             formatType);
    return STATUS_INVALID_PARAMETER;
  }
  const UCHAR channels = general[AUDIO2_AS_CHANNELS_OFFSET];
  const UCHAR subslot = descriptor[AUDIO2_FORMAT_SUBSLOT_OFFSET];
  const UCHAR resolution = descriptor[AUDIO2_FORMAT_RESOLUTION_OFFSET];
  if (channels == 0 || channels > kMaxChannels || subslot == 0 || resolution > subslot * kBitsPerByte) {
    DbgPrint("%s format of %u channels, %u-byte subslots, %u bits skipped\n", __func__, channels, subslot, resolution);
    return STATUS_SUCCESS;
  }
  CUacEntity* terminal = nullptr;
  ULONG clockNodeId = 0;
  NTSTATUS status = FindUacEntity(general[3], &terminal);
  if (NT_SUCCESS(status)) status = ClockNodeOf(terminal, &clockNodeId);
  if (!NT_SUCCESS(status)) return status;
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = channels;
  format.Format.wBitsPerSample = static_cast<WORD>(subslot * kBitsPerByte);
  format.Format.nBlockAlign = static_cast<WORD>(channels * subslot);
  format.Format.cbSize = kExtensibleExtraBytes;
  format.Samples.wValidBitsPerSample = resolution;
  format.dwChannelMask = ReadLittle32(general + AUDIO2_AS_CHANNEL_CONFIG_OFFSET);
  format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return AddClockFormats(state.engine, clockNodeId, formatType, ReadLittle32(general + AUDIO2_AS_FORMATS_OFFSET),
                         state.alternateSetting, format);
}

NTSTATUS CUac2Device::AddClockFormats(CUsbStreamEngine* engine, ULONG clockNodeId, UCHAR formatType, ULONG formats,
                                      UCHAR alternateSetting, const WAVEFORMATEXTENSIBLE& format) {
  IAudioEntity* node = nullptr;
  NTSTATUS status = FindEntityById(clockNodeId, &node);
  if (!NT_SUCCESS(status)) return status;
  CInterface<IClockNode> clock(node, IID_IClockNode);
  if (!clock) return clock.Status();
  ULONG count = 0;
  status = clock->GetRateCount(&count);
  if (!NT_SUCCESS(status) || count == 0) return status;
  auto* rates = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kObjectTag));
  if (rates == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  status = clock->CopyRates(&count, rates);
  for (ULONG i = 0; NT_SUCCESS(status) && i < count; ++i) {
    const ULONGLONG bytesPerSecond = ULONGLONG{rates[i]} * format.Format.nBlockAlign;
    if (rates[i] == 0 || bytesPerSecond > 0xFFFFFFFFull) {
      DbgPrint("%s rate %u skipped\n", __func__, rates[i]);
      continue;
    }
    WAVEFORMATEXTENSIBLE entry = format;
    entry.Format.nSamplesPerSec = rates[i];
    entry.Format.nAvgBytesPerSec = static_cast<DWORD>(bytesPerSecond);
    if (formatType == FORMAT_TYPE_I && (formats & kFormatPcm) != 0) {
      status = engine->AddFormat(&entry, alternateSetting);
    } else if (formatType == FORMAT_TYPE_I && (formats & kFormatRawData) != 0) {
      entry.SubFormat = kRawDataSubFormat;
      if (NT_SUCCESS(clock->SetRate(rates[i])) && engine->IsAlternateSettingValid(alternateSetting, rates[i]))
        status = engine->AddFormat(&entry, alternateSetting);
    } else if (formatType == FORMAT_TYPE_III) {
      entry.SubFormat = kAc3SubFormat;
      if ((formats & kFormatAc3) != 0) status = engine->AddFormat(&entry, alternateSetting);
      entry.SubFormat = kWmaProSubFormat;
      if (NT_SUCCESS(status) && (formats & kFormatWmaPro) != 0) status = engine->AddFormat(&entry, alternateSetting);
    }
  }
  ExFreePoolWithTag(rates, kObjectTag);
  return status;
}

// A path of only the two terminal nodes gets its mute; a capture path's sum nodes pass through (they
// stand for the stereo mix input) and, before Vista, it gets its selector.
NTSTATUS CUac2Device::CompleteStreamTopology(CUsbStreamEngine* engine) {
  if (IsDirectPath(engine)) return CompleteDirectStream(engine);
  if (!engine->IsCapture()) return STATUS_SUCCESS;
  for (ULONG i = 0; i < engine->GetEntityCount(); ++i) {
    IAudioEntity* entity = nullptr;
    if (!NT_SUCCESS(engine->GetEntity(i, &entity)) || entity->GetType() != kNodeSum) continue;
    CInterface<ISumNodeMode> sum(entity, IID_ISumNodeMode);
    if (sum) sum->SetPassThrough(1);
  }
  return InsertCaptureSelector(engine);
}
