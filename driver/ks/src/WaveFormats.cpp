// The wave miniport's formats: the check of a client's data format, data-range intersection, and
// stream creation with its signal-processing attributes. Everything here reads client bytes: every
// size is checked before the bytes it covers are read.

#include <algorithm>
#include <cstring>

#include "ks/WaveCyclicMiniport.h"

namespace {

// Decides which formats a client may use and opens the stream. NewStream claims the single stream
// mark, has ValidateFormat locate and check the wave format, has CheckAttributes walk any
// attribute list, and only then creates the stream object. DataRangeIntersection is the separate
// negotiation path: it builds a candidate from two ranges, and MatchEngineFormat replaces it with
// a format the engine really lists. Both paths leave the final word to m_Engine.
constexpr ULONG kMinimumFormatSize = 82;      // a data format header and a WAVEFORMATEX
constexpr ULONG kPlainFormatSize = 82;
// The 82 bytes of a plain format rounded up to a multiple of 8, where an attribute list starts; 90
// becomes 96 in the same way.
constexpr ULONG kPlainWithAttributes = 88;
constexpr ULONG kExtensibleFormatSize = 104;
constexpr ULONG kSoundFormatSize = 90;        // a DirectSound buffer description precedes the wave format
constexpr ULONG kSoundWithAttributes = 96;
constexpr ULONG kWaveOffset = sizeof(KSDATAFORMAT);
// The 64-byte header plus two ULONGs, the buffer flags and control, come before the wave format.
constexpr ULONG kSoundWaveOffset = 72;
constexpr ULONG kAttributeAlignment = 8;

bool HasAttributes(const KSDATAFORMAT& format) { return (format.Flags & KSDATAFORMAT_ATTRIBUTES) != 0; }

// Where the wave format lies in a data format of this size; 0 for a size that holds none.
ULONG WaveOffset(const KSDATAFORMAT& format) {
  // The padded sizes 88 and 96 count only when the attribute flag explains the padding. The
  // extensible size, 104, is already a multiple of 8 and needs no second form.
  const bool attributes = HasAttributes(format);
  switch (format.FormatSize) {
    case kPlainFormatSize:
    case kExtensibleFormatSize: return kWaveOffset;
    case kPlainWithAttributes: return attributes ? kWaveOffset : 0;
    case kSoundFormatSize: return kSoundWaveOffset;
    case kSoundWithAttributes: return attributes ? kSoundWaveOffset : 0;
    default: return 0;
  }
}

// Both ends are inclusive: 44100 to 48000 and 48000 to 96000 overlap, at 48000 alone.
bool RangesOverlap(ULONG lowA, ULONG highA, ULONG lowB, ULONG highB) { return lowA <= highB && lowB <= highA; }

}  // namespace

// On success, waveFormat points into the client's own buffer, not at a copy, so it lives only as
// long as dataFormat does.
NTSTATUS CWaveCyclicMiniport::ValidateFormat(PKSDATAFORMAT dataFormat, PWAVEFORMATEX* waveFormat) {
  if (dataFormat == nullptr || waveFormat == nullptr) return STATUS_INVALID_PARAMETER;
  if (dataFormat->FormatSize < kMinimumFormatSize || dataFormat->MajorFormat != KSDATAFORMAT_TYPE_AUDIO)
    return STATUS_INVALID_PARAMETER;
  // Each size WaveOffset accepts leaves at least 18 bytes after the offset (82 - 64, 90 - 72), so
  // cbSize can be read below.
  const ULONG offset = WaveOffset(*dataFormat);
  if (offset == 0) return STATUS_INVALID_PARAMETER;
  auto* wave = reinterpret_cast<PWAVEFORMATEX>(reinterpret_cast<UCHAR*>(dataFormat) + offset);
  // The format and the stream read 18 + cbSize bytes of it (at most an extensible format's 40).
  const ULONG claimed = std::min<ULONG>(sizeof(WAVEFORMATEX) + wave->cbSize, sizeof(WAVEFORMATEXTENSIBLE));
  // With a size of 82, a cbSize of 22 claims 64 + 40 = 104 bytes and is refused, while a cbSize of
  // 0 fits exactly. At size 104 the same 22 fits.
  if (offset + claimed > dataFormat->FormatSize) return STATUS_INVALID_PARAMETER;
  // Zeroed so that the engine sees zeros, not stray bytes, in the fields a short format doesn't
  // cover.
  WAVEFORMATEXTENSIBLE copy{};
  std::memcpy(&copy, wave, claimed);
  const NTSTATUS status = m_Engine != nullptr ? m_Engine->IsFormatSupported(&copy) : STATUS_NO_MATCH;
  if (!NT_SUCCESS(status)) return status;
  // Passes back any change the engine made to the copy, limited to the bytes the client claimed so
  // that nothing beyond them is overwritten.
  std::memcpy(wave, &copy, claimed);
  *waveFormat = wave;
  return status;
}

// The attribute list after the format (at its size rounded up to 8): only the default
// signal-processing mode is accepted. The walk stays inside the list's own size.
NTSTATUS CWaveCyclicMiniport::CheckAttributes(PKSDATAFORMAT dataFormat) {
  // Sizes 82 and 88 both give 88, 90 and 96 both give 96, and 104 stays 104.
  const ULONG listOffset = (dataFormat->FormatSize + kAttributeAlignment - 1) & ~(kAttributeAlignment - 1);
  const auto* list = reinterpret_cast<const UCHAR*>(dataFormat) + listOffset;
  KSMULTIPLE_ITEM header;
  std::memcpy(&header, list, sizeof(header));
  if (header.Size < sizeof(header)) return STATUS_INVALID_PARAMETER;
  // 64 bits wide, so adding attribute sizes supplied by the client can't wrap around and slip
  // under the limit.
  ULONGLONG offset = sizeof(header);
  for (ULONG i = 0; i < header.Count; ++i) {
    // Also keeps the subtraction header.Size - offset below from going negative. A list with one
    // mode attribute has size 48: 8 + 24 fits, the attribute's 40 bytes equal the 40 remaining,
    // and the offset ends at 48.
    if (offset + sizeof(KSATTRIBUTE) > header.Size) return STATUS_INVALID_PARAMETER;
    KSATTRIBUTE attribute;
    std::memcpy(&attribute, list + offset, sizeof(attribute));
    if (attribute.Size < sizeof(KSATTRIBUTE) || attribute.Size > header.Size - offset) return STATUS_INVALID_PARAMETER;
    if (attribute.Attribute != KSATTRIBUTEID_AUDIOSIGNALPROCESSING_MODE) return STATUS_NOT_SUPPORTED;
    // The exact size guarantees that the 16-byte GUID read next lies inside the attribute.
    if (attribute.Size != sizeof(KSATTRIBUTE_AUDIOSIGNALPROCESSING_MODE)) return STATUS_INVALID_PARAMETER;
    GUID mode;
    std::memcpy(&mode, list + offset + sizeof(KSATTRIBUTE), sizeof(mode));
    if (mode != AUDIO_SIGNALPROCESSINGMODE_DEFAULT) return STATUS_INVALID_DEVICE_REQUEST;
    offset += (attribute.Size + kAttributeAlignment - 1) & ~static_cast<ULONGLONG>(kAttributeAlignment - 1);
  }
  return STATUS_SUCCESS;
}

// The mark taken here stays set after a success, until StreamDestroyed clears it. The unnamed
// outer unknown and pool type are ignored: the stream is not aggregated and comes from nonpaged
// pool.
NTSTATUS CWaveCyclicMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN, POOL_TYPE, ULONG pinId,
                                        BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                                        PSERVICEGROUP* serviceGroup) {
  if (stream == nullptr || dmaChannel == nullptr || serviceGroup == nullptr) return STATUS_INVALID_PARAMETER;
  // One stream at a time: concurrent callers race for the mark, which a failed creation gives back.
  if (InterlockedExchange(&m_StreamMark, 1) != 0) return STATUS_INSUFFICIENT_RESOURCES;
  PWAVEFORMATEX wave = nullptr;
  NTSTATUS status = ValidateFormat(dataFormat, &wave);
  // The flags may be read only after ValidateFormat has succeeded, since that is what rejects a
  // null dataFormat. It also fails without an engine, so Init below never gets a null one.
  if (NT_SUCCESS(status) && HasAttributes(*dataFormat)) status = CheckAttributes(dataFormat);
  CWaveCyclicStream* created = nullptr;
  if (NT_SUCCESS(status)) {
    created = new (NonPagedPool, kPoolTag) CWaveCyclicStream(nullptr);
    if (created == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (created != nullptr) {
    // Holds the object through Init and the two queries, until the matching release below.
    created->NonDelegatingAddRef();
    status = created->Init(this, pinId, capture, dataFormat, m_Engine, serviceGroup);
  }
  if (NT_SUCCESS(status)) {
    created->QueryInterface(IID_IMiniportWaveCyclicStream, reinterpret_cast<PVOID*>(stream));
    created->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID*>(dmaChannel));
  }
  // Drops the creation reference. After a success the stream lives on through the references
  // behind the two returned interfaces; after a failed Init nothing here holds it any longer.
  if (created != nullptr) created->NonDelegatingRelease();
  if (!NT_SUCCESS(status)) InterlockedExchange(&m_StreamMark, 0);
  return status;
}

// Compares channels, rate, valid bits and sub-format, but not the container size. The first match
// overwrites the candidate, so its container, block alignment and channel mask are the engine's;
// without a match the candidate is unchanged.
NTSTATUS CWaveCyclicMiniport::MatchEngineFormat(WAVEFORMATEXTENSIBLE* wave) {
  for (ULONG i = 0; i < m_Engine->GetFormatCount(); ++i) {
    WAVEFORMATEXTENSIBLE format{};
    if (!NT_SUCCESS(m_Engine->GetFormat(i, &format))) continue;
    if (format.Format.nChannels == wave->Format.nChannels && format.Format.nSamplesPerSec == wave->Format.nSamplesPerSec &&
        format.Samples.wValidBitsPerSample == wave->Samples.wValidBitsPerSample && format.SubFormat == wave->SubFormat) {
      *wave = format;
      return STATUS_SUCCESS;
    }
  }
  return STATUS_NO_MATCH;
}

// The own range at its widest: the most channels, the highest rate and the widest samples.
NTSTATUS CWaveCyclicMiniport::IntersectWildcard(PKSDATARANGE ownRange, WAVEFORMATEXTENSIBLE* wave,
                                                KSDATAFORMAT* header) {
  const auto* own = reinterpret_cast<const KSDATARANGE_AUDIO*>(ownRange);
  *header = own->DataRange;
  header->SampleSize = 0;
  *wave = MakeWaveFormat(WAVE_FORMAT_PCM, static_cast<WORD>(own->MaximumChannels), own->MaximumSampleFrequency,
                         static_cast<WORD>(own->MaximumBitsPerSample));
  // The maxima may come from different formats. If the engine lists 2 channels at 96000 and 8
  // channels at 48000, the candidate of 8 channels at 96000 exists nowhere and the result is
  // STATUS_NO_MATCH.
  return MatchEngineFormat(wave);
}

// The smaller of the two ranges' maxima, in the client's sub-format.
NTSTATUS CWaveCyclicMiniport::IntersectSpecified(PKSDATARANGE clientRange, PKSDATARANGE ownRange, ULONG rangeSize,
                                                 WAVEFORMATEXTENSIBLE* wave, KSDATAFORMAT* header) {
  // rangeSize is the size the client's range declares; it must cover the audio fields before the
  // cast below may read them.
  if (rangeSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_INVALID_PARAMETER;
  const auto* client = reinterpret_cast<const KSDATARANGE_AUDIO*>(clientRange);
  const auto* own = reinterpret_cast<const KSDATARANGE_AUDIO*>(ownRange);
  // Once the ranges overlap, the smaller maximum lies in both: 44100 to 96000 against 44100 to
  // 48000 gives 48000. Channels have no minimum, so for them the smaller maximum is enough.
  if (!RangesOverlap(client->MinimumSampleFrequency, client->MaximumSampleFrequency, own->MinimumSampleFrequency,
                     own->MaximumSampleFrequency) ||
      !RangesOverlap(client->MinimumBitsPerSample, client->MaximumBitsPerSample, own->MinimumBitsPerSample,
                     own->MaximumBitsPerSample))
    return STATUS_NO_MATCH;
  *header = client->DataRange;
  header->Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  const WORD bits = static_cast<WORD>(std::min(client->MaximumBitsPerSample, own->MaximumBitsPerSample));
  *wave = MakeWaveFormat(WAVE_FORMAT_PCM, static_cast<WORD>(std::min(client->MaximumChannels, own->MaximumChannels)),
                         std::min(client->MaximumSampleFrequency, own->MaximumSampleFrequency), bits, bits);
  wave->SubFormat = client->DataRange.SubFormat;
  const NTSTATUS status = MatchEngineFormat(wave);
  // Set only after the match, because the block alignment is then that of the engine's format and
  // not the candidate's.
  if (NT_SUCCESS(status)) header->SampleSize = wave->Format.nBlockAlign;
  return status;
}

// Checks the ranges first, then the output buffer, then computes. A length of 0 is a size query,
// answered with the needed size and STATUS_BUFFER_OVERFLOW; resultFormat may be null in that case,
// so its check comes later.
NTSTATUS CWaveCyclicMiniport::DataRangeIntersection(ULONG, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                                    ULONG outputLength, PVOID resultFormat, ULONG* resultLength) {
  if (clientRange == nullptr || ownRange == nullptr || resultLength == nullptr || m_Engine == nullptr)
    return STATUS_INVALID_PARAMETER;
  bool known = false;
  // The client's sub-format must equal one the engine lists, so a wildcard sub-format finds
  // nothing and ends in STATUS_NO_MATCH.
  for (ULONG i = 0; i < m_Engine->GetFormatCount() && !known; ++i) {
    WAVEFORMATEXTENSIBLE format{};
    known = NT_SUCCESS(m_Engine->GetFormat(i, &format)) && format.SubFormat == clientRange->SubFormat;
  }
  // Only the audio ranges of the streaming pin can give a format.
  if (clientRange->MajorFormat != KSDATAFORMAT_TYPE_AUDIO || !known || ownRange->FormatSize < sizeof(KSDATARANGE_AUDIO))
    return STATUS_NO_MATCH;
  if (clientRange->Specifier == KSDATAFORMAT_SPECIFIER_DSOUND) return STATUS_NOT_SUPPORTED;
  if (outputLength == 0) {
    *resultLength = kFormatBytes;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (outputLength < kFormatBytes) return STATUS_BUFFER_TOO_SMALL;
  if (resultFormat == nullptr) return STATUS_INVALID_PARAMETER;
  // Built in locals, so a failed intersection writes nothing to the caller's buffer.
  KSDATAFORMAT header{};
  WAVEFORMATEXTENSIBLE wave{};
  const NTSTATUS status = clientRange->Specifier == KSDATAFORMAT_SPECIFIER_WILDCARD
                              ? IntersectWildcard(ownRange, &wave, &header)
                              : IntersectSpecified(clientRange, ownRange, clientRange->FormatSize, &wave, &header);
  if (!NT_SUCCESS(status)) return status;
  // The header was copied from a data range and still carries that range's size, so it is replaced
  // with the size of the reply.
  header.FormatSize = kFormatBytes;
  std::memcpy(resultFormat, &header, sizeof(header));
  std::memcpy(static_cast<UCHAR*>(resultFormat) + sizeof(header), &wave, sizeof(wave));
  *resultLength = kFormatBytes;
  return STATUS_SUCCESS;
}
