/*
 * Adapts the render stream to one device family by choosing its formats from the endpoint type and
 * writing the chosen format to a chip register. Setting the name triggers ApplyEndpointType, which
 * removes the optional formats and adds back those that the type allows. When a client's resources
 * are allocated, the base class does the USB work first, and the register is written only if that
 * succeeded. The chip pointer may be null, in which case the register step is skipped.
 */
#include "stream/UsbRenderStreamA.h"

namespace {

constexpr WORD kChannels = 2;
constexpr WORD kBits = 16;
constexpr DWORD kRate44100 = 44100;
constexpr DWORD kRate48000 = 48000;
constexpr DWORD kRate96000 = 96000;
constexpr UCHAR kAlternate48 = 2;
constexpr UCHAR kAlternate96 = 5;

constexpr ULONG kRegisterFormat = 0;
constexpr USHORT kRateFieldMask = 0x7000;
constexpr USHORT kNonPcmMask = 0x0002;
struct RateField {
  DWORD rate;
  USHORT field;
};
constexpr RateField kRateFields[] = {{kRate44100, 0x0000}, {kRate48000, 0x2000}, {kRate96000, 0x6000}};

// The family's formats: two channels of 16 bits; AC-3 (IEC 61937) formats carry no channel mask and
// no extensible part.
WAVEFORMATEXTENSIBLE FamilyFormat(WORD kind, DWORD rate) {
  // Valid bits and container bits are both 16, so samples have no padding.
  WAVEFORMATEXTENSIBLE f = MakeWaveFormat(kind, kChannels, rate, kBits, kBits, KSAUDIO_SPEAKER_STEREO);
  if (kind == WAVE_FORMAT_DOLBY_AC3_SPDIF) {
    f.Format.cbSize = 0;
    f.dwChannelMask = 0;
  }
  return f;
}

bool Matches(const WAVEFORMATEXTENSIBLE& format, WORD kind, DWORD rate) {
  // A rate of 0 matches every rate of the given kind.
  return WaveFormatKind(format.Format) == kind && (rate == 0 || format.Format.nSamplesPerSec == rate);
}

}  // namespace

NTSTATUS CUsbRenderStreamA::Initialize(ULONG isCapture, PUNKNOWN adapter, IChipRegisters* device) {
  const NTSTATUS status = CUsbStreamEngine::Initialize(isCapture, adapter);
  // Stored only once the engine is initialized; until then WriteFormatRegisters sees whatever
  // m_Device held before.
  if (NT_SUCCESS(status)) m_Device = device;
  return status;
}

NTSTATUS CUsbRenderStreamA::SetName(const WCHAR* name) {
  const NTSTATUS status = StreamEngine::SetName(name);
  if (NT_SUCCESS(status)) ApplyEndpointType(GetEndpointType());
  return status;
}

void CUsbRenderStreamA::ApplyEndpointType(ULONG endpointType) {
  // Other endpoint types keep their format lists untouched.
  if (endpointType != kEndpointSpeaker && endpointType != kEndpointHeadphone && endpointType != kEndpointSpdif) return;
  // Removing first makes setting the name again idempotent.
  RemoveFormats(WAVE_FORMAT_DOLBY_AC3_SPDIF, 0);
  RemoveFormats(WAVE_FORMAT_PCM, kRate96000);
  if (endpointType == kEndpointSpdif) {
    AddFamilyFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, kRate44100, kAlternate48);
    AddFamilyFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, kRate48000, kAlternate48);
    AddFamilyFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF, kRate96000, kAlternate96);
  }
  // Headphone and S/PDIF endpoints get 96 kHz PCM; a speaker endpoint ends up with neither that
  // nor AC-3. PCM at 44.1 and 48 kHz is not touched here.
  if (endpointType != kEndpointSpeaker) AddFamilyFormat(WAVE_FORMAT_PCM, kRate96000, kAlternate96);
}

NTSTATUS CUsbRenderStreamA::AddFamilyFormat(WORD kind, DWORD rate, UCHAR alternateSetting) {
  const WAVEFORMATEXTENSIBLE format = FamilyFormat(kind, rate);
  return AddFormat(&format, alternateSetting);
}

void CUsbRenderStreamA::RemoveFormats(WORD kind, DWORD rate) {
  for (CLinkedList* list : {m_Formats, m_TwoChannelFormats}) {
    if (list == nullptr) continue;
    for (CListNode* node = list->GetHeadPosition(); node != nullptr;) {
      auto* format = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(node->data);
      // Read before RemoveAt, because the node may not be used after it is removed.
      CListNode* next = node->next;
      if (Matches(*format, kind, rate)) {
        list->RemoveAt(node);
        // Each list must own its own copy of a format, since an object linked in both would be
        // freed twice.
        ExFreePoolWithTag(format, StreamEngine::kPoolTag);
      }
      node = next;
    }
  }
  if (m_AlternateFormats == nullptr) return;
  for (CListNode* node = m_AlternateFormats->GetHeadPosition(); node != nullptr;) {
    auto* entry = reinterpret_cast<AlternateFormat*>(node->data);
    CListNode* next = node->next;
    // The alternate-setting entries must go together with the formats, or FindAlternateSetting
    // would still match a removed one.
    if (Matches(entry->format, kind, rate)) {
      m_AlternateFormats->RemoveAt(node);
      ExFreePoolWithTag(entry, kPoolTag);
    }
    node = next;
  }
}

NTSTATUS CUsbRenderStreamA::AllocateResources(StreamClientRecord* record, ULONG* currentFrame) {
  const NTSTATUS status = CUsbRenderStream::AllocateResources(record, currentFrame);
  if (NT_SUCCESS(status)) WriteFormatRegisters(record->format);
  return status;
}

void CUsbRenderStreamA::WriteFormatRegisters(const WAVEFORMATEXTENSIBLE& format) {
  if (m_Device == nullptr) return;
  // A rate missing from the table leaves the rate field as it was.
  for (const RateField& r : kRateFields)
    if (r.rate == format.Format.nSamplesPerSec) m_Device->WriteRegister(kRegisterFormat, r.field, kRateFieldMask);
  const bool pcm = WaveFormatKind(format.Format) == WAVE_FORMAT_PCM;
  // The two writes use separate masks of the same register. For AC-3 at 48000 Hz the first passes
  // 0x2000 under mask 0x7000, the second 0x0002 under mask 0x0002.
  m_Device->WriteRegister(kRegisterFormat, pcm ? 0 : kNonPcmMask, kNonPcmMask);
}
