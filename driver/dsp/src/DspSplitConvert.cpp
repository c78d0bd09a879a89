/*
 * Brings incoming audio, interleaved or one buffer per channel, into the stage's per-channel float
 * FIFOs. Both Take methods limit the frame count, convert behind the samples already held and end
 * in Finish, which silences output channels that have no input and commits the same count to each
 * channel. Initialize and then SetFormat must succeed first.
 */
#include "dsp/DspSplitConvert.h"

#include <algorithm>

namespace {
constexpr char kConversionSetFormat[] = "CChannelConversion::SetFormat";
}  // namespace

// ---- CChannelConversion -------------------------------------------------------------------------

BOOL CChannelConversion::SetFormat(const WAVEFORMATEXTENSIBLE* input, const WAVEFORMATEXTENSIBLE* output) {
  // Cleared first, so that after a rejected format Convert does nothing instead of using the old
  // one.
  m_Initialized = FALSE;
  if (WaveFormatKind(input->Format) != WAVE_FORMAT_IEEE_FLOAT) {
    DbgPrint("%s Tag not WAVE_FORMAT_IEEE_FLOAT\n", kConversionSetFormat);
    return FALSE;
  }
  if (WaveFormatKind(output->Format) != WAVE_FORMAT_IEEE_FLOAT) {
    DbgPrint("%s Output Tag not WAVE_FORMAT_IEEE_FLOAT\n", kConversionSetFormat);
    return FALSE;
  }
  if (input->Format.nChannels > CDspStage::kMaxChannels || output->Format.nChannels > CDspStage::kMaxChannels) {
    DbgPrint("%s InFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS\n", kConversionSetFormat);
    return FALSE;
  }
  m_InFormat = *input;
  m_OutFormat = *output;
  m_Initialized = TRUE;
  return TRUE;
}

void CChannelConversion::Convert(float* const* channels, ULONG frames, ULONG /*mode*/) {
  if (!m_Initialized || frames == 0) return;
  const ULONG inputs = m_InFormat.Format.nChannels;
  // Input channels stay as they are, and only the surplus outputs are silenced: with 2 in and 6
  // out, channels 2 to 5 are zeroed.
  for (ULONG c = inputs; c < m_OutFormat.Format.nChannels; ++c) ippsZero_32f(channels[c], static_cast<int>(frames));
}

// ---- CDspSplitConvert ---------------------------------------------------------------------------

CDspSplitConvert::~CDspSplitConvert() { delete m_pChannelConversion; }

BOOL CDspSplitConvert::Initialize() {
  if (m_pChannelConversion == nullptr) {
    m_pChannelConversion = new (NonPagedPool, kPoolTag) CChannelConversion();
    if (m_pChannelConversion == nullptr) return FALSE;
  }
  return AllocateFifos(0);
}

BOOL CDspSplitConvert::SetFormat(const WAVEFORMATEXTENSIBLE* input, const WAVEFORMATEXTENSIBLE* output) {
  if (m_pChannelConversion == nullptr || !DspDescribeSamples(*input, &m_InLayout)) return FALSE;
  m_InFormat = *input;
  m_OutFormat = *output;
  const WAVEFORMATEXTENSIBLE floatIn = DspFloatCopy(*input);
  const WAVEFORMATEXTENSIBLE floatOut = DspFloatCopy(*output);
  // The conversion accepts float formats only and runs after the samples have become float, so it
  // gets float copies even for a PCM stream.
  return m_pChannelConversion->SetFormat(&floatIn, &floatOut);
}

ULONG CDspSplitConvert::FramesToTake(ULONG frames) const {
  const ULONG limit = m_InFormat.Format.nSamplesPerSec / kInputRateDivisor;
  // Channel 0 speaks for the others because Finish commits equal counts. With a limit of 480 and
  // 400 held, a request for 200 frames yields 80; the caller has to offer the rest again.
  const ULONG held = FifoCount(0);
  return held >= limit ? 0 : std::min(frames, limit - held);
}

ULONG CDspSplitConvert::TakeInterleaved(const void* input, ULONG frames, float* work) {
  const ULONG count = FramesToTake(frames);
  if (count == 0) return 0;
  const ULONG channels = m_InFormat.Format.nChannels;
  // The work buffer must hold count * channels floats, as the whole interleaved run is converted
  // before it is split.
  DspSamplesToFloat(input, work, count * channels, m_InLayout);
  float* destination[kMaxChannels] = {};
  for (ULONG c = 0; c < channels; ++c) destination[c] = Fifo(c) + FifoCount(c);
  ippsDeinterleave_32f(work, static_cast<int>(channels), static_cast<int>(count), destination);
  Finish(count);
  return count;
}

ULONG CDspSplitConvert::TakeChannels(const void* const* input, ULONG offset, ULONG frames) {
  const ULONG count = FramesToTake(frames);
  if (count == 0) return 0;
  const ULONG mapped = std::min<ULONG>(m_InFormat.Format.nChannels, ChannelCount());
  // The offset is in frames and each buffer holds a single channel, so 100 frames of 24-bit input
  // skip 300 bytes.
  const ULONG skip = offset * m_InLayout.bytes;
  for (ULONG c = 0; c < mapped; ++c)
    DspSamplesToFloat(static_cast<const BYTE*>(input[c]) + skip, Fifo(c) + FifoCount(c), count, m_InLayout);
  Finish(count);
  return count;
}

void CDspSplitConvert::Finish(ULONG frames) {
  const ULONG channels = ChannelCount();
  float* fresh[kMaxChannels] = {};
  // These pointers must be taken before the commits, while the FIFO counts still mark where the
  // new samples begin.
  for (ULONG c = 0; c < channels; ++c) fresh[c] = Fifo(c) + FifoCount(c);
  m_pChannelConversion->Convert(fresh, frames, 0);
  for (ULONG c = 0; c < channels; ++c) Commit(c, frames);
}
