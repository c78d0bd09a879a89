// The surround wrapper: parameter sets and their mapping onto the engine, the fixed fold, and
// memory.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "portcls/wavefmt.h"
#include "qsh/QshSurround.h"
#include "QshTestSignals.h"

namespace {

using qsh_test::Channels;
using qsh_test::FillNoise;

// The object is made with a tagged placement new from the kernel pool and ended by a plain delete
// expression, which runs the destructor before the memory goes back.
struct SurroundDeleter {
  void operator()(CQshSurround* s) const { delete s; }
};
using SurroundPtr = std::unique_ptr<CQshSurround, SurroundDeleter>;

// Construction also tries to build the engine, so there are two results to check: the pointer
// itself, and Engine(), which can be null on a live object.
SurroundPtr MakeSurround() { return SurroundPtr(new (NonPagedPool, CQshSurround::kPoolTag) CQshSurround()); }

// The wrapper's stored values and the engine's state are checked apart because construction does
// not load one into the other. The stored crosstalk code is already 20, yet the engine's crosstalk
// angle reads 0 while the mode is off.
TEST(QshSurround, StartsWithItsInitialValuesAndTheEngineDefaults) {
  SurroundPtr s = MakeSurround();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->Engine(), nullptr);
  EXPECT_EQ(s->GetCtcMode(), 0);
  EXPECT_EQ(s->GetEnable(), 0);
  EXPECT_EQ(s->GetRoomSize(), 1);
  EXPECT_EQ(s->GetSpeakerAngle(), 30);
  EXPECT_EQ(s->GetAngleVariant(), 0);
  EXPECT_EQ(s->GetCtcRoomSize(), 1);
  EXPECT_EQ(s->GetCtcSpeakerAngle(), 30);
  EXPECT_EQ(s->GetCtcAngleVariant(), 0);
  EXPECT_EQ(s->GetCtcAngleCode(), 20);
  const headphonefir& f = s->Engine()->Filter();
  EXPECT_EQ(f.RoomType(), 1);
  EXPECT_EQ(f.AngleCode(), 29);
  EXPECT_EQ(f.CtcAngle(), 0);
  EXPECT_EQ(s->Engine()->InputRate(), 44100);
}

// One row of the setter table. The call is a function object so that a row can make several setter
// calls in a chosen order; room and code describe the engine after the last of them.
struct SetterCase {
  std::string what;
  int mode;  // crosstalk mode set before the call (that call loads nothing)
  std::function<void(CQshSurround&)> call;
  int room, code;  // the engine afterwards
};

// The setters store into their set and load the engine only when their set is the active one.
// The plain set starts at room size 1 (type 2), angle 30, variant 0 (code 29); the engine itself
// starts at room type 1, code 29.
const SetterCase kSetters[] = {
    {"room size 0 is the large room", 0, [](CQshSurround& s) { s.SetRoomSize(0); }, 3, 29},
    {"room size 2 is the small room", 0, [](CQshSurround& s) { s.SetRoomSize(2); }, 1, 29},
    {"room size 5 falls back to type 2", 0, [](CQshSurround& s) { s.SetRoomSize(5); }, 2, 29},
    {"angle index 3", 0, [](CQshSurround& s) { s.SetSpeakerAngle(3); }, 2, 39},
    {"angle 25 degrees", 0, [](CQshSurround& s) { s.SetSpeakerAngle(25); }, 2, 24},
    {"angle 40 degrees", 0, [](CQshSurround& s) { s.SetSpeakerAngle(40); }, 2, 39},
    {"variant 1", 0, [](CQshSurround& s) { s.SetAngleVariant(1); }, 2, 30},
    {"variant 7 counts as non-zero", 0, [](CQshSurround& s) { s.SetAngleVariant(7); }, 2, 30},
    {"angle 31, variant 0", 0, [](CQshSurround& s) { s.SetSpeakerAngle(31); }, 2, 31},
    {"angle 31, variant 1",
     0,
     [](CQshSurround& s) {
       // Angle 31 has a single code for both variants, unlike 30 degrees, where variant 1 turns
       // code 29 into 30. Setting the variant second checks that this later load keeps 31.
       s.SetSpeakerAngle(31);
       s.SetAngleVariant(1);
     },
     2, 31},
    {"unmapped angle loads code 24", 0, [](CQshSurround& s) { s.SetSpeakerAngle(7); }, 2, 24},
    {"unmapped angle, variant 1, loads code 24",
     0,
     [](CQshSurround& s) {
       // The variant goes first, so the engine passes through code 30 before the unmapped 45
       // arrives. The fallback ignores the variant: it gives 24, not 25.
       s.SetAngleVariant(1);
       s.SetSpeakerAngle(45);
     },
     2, 24},
    {"crosstalk set while plain is active", 0, [](CQshSurround& s) { s.SetCtcRoomSize(0); }, 1, 29},
    {"crosstalk angle while plain is active", 0, [](CQshSurround& s) { s.SetCtcSpeakerAngle(2); }, 1, 29},
    {"plain angle while crosstalk is active", 1, [](CQshSurround& s) { s.SetSpeakerAngle(2); }, 1, 29},
    {"plain room while crosstalk is active", 1, [](CQshSurround& s) { s.SetRoomSize(0); }, 1, 29},
    {"crosstalk angle index 0", 1, [](CQshSurround& s) { s.SetCtcSpeakerAngle(0); }, 2, 24},
    {"crosstalk variant 1", 1, [](CQshSurround& s) { s.SetCtcAngleVariant(1); }, 2, 30},
    {"crosstalk room size 2", 1, [](CQshSurround& s) { s.SetCtcRoomSize(2); }, 1, 29},
};

// Each row gets a fresh object, so no setting carries over. The mode is chosen before the row's
// call because it decides which of the two sets is active, and so whether that call reaches the
// engine.
TEST(QshSurround, SettersLoadTheEngineFromTheActiveSet) {
  for (const SetterCase& c : kSetters) {
    SCOPED_TRACE(c.what);
    SurroundPtr s = MakeSurround();
    ASSERT_TRUE(s && s->Engine());
    s->SetCtcMode(c.mode);
    c.call(*s);
    EXPECT_EQ(s->Engine()->Filter().RoomType(), c.room);
    EXPECT_EQ(s->Engine()->Filter().AngleCode(), c.code);
  }
}

// The two sets get different values (2, 3, 1 against 0, 1, 0), so a setter writing into the wrong
// one shows up. The getters return the argument as it was given: angle index 3 reads back as 3,
// not as 40 degrees or code 39.
TEST(QshSurround, SettersStoreIntoTheirOwnSet) {
  SurroundPtr s = MakeSurround();
  ASSERT_NE(s, nullptr);
  s->SetCtcMode(1);
  s->SetRoomSize(2);
  s->SetSpeakerAngle(3);
  s->SetAngleVariant(1);
  s->SetCtcRoomSize(0);
  s->SetCtcSpeakerAngle(1);
  s->SetCtcAngleVariant(0);
  EXPECT_EQ(s->GetRoomSize(), 2);
  EXPECT_EQ(s->GetSpeakerAngle(), 3);
  EXPECT_EQ(s->GetAngleVariant(), 1);
  EXPECT_EQ(s->GetCtcRoomSize(), 0);
  EXPECT_EQ(s->GetCtcSpeakerAngle(), 1);
  EXPECT_EQ(s->GetCtcAngleVariant(), 0);
  EXPECT_EQ(s->GetCtcMode(), 1);
}

// Stored is what the wrapper remembers, while the engine fields are what its crosstalk stage runs
// with. Index 4 stores 30 in either mode, but with mode 0 the engine stays at code 0 with 1 tap.
// An index outside 0 to 4 is kept as the code itself, so 9 stays 9 and, having no table, also
// gives 1 tap.
struct CtcCase {
  int index, mode;
  int stored, engineCode, engineTaps;
};

// Crosstalk angle index -> code; the engine's stage follows it only in crosstalk mode.
constexpr CtcCase kCtcCases[] = {
    {0, 1, 5, 5, 256},  {1, 1, 10, 10, 256}, {2, 1, 15, 15, 256}, {3, 1, 20, 20, 256},
    {4, 1, 30, 30, 256}, {4, 0, 30, 0, 1},    {9, 1, 9, 9, 1},     {-3, 1, -3, -3, 1},
};

TEST(QshSurround, CrosstalkAngleTable) {
  for (const CtcCase& c : kCtcCases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " mode " << c.mode);
    SurroundPtr s = MakeSurround();
    ASSERT_TRUE(s && s->Engine());
    s->SetCtcMode(c.mode);
    // The mode is already set here, so this call alone must both store the code and pass it on to
    // the engine.
    s->SetCtcAngle(c.index);
    EXPECT_EQ(s->GetCtcAngleCode(), c.stored);
    EXPECT_EQ(s->Engine()->Filter().CtcAngle(), c.engineCode);
    EXPECT_EQ(s->Engine()->Filter().CtcTaps(), c.engineTaps);
  }
}

// The opposite order to the table test: the angle is stored while the mode is off, and switching
// the mode on must then hand over the stored 30 without another angle call.
TEST(QshSurround, CrosstalkModeSwitchesTheStageToTheStoredCode) {
  SurroundPtr s = MakeSurround();
  ASSERT_TRUE(s && s->Engine());
  s->SetCtcAngle(4);
  EXPECT_EQ(s->Engine()->Filter().CtcAngle(), 0);
  s->SetCtcMode(1);
  EXPECT_EQ(s->Engine()->Filter().CtcAngle(), 30);
  EXPECT_EQ(s->Engine()->Filter().AngleCode(), 29);  // the set is not reloaded
  s->SetCtcMode(0);
  EXPECT_EQ(s->Engine()->Filter().CtcAngle(), 0);
}

TEST(QshSurround, FormatGoesToTheEngineWithEightInputs) {
  SurroundPtr s = MakeSurround();
  ASSERT_TRUE(s && s->Engine());
  const WAVEFORMATEXTENSIBLE f = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32);
  EXPECT_EQ(s->SetFormat(&f.Format), 1);
  EXPECT_EQ(s->Engine()->InputRate(), 48000);
  EXPECT_EQ(s->Engine()->InputChannels(), 8);
  EXPECT_EQ(s->Engine()->OutputChannels(), 8);
  const WAVEFORMATEXTENSIBLE tooFast = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, 192000, 32);
  EXPECT_EQ(s->SetFormat(&tooFast.Format), -1);
  // A refused format must leave the previous one in force, so the rate is still 48000 after the
  // failed 192000.
  EXPECT_EQ(s->Engine()->InputRate(), 48000);
}

// L = (FL + 0.707 C + LFE + BL + SL) / 2, R likewise; channels 2 to 7 stay.
void ExpectFold(const Channels& in, const Channels& out) {
  // The float constant is widened to double, which is not the same number as the double 0.707; the
  // exact comparisons below depend on it.
  const double c = static_cast<double>(0.707f);
  for (int i = 0; i < in.frames(); ++i) {
    const auto& x = in.data;
    const double l = x[0][i] + c * x[2][i] + x[3][i] + x[4][i] + x[6][i];
    const double r = x[1][i] + c * x[2][i] + x[3][i] + x[5][i] + x[7][i];
    // The sum is kept in double and rounded to float once, and nothing is clamped: with 1.0 on all
    // eight channels the result is (1 + 0.707 + 1 + 1 + 1) / 2, about 2.35.
    ASSERT_EQ(out.data[0][i], static_cast<float>(l / 2.0f)) << i;
    ASSERT_EQ(out.data[1][i], static_cast<float>(r / 2.0f)) << i;
    for (int ch = 2; ch < 8; ++ch) ASSERT_EQ(out.data[ch][i], x[ch][i]);
  }
}

Channels Noise(int frames) {
  Channels in(8, frames);
  for (int c = 0; c < 8; ++c) FillNoise(in.data[c], 40 + c);
  return in;
}

// No format is set and 300 frames is not a multiple of the engine's 512-frame block: the fold
// needs neither, and it adds no delay.
TEST(QshSurround, DisabledFoldsWithTheFixedMatrix) {
  SurroundPtr s = MakeSurround();
  ASSERT_NE(s, nullptr);
  const Channels in = Noise(300);
  Channels out = in;
  // Process works in place through these pointers. They must address the copy's own samples, or
  // the input kept for the comparison would be overwritten.
  for (int c = 0; c < 8; ++c) out.ptr[c] = out.data[c].data();
  s->Process(out.ptr.data(), 300);
  ExpectFold(in, out);
}

// A failed allocation under either the engine's own tag or the IPP tag must leave a usable wrapper
// with a null engine. Setters still store their values, and Process folds even with enable set to
// 1.
TEST(QshSurround, WithoutAnEngineItFoldsAndRefusesFormats) {
  for (ULONG tag : {AudioApp::kPoolTag, kIppPoolTag}) {
    kpool::FailTag(tag, 1);
    SurroundPtr s = MakeSurround();
    // Cleared straight after construction, so that an armed failure cannot reach later
    // allocations.
    kpool::ClearFailures();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Engine(), nullptr);
    const WAVEFORMATEXTENSIBLE f = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32);
    EXPECT_EQ(s->SetFormat(&f.Format), -1);
    s->SetEnable(1);
    s->SetRoomSize(0);
    s->SetCtcMode(1);
    EXPECT_EQ(s->GetRoomSize(), 0);
    const Channels in = Noise(64);
    Channels out = in;
    for (int c = 0; c < 8; ++c) out.ptr[c] = out.data[c].data();
    s->Process(out.ptr.data(), 64);
    ExpectFold(in, out);
  }
}

// Two blocks of 512 frames go in with one call. The first block of output is exact silence and the
// second must carry energy; its content is not compared.
TEST(QshSurround, EnabledRunsTheEngineOneBlockLate) {
  SurroundPtr s = MakeSurround();
  ASSERT_TRUE(s && s->Engine());
  const WAVEFORMATEXTENSIBLE f = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32);
  ASSERT_EQ(s->SetFormat(&f.Format), 1);
  s->SetEnable(1);
  const Channels in = Noise(1024);
  Channels out = in;
  for (int c = 0; c < 8; ++c) out.ptr[c] = out.data[c].data();
  s->Process(out.ptr.data(), 1024);
  double late = 0.0;
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(out.data[0][i], 0.0f);
    ASSERT_EQ(out.data[1][i], 0.0f);
    late += out.data[0][512 + i] * out.data[0][512 + i];
  }
  EXPECT_GT(late, 1e-3);
  // The engine path writes only the front pair, so the other six channels come back unchanged, as
  // they do in the fold.
  for (int ch = 2; ch < 8; ++ch) EXPECT_EQ(out.data[ch], in.data[ch]);
}

// The format is set beforehand and the count is read after SetEnable, so only Process is measured.
// Eight chunks take the engine well past its first silent block, and the second round covers the
// fold.
TEST(QshSurround, ProcessAllocatesNothing) {
  SurroundPtr s = MakeSurround();
  ASSERT_TRUE(s && s->Engine());
  const WAVEFORMATEXTENSIBLE f = MakeWaveFormat(WAVE_FORMAT_IEEE_FLOAT, 8, 48000, 32);
  ASSERT_EQ(s->SetFormat(&f.Format), 1);
  Channels buffers = Noise(512);
  for (int enable : {1, 0}) {
    s->SetEnable(enable);
    const long long before = kpool::TotalAllocations();
    for (int chunk = 0; chunk < 8; ++chunk) s->Process(buffers.ptr.data(), 512);
    EXPECT_EQ(kpool::TotalAllocations(), before) << "enable " << enable;
  }
}

TEST(QshSurround, TakesItsOwnTagAndGivesEverythingBack) {
  // IPP memory is compared with a starting figure because other live objects may hold some. The
  // wrapper and engine tags must drop to zero instead, so nothing else using them may be alive
  // when this test ends.
  const long long ipp = kpool::LiveBytes(kIppPoolTag);
  {
    // The inner scope destroys the wrapper, and the engine with it, before the final counts are
    // read.
    SurroundPtr s = MakeSurround();
    ASSERT_TRUE(s && s->Engine());
    EXPECT_GE(kpool::LiveBytes(CQshSurround::kPoolTag), static_cast<long long>(sizeof(CQshSurround)));
    EXPECT_GE(kpool::LiveBytes(AudioApp::kPoolTag), static_cast<long long>(sizeof(AudioApp)));
  }
  EXPECT_EQ(kpool::LiveBytes(CQshSurround::kPoolTag), 0);
  EXPECT_EQ(kpool::LiveBytes(AudioApp::kPoolTag), 0);
  EXPECT_EQ(kpool::LiveBytes(kIppPoolTag), ipp);
}

}  // namespace
