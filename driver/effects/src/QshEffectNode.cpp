/*
 * Joins a surround wrapper, two rate converters, two limiters and three channel sets into one
 * processing step, and keeps the wrapper in line with the node's parameters. Initialize creates
 * the objects before it applies the stored parameters; SetFormat then sets up the converters, and
 * until both have accepted, IsReady keeps Process from touching the audio. Process converts into
 * m_InternalSet, copies that to m_PlainSet for the second version, and writes the chosen one back
 * over the stream. m_Parameters is the node's own record, against which new values are compared.
 * m_CarryCount and the converters' history link one chunk to the next.
 */
#include "effects/QshEffectNode.h"

#include <algorithm>
#include <cstring>

#include "common/FloatingPointSection.h"
#include "core/Settings.h"

namespace {

constexpr DWORD kRateStep48k = 1000;  // stream rates that are multiples of this run at 48 kHz
constexpr ULONG kFadeDivisor = 5;     // ramps of 2 x (internal frames / 5)

// The wrapper's start settings: enabled, crosstalk off, speaker angle index 3 in both sets.
constexpr int kWrapperEnable = 1;
constexpr int kWrapperCtcMode = 0;
constexpr int kWrapperSpeakerAngle = 3;
constexpr int kWrapperCtcAngle = 0;
constexpr DWORD kWrapperStartRate = 44100;
constexpr WORD kWrapperStartChannels = 2;
constexpr WORD kWrapperStartBits = 16;

constexpr ULONG kMaxRoomSize = 2;
constexpr ULONG kSettingNameChars = 50;

// count <= P and index <= P - count, in 64 bits: user mode supplies both.
bool InBlock(ULONG index, ULONG count, ULONG parameters) {
  // count is tested first, so the subtraction cannot go below 0. A 32-bit sum would let index
  // 0xFFFFFFFF with count 2 through, because it wraps to 1.
  return ULONGLONG{count} <= parameters && ULONGLONG{index} <= ULONGLONG{parameters} - count;
}

bool TakesEffect(ULONG channels) { return channels >= 6 && channels <= kProcessingMaxChannels; }

BOOL SetUpLimiter(CDspLimiter* limiter) {
  if (!limiter->Allocate()) return FALSE;
  limiter->SetMode(CQshEffectNode::kLimiterMode);
  limiter->SetMaxGain(CQshEffectNode::kMaxGain);
  limiter->SetThreshold(CQshEffectNode::kLimiterThreshold);
  return TRUE;
}

WAVEFORMATEX WrapperStartFormat() {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  f.nChannels = kWrapperStartChannels;
  f.nSamplesPerSec = kWrapperStartRate;
  f.nBlockAlign = kWrapperStartChannels * kWrapperStartBits / 8;
  f.nAvgBytesPerSec = kWrapperStartRate * f.nBlockAlign;
  f.wBitsPerSample = kWrapperStartBits;
  return f;
}

}  // namespace

CQshEffectNode::CQshEffectNode(PUNKNOWN outerUnknown, ULONG id) : CDspNode(outerUnknown, id) {
  m_NameGuid = KSNODE_QSH_EFFECT;
  m_ParameterCount = kParameterCount;
}

CQshEffectNode::~CQshEffectNode() {
  delete m_Surround;
  delete m_InputConverter;
  delete m_OutputConverter;
}

CDspNonInterleaveSrc* CQshEffectNode::CreateConverter() {
  auto* converter = new (NonPagedPool, kConverterTag) CDspNonInterleaveSrc();
  // Null stands for a refused allocation as well as a failed Initialize, so the caller needs one
  // test.
  if (converter != nullptr && !converter->Initialize()) {
    delete converter;
    return nullptr;
  }
  return converter;
}

BOOL CQshEffectNode::CreateEffect() {
  if (!m_PlainSet.Allocate() || !m_InternalSet.Allocate() || !m_CarrySet.Allocate()) return FALSE;
  if (m_InputConverter == nullptr) m_InputConverter = CreateConverter();
  if (m_OutputConverter == nullptr) m_OutputConverter = CreateConverter();
  if (m_InputConverter == nullptr || m_OutputConverter == nullptr) return FALSE;
  if (!SetUpLimiter(&m_EffectLimiter) || !SetUpLimiter(&m_PlainLimiter)) return FALSE;
  // Made last, so a wrapper that exists also means the limiters were set up, which IsReady does
  // not test. A repeated call keeps the wrapper and its settings.
  if (m_Surround == nullptr) {
    m_Surround = new (NonPagedPool, CQshSurround::kPoolTag) CQshSurround();
    if (m_Surround == nullptr) return FALSE;
    const WAVEFORMATEX start = WrapperStartFormat();
    m_Surround->SetFormat(&start);
    m_Surround->SetEnable(kWrapperEnable);
    m_Surround->SetCtcMode(kWrapperCtcMode);
    m_Surround->SetSpeakerAngle(kWrapperSpeakerAngle);
    m_Surround->SetCtcSpeakerAngle(kWrapperSpeakerAngle);
    m_Surround->SetCtcAngle(kWrapperCtcAngle);
  }
  m_Parameters[kParameterRoomSize] = static_cast<ULONG>(m_Surround->GetRoomSize());
  m_Parameters[kParameterAngleVariant] = static_cast<ULONG>(m_Surround->GetAngleVariant());
  return TRUE;
}

NTSTATUS CQshEffectNode::Initialize(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject) {
  const NTSTATUS status = Init(unit, control, deviceObject);
  if (!NT_SUCCESS(status)) return status;
  CMutexGuard guard(m_Lock);
  CFloatingPointSection section;
  if (!CreateEffect()) return status;
  ULONG stored[kParameterCount] = {m_Parameters[kParameterRoomSize], m_Parameters[kParameterAngleVariant]};
  // After a failed read the wrapper's value is put back, so that nothing the call may have left in
  // stored[i] is applied.
  for (ULONG i = 0; i < kParameterCount; ++i)
    if (!NT_SUCCESS(StoredParameter(kSettingRead, i, &stored[i]))) stored[i] = m_Parameters[i];
  ApplyAngleVariant(stored[kParameterAngleVariant]);
  ApplyRoomSize(stored[kParameterRoomSize]);
  return status;
}

// Value "Unit%02d_" + the index under the settings key, 4 bytes.
NTSTATUS CQshEffectNode::StoredParameter(ULONG operation, ULONG index, ULONG* value) {
  WCHAR prefix[kSettingNameChars];
  // Unit 7 and parameter 1 give "Unit07_1".
  const NTSTATUS status = RtlStringCchPrintfW(prefix, kSettingNameChars, u"%s%02d_", u"Unit", m_Id);
  if (!NT_SUCCESS(status)) return status;
  return ReadWriteSettingIndexed(m_DeviceObject, operation, value, sizeof(ULONG), prefix, index);
}

NTSTATUS CQshEffectNode::GetParameters(ULONG index, ULONG count, ULONG* values) {
  CMutexGuard guard(m_Lock);
  if (!InBlock(index, count, kParameterCount) || (values == nullptr && count != 0)) return STATUS_INVALID_PARAMETER;
  for (ULONG i = 0; i < count; ++i) values[i] = m_Parameters[index + i];
  return STATUS_SUCCESS;
}

NTSTATUS CQshEffectNode::SetParameters(ULONG index, ULONG count, const ULONG* values) {
  CMutexGuard guard(m_Lock);
  if (count == 0 || values == nullptr || !InBlock(index, count, kParameterCount)) return STATUS_INVALID_PARAMETER;
  bool taken = false;
  {
    CFloatingPointSection section;  // a room or variant change rebuilds the filters
    // The call stands to the left of || so that it runs for each value, even after one was taken.
    for (ULONG i = 0; i < count; ++i) taken = TakeParameter(index + i, values[i]) || taken;
  }
  if (!taken) return STATUS_INVALID_PARAMETER;
  // With {5, 1} sent over {0, 0}, the room size is refused and the variant taken; both are then
  // kept and stored, while the wrapper's room stays as it was.
  for (ULONG i = 0; i < count; ++i) {
    ULONG value = values[i];
    m_Parameters[index + i] = value;
    StoredParameter(kSettingWrite, index + i, &value);
  }
  return STATUS_SUCCESS;
}

bool CQshEffectNode::TakeParameter(ULONG index, ULONG value) {
  if (index >= kParameterCount) return false;
  // This comes before the range test, so a room size of 5 that was kept earlier counts as taken
  // when it is sent again.
  if (value == m_Parameters[index]) return true;
  if (index == kParameterRoomSize) {
    if (value > kMaxRoomSize) return false;
    ApplyRoomSize(value);
  } else {
    ApplyAngleVariant(value);
  }
  return true;
}

void CQshEffectNode::ApplyRoomSize(ULONG roomSize) {
  m_Parameters[kParameterRoomSize] = roomSize;
  if (m_Surround == nullptr) return;
  const int index = static_cast<int>(roomSize);
  // The crosstalk mode decides which set is active, and only that set gets the room size.
  if (m_Surround->GetCtcMode() != 0) {
    if (m_Surround->GetCtcRoomSize() != index) m_Surround->SetCtcRoomSize(index);
  } else if (m_Surround->GetRoomSize() != index) {
    m_Surround->SetRoomSize(index);
  }
}

void CQshEffectNode::ApplyAngleVariant(ULONG variant) {
  m_Parameters[kParameterAngleVariant] = variant;
  if (m_Surround == nullptr) return;
  // The record keeps the raw value: variant 7 is kept as 7 but sent as 1, so a later change from 7
  // to 1 calls no setter.
  const int value = variant != 0 ? 1 : 0;
  if (m_Surround->GetCtcAngleVariant() != value) m_Surround->SetCtcAngleVariant(value);
  if (m_Surround->GetAngleVariant() != value) m_Surround->SetAngleVariant(value);
}

bool CQshEffectNode::IsReady() const {
  return m_Surround != nullptr && m_ConvertersReady && m_PlainSet.IsAllocated() && m_InternalSet.IsAllocated() &&
         m_CarrySet.IsAllocated();
}

NTSTATUS CQshEffectNode::SetFormat(const WAVEFORMATEXTENSIBLE* format) {
  const NTSTATUS status = CDspNode::SetFormat(format);
  if (!NT_SUCCESS(status)) return status;
  const DWORD rate = format->Format.nSamplesPerSec;
  const WORD channels = format->Format.nChannels;
  // 96000 % 1000 is 0 and gives 48000; 88200 leaves 200 and gives 44100.
  const DWORD internalRate = rate % kRateStep48k == 0 ? kInternalRate48k : kInternalRate44k;
  m_InternalFormat = DspFloatFormat(*format, channels, internalRate);
  m_StreamFloatFormat = DspFloatFormat(*format, channels, rate);
  m_ConvertersReady = FALSE;
  if (m_InputConverter != nullptr && m_OutputConverter != nullptr) {
    // Both results are fetched before they are combined, so the second converter is set up even if
    // the first one refuses.
    const BOOL in = m_InputConverter->SetFormat(&m_StreamFloatFormat, &m_InternalFormat);
    m_InputConverter->Reset();
    const BOOL out = m_OutputConverter->SetFormat(&m_InternalFormat, &m_StreamFloatFormat);
    m_OutputConverter->Reset();
    m_ConvertersReady = in && out;
  }
  if (m_Surround != nullptr) m_Surround->SetFormat(&m_InternalFormat.Format);
  m_EffectLimiter.SetFormat(&m_InternalFormat);
  m_PlainLimiter.SetFormat(&m_InternalFormat);
  // Carried frames belong to the old format and rate and must not leave in the new stream.
  m_CarryCount = 0;
  return STATUS_SUCCESS;
}

NTSTATUS CQshEffectNode::Reset() {
  m_EffectLimiter.Reset();
  m_PlainLimiter.Reset();
  return STATUS_SUCCESS;
}

NTSTATUS CQshEffectNode::Stop() {
  // Only limiter state is cleared here; the converters' history and the carry set last until the
  // next SetFormat.
  m_EffectLimiter.ResetState();
  m_PlainLimiter.ResetState();
  return STATUS_SUCCESS;
}

NTSTATUS CQshEffectNode::Process(const WAVEFORMATEXTENSIBLE* format, PVOID data, ULONG frames) {
  // The exchange takes the flag, so one switch starts one fade, and a switch made after this point
  // is seen by the next call.
  const bool changed = InterlockedExchange(&m_Changed, 0) != 0;
  if (changed) m_FadeState = m_Enable != 0 ? kFadeToEffect : kFadeToPlain;
  if (!DspIsPcmStream(format) || !IsReady()) return STATUS_SUCCESS;
  auto* stream = static_cast<float* const*>(data);
  const ULONG n = std::min(frames, kProcessingChunkFrames);
  const ULONG channels = m_InternalFormat.Format.nChannels;

  ULONG m = 0;
  // There is no reset between chunks, because the converter's history joins them. 512 frames at
  // 96000 Hz come to 256 here.
  DspResampleChunked(m_InputConverter, n, &m, &m_StreamFloatFormat, &m_InternalFormat, stream, m_InternalSet.Table(),
                     kOutputCapacityBytes, FALSE);
  // The copy is needed before the wrapper overwrites m_InternalSet with its own result.
  for (ULONG c = 0; c < channels; ++c) std::memcpy(m_PlainSet[c], m_InternalSet[c], m * sizeof(float));
  DspDownmix(m_PlainSet.Table(), channels, kStereo, m);
  m_PlainLimiter.Process(m_PlainSet.Table(), m);
  m_Surround->Process(m_InternalSet.Table(), m);
  m_EffectLimiter.Process(m_InternalSet.Table(), m);

  const bool effect = TakesEffect(channels) && (m_Enable != 0 || changed);
  const CChannelSet& out = effect ? m_InternalSet : m_PlainSet;
  // For m = 256 the ramp is 2 * 51 = 102, so both ramps are over at 204, inside the chunk. The
  // ramp is even by construction, so the divisor ramp - 1 in DspCrossFade is never 0.
  DspCrossFade(out.Table(), m_PlainSet.Table(), m, 2 * (m / kFadeDivisor), m_FadeState);
  m_FadeState = kFadeSteady;

  // With m = 0 the call below refuses and leaves k at 0, so carried frames and, if they are too
  // few, silence fill the chunk.
  ULONG k = 0;
  DspResampleChunked(m_OutputConverter, m, &k, &m_InternalFormat, &m_StreamFloatFormat, out.Table(), stream,
                     kOutputCapacityBytes, FALSE);
  DspCarryCorrect(stream, channels, n, k, kProcessingChunkFrames, m_CarrySet.Table(), &m_CarryCount);
  return STATUS_SUCCESS;
}
