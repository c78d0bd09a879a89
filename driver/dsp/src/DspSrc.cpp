/*
 * Converts PCM or float audio between six sample rates from 44100 to 192000 Hz, for interleaved
 * frames or for one buffer per channel. SetFormat checks both formats, sets up the format stage
 * and picks at most two rate stages from a route table. Process then moves input into the format
 * stage's per-channel FIFOs, through the rate stages and out of the last FIFOs as output samples.
 * Frames that do not fit the output stay in the FIFOs between calls. Initialize must succeed
 * before SetFormat can, and Process refuses to run until SetFormat has succeeded.
 */
#include "dsp/DspSrc.h"

#include <algorithm>
#include <cstring>

namespace {

// The order fixes the rows and columns of kRoutes, so a new rate needs a new row and column at the
// same place.
constexpr ULONG kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr ULONG kRateCount = sizeof(kRates) / sizeof(kRates[0]);
// One past the last valid index: it must be ruled out before it is used to index kRoutes.
constexpr ULONG kNoRate = kRateCount;

enum class Step : UCHAR { None, Up441, Down441, UpX2, DownX2, UpX4, DownX4 };

struct Route {
  Step first;
  Step second;
};

// Rate stages from each input rate (row) to each output rate (column), in processing order.
using enum Step;
// From 44100 to 96000, Up441 gives 48000 and UpX2 doubles it; from 192000 to 44100, DownX4 gives
// 48000 and Down441 finishes. No route names the same kind of stage twice, which matters because
// the chain owns one object of each kind and that object runs in one direction at a time.
constexpr Route kRoutes[kRateCount][kRateCount] = {
    //          to 44100          48000            88200            96000            176400           192000
    /* 44100 */ {{None, None},    {Up441, None},   {UpX2, None},    {Up441, UpX2},   {UpX4, None},    {Up441, UpX4}},
    /* 48000 */ {{Down441, None}, {None, None},    {Down441, UpX2}, {UpX2, None},    {Down441, UpX4}, {UpX4, None}},
    /* 88200 */ {{DownX2, None},  {DownX2, Up441}, {None, None},    {Up441, None},   {UpX2, None},    {Up441, UpX2}},
    /* 96000 */ {{DownX2, Down441}, {DownX2, None}, {Down441, None}, {None, None},   {Down441, UpX2}, {UpX2, None}},
    /* 176400 */ {{DownX4, None}, {DownX4, Up441}, {DownX2, None},  {DownX2, Up441}, {None, None},    {Up441, None}},
    /* 192000 */ {{DownX4, Down441}, {DownX4, None}, {DownX2, Down441}, {DownX2, None}, {Down441, None}, {None, None}},
};

ULONG RateIndex(ULONG rate) {
  for (ULONG i = 0; i < kRateCount; ++i)
    if (kRates[i] == rate) return i;
  return kNoRate;
}

// What differs between the two converters' format checks.
struct FormatRules {
  const char* method;
  const char* formatStageMessage;
  bool sameChannels;
  bool silentOutputBits;
};

constexpr FormatRules kInterleaveRules{"CDspInterleaveSrc::SetFormat", "%s m_pSplit->SetFormat False\n", true, true};
constexpr FormatRules kNonInterleaveRules{"CDspNonInterleaveSrc::SetFormat", "%s m_pBitDepthConvert->SetFormat False\n",
                                          false, false};

// A channel count of 0 would leave the converter nothing to size its frames by; it fails the
// channel check as too many channels do.
bool ChannelsFit(WORD channels) { return channels >= 1 && channels <= MAX_SOFTWARE_DSP_PROCESS_CHANNELS; }

// Tests run in order, input before output, and the first one that fails picks the message. The
// layout is scratch here, as only the success of DspDescribeSamples counts; SetFormat describes
// the output again to keep the result.
BOOL CheckFormats(const FormatRules& rules, const WAVEFORMATEXTENSIBLE& in, const WAVEFORMATEXTENSIBLE& out) {
  DspSampleLayout layout;
  const char* failure = nullptr;
  if (!DspIsPcmOrFloat(in))
    failure = "%s Tag not PCM\n";
  else if (!ChannelsFit(in.Format.nChannels))
    failure = "%s InFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS\n";
  else if (RateIndex(in.Format.nSamplesPerSec) == kNoRate)
    failure = "%s InFormat.Format.nSamplesPerSec not in List\n";
  else if (!DspDescribeSamples(in, &layout))
    failure = "%s InFormat.Format.wBitsPerSample not in List\n";
  else if (!DspIsPcmOrFloat(out))
    failure = "%s Output Tag not PCM\n";
  else if (!ChannelsFit(out.Format.nChannels) || (rules.sameChannels && out.Format.nChannels != in.Format.nChannels))
    failure = "%s Output OutFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS\n";
  else if (RateIndex(out.Format.nSamplesPerSec) == kNoRate)
    failure = "%s OutFormat.Format.nSamplesPerSec not in List\n";
  else if (!DspDescribeSamples(out, &layout)) {
    // The interleaved converter rejects an unsupported output sample size without logging it.
    if (rules.silentOutputBits) return FALSE;
    failure = "%s OutFormat.Format.wBitsPerSample not in List\n";
  }
  if (failure == nullptr) return TRUE;
  DbgPrint(failure, rules.method);
  return FALSE;
}

// Bytes from one interleaved frame to the next: 2 channels of 16 bits give 2 * 2 = 4.
ULONG FrameBytes(const WAVEFORMATEXTENSIBLE& format) {
  return static_cast<ULONG>(format.Format.nChannels) * (format.Format.wBitsPerSample / 8u);
}

// The converters' loop: take at most 10 ms of input into the format stage, run the rate stages,
// hand out what the last stage holds; again while input and room remain and something moved.
// `take(offset, frames)` and `write(offset, room)` return the frames they moved.
template <class Take, class Write>
void RunConversion(CDspSplitConvert* formatStage, CDspRateChain& rates, ULONG* inputFrames, ULONG* outputFrames,
                   Take take, Write write) {
  const ULONG available = *inputFrames;
  const ULONG room = *outputFrames;
  ULONG used = 0;
  ULONG made = 0;
  // The loop ends once the input is used up, even if the last stage still holds frames; those go
  // out in a later call that brings input.
  while (used < available && made < room) {
    const ULONG taken = take(used, available - used);
    used += taken;
    rates.Run(formatStage, formatStage->ChannelCount());
    const ULONG written = write(made, room - made);
    made += written;
    // A full FIFO may stop the intake while output still drains, or the stages may need more input
    // before they yield anything, so only a pass that moves nothing on either side ends the loop.
    // Without this exit such a pass would repeat forever.
    if (taken == 0 && written == 0) break;
  }
  *inputFrames = used;
  *outputFrames = made;
}

template <class T>
void DeleteAndClear(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

// ---- CDspRateChain ------------------------------------------------------------------------------

BOOL CDspRateChain::Initialize() {
  // Stages that already exist are kept, so a repeated call creates only the missing ones. On
  // failure nothing is freed here; the converters call Uninitialize for that.
  if (m_pX2 == nullptr) m_pX2 = new (NonPagedPool, kPoolTag) CDspRateStageX2();
  if (m_pX4 == nullptr) m_pX4 = new (NonPagedPool, kPoolTag) CDspRateStageX4();
  if (m_p441 == nullptr) m_p441 = new (NonPagedPool, kPoolTag) CDspRateStage441();
  if (m_pX2 == nullptr || m_pX4 == nullptr || m_p441 == nullptr) return FALSE;
  return m_pX2->Allocate() && m_pX4->Allocate() && m_p441->Allocate();
}

void CDspRateChain::Uninitialize() {
  DeleteAndClear(m_pX2);
  DeleteAndClear(m_pX4);
  DeleteAndClear(m_p441);
  // m_Chain still points at the deleted stages, and a zero length keeps Run and Last from reaching
  // them.
  m_Length = 0;
}

void CDspRateChain::Reset() {
  CDspRateStage* const stages[] = {m_pX2, m_pX4, m_p441};
  // The converters may be reset before Initialize has created the stages, hence the null test.
  for (CDspRateStage* stage : stages)
    if (stage != nullptr) stage->Reset();
}

// Both rates must be in kRates, which CheckFormats has established before SetFormat gets here;
// another rate would index past the table.
void CDspRateChain::Build(ULONG inRate, ULONG outRate) {
  const Route& route = kRoutes[RateIndex(inRate)][RateIndex(outRate)];
  m_Length = 0;
  for (Step step : {route.first, route.second}) {
    CDspRateStage* stage = nullptr;
    switch (step) {
      case None: break;
      case Up441: case Down441: stage = m_p441; break;
      case UpX2: case DownX2: stage = m_pX2; break;
      case UpX4: case DownX4: stage = m_pX4; break;
    }
    // A None step adds nothing, so equal rates leave the chain empty.
    if (stage == nullptr) continue;
    stage->SetDirection(step == Up441 || step == UpX2 || step == UpX4);
    // History gathered for the former direction or rate means nothing to the new route, so it is
    // dropped before the stage joins the chain.
    stage->Reset();
    m_Chain[m_Length++] = stage;
  }
}

// Each stage reads the FIFOs of the one before it, beginning with the format stage. Going through
// the stages in order lets new input reach the last one within a single call. Input that a stage
// does not consume stays in its source's FIFO for the next pass.
void CDspRateChain::Run(CDspStage* formatStage, ULONG channels) {
  CDspStage* source = formatStage;
  for (ULONG i = 0; i < m_Length; ++i) {
    CDspRateStage* stage = m_Chain[i];
    for (ULONG c = 0; c < channels; ++c) {
      const ULONG consumed = stage->ProcessChannel(c, source->Fifo(c), source->FifoCount(c));
      if (consumed != 0) source->Consume(c, consumed);
    }
    source = stage;
  }
}

CDspStage* CDspRateChain::Last(CDspStage* formatStage) const {
  // With no rate stage the format stage's own FIFOs are the output.
  return m_Length == 0 ? formatStage : m_Chain[m_Length - 1];
}

// ---- CDspInterleaveSrc --------------------------------------------------------------------------

BOOL CDspInterleaveSrc::Initialize() {
  if (m_Initialized) return FALSE;
  m_pSplit = new (NonPagedPool, kPoolTag) CDspSplitConvert();
  m_WorkBuffer = static_cast<float*>(ExAllocatePoolWithTag(NonPagedPool, kWorkBufferBytes, kPoolTag));
  // Either allocation or a later step may have failed; Uninitialize copes with each partial state,
  // so one exit serves them all.
  if (m_pSplit == nullptr || m_WorkBuffer == nullptr || !m_pSplit->Initialize() || !m_Rates.Initialize()) {
    Uninitialize();
    return FALSE;
  }
  m_Initialized = TRUE;
  return TRUE;
}

void CDspInterleaveSrc::Uninitialize() {
  DeleteAndClear(m_pSplit);
  m_Rates.Uninitialize();
  if (m_WorkBuffer != nullptr) ExFreePoolWithTag(m_WorkBuffer, kPoolTag);
  m_WorkBuffer = nullptr;
  m_Initialized = FALSE;
  m_Ready = FALSE;
}

BOOL CDspInterleaveSrc::SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat) {
  // Cleared first, so that a rejected format leaves Process refusing to run instead of using
  // half-changed settings.
  m_Ready = FALSE;
  if (!CheckFormats(kInterleaveRules, *inFormat, *outFormat)) return FALSE;
  m_InFormat = *inFormat;
  m_OutFormat = *outFormat;
  // The result can be ignored because CheckFormats has already described this format successfully.
  DspDescribeSamples(m_OutFormat, &m_OutLayout);
  if (m_pSplit == nullptr || !m_pSplit->SetFormat(inFormat, outFormat)) {
    DbgPrint(kInterleaveRules.formatStageMessage, kInterleaveRules.method);
    return FALSE;
  }
  // Drops audio buffered under the former format before the new route is built.
  Reset();
  m_Rates.Build(inFormat->Format.nSamplesPerSec, outFormat->Format.nSamplesPerSec);
  m_Ready = TRUE;
  return TRUE;
}

void CDspInterleaveSrc::Reset() {
  if (m_pSplit != nullptr) m_pSplit->Reset();
  m_Rates.Reset();
}

BOOL CDspInterleaveSrc::Process(const void* input, ULONG* inputFrames, void* output, ULONG* outputFrames) {
  if (!m_Ready) {
    *inputFrames = 0;
    *outputFrames = 0;
    return FALSE;
  }
  const auto* in = static_cast<const BYTE*>(input);
  auto* out = static_cast<BYTE*>(output);
  const ULONG inStride = FrameBytes(m_InFormat);
  const ULONG outStride = FrameBytes(m_OutFormat);
  // RunConversion counts offsets in frames, and the strides turn them into bytes. Intake and
  // output share m_WorkBuffer, which works because they take turns and neither needs its content
  // afterwards.
  RunConversion(
      m_pSplit, m_Rates, inputFrames, outputFrames,
      [&](ULONG offset, ULONG frames) { return m_pSplit->TakeInterleaved(in + offset * inStride, frames, m_WorkBuffer); },
      [&](ULONG offset, ULONG room) { return WriteOutput(out + offset * outStride, room); });
  return TRUE;
}

// Interleaves through the work buffer, which holds the last FIFOs whole; the frames handed out
// are also bounded by it, so no FIFO content can overrun it.
ULONG CDspInterleaveSrc::WriteOutput(BYTE* output, ULONG room) {
  CDspStage* last = m_Rates.Last(m_pSplit);
  const ULONG channels = m_OutFormat.Format.nChannels;
  // The channel count is at least 1 after CheckFormats, so the division is defined. With 2
  // channels a frame takes 8 bytes of the buffer.
  const ULONG bufferFrames = kWorkBufferBytes / (channels * sizeof(float));
  // Channel 0 speaks for all channels: they are fed and consumed by equal amounts, so their FIFOs
  // must stay at the same level.
  const ULONG frames = std::min({last->FifoCount(0), room, bufferFrames});
  if (frames == 0) return 0;
  ippsInterleave_32f(last->FifoTable(), static_cast<int>(channels), static_cast<int>(frames), m_WorkBuffer);
  DspFloatToSamples(m_WorkBuffer, output, frames * channels, m_OutLayout);
  for (ULONG c = 0; c < channels; ++c) last->Consume(c, frames);
  return frames;
}

// ---- CDspNonInterleaveSrc -----------------------------------------------------------------------

BOOL CDspNonInterleaveSrc::Initialize() {
  if (m_Initialized) return FALSE;
  m_pBitDepthConvert = new (NonPagedPool, CDspSplitConvert::kPoolTag) CDspSplitConvert();
  if (m_pBitDepthConvert == nullptr || !m_pBitDepthConvert->Initialize() || !m_Rates.Initialize()) {
    Uninitialize();
    return FALSE;
  }
  m_Initialized = TRUE;
  return TRUE;
}

void CDspNonInterleaveSrc::Uninitialize() {
  DeleteAndClear(m_pBitDepthConvert);
  m_Rates.Uninitialize();
  m_Initialized = FALSE;
  m_Ready = FALSE;
  m_StageCount = 0;
}

BOOL CDspNonInterleaveSrc::SetFormat(const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat) {
  m_Ready = FALSE;
  if (!CheckFormats(kNonInterleaveRules, *inFormat, *outFormat)) return FALSE;
  m_InFormat = *inFormat;
  m_OutFormat = *outFormat;
  DspDescribeSamples(m_OutFormat, &m_OutLayout);
  if (m_pBitDepthConvert == nullptr || !m_pBitDepthConvert->SetFormat(inFormat, outFormat)) {
    DbgPrint(kNonInterleaveRules.formatStageMessage, kNonInterleaveRules.method);
    return FALSE;
  }
  Reset();
  // The whole structure is compared, so a difference in any field, even one that leaves the
  // samples alike, selects the conversion path.
  if (std::memcmp(inFormat, outFormat, sizeof(WAVEFORMATEXTENSIBLE)) == 0) {
    // Zero selects Copy in Process. The rate chain keeps its former route, which Copy never
    // consults.
    m_StageCount = 0;
  } else {
    m_Rates.Build(inFormat->Format.nSamplesPerSec, outFormat->Format.nSamplesPerSec);
    // The format stage counts as one, so the value is at least 1 here even when the rates are
    // equal.
    m_StageCount = 1 + m_Rates.Length();
  }
  m_Ready = TRUE;
  return TRUE;
}

void CDspNonInterleaveSrc::Reset() {
  if (m_pBitDepthConvert != nullptr) m_pBitDepthConvert->Reset();
  m_Rates.Reset();
}

BOOL CDspNonInterleaveSrc::Process(const void* const* input, ULONG* inputFrames, void* const* output,
                                   ULONG* outputFrames) {
  if (!m_Ready) {
    *inputFrames = 0;
    *outputFrames = 0;
    return FALSE;
  }
  if (m_StageCount == 0) return Copy(input, inputFrames, output, outputFrames);
  RunConversion(
      m_pBitDepthConvert, m_Rates, inputFrames, outputFrames,
      [&](ULONG offset, ULONG frames) { return m_pBitDepthConvert->TakeChannels(input, offset, frames); },
      [&](ULONG offset, ULONG room) { return WriteOutput(output, offset, room); });
  return TRUE;
}

// Only repacks the pointers, because an array of float pointers does not convert to an array of
// void pointers. The samples are still read and written as the formats given to SetFormat describe
// them.
BOOL CDspNonInterleaveSrc::Process(float* const* input, ULONG* inputFrames, float* const* output,
                                   ULONG* outputFrames) {
  const void* in[MAX_SOFTWARE_DSP_PROCESS_CHANNELS] = {};
  void* out[MAX_SOFTWARE_DSP_PROCESS_CHANNELS] = {};
  for (ULONG c = 0; c < m_InFormat.Format.nChannels; ++c) in[c] = input[c];
  for (ULONG c = 0; c < m_OutFormat.Format.nChannels; ++c) out[c] = output[c];
  return Process(in, inputFrames, out, outputFrames);
}

BOOL CDspNonInterleaveSrc::Copy(const void* const* input, ULONG* inputFrames, void* const* output,
                                ULONG* outputFrames) {
  // The smaller count limits both sides, so 480 frames offered with room for 256 report 256 used
  // and 256 written.
  const ULONG frames = std::min(*inputFrames, *outputFrames);
  const std::size_t bytes = static_cast<std::size_t>(frames) * m_OutLayout.bytes;
  for (ULONG c = 0; c < m_OutFormat.Format.nChannels; ++c)
    if (bytes != 0) std::memmove(output[c], input[c], bytes);
  *inputFrames = frames;
  *outputFrames = frames;
  return TRUE;
}

ULONG CDspNonInterleaveSrc::WriteOutput(void* const* output, ULONG offset, ULONG room) {
  CDspStage* last = m_Rates.Last(m_pBitDepthConvert);
  const ULONG frames = std::min(last->FifoCount(0), room);
  if (frames == 0) return 0;
  // Each channel has its own buffer, so the offset scales by one sample, not by a frame: 480
  // frames of 2 bytes skip 960 bytes.
  const ULONG skip = offset * m_OutLayout.bytes;
  for (ULONG c = 0; c < m_OutFormat.Format.nChannels; ++c) {
    DspFloatToSamples(last->Fifo(c), static_cast<BYTE*>(output[c]) + skip, frames, m_OutLayout);
    last->Consume(c, frames);
  }
  return frames;
}
