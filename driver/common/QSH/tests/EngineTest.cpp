// The headphone engine: its output against a time-domain model of the loaded filters, block
// handling, the crosstalk stage, filter loading and memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kernel/kernel.h"
#include "qsh/AudioApp.h"
#include "qsh/QshFilterData.h"
#include "QshTestSignals.h"

namespace {

using qsh_test::Channels;
using qsh_test::Ears;
using qsh_test::FillNoise;
using qsh_test::ReferenceEars;

constexpr int kBlock = 512;
constexpr double kTolerance = 2e-5;

struct AppDeleter {
  void operator()(AudioApp* app) const { delete app; }
};
using AppPtr = std::unique_ptr<AudioApp, AppDeleter>;

struct FirDeleter {
  void operator()(headphonefir* fir) const { delete fir; }
};
using FirPtr = std::unique_ptr<headphonefir, FirDeleter>;

AppPtr MakeApp(int rate, int inputs, int room = 1, int code = 29) {
  AppPtr app(AudioApp::Create());
  EXPECT_NE(app, nullptr);
  if (app == nullptr) return app;
  EXPECT_EQ(app->SetFormat(rate, inputs, 2), 1);
  EXPECT_EQ(app->Filter().SetRoomAngle(room, code), 1);
  return app;
}

FirPtr MakeFir() { return FirPtr(new (NonPagedPool, AudioApp::kPoolTag) headphonefir()); }

QshFilterSet SetOf(int room, int code) {
  QshFilterSet set{};
  EXPECT_TRUE(QshGetFilterSet(room, code, &set));
  return set;
}

// Runs the whole input through the engine in one call and returns both ears.
Channels RunAll(AudioApp& app, Channels& in) {
  Channels out(2, in.frames());
  app.Process(out.ptr.data(), 2, in.ptr.data(), static_cast<int>(in.ptr.size()), in.frames());
  return out;
}

// Engine output equals the model one block later.
void ExpectMatches(const Channels& out, const Ears& ref, int lag) {
  double worst = 0.0;
  int where = -1;
  for (int i = lag; i < out.frames(); ++i) {
    for (int ear = 0; ear < 2; ++ear) {
      const double want = ear == 0 ? ref.left[i - lag] : ref.right[i - lag];
      const double diff = std::abs(out.data[ear][i] - want);
      if (diff > worst) worst = diff, where = i;
    }
  }
  EXPECT_LT(worst, kTolerance) << "at sample " << where;
}

// ---- the convolution ------------------------------------------------------------------------

struct ImpulseCase {
  int room, code, channel;
};

class CentreAndLowFrequencyImpulse : public testing::TestWithParam<ImpulseCase> {};

// Centre: its own head pair, then the tail from sample 1024 (once). Low frequency: the front
// pair's head filters, and the tail twice, since it feeds streams 0 and 1.
TEST_P(CentreAndLowFrequencyImpulse, GivesHeadFiltersThenTheTail) {
  const ImpulseCase c = GetParam();
  const QshFilterSet set = SetOf(c.room, c.code);
  AppPtr app = MakeApp(44100, 8, c.room, c.code);
  ASSERT_NE(app, nullptr);
  const int length = 1024 + set.tailLength;
  Channels in(8, kBlock + length + kBlock);
  in.data[c.channel][0] = 1.0f;
  const Channels out = RunAll(*app, in);
  for (int n = 0; n < length; ++n) {
    double left = 0.0, right = 0.0;
    if (c.channel == 2) {
      if (n < 1024) left = set.head[4 * 1024 + n], right = set.head[5 * 1024 + n];
      if (n >= 1024) left += set.tailLeft[n - 1024], right += set.tailRight[n - 1024];
    } else {
      if (n < 1024) left = set.head[n] + set.head[2048 + n], right = set.head[1024 + n] + set.head[3072 + n];
      if (n >= 1024) left += 2.0 * set.tailLeft[n - 1024], right += 2.0 * set.tailRight[n - 1024];
    }
    ASSERT_NEAR(out.data[0][kBlock + n], 2.0 * left, kTolerance) << "left, sample " << n;
    ASSERT_NEAR(out.data[1][kBlock + n], 2.0 * right, kTolerance) << "right, sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, CentreAndLowFrequencyImpulse,
                         testing::Values(ImpulseCase{1, 29, 2}, ImpulseCase{3, 24, 2}, ImpulseCase{2, 30, 2},
                                         ImpulseCase{2, 31, 2}, ImpulseCase{1, 29, 3}, ImpulseCase{3, 40, 3}));

class NoiseOnEveryChannel : public testing::TestWithParam<int> {};

// Random input on every channel matches the model: stream sums, the side fold, head and tail.
TEST_P(NoiseOnEveryChannel, MatchesTheTimeDomainModel) {
  const int channels = GetParam();
  AppPtr app = MakeApp(44100, channels, 3, 35);
  ASSERT_NE(app, nullptr);
  Channels in(channels, 6 * kBlock);
  for (int c = 0; c < channels; ++c) FillNoise(in.data[c], 100 + c);
  const Ears ref = ReferenceEars(in.data, SetOf(3, 35));
  ExpectMatches(RunAll(*app, in), ref, kBlock);
}

INSTANTIATE_TEST_SUITE_P(ChannelCounts, NoiseOnEveryChannel, testing::Values(2, 6, 8));

// The filters carry no DC: a constant on every channel (the low-frequency channel enters two
// streams and the tail twice, the sides fold into the backs) or on one alone leaves the ears,
// once the tail has passed, more than 20 dB below it.
struct DcCase {
  int room, code;
  std::vector<int> channels;
};

class DcInput : public testing::TestWithParam<DcCase> {};

TEST_P(DcInput, GivesNoDcOut) {
  constexpr float kDc = 0.1f;
  constexpr double kMostOut = 0.1 * kDc;  // -20 dB
  const DcCase c = GetParam();
  const QshFilterSet set = SetOf(c.room, c.code);
  AppPtr app = MakeApp(44100, 8, c.room, c.code);
  ASSERT_NE(app, nullptr);
  // The block lag, the head filters and the whole tail, then one block to measure.
  const int settled = kBlock + 1024 + set.tailLength;
  Channels in(8, settled + kBlock);
  for (int channel : c.channels) std::fill(in.data[channel].begin(), in.data[channel].end(), kDc);
  const Channels out = RunAll(*app, in);
  for (int ear = 0; ear < 2; ++ear) {
    double sum = 0.0;
    for (int i = settled; i < out.frames(); ++i) sum += out.data[ear][i];
    EXPECT_LT(std::abs(sum / kBlock), kMostOut) << "ear " << ear;
  }
}

const std::vector<int> kEveryChannel{0, 1, 2, 3, 4, 5, 6, 7};
INSTANTIATE_TEST_SUITE_P(Sets, DcInput,
                         testing::Values(DcCase{1, 24, kEveryChannel}, DcCase{2, 24, kEveryChannel},
                                         DcCase{3, 24, kEveryChannel}, DcCase{1, 35, kEveryChannel},
                                         DcCase{2, 40, kEveryChannel}, DcCase{3, 31, kEveryChannel},
                                         DcCase{2, 31, {3}}, DcCase{3, 25, {0}}, DcCase{1, 30, {6}}));

// ---- block handling -------------------------------------------------------------------------

class Blocks : public testing::TestWithParam<int> {};

TEST_P(Blocks, FirstBlockIsSilence) {
  AppPtr app = MakeApp(GetParam(), 8);
  ASSERT_NE(app, nullptr);
  const int realLen = app->RealDataLen();
  Channels in(8, 2 * realLen);
  for (int c = 0; c < 8; ++c) FillNoise(in.data[c], c, 0.9f);
  const Channels out = RunAll(*app, in);
  for (int i = 0; i < realLen; ++i) {
    ASSERT_EQ(out.data[0][i], 0.0f) << i;
    ASSERT_EQ(out.data[1][i], 0.0f) << i;
  }
  double energy = 0.0;
  for (int i = realLen; i < 2 * realLen; ++i) energy += out.data[0][i] * out.data[0][i];
  EXPECT_GT(energy, 1e-3);
}

// Calls of any size give exactly what whole blocks give; output may overwrite the input.
TEST_P(Blocks, SplitCallsEqualWholeBlocksAndMayWorkInPlace) {
  const int rate = GetParam();
  AppPtr whole = MakeApp(rate, 8), split = MakeApp(rate, 8), inPlace = MakeApp(rate, 8);
  ASSERT_TRUE(whole && split && inPlace);
  const int frames = 5 * whole->RealDataLen() + 77;
  Channels in(8, frames);
  for (int c = 0; c < 8; ++c) FillNoise(in.data[c], 7 * c + 1);
  const Channels expected = RunAll(*whole, in);

  Channels out(2, frames);
  const int sizes[] = {1, 100, 511, 512, 513, 37, 1000, 3};
  for (int done = 0, i = 0; done < frames; ++i) {
    const int n = std::min(sizes[i % 8], frames - done);
    float* o[2] = {out.ptr[0] + done, out.ptr[1] + done};
    const float* x[8];
    for (int c = 0; c < 8; ++c) x[c] = in.ptr[c] + done;
    split->Process(o, 2, x, 8, n);
    done += n;
  }
  Channels shared = in;
  for (int c = 0; c < 8; ++c) shared.ptr[c] = shared.data[c].data();
  inPlace->Process(shared.ptr.data(), 2, shared.ptr.data(), 8, frames);
  EXPECT_EQ(out.data, expected.data);
  EXPECT_EQ(shared.data[0], expected.data[0]);
  EXPECT_EQ(shared.data[1], expected.data[1]);
  EXPECT_EQ(shared.data[5], in.data[5]);  // channels beyond the outputs stay as they were
}

INSTANTIATE_TEST_SUITE_P(Rates, Blocks, testing::Values(44100, 48000, 22050, 88200));

// At 48000 Hz the block stays 512 samples and passes the factor-1 filter, forward and backward,
// on the way in and on the way out: 64 samples of look-ahead each way.
TEST(AudioAppRate, At48000TheAntiAliasFiltersAddTwiceTheLookAhead) {
  AppPtr native = MakeApp(44100, 8), converted = MakeApp(48000, 8);
  ASSERT_TRUE(native && converted);
  EXPECT_EQ(converted->RealDataLen(), 512);
  EXPECT_EQ(converted->SrcFactor(), 1);
  EXPECT_EQ(converted->Direction(), 1);
  Channels in(8, 8 * kBlock);
  FillNoise(in.data[2], 3);
  const Channels a = RunAll(*native, in), b = RunAll(*converted, in);
  // The filters are symmetric, so the converted output correlates best at their delay.
  int bestLag = 0;
  double best = -1.0;
  for (int lag = 0; lag <= 256; ++lag) {
    double c = 0.0;
    for (int i = kBlock; i + lag < b.frames(); ++i) c += static_cast<double>(a.data[0][i]) * b.data[0][i + lag];
    if (c > best) best = c, bestLag = lag;
  }
  EXPECT_EQ(bestLag, 2 * LinearPhaseIIR::kLookAhead);
}

// The engine at a converted rate is the rate converters around the filter, block by block.
TEST(AudioAppRate, ConvertedRateIsConvertersAroundTheFilter) {
  for (int rate : {48000, 22050, 88200}) {
    SCOPED_TRACE(rate);
    AppPtr app = MakeApp(rate, 8);
    ASSERT_NE(app, nullptr);
    const int realLen = app->RealDataLen();
    const int blocks = 4;
    Channels in(8, blocks * realLen);
    for (int c = 0; c < 8; ++c) FillNoise(in.data[c], 31 * c + 5);
    const Channels out = RunAll(*app, in);

    FirPtr fir = MakeFir();
    ASSERT_TRUE(fir && fir->IsReady());
    std::vector<SRC> src(8);
    for (SRC& s : src) s.Init(rate, 44100);
    Channels internal(8, kBlock), ears(2, kBlock), block(1, realLen);
    for (int b = 0; b + 1 < blocks; ++b) {
      for (int c = 0; c < 8; ++c) {
        for (int i = 0; i < realLen; ++i) block.data[0][i] = in.data[c][b * realLen + i] + AudioApp::kDenormalOffset;
        if (app->Direction() > 0) src[c].Decimate(block.ptr[0], internal.ptr[c], realLen);
        else src[c].Interpolate(block.ptr[0], internal.ptr[c], realLen);
      }
      fir->Process(ears.ptr.data(), 2, internal.ptr.data(), 8, kBlock);
      for (int ear = 0; ear < 2; ++ear) {
        if (app->Direction() > 0) src[ear].Interpolate(ears.ptr[ear], block.ptr[0], kBlock);
        else src[ear].Decimate(ears.ptr[ear], block.ptr[0], kBlock);
        for (int i = 0; i < realLen; ++i)
          ASSERT_EQ(out.data[ear][(b + 1) * realLen + i], block.data[0][i]) << "block " << b << " sample " << i;
      }
    }
  }
}

// ---- filter loading ------------------------------------------------------------------------

// A speaker-angle code without filters loads code 24 instead of leaving the engine unloaded.
TEST(HeadphoneFir, UnmappedSpeakerAngleLoadsCode24) {
  for (int code : {-1, 0, 26, 99}) {
    SCOPED_TRACE(code);
    AppPtr app = MakeApp(44100, 8, 3, 40);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->Filter().SetRoomAngle(2, code), 1);
    EXPECT_EQ(app->Filter().RoomType(), 2);
    EXPECT_EQ(app->Filter().AngleCode(), 24);
    Channels in(8, 4 * kBlock);
    in.data[2][0] = 1.0f;
    ExpectMatches(RunAll(*app, in), ReferenceEars(in.data, SetOf(2, 24)), kBlock);
  }
}

TEST(HeadphoneFir, UnknownRoomTypeKeepsTheLoadedSet) {
  FirPtr fir = MakeFir();
  ASSERT_TRUE(fir && fir->IsReady());
  EXPECT_EQ(fir->SetRoomAngle(3, 35), 1);
  for (int room : {-1, 0, 4}) {
    EXPECT_EQ(fir->SetRoomAngle(room, 29), 0) << room;
    EXPECT_EQ(fir->RoomType(), 3);
    EXPECT_EQ(fir->AngleCode(), 35);
    EXPECT_EQ(fir->TailPartitions(), 14);
  }
}

TEST(HeadphoneFir, ConstructionLoadsRoom1Code29WithCrosstalkOff) {
  FirPtr fir = MakeFir();
  ASSERT_TRUE(fir && fir->IsReady());
  EXPECT_EQ(fir->RoomType(), 1);
  EXPECT_EQ(fir->AngleCode(), 29);
  EXPECT_EQ(fir->HeadPartitions(), 2);
  EXPECT_EQ(fir->TailPartitions(), 6);
  EXPECT_EQ(fir->CtcAngle(), 0);
  EXPECT_EQ(fir->CtcTaps(), 1);
}

// Switching to a shorter tail keeps the delay line, and the block written next is still heard:
// an impulse two blocks before the switch reaches the new tail in full.
TEST(HeadphoneFir, ShorterTailAfterALongOneLosesNoBlock) {
  FirPtr fir = MakeFir();
  ASSERT_TRUE(fir && fir->IsReady());
  ASSERT_EQ(fir->SetRoomAngle(3, 24), 1);  // 14 tail partitions
  Channels in(8, kBlock), out(2, kBlock);
  in.data[2][0] = 1.0f;
  fir->Process(out.ptr.data(), 2, in.ptr.data(), 8, kBlock);
  in.data[2][0] = 0.0f;
  fir->Process(out.ptr.data(), 2, in.ptr.data(), 8, kBlock);
  ASSERT_EQ(fir->SetRoomAngle(1, 24), 1);  // 6 tail partitions
  const QshFilterSet set = SetOf(1, 24);
  for (int b = 0; b < set.tailLength / kBlock; ++b) {
    fir->Process(out.ptr.data(), 2, in.ptr.data(), 8, kBlock);
    for (int i = 0; i < kBlock; ++i)
      ASSERT_NEAR(out.data[0][i], 2.0 * set.tailLeft[b * kBlock + i], kTolerance) << "block " << b << " sample " << i;
  }
}

// ---- crosstalk stage -----------------------------------------------------------------------

// Runs two filters on the same noise, one with the stage on, and returns both outputs.
struct CtcRun {
  Channels off{2, 0}, on{2, 0};
};

CtcRun RunCrosstalk(int blocks, int code, int repeatAtBlock = -1, int repeatCode = 0) {
  FirPtr plain = MakeFir(), cancel = MakeFir();
  EXPECT_EQ(cancel->SetCtcAngle(code), 1);
  CtcRun run{Channels(2, blocks * kBlock), Channels(2, blocks * kBlock)};
  Channels in(8, kBlock), copy(8, kBlock);
  for (int b = 0; b < blocks; ++b) {
    if (b == repeatAtBlock) cancel->SetCtcAngle(repeatCode);
    for (int c = 0; c < 8; ++c) FillNoise(in.data[c], 1000 * b + c);
    for (int c = 0; c < 8; ++c) std::copy(in.data[c].begin(), in.data[c].end(), copy.data[c].begin());
    float* off[2] = {run.off.ptr[0] + b * kBlock, run.off.ptr[1] + b * kBlock};
    float* on[2] = {run.on.ptr[0] + b * kBlock, run.on.ptr[1] + b * kBlock};
    plain->Process(off, 2, in.ptr.data(), 8, kBlock);
    cancel->Process(on, 2, copy.ptr.data(), 8, kBlock);
  }
  return run;
}

// L' = direct * L + cross * R and R' = cross * L + direct * R, with the table of the code.
TEST(HeadphoneFirCrosstalk, StageIsTheDirectAndCrossFilters) {
  for (int code : {5, 20, 30}) {
    SCOPED_TRACE(code);
    const CtcRun run = RunCrosstalk(4, code);
    const float* table = QshGetCtcTable(code);
    std::vector<double> left(run.off.frames(), 0.0), right(run.off.frames(), 0.0);
    qsh_test::AddConvolved(left, run.off.data[0], table, 256, 0);
    qsh_test::AddConvolved(left, run.off.data[1], table + 256, 256, 0);
    qsh_test::AddConvolved(right, run.off.data[0], table + 256, 256, 0);
    qsh_test::AddConvolved(right, run.off.data[1], table, 256, 0);
    for (int i = 0; i < run.off.frames(); ++i) {
      ASSERT_NEAR(run.on.data[0][i], left[i], 1e-4) << i;
      ASSERT_NEAR(run.on.data[1][i], right[i], 1e-4) << i;
    }
  }
}

TEST(HeadphoneFirCrosstalk, SameCodeAgainKeepsHistoryAndANewCodeClearsIt) {
  const CtcRun steady = RunCrosstalk(3, 20);
  const CtcRun again = RunCrosstalk(3, 20, 2, 20);
  EXPECT_EQ(again.on.data, steady.on.data);

  const CtcRun switched = RunCrosstalk(3, 10, 2, 20);  // the third block starts with empty histories
  const float* table = QshGetCtcTable(20);
  std::vector<float> left(switched.off.data[0].begin() + 2 * kBlock, switched.off.data[0].end());
  std::vector<float> right(switched.off.data[1].begin() + 2 * kBlock, switched.off.data[1].end());
  std::vector<double> want(kBlock, 0.0);
  qsh_test::AddConvolved(want, left, table, 256, 0);
  qsh_test::AddConvolved(want, right, table + 256, 256, 0);
  for (int i = 0; i < kBlock; ++i) ASSERT_NEAR(switched.on.data[0][2 * kBlock + i], want[i], 1e-4) << i;
}

TEST(HeadphoneFirCrosstalk, CodesWithoutATableSwitchTheStageOff) {
  for (int code : {0, 7, 25}) {
    const CtcRun run = RunCrosstalk(2, code);
    EXPECT_EQ(run.on.data, run.off.data) << code;
  }
  FirPtr fir = MakeFir();
  EXPECT_EQ(fir->SetCtcAngle(-1), 0);
  EXPECT_EQ(fir->CtcAngle(), 0);
}

// ---- memory --------------------------------------------------------------------------------

TEST(AudioAppMemory, ProcessAllocatesNothing) {
  for (int rate : {44100, 48000, 22050, 88200}) {
    AppPtr app = MakeApp(rate, 8);
    ASSERT_NE(app, nullptr);
    app->Filter().SetCtcAngle(20);
    Channels in(8, 4096);
    for (int c = 0; c < 8; ++c) FillNoise(in.data[c], c);
    Channels out(2, 4096);
    const long long before = kpool::TotalAllocations();
    app->Process(out.ptr.data(), 2, in.ptr.data(), 8, 4096);
    EXPECT_EQ(kpool::TotalAllocations(), before) << rate;
  }
}

TEST(AudioAppMemory, CreationFailsCleanlyWhenThePoolRefuses) {
  const long long before = kpool::TotalAllocations();
  delete AudioApp::Create();
  const long long perCreate = kpool::TotalAllocations() - before;
  // The object first, the FFT description inside it, the first format's buffers last.
  kpool::FailTag(AudioApp::kPoolTag, 1);
  EXPECT_EQ(AudioApp::Create(), nullptr);
  kpool::ClearFailures();
  kpool::FailTag(kIppPoolTag, 1);
  EXPECT_EQ(AudioApp::Create(), nullptr);
  kpool::ClearFailures();
  kpool::FailNthAllocation(perCreate);
  EXPECT_EQ(AudioApp::Create(), nullptr);
  EXPECT_EQ(kpool::LiveBlocks(AudioApp::kPoolTag), 0);
  EXPECT_EQ(kpool::LiveBlocks(kIppPoolTag), 0);
}

TEST(AudioAppMemory, FormatWithoutMemoryKeepsThePreviousFormat) {
  AppPtr app = MakeApp(48000, 8);
  ASSERT_NE(app, nullptr);
  kpool::FailTag(AudioApp::kPoolTag, 1);
  EXPECT_EQ(app->SetFormat(22050, 8, 2), 0);
  EXPECT_EQ(app->InputRate(), 48000);
  EXPECT_EQ(app->RealDataLen(), 512);
  Channels in(8, 2048), out(2, 2048);
  in.data[0][0] = 1.0f;
  app->Process(out.ptr.data(), 2, in.ptr.data(), 8, 2048);
  EXPECT_NE(out.data[0][700], 0.0f);
}

}  // namespace
