/*
 * Tests the interleaved and the planar rate converter, from the formats they accept to the samples
 * they deliver. Both follow one order: Initialize once, a successful SetFormat, then Process. The
 * two counts given to Process go in as frames offered and room available, and come back as frames
 * used and frames made. Stages hold samples between calls, so many tests compare runs cut into
 * different pieces or check the counts of each call. The kdbg log and the kpool counters serve to
 * check messages and allocations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dsp/DspSrc.h"

namespace {

// The rows and columns of the expected chain table below follow this order, so a change here must
// be made there too.
constexpr ULONG kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

WAVEFORMATEXTENSIBLE Float(WORD channels, DWORD rate) { return MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, channels, rate, 32); }
WAVEFORMATEXTENSIBLE Pcm(WORD channels, DWORD rate, WORD bits) { return MakeWaveFormat(WAVE_FORMAT_PCM, channels, rate, bits); }

// Returns a converter that is already initialised, so callers go straight to SetFormat; a second
// Initialize would return FALSE. The check is an EXPECT because googletest's ASSERT macros only
// work in functions returning void.
template <class T>
std::unique_ptr<T> Make() {
  auto converter = std::unique_ptr<T>(new (NonPagedPool, MakeTag("test")) T());
  EXPECT_TRUE(converter->Initialize());
  return converter;
}

// Writes the stages in the order the chain holds them, such as "X2 down, 441 up", for comparison
// with the table below. An empty chain gives "-".
std::string Describe(const CDspRateChain& chain) {
  std::string text;
  for (ULONG i = 0; i < chain.Length(); ++i) {
    const CDspRateStage* stage = chain.Stage(i);
    if (!text.empty()) text += ", ";
    text += stage->Kind() == DspRateKind::R441 ? "441" : stage->Kind() == DspRateKind::X2 ? "X2" : "X4";
    text += stage->IsUpward() ? " up" : " down";
  }
  return text.empty() ? "-" : text;
}

// Planar float audio and a converter run over it in pieces of input and of output room.
using Planar = std::vector<std::vector<float>>;

// Each channel starts c radians further into the sine, so swapped or mixed-up channels give
// different samples.
Planar Tone(ULONG channels, ULONG frames, ULONG rate, double hz = 1000.0, double amplitude = 0.5) {
  Planar p(channels, std::vector<float>(frames));
  for (ULONG c = 0; c < channels; ++c)
    for (ULONG i = 0; i < frames; ++i)
      p[c][i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate + c));
  return p;
}

// Offers at most `piece` frames and `room` frames of space per call, appends what was made and
// goes on after what was used. It stops once the input is used up, so frames the converter still
// holds then are not in the result. The pointer tables limit it to 8 channels.
Planar RunPlanar(CDspNonInterleaveSrc& src, const Planar& input, ULONG outChannels, ULONG piece, ULONG room) {
  Planar output(outChannels);
  std::vector<std::vector<float>> block(outChannels, std::vector<float>(room));
  const ULONG frames = static_cast<ULONG>(input[0].size());
  ULONG offset = 0;
  while (offset < frames) {
    const float* in[8] = {};
    float* out[8] = {};
    for (std::size_t c = 0; c < input.size(); ++c) in[c] = input[c].data() + offset;
    for (ULONG c = 0; c < outChannels; ++c) out[c] = block[c].data();
    ULONG used = std::min(piece, frames - offset);
    ULONG made = room;
    EXPECT_TRUE(src.Process(const_cast<float* const*>(in), &used, out, &made));
    for (ULONG c = 0; c < outChannels; ++c) output[c].insert(output[c].end(), block[c].begin(), block[c].begin() + made);
    offset += used;
    // A call that neither takes nor gives anything would repeat forever.
    if (used == 0 && made == 0) break;
  }
  return output;
}

// Covers the half-open range from `from` to `to`, which must not be empty because its length is
// the divisor.
double Rms(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// ---- formats ------------------------------------------------------------------------------------

struct FormatCase {
  const char* name;
  WAVEFORMATEXTENSIBLE in;
  WAVEFORMATEXTENSIBLE out;
  const char* interleaveMessage;     // nullptr: accepted; "" refused without a message
  // Coded like the field above. It is separate because the classes differ: the planar one accepts
  // unequal channel counts, and it logs a message for 20-bit output where the interleaved one
  // refuses silently.
  const char* nonInterleaveMessage;
};

// Takes the format by value, so `good` stays intact while one field of the copy is changed. The
// lambdas must capture nothing, or they would not convert to a function pointer.
WAVEFORMATEXTENSIBLE With(WAVEFORMATEXTENSIBLE f, void (*change)(WAVEFORMATEXTENSIBLE&)) {
  change(f);
  return f;
}

// Some rows break more than one rule, and the message shows which check comes first: with 9
// channels on both sides, the input is reported and not the output.
TEST(DspSrcFormat, ChecksRunInOrderWithTheirMessages) {
  const auto good = Pcm(2, 48000, 16);
  const FormatCase cases[] = {
      {"input AC3", With(good, [](auto& f) { f.SubFormat = MakeWaveSubFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF); }), good,
       " Tag not PCM", " Tag not PCM"},
      {"input 9 channels", Pcm(9, 48000, 16), Pcm(9, 48000, 16), " InFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS",
       " InFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS"},
      {"input 0 channels", Pcm(0, 48000, 16), good, " InFormat.Format.nChannels > MAX", " InFormat.Format.nChannels > MAX"},
      {"input 32 kHz", Pcm(2, 32000, 16), good, " InFormat.Format.nSamplesPerSec not in List",
       " InFormat.Format.nSamplesPerSec not in List"},
      {"input 8 bits", Pcm(2, 48000, 8), good, " InFormat.Format.wBitsPerSample not in List",
       " InFormat.Format.wBitsPerSample not in List"},
      {"input 16-bit float", With(Float(2, 48000), [](auto& f) { f.Format.wBitsPerSample = 16; }), good,
       " InFormat.Format.wBitsPerSample not in List", " InFormat.Format.wBitsPerSample not in List"},
      {"output AC3", good, With(good, [](auto& f) { f.SubFormat = MakeWaveSubFormat(WAVE_FORMAT_DOLBY_AC3_SPDIF); }),
       " Output Tag not PCM", " Output Tag not PCM"},
      {"output 9 channels", good, Pcm(9, 48000, 16), " Output OutFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS",
       " Output OutFormat.Format.nChannels > MAX_SOFTWARE_DSP_PROCESS_CHANNELS"},
      {"channel counts differ", good, Pcm(4, 48000, 16), " Output OutFormat.Format.nChannels > MAX", nullptr},
      {"output 22050 Hz", good, Pcm(2, 22050, 16), " OutFormat.Format.nSamplesPerSec not in List",
       " OutFormat.Format.nSamplesPerSec not in List"},
      {"output 20 bits", good, Pcm(2, 48000, 20), "", " OutFormat.Format.wBitsPerSample not in List"},
      {"plain WAVEFORMATEX tags", With(good, [](auto& f) { f.Format.wFormatTag = WAVE_FORMAT_PCM; }),
       With(Float(2, 96000), [](auto& f) { f.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT; }), nullptr, nullptr},
  };
  // One converter of each class serves all rows, so the accepted last row also shows that earlier
  // refusals do no lasting harm.
  auto interleave = Make<CDspInterleaveSrc>();
  auto planar = Make<CDspNonInterleaveSrc>();
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int which = 0; which < 2; ++which) {
      const char* expected = which == 0 ? c.interleaveMessage : c.nonInterleaveMessage;
      const std::string method = which == 0 ? "CDspInterleaveSrc::SetFormat" : "CDspNonInterleaveSrc::SetFormat";
      // The log is emptied before each call so that exactly one message can be demanded from it.
      kdbg::Clear();
      const BOOL accepted = which == 0 ? interleave->SetFormat(&c.in, &c.out) : planar->SetFormat(&c.in, &c.out);
      EXPECT_EQ(accepted, expected == nullptr ? TRUE : FALSE) << method;
      if (expected == nullptr || *expected == '\0') {
        EXPECT_TRUE(kdbg::Log().empty()) << method;
      } else {
        ASSERT_EQ(kdbg::Log().size(), 1u) << method;
        // rfind with position 0 matches only at the start, so the table may give a shortened
        // message such as one ending in "> MAX".
        EXPECT_EQ(kdbg::Log()[0].rfind(method + expected, 0), 0u) << kdbg::Log()[0];
      }
    }
  }
}

TEST(DspSrcFormat, NothingIsProcessedUntilASetFormatSucceeds) {
  auto src = Make<CDspInterleaveSrc>();
  std::vector<BYTE> in(4 * 100), out(4 * 200);
  ULONG used = 100, made = 200;
  // A refused call must also set both counts to zero, or a caller would believe that frames had
  // been moved.
  EXPECT_FALSE(src->Process(in.data(), &used, out.data(), &made));
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(made, 0u);

  const auto good = Pcm(2, 48000, 16);
  const auto bad = Pcm(2, 32000, 16);
  ASSERT_TRUE(src->SetFormat(&good, &good));
  // A failed SetFormat also drops the good format set before it: Process must refuse until the
  // next success.
  ASSERT_FALSE(src->SetFormat(&bad, &good));
  used = 100;
  made = 200;
  EXPECT_FALSE(src->Process(in.data(), &used, out.data(), &made));
  ASSERT_TRUE(src->SetFormat(&good, &good));
  used = 100;
  made = 200;
  EXPECT_TRUE(src->Process(in.data(), &used, out.data(), &made));
  // At equal rates the 100 input frames decide the count, not the room for 200.
  EXPECT_EQ(made, 100u);
}

TEST(DspSrcLifetime, InitializeOnceAndFailsCleanlyWhenThePoolRefuses) {
  auto src = Make<CDspInterleaveSrc>();
  EXPECT_FALSE(src->Initialize());

  // Makes the 1st, 2nd, 3rd and so on allocation fail in fresh converters, so each possible point
  // of failure inside Initialize is met once and the half-built object is then destroyed. The loop
  // ends when nth is beyond what either class allocates.
  for (long long nth = 1;; ++nth) {
    CDspNonInterleaveSrc planar;
    CDspInterleaveSrc interleave;
    kpool::FailNthAllocation(nth);
    const BOOL planarOk = planar.Initialize();
    // A failure that was not reached would otherwise still be pending and hit the next converter.
    kpool::ClearFailures();
    kpool::FailNthAllocation(nth);
    const BOOL interleaveOk = interleave.Initialize();
    kpool::ClearFailures();
    if (planarOk && interleaveOk) break;
    // Ends the test if Initialize keeps failing, which would otherwise loop without end.
    ASSERT_LT(nth, 100);
  }
}

// ---- the chain table ----------------------------------------------------------------------------

TEST(DspSrcChain, EveryRatePairGetsItsStagesAndItsRatio) {
  // Rows are input rates and columns output rates. Integer stages going down stand before the 441
  // stage and those going up after it, so that stage works at the lower rate: 192000 to 44100 is
  // "X4 down, 441 down", the way back "441 up, X4 up".
  const char* expected[6][6] = {
      {"-", "441 up", "X2 up", "441 up, X2 up", "X4 up", "441 up, X4 up"},
      {"441 down", "-", "441 down, X2 up", "X2 up", "441 down, X4 up", "X4 up"},
      {"X2 down", "X2 down, 441 up", "-", "441 up", "X2 up", "441 up, X2 up"},
      {"X2 down, 441 down", "X2 down", "441 down", "-", "441 down, X2 up", "X2 up"},
      {"X4 down", "X4 down, 441 up", "X2 down", "X2 down, 441 up", "-", "441 up"},
      {"X4 down, 441 down", "X4 down", "X2 down, 441 down", "X2 down", "441 down", "-"},
  };
  auto src = Make<CDspNonInterleaveSrc>();
  for (int i = 0; i < 6; ++i) {
    for (int o = 0; o < 6; ++o) {
      const ULONG inRate = kRates[i], outRate = kRates[o];
      SCOPED_TRACE(std::to_string(inRate) + " -> " + std::to_string(outRate));
      const auto in = Pcm(2, inRate, 16);
      const auto out = Float(2, outRate);
      ASSERT_TRUE(src->SetFormat(&in, &out));
      EXPECT_EQ(Describe(src->Chain()), expected[i][o]);

      // 200 ms of a 1 kHz tone in 16-bit PCM: the frame count scales by the ratio (less what the
      // filters still hold) and the level stays.
      const ULONG frames = inRate / 5;
      std::vector<std::vector<short>> pcm(2, std::vector<short>(frames));
      for (ULONG c = 0; c < 2; ++c)
        for (ULONG f = 0; f < frames; ++f) pcm[c][f] = static_cast<short>(16384 * std::sin(2 * M_PI * 1000.0 * f / inRate));
      // Room for a whole second, five times what 200 ms of input can yield, so the room never
      // limits the count.
      std::vector<std::vector<float>> result(2, std::vector<float>(outRate));
      const void* inTable[2] = {pcm[0].data(), pcm[1].data()};
      void* outTable[2] = {result[0].data(), result[1].data()};
      ULONG used = frames, made = outRate;
      ASSERT_TRUE(src->Process(inTable, &used, outTable, &made));
      EXPECT_EQ(used, frames);
      const double ideal = static_cast<double>(frames) * outRate / inRate;
      EXPECT_LE(made, ideal);
      // The allowed shortfall is 8 frames at 48 kHz and grows with the output rate, to 32 frames
      // at 192 kHz.
      EXPECT_GE(made, ideal - 8.0 * outRate / 48000.0);
      // Only the second half is measured, after the filters have settled. A peak of 16384 is 0.5
      // of full scale, so the RMS should be about 0.354.
      EXPECT_NEAR(Rms(result[0], made / 2, made), 0.5 / std::sqrt(2.0), 0.01);
    }
  }
}

// ---- rates --------------------------------------------------------------------------------------

TEST(DspSrcRate, Frames441In480OutOnEveryCall) {
  auto src = Make<CDspInterleaveSrc>();
  const auto in = Pcm(8, 44100, 16);
  const auto out = Pcm(8, 48000, 16);
  ASSERT_TRUE(src->SetFormat(&in, &out));
  std::vector<short> input(441 * 8, 1000), output(600 * 8);
  for (int call = 0; call < 20; ++call) {
    ULONG used = 441, made = 600;
    ASSERT_TRUE(src->Process(input.data(), &used, output.data(), &made));
    EXPECT_EQ(used, 441u) << call;
    EXPECT_EQ(made, 480u) << call;
  }
  // Looks at the last frame of the last call, long after the start-up of the filters. Being off by
  // 1 is allowed because the conversion back to PCM rounds.
  for (int channel = 0; channel < 8; ++channel) EXPECT_NEAR(output[479 * 8 + channel], 1000, 1);
}

// The effect chain's round trip at integer ratios: a 512-frame chunk down to the internal rate and
// back gives exactly 512 frames on every call.
TEST(DspSrcRate, IntegerRatiosRoundTripAChunkFrameForFrame) {
  struct Pair {
    ULONG stream, internal, frames;
  };
  // The frame counts are 512 times the ratio: 512 * 48000 / 96000 = 256, and 128 from 192 kHz.
  for (const Pair pair : {Pair{96000, 48000, 256}, Pair{192000, 48000, 128}, Pair{88200, 44100, 256}}) {
    SCOPED_TRACE(pair.stream);
    auto down = Make<CDspNonInterleaveSrc>();
    auto up = Make<CDspNonInterleaveSrc>();
    const auto stream = Float(8, pair.stream);
    const auto internal = Float(8, pair.internal);
    ASSERT_TRUE(down->SetFormat(&stream, &internal));
    ASSERT_TRUE(up->SetFormat(&internal, &stream));
    Planar chunk = Tone(8, 512, pair.stream);
    Planar middle(8, std::vector<float>(512));
    float* chunkTable[8];
    float* middleTable[8];
    for (int c = 0; c < 8; ++c) chunkTable[c] = chunk[c].data(), middleTable[c] = middle[c].data();
    for (int call = 0; call < 10; ++call) {
      ULONG used = 512, made = 512;
      ASSERT_TRUE(down->Process(chunkTable, &used, middleTable, &made));
      EXPECT_EQ(used, 512u);
      ASSERT_EQ(made, pair.frames);
      used = pair.frames;
      made = 512;
      // The result overwrites the chunk and is the next call's input. That does no harm here, as
      // only the frame counts are checked.
      ASSERT_TRUE(up->Process(middleTable, &used, chunkTable, &made));
      EXPECT_EQ(used, pair.frames);
      EXPECT_EQ(made, 512u);
    }
  }
}

TEST(DspSrcRate, SplitCallsEqualOneCall) {
  struct Pair {
    ULONG in, out;
  };
  for (const Pair pair : {Pair{44100, 192000}, Pair{192000, 44100}, Pair{176400, 48000}, Pair{88200, 48000}, Pair{96000, 88200}}) {
    SCOPED_TRACE(std::to_string(pair.in) + " -> " + std::to_string(pair.out));
    const Planar input = Tone(3, pair.in / 4, pair.in, 5000.0);
    auto whole = Make<CDspNonInterleaveSrc>();
    auto split = Make<CDspNonInterleaveSrc>();
    const auto in = Float(3, pair.in);
    const auto out = Float(3, pair.out);
    ASSERT_TRUE(whole->SetFormat(&in, &out));
    ASSERT_TRUE(split->SetFormat(&in, &out));
    Planar a = RunPlanar(*whole, input, 3, pair.in, pair.out);
    // Odd pieces, each with a little more room than its share of output.
    Planar b = RunPlanar(*split, input, 3, 37, 37 * pair.out / pair.in + 3);
    // Output still in the FIFOs once the input is used up differs; compare what both gave.
    const std::size_t common = std::min(a[0].size(), b[0].size());
    // The split run must reach at least nine tenths of the whole run's length; otherwise a run
    // that stopped early could pass on a short common part.
    EXPECT_GT(common, a[0].size() * 9 / 10);
    for (ULONG c = 0; c < 3; ++c) {
      a[c].resize(common);
      b[c].resize(common);
    }
    EXPECT_EQ(a, b);
  }
}

// A small output room lets the last FIFO fill up (44.1 to 192 kHz makes 1920 frames of each 10 ms
// of input); a later large room then hands all of it out at once, more than half the FIFO of 8
// channels, through the work buffer.
TEST(DspSrcRate, AFullLastFifoPassesTheWorkBufferWhole) {
  auto src = Make<CDspInterleaveSrc>();
  auto reference = Make<CDspInterleaveSrc>();
  const auto in = Float(8, 44100);
  const auto out = Float(8, 192000);
  ASSERT_TRUE(src->SetFormat(&in, &out));
  ASSERT_TRUE(reference->SetFormat(&in, &out));
  std::vector<float> input(441 * 5 * 8);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> value(-0.5f, 0.5f);
  for (float& v : input) v = value(random);
  std::vector<float> output(CDspStage::kFifoFrames * 8);
  std::vector<float> collected;
  for (int call = 0; call < 5; ++call) {
    // Room for one frame makes each call take all its input but release almost nothing, so up to
    // 1919 frames per call pile up in the last FIFO.
    ULONG used = 441, made = 1;
    ASSERT_TRUE(src->Process(input.data() + call * 441 * 8, &used, output.data(), &made));
    ASSERT_EQ(used, 441u);
    collected.insert(collected.end(), output.begin(), output.begin() + made * 8);
  }
  ULONG used = 0, made = CDspStage::kFifoFrames;
  // No input left: one more call with a frame of silence hands out what the FIFOs hold.
  std::vector<float> silence(8, 0.0f);
  // Process gets one real frame to work on, while the large room lets the piled-up output go.
  used = 1;
  ASSERT_TRUE(src->Process(silence.data(), &used, output.data(), &made));
  // The right side is half the work buffer counted in frames of 8 floats, so this proves that the
  // large transfer really took place.
  EXPECT_GT(made, CDspInterleaveSrc::kWorkBufferBytes / 2 / (8 * sizeof(float)));
  collected.insert(collected.end(), output.begin(), output.begin() + made * 8);

  std::vector<float> expected(CDspStage::kFifoFrames * 2 * 8);
  std::vector<float> whole(input);
  // The reference must receive the same extra frame of silence, or the ends of the two streams
  // would differ.
  whole.insert(whole.end(), silence.begin(), silence.end());
  ULONG allIn = static_cast<ULONG>(whole.size() / 8), allOut = CDspStage::kFifoFrames * 2;
  ASSERT_TRUE(reference->Process(whole.data(), &allIn, expected.data(), &allOut));
  // The two runs may release different amounts, so only the part both delivered is compared.
  expected.resize(std::min<std::size_t>(allOut * 8, collected.size()));
  collected.resize(expected.size());
  EXPECT_EQ(collected, expected);
}

// ---- sample formats -----------------------------------------------------------------------------

TEST(DspSrcSamples, EqualPlanarFormatsCopyAndEqualInterleavedFormatsRoundTrip) {
  auto planar = Make<CDspNonInterleaveSrc>();
  const auto f = Pcm(2, 48000, 24);
  ASSERT_TRUE(planar->SetFormat(&f, &f));
  EXPECT_EQ(planar->StageCount(), 0u);
  std::vector<BYTE> a(300), b(300), x(300, 0), y(300, 0);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<BYTE>(i * 7), b[i] = static_cast<BYTE>(i * 13);
  const void* in[2] = {a.data(), b.data()};
  void* out[2] = {x.data(), y.data()};
  // Room for 80 frames against 100 offered: the smaller count must win on both sides. At 3 bytes a
  // sample that is 240 bytes per channel.
  ULONG used = 100, made = 80;
  ASSERT_TRUE(planar->Process(in, &used, out, &made));
  EXPECT_EQ(used, 80u);
  EXPECT_EQ(made, 80u);
  EXPECT_EQ(std::memcmp(x.data(), a.data(), 240), 0);
  EXPECT_EQ(std::memcmp(y.data(), b.data(), 240), 0);
  // The first byte after the copy must be untouched; a[240] is not zero, so a copy running too far
  // would show.
  EXPECT_EQ(x[240], 0);

  auto interleave = Make<CDspInterleaveSrc>();
  const auto s = Pcm(2, 96000, 16);
  ASSERT_TRUE(interleave->SetFormat(&s, &s));
  std::vector<short> pcm(2 * 1500), back(2 * 1500);
  // Starts at the lowest 16-bit value and climbs in steps of 37, wrapping round, so the samples
  // spread over the whole range and must all return exactly.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(i * 37 - 32768);
  used = 1500;
  made = 1500;
  ASSERT_TRUE(interleave->Process(pcm.data(), &used, back.data(), &made));
  EXPECT_EQ(made, 1500u);
  EXPECT_EQ(back, pcm);
}

// At 16 bits -0.99999 * 32768 is -32767.67 and becomes -32767, and 1.5e-5 gives 0.49 and becomes
// 0. Both 1.0 and 2.0 stop at the largest positive value, while -1.0 reaches the lowest exactly.
TEST(DspSrcSamples, FloatToPcmScalesRoundsTowardZeroAndSaturates) {
  const float samples[] = {1.0f, -1.0f, 0.5f, -0.99999f, 2.0f, 1.5e-5f};
  struct Case {
    WORD bits;
    std::vector<long long> expected;
  };
  const Case cases[] = {
      {16, {32767, -32768, 16384, -32767, 32767, 0}},
      {24, {8388607, -8388608, 4194304, -8388524, 8388607, 125}},
      {32, {2147483647LL, -2147483648LL, 1073741824LL, -2147462173LL, 2147483647LL, 32212}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    auto src = Make<CDspInterleaveSrc>();
    const auto in = Float(1, 48000);
    const auto out = Pcm(1, 48000, c.bits);
    ASSERT_TRUE(src->SetFormat(&in, &out));
    // Sized for the widest case, 4 bytes a sample.
    std::vector<BYTE> bytes(6 * 4);
    ULONG used = 6, made = 6;
    ASSERT_TRUE(src->Process(samples, &used, bytes.data(), &made));
    ASSERT_EQ(made, 6u);
    const ULONG size = c.bits / 8;
    for (int i = 0; i < 6; ++i) {
      long long value = 0;
      std::memcpy(&value, bytes.data() + i * size, size);
      // The low bytes are copied into a zeroed 64-bit value. For 16 bits, shifting left by 48 and
      // back right copies the sign bit into the upper part.
      const int unused = 64 - 8 * static_cast<int>(size);
      value = static_cast<long long>(static_cast<unsigned long long>(value) << unused) >> unused;  // sign-extend
      // A float has 24 significant bits, so near full scale at 32 bits neighbouring values lie 128
      // apart; the narrower formats must match exactly.
      EXPECT_NEAR(value, c.expected[i], c.bits == 32 ? 128 : 0) << i;
    }
  }
}

// The three arrays hold the same levels at their own widths: the largest value, the lowest and
// half of full scale.
TEST(DspSrcSamples, PcmInputReachesFullScale) {
  auto src = Make<CDspNonInterleaveSrc>();
  const short s16[] = {32767, -32768, 16384};
  const BYTE s24[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40};
  // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
  const int s32[] = {2147483647, -2147483647 - 1, 1 << 30};
  const std::pair<WORD, const void*> inputs[] = {{16, s16}, {24, s24}, {32, s32}};
  for (const auto& [bits, data] : inputs) {
    SCOPED_TRACE(bits);
    const auto in = Pcm(1, 44100, bits);
    const auto out = Float(1, 44100);
    ASSERT_TRUE(src->SetFormat(&in, &out));
    float result[3] = {};
    const void* inTable[1] = {data};
    void* outTable[1] = {result};
    ULONG used = 3, made = 3;
    ASSERT_TRUE(src->Process(inTable, &used, outTable, &made));
    // The largest positive sample falls one step short of 1.0, for 16 bits 32767 / 32768, hence a
    // tolerance here and none for the other two.
    EXPECT_NEAR(result[0], 1.0f, 1.3e-4f);
    EXPECT_EQ(result[1], -1.0f);
    EXPECT_EQ(result[2], 0.5f);
  }
}

// With more output than input channels the extra ones are expected to be silent; with fewer, the
// first ones come through. Equal rates and float on both sides allow exact comparison.
TEST(DspSrcSamples, PlanarChannelCountsMayDiffer) {
  auto src = Make<CDspNonInterleaveSrc>();
  const Planar two = Tone(2, 400, 48000);
  const auto stereo = Float(2, 48000);
  const auto quad = Float(4, 48000);
  ASSERT_TRUE(src->SetFormat(&stereo, &quad));
  const Planar up = RunPlanar(*src, two, 4, 400, 400);
  EXPECT_EQ(up[0], two[0]);
  EXPECT_EQ(up[1], two[1]);
  EXPECT_EQ(up[2], std::vector<float>(400, 0.0f));
  EXPECT_EQ(up[3], std::vector<float>(400, 0.0f));

  ASSERT_TRUE(src->SetFormat(&quad, &stereo));
  const Planar down = RunPlanar(*src, up, 2, 400, 400);
  EXPECT_EQ(down, two);
}

// ---- real-time rules ----------------------------------------------------------------------------

TEST(DspSrcRealTime, ProcessAndSetFormatAllocateNothing) {
  auto interleave = Make<CDspInterleaveSrc>();
  auto planar = Make<CDspNonInterleaveSrc>();
  std::vector<float> in(1920 * 8, 0.25f), out(7680 * 8);
  float* inTable[8];
  float* outTable[8];
  // The planar tables cut the same two buffers into one stretch per channel, 1920 frames for input
  // and 7680 for output, which are also the counts passed to the planar Process.
  for (int c = 0; c < 8; ++c) inTable[c] = in.data() + c * 1920, outTable[c] = out.data() + c * 7680;
  const long long before = kpool::TotalAllocations();
  for (ULONG inRate : kRates) {
    for (ULONG outRate : {44100u, 48000u, 192000u}) {
      const auto a = Float(8, inRate);
      const auto b = Pcm(8, outRate, 24);
      const auto c = Float(8, outRate);
      ASSERT_TRUE(interleave->SetFormat(&a, &b));
      ASSERT_TRUE(planar->SetFormat(&a, &c));
      for (int call = 0; call < 3; ++call) {
        ULONG used = 1920, made = 1920;
        interleave->Process(in.data(), &used, out.data(), &made);
        used = 1920;
        made = 7680;
        planar->Process(inTable, &used, outTable, &made);
      }
    }
  }
  EXPECT_EQ(kpool::TotalAllocations(), before);
}

}  // namespace
