#pragma once
// Pieces the render effect nodes share: the plain stereo fold, chunked rate conversion, the
// cross-fade between the plain and the effect version, the length correction behind a pair of
// rate conversions, the float formats the nodes run under, and the sets of channel buffers they
// keep. Everything here runs on preallocated buffers and allocates nothing except
// CChannelSet::Allocate.

#include "common/ProcessingClient.h"
#include "dsp/DspSrc.h"
#include "kernel/kernel.h"
#include "portcls/wavefmt.h"

constexpr ULONG kStereo = 2;  // the channels the headset plays

// Fade states of an effect node: steady, fading towards the effect, fading towards the plain version.
constexpr LONG kFadeSteady = 1;
constexpr LONG kFadeToEffect = 2;
constexpr LONG kFadeToPlain = 3;

// Eight channel buffers of 512 floats, zeroed, from one pool block.
class CChannelSet {
 public:
  static constexpr ULONG kPoolTag = MakeTag("DoHP");
  static constexpr ULONG kBytes = kProcessingMaxChannels * kProcessingChunkFrames * sizeof(float);

  CChannelSet() = default;
  ~CChannelSet() { Free(); }
  CChannelSet(const CChannelSet&) = delete;
  CChannelSet& operator=(const CChannelSet&) = delete;

  BOOL Allocate();
  void Free();
  bool IsAllocated() const { return m_Block != nullptr; }
  float* const* Table() const { return m_Channels; }
  float* operator[](ULONG channel) const { return m_Channels[channel]; }

 private:
  float* m_Block = nullptr;
  float* m_Channels[kProcessingMaxChannels] = {};
};

// The plain fold of 8 or 6 channels into channels 0 and 1, in place, without scaling:
//   8: ch0 += 0.707 ch2 + ch3 + ch4 + ch6,  ch1 += 0.707 ch2 + ch3 + ch5 + ch7
//   6: ch0 += 0.707 ch2 + ch3 + ch4,        ch1 += 0.707 ch2 + ch3 + ch5
// Other channels stay as they are; equal counts, no frames or other layouts change nothing.
void DspDownmix(float* const* channels, ULONG inChannels, ULONG outChannels, ULONG frames);

// Runs `converter` until all `inputFrames` are consumed, writing into `output` at a running offset
// that starts again at 0 when it reaches the capacity (outputCapacityBytes / the output format's
// nBlockAlign frames). *produced is the total the converter made. STATUS_INVALID_PARAMETER, with
// nothing done, for no input frames, no capacity or a missing channel table. A converter that
// makes no progress (a refused format) ends the loop.
NTSTATUS DspResampleChunked(CDspNonInterleaveSrc* converter, ULONG inputFrames, ULONG* produced,
                            const WAVEFORMATEXTENSIBLE* inFormat, const WAVEFORMATEXTENSIBLE* outFormat,
                            float* const* input, float* const* output, ULONG outputCapacityBytes, BOOLEAN reset);

// Cross-fades the first `channels` channels of `out` with `plain` in one chunk, with ramps of `ramp`
// samples (R = ramp - 1):
//   towards the effect: out = plain * (1 - i/R) for i < ramp, then out * (i - ramp)/R up to 2 ramp;
//   towards plain:      out * (1 - i/R) for i < ramp, then plain * (i - ramp)/R up to 2 ramp, then plain.
// A steady state changes nothing. A ramp longer than the chunk ends unfinished.
void DspCrossFade(float* const* out, float* const* plain, ULONG frames, ULONG ramp, LONG fadeState,
                  ULONG channels = kStereo);

// Makes exactly `n` frames leave `channels` after a pair of conversions produced `k` of them (k is
// taken as at most `capacity`, the frames the channel buffers hold). The carry set is a queue in
// front of the new frames: the frames carried from earlier chunks leave first, then the new ones;
// what is beyond n waits in the carry set for the next chunk. The carry set holds at most 512
// frames; newer frames that do not fit are dropped. When carried and new frames together are fewer
// than n, silence fills the front.
void DspCarryCorrect(float* const* channels, ULONG channelCount, ULONG n, ULONG k, ULONG capacity,
                     float* const* carry, ULONG* carryCount);

// `format` as 32-bit float with `channels` channels at `rate`: an extensible format gets the float
// sub-format and 32 valid bits, any other the float tag.
WAVEFORMATEXTENSIBLE DspFloatFormat(const WAVEFORMATEXTENSIBLE& format, WORD channels, DWORD rate);

// TRUE for a PCM stream format (tag 1, or an extensible format with the PCM sub-format).
inline bool DspIsPcmStream(const WAVEFORMATEXTENSIBLE* format) {
  return format != nullptr && WaveFormatKind(format->Format) == WAVE_FORMAT_PCM;
}
