// The Class 1 descriptor parsers: AudioControl descriptors into entities, AudioStreaming interfaces
// into stream engines with their formats and paths.

#include <algorithm>

#include "stream/UsbCaptureStream.h"
#include "stream/UsbRenderStream.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1Device.h"
#include "uac/Uac1Entities.h"

namespace {

// The headphone quirk: on this vendor's devices, output terminal 16 is headphones, not a speaker.
constexpr USHORT kHeadphoneQuirkVendor = 0xE839;
constexpr UCHAR kHeadphoneQuirkTerminal = 16;
// One device must have output terminals 16 and 64.
constexpr USHORT kTwoOutputVendor = 0xE839;
constexpr USHORT kTwoOutputProduct = 0x7B52;
// Terminal IDs, not terminal types; CheckRequiredTerminals looks each of them up.
constexpr UCHAR kRequiredOutputs[] = {16, 64};

// The rates a continuous range is offered at.
constexpr ULONG kTableRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};
constexpr ULONG kTableRateCount = sizeof(kTableRates) / sizeof(kTableRates[0]);
// A continuous range stores its lower rate right behind the descriptor and its upper rate three
// bytes later.
constexpr ULONG kContinuousUpperOffset = sizeof(AUDIO_FORMAT_TYPE_I_DESCRIPTOR) + AUDIO_SAMPLE_RATE_BYTES;
constexpr ULONG kCaptureMaskedChannels = 4;  // capture formats of fewer channels are offered unmasked too
constexpr WORD kExtensibleExtraBytes = 22;

inline constexpr GUID kAc3SubFormat = MakeWaveSubFormat(0x0092);
inline constexpr GUID kWmaProSubFormat = MakeWaveSubFormat(0x0164);
constexpr USHORT kCompressedTags = 0x2001;

// A mask of 0 means that no speaker positions are given. Capture formats get a mask only for one
// or two channels.
ULONG ChannelMask(UCHAR channels, bool capture) {
  switch (channels) {
    case 1: return KSAUDIO_SPEAKER_MONO;
    case 2: return KSAUDIO_SPEAKER_STEREO;
    case 4: return capture ? 0 : KSAUDIO_SPEAKER_QUAD;
    case 6: return capture ? 0 : KSAUDIO_SPEAKER_5POINT1;
    case 8: return capture ? 0 : KSAUDIO_SPEAKER_7POINT1_SURROUND;
    default: return 0;
  }
}

// The index of the first table rate not below `rate`; STATUS_INVALID_PARAMETER above the table.
NTSTATUS TableIndex(ULONG rate, ULONG* index) {
  // The table is ascending, so the first rate that is not too low is the nearest one at or above.
  // 12000 gives index 2, which is 16000; 100000 fails.
  for (ULONG i = 0; i < kTableRateCount; ++i) {
    if (kTableRates[i] < rate) continue;
    *index = i;
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

}  // namespace

// ---- AudioControl ----------------------------------------------------------------------------------------

NTSTATUS CUac1Device::ParseAudioControl(PVOID descriptor, ULONG length) {
  // The terminals can be checked only after parsing, because the check looks them up among the
  // finished entities.
  const NTSTATUS status = ParseControlDescriptors(descriptor, length, AUDIO_PROTOCOL_CLASS_1, kUac1ControlRules);
  return NT_SUCCESS(status) ? CheckRequiredTerminals() : status;
}

NTSTATUS CUac1Device::CreateEntity(UCHAR* descriptor) {
  const ULONG id = m_UacEntities->GetCount();  // provisional: the entity takes its USB id
  CUac1Entity* entity = nullptr;
  // Byte 2 of a class-specific descriptor is its subtype.
  switch (descriptor[2]) {
    case AUDIO_AC_INPUT_TERMINAL: entity = new (NonPagedPool, kObjectTag) CUac1InputTerminal(nullptr, id); break;
    case AUDIO_AC_OUTPUT_TERMINAL: {
      auto* terminal = reinterpret_cast<AUDIO_OUTPUT_TERMINAL_DESCRIPTOR*>(descriptor);
      // The terminal type is changed in the descriptor itself, before the entity adopts it, so the
      // entity sees headphones from the start.
      if (m_VendorId == kHeadphoneQuirkVendor && terminal->bTerminalID == kHeadphoneQuirkTerminal &&
          terminal->wTerminalType == AUDIO_TERMINAL_SPEAKER)
        terminal->wTerminalType = AUDIO_TERMINAL_HEADPHONES;
      entity = new (NonPagedPool, kObjectTag) CUac1OutputTerminal(nullptr, id);
      break;
    }
    case AUDIO_AC_MIXER_UNIT: entity = new (NonPagedPool, kObjectTag) CUac1MixerUnit(nullptr, id); break;
    case AUDIO_AC_SELECTOR_UNIT: entity = new (NonPagedPool, kObjectTag) CUac1SelectorUnit(nullptr, id); break;
    case AUDIO_AC_FEATURE_UNIT: entity = new (NonPagedPool, kObjectTag) CUac1FeatureUnit(nullptr, id); break;
    default: return STATUS_UNSUCCESSFUL;  // processing and extension units are not supported
  }
  return AdoptEntity(entity, descriptor);
}

NTSTATUS CUac1Device::CheckRequiredTerminals() {
  // Other devices pass without a check; the requirement holds for this one vendor and product
  // pair.
  if (m_VendorId != kTwoOutputVendor || m_ProductId != kTwoOutputProduct) return STATUS_SUCCESS;
  for (UCHAR id : kRequiredOutputs) {
    CUacEntity* entity = nullptr;
    // The type is read only if the lookup succeeded. An ID that belongs to another kind of entity
    // fails just like a missing one.
    if (!NT_SUCCESS(FindUacEntity(id, &entity)) || entity->GetType() != AUDIO_AC_OUTPUT_TERMINAL)
      return STATUS_UNSUCCESSFUL;
  }
  return STATUS_SUCCESS;
}

// ---- AudioStreaming --------------------------------------------------------------------------------------

NTSTATUS CUac1Device::ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) {
  return ParseStreamingDescriptors(configuration, descriptor, length, AUDIO_PROTOCOL_CLASS_1, kUac1StreamingRules);
}

NTSTATUS CUac1Device::NewStream(bool capture, UCHAR interfaceNumber, CUacEntity*, CUsbStreamEngine** engine) {
  *engine = capture ? static_cast<CUsbStreamEngine*>(new (NonPagedPool, kObjectTag) CUsbCaptureStream(nullptr, interfaceNumber))
                    : new (NonPagedPool, kObjectTag) CUsbRenderStream(nullptr, interfaceNumber);
  // Allocation from pool reports failure as a null pointer, which becomes a status here.
  return *engine != nullptr ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// The formats of a FORMAT_TYPE descriptor on the current alternate setting; a capture format of fewer
// than four channels also without a channel mask. No channels or no sample size: nothing.
NTSTATUS CUac1Device::AddFormats(StreamingState& state, const UCHAR* descriptor) {
  const auto* f = reinterpret_cast<const AUDIO_FORMAT_TYPE_I_DESCRIPTOR*>(descriptor);
  // An engine must already exist for the interface, because the formats are added to it.
  if (state.engine == nullptr || (f->bFormatType != FORMAT_TYPE_I && f->bFormatType != FORMAT_TYPE_III))
    return STATUS_INVALID_PARAMETER;
  // An empty setting is skipped with success, so it does not make the whole descriptor set fail.
  if (f->bNrChannels == 0 || f->bSubframeSize == 0) return STATUS_SUCCESS;
  const bool capture = state.engine->IsCapture() != 0;
  WAVEFORMATEXTENSIBLE format = TypeIFormat(descriptor, f->bNrChannels, ChannelMask(f->bNrChannels, capture));
  const USHORT formatTag = FormatTag(state);
  NTSTATUS status = AddTypeIFormats(state.engine, descriptor, formatTag, state.alternateSetting, format);
  // A stereo capture format is added twice, first with the stereo mask and then with mask 0.
  // Render formats and captures of four or more channels are added once.
  if (NT_SUCCESS(status) && capture && f->bNrChannels < kCaptureMaskedChannels) {
    format.dwChannelMask = 0;
    status = AddTypeIFormats(state.engine, descriptor, formatTag, state.alternateSetting, format);
  }
  return status;
}

WAVEFORMATEXTENSIBLE CUac1Device::TypeIFormat(const UCHAR* descriptor, WORD channels, ULONG mask) {
  const auto* f = reinterpret_cast<const AUDIO_FORMAT_TYPE_I_DESCRIPTOR*>(descriptor);
  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = channels;
  // The container size comes from the subframe and the valid bits from the resolution. Stereo with
  // 3-byte subframes and 20-bit samples gives 24 bits per sample, 20 valid bits and a block of 6
  // bytes.
  format.Format.wBitsPerSample = static_cast<WORD>(f->bSubframeSize * kBitsPerByte);
  format.Format.nBlockAlign = static_cast<WORD>(channels * f->bSubframeSize);
  format.Format.cbSize = kExtensibleExtraBytes;
  format.Samples.wValidBitsPerSample = f->bBitResolution;
  format.dwChannelMask = mask;
  // A default for type I; AddTypeIFormats replaces it for type III.
  format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  return format;
}

USHORT CUac1Device::FormatTag(const StreamingState& state) {
  // The general descriptor of the current setting must have been recorded before its format
  // descriptor is handled, as the tag is read through that pointer.
  return reinterpret_cast<const AUDIO_AS_GENERAL_DESCRIPTOR*>(state.general)->wFormatTag;
}

NTSTATUS CUac1Device::AddTypeIFormats(CUsbStreamEngine* engine, const UCHAR* descriptor, USHORT formatTag,
                                      UCHAR alternateSetting, const WAVEFORMATEXTENSIBLE& format) {
  const auto* f = reinterpret_cast<const AUDIO_FORMAT_TYPE_I_DESCRIPTOR*>(descriptor);
  const UCHAR* rateBytes = descriptor + sizeof(*f);
  if (f->bFormatType == FORMAT_TYPE_III && (formatTag & kCompressedTags) == 0) return STATUS_UNSUCCESSFUL;
  ULONG first = 0;
  ULONG last = 0;
  // A count of 0 marks a continuous range, whose two bounds are turned into table indexes. 8000 to
  // 48000 gives indexes 0 and 6, so 7 rates.
  if (f->bSamFreqType == 0) {
    NTSTATUS status = TableIndex(ReadLittle24(rateBytes), &first);
    if (NT_SUCCESS(status)) status = TableIndex(ReadLittle24(descriptor + kContinuousUpperOffset), &last);
    if (!NT_SUCCESS(status)) return status;
    // Bounds given in reverse order are swapped; otherwise the unsigned count below would wrap.
    if (first > last) std::swap(first, last);
  }
  const ULONG count = f->bSamFreqType != 0 ? f->bSamFreqType : last - first + 1;
  auto* rates = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kObjectTag));
  if (rates == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG i = 0; i < count; ++i)
    rates[i] = f->bSamFreqType != 0 ? ReadLittle24(rateBytes + i * AUDIO_SAMPLE_RATE_BYTES) : kTableRates[first + i];
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG i = 0; i < count && NT_SUCCESS(status); ++i) {
    // A zero rate in the list is passed over without failing the others.
    if (rates[i] == 0) continue;
    // Computed in 64 bits because rate times block size can exceed the 32-bit field that receives
    // it.
    const ULONGLONG bytesPerSecond = ULONGLONG{rates[i]} * format.Format.nBlockAlign;
    if (bytesPerSecond > 0xFFFFFFFFull) {
      status = STATUS_INVALID_PARAMETER;
      break;
    }
    // Each rate works on its own copy, so the caller's format stays usable as a template, as
    // AddFormats needs for its second call.
    WAVEFORMATEXTENSIBLE entry = format;
    entry.Format.nSamplesPerSec = rates[i];
    entry.Format.nAvgBytesPerSec = static_cast<DWORD>(bytesPerSecond);
    if (f->bFormatType == FORMAT_TYPE_I) {
      status = engine->AddFormat(&entry, alternateSetting);
      continue;
    }
    // A type III format is added once as AC-3 and once as WMA Pro, with the same rate and
    // alternate setting; the second is skipped if the first fails.
    entry.SubFormat = kAc3SubFormat;
    status = engine->AddFormat(&entry, alternateSetting);
    entry.SubFormat = kWmaProSubFormat;
    if (NT_SUCCESS(status)) status = engine->AddFormat(&entry, alternateSetting);
  }
  // The loop leaves by break and not by return, so the rate list is freed on failure too.
  ExFreePoolWithTag(rates, kObjectTag);
  return status;
}

// A path of only the two terminal nodes gets its mute; a capture path gets its selector before Vista.
NTSTATUS CUac1Device::CompleteStreamTopology(CUsbStreamEngine* engine) {
  // The direct path is tested first, for both directions. Of the remaining paths, render needs
  // nothing more.
  if (IsDirectPath(engine)) return CompleteDirectStream(engine);
  if (!engine->IsCapture()) return STATUS_SUCCESS;
  return InsertCaptureSelector(engine);
}
