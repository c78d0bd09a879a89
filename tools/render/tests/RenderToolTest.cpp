// The render tool: options, the built-in test signal, bad input and a whole render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "render/Render.h"
#include "render/TestSignal.h"

namespace {

using render_test::ReadWav;
using render_test::ScratchDir;
using render_test::WriteWav;

// ---- options ------------------------------------------------------------------------------------

RenderOptions Parse(std::vector<const char*> args, bool expectOk = true) {
  args.insert(args.begin(), "corvane-render");
  RenderOptions options;
  std::string error;
  EXPECT_EQ(ParseRenderOptions(static_cast<int>(args.size()), args.data(), &options, &error), expectOk) << error;
  return options;
}

TEST(RenderOptions, TakeFilesRoomVariantAndSwitches) {
  // A value may be its own argument or follow an equals sign. The room goes by name or by number:
  // "small" gives 2 here, and 0 is taken as it stands below.
  const RenderOptions a = Parse({"in.wav", "--room", "small", "--variant=1", "--qsh", "off", "--multitap=on", "-q"});
  EXPECT_EQ(a.input, "in.wav");
  EXPECT_EQ(a.chain.roomSize, 2u);
  EXPECT_EQ(a.chain.angleVariant, 1u);
  EXPECT_FALSE(a.chain.qsh);
  EXPECT_TRUE(a.chain.multiTap);
  EXPECT_TRUE(a.quiet);
  // No output was named, so the path comes from the input: in.wav drops its extension, gains
  // -binaural and gets .wav back.
  EXPECT_EQ(DefaultOutputPath(a), "in-binaural.wav");

  const RenderOptions b = Parse({"--room=0", "music.wav", "loud.wav"});
  EXPECT_EQ(b.chain.roomSize, 0u);
  EXPECT_EQ(b.output, "loud.wav");
  EXPECT_TRUE(b.chain.qsh);
  EXPECT_FALSE(b.chain.multiTap);

  const RenderOptions c = Parse({"-o", "x/y.wav"});
  EXPECT_TRUE(c.input.empty());
  // A named output wins even without an input; with neither, a fixed path under out/ is used.
  EXPECT_EQ(DefaultOutputPath(c), "x/y.wav");
  EXPECT_EQ(DefaultOutputPath(Parse({})), "out/corvane-default-binaural.wav");
  EXPECT_TRUE(Parse({"--help"}).help);
}

TEST(RenderOptions, RefuseWhatTheyDoNotKnow) {
  // In turn: an unknown room name, a missing value, a variant out of range, a switch value that is
  // neither on nor off, an unknown option, a third file, and an output given both by position and
  // by -o.
  for (std::vector<const char*> bad : std::vector<std::vector<const char*>>{
           {"--room", "huge"}, {"--room"}, {"--variant", "2"}, {"--qsh=maybe"}, {"--loud"}, {"a.wav", "b.wav", "c.wav"},
           {"a.wav", "b.wav", "-o", "c.wav"}}) {
    Parse(bad, false);
  }
  EXPECT_NE(RenderUsage("corvane-render").find("--room"), std::string::npos);
}

// ---- the test signal ----------------------------------------------------------------------------

// One sound per speaker and round, one after the other, each only on its own channel.
TEST(TestSignal, VisitsEverySpeakerInTurn) {
  const std::vector<TestSignalEvent> events = TestSignalEvents();
  // Two rounds of eight speakers, hence e % 8 below: event 9 is channel 2 again.
  ASSERT_EQ(events.size(), 16u);
  // In 7.1 channel order this goes clockwise from front left through centre, front right, side
  // right, back right, back left and side left, with the low channel last.
  const std::vector<int> path = {0, 2, 1, 7, 5, 4, 6, 3};
  const std::vector<int32_t> signal = MakeTestSignal();
  for (std::size_t e = 0; e < events.size(); ++e) {
    const TestSignalEvent& ev = events[e];
    EXPECT_EQ(ev.channel, path[e % 8]);
    if (e > 0) {
      // A start equal to the previous end passes. Without overlap each window holds one sound,
      // which the silence check below depends on.
      EXPECT_GE(ev.start, events[e - 1].start + events[e - 1].length);
    }
    for (int c = 0; c < kTestSignalChannels; ++c) {
      double energy = 0.0;
      for (DWORD i = ev.start; i < ev.start + ev.length; ++i) {
        const double v = signal[static_cast<std::size_t>(i) * kTestSignalChannels + c] / 2147483648.0;
        energy += v * v;
      }
      // Untouched samples are integer zeros, so the other seven channels can be held to exactly
      // 0.0 without a tolerance.
      if (c == ev.channel) EXPECT_GT(energy, 1.0) << "event " << e;
      else EXPECT_EQ(energy, 0.0) << "event " << e << " channel " << c;
    }
  }
}

// ---- bad input ----------------------------------------------------------------------------------

struct BadInputCase {
  const char* name;
  int channels, rate, format;  // channels 0: no file at all
  const char* message;
};

class BadInput : public testing::TestWithParam<BadInputCase> {};

// Each refusal says why, ends with status 1 and leaves nothing in the output's folder.
TEST_P(BadInput, EndsWithAMessageAndNoOutput) {
  const BadInputCase& t = GetParam();
  ScratchDir dir;
  RenderOptions options;
  options.input = dir.File("in.wav");
  options.output = dir.File("out.wav");
  if (t.channels != 0) WriteWav(options.input, t.channels, t.rate, t.format, 1000);
  std::FILE* errors = std::tmpfile();
  EXPECT_EQ(RunRender(options, stdout, errors), kExitFailure);
  std::rewind(errors);
  char text[512] = {};
  // One byte is kept back so the zero-filled array stays terminated; text past 511 bytes is cut
  // off.
  std::fread(text, 1, sizeof text - 1, errors);
  std::fclose(errors);
  EXPECT_NE(std::string(text).find(t.message), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(options.output));
  // Catches a leftover under any other name, such as a temporary file. For the Missing row the
  // folder should be empty, and the loop then checks nothing.
  for (const std::string& name : dir.Names()) EXPECT_EQ(name, "in.wav");
}

const BadInputCase kBadInputs[] = {
    {"Missing", 0, 0, 0, "cannot read"},
    {"NineChannels", 9, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "has 9 channels"},
    {"RateNotTaken", 2, 32000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "32000 Hz"},
    {"FloatSamples", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "integer PCM"},
    {"EightBitSamples", 2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "integer PCM"},
};
INSTANTIATE_TEST_SUITE_P(Files, BadInput, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInputCase>& info) { return std::string(info.param.name); });

// An output that cannot be created fails cleanly; nothing half-written stays.
TEST(RenderTool, FailsCleanlyWhenTheOutputCannotBeWritten) {
  ScratchDir dir;
  RenderOptions options;
  options.input = dir.File("in.wav");
  WriteWav(options.input, 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4410);
  // A path through a regular file fails for every user, unlike a write-protected folder, which
  // root may still write to.
  options.output = dir.File("in.wav/out.wav");  // a folder inside a file
  options.quiet = true;
  std::FILE* errors = std::tmpfile();
  EXPECT_EQ(RunRender(options, stdout, errors), kExitFailure);
  std::fclose(errors);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"in.wav"});
}

// ---- whole renders ------------------------------------------------------------------------------

TEST(RenderTool, RendersAShortFileAtItsRateAndWidthWithATail) {
  ScratchDir dir;
  RenderOptions options;
  options.input = dir.File("short.wav");
  options.quiet = true;
  WriteWav(options.input, 6, 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 9600);
  ASSERT_EQ(RunRender(options, stdout, stderr), kExitOk);
  const render_test::WavContent out = ReadWav(dir.File("short-binaural.wav"));
  EXPECT_EQ(out.info.channels, 2);
  EXPECT_EQ(out.info.samplerate, 96000);
  EXPECT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  // The tail is one second at the file's own rate: 9600 + 96000 = 105600 frames.
  EXPECT_EQ(out.info.frames, 9600 + 96000);
  double energy = 0.0;
  for (float v : out.samples) energy += static_cast<double>(v) * v;
  EXPECT_GT(energy, 1.0);
  EXPECT_EQ(dir.Names().size(), 2u) << "no temporary file stays";
}

// The built-in signal end to end: every sound comes out on the side of its speaker; the centre
// between the ears; the low channel in both ears.
TEST(RenderTool, PlacesEachSoundOfTheTestSignalOnItsSide) {
  ScratchDir dir;
  RenderOptions options;
  // The input stays empty, which selects the built-in signal.
  options.output = dir.File("default.wav");
  options.quiet = true;
  ASSERT_EQ(RunRender(options, stdout, stderr), kExitOk);
  const render_test::WavContent out = ReadWav(options.output);
  // Event positions are frame numbers at this rate, so the windows below fit only if the output
  // keeps it.
  ASSERT_EQ(out.info.samplerate, static_cast<int>(kTestSignalRate));
  for (const TestSignalEvent& e : TestSignalEvents()) {
    double left = 0.0, right = 0.0;
    // The signal's frame numbers index the output directly, so a tail ringing over from the
    // preceding sound counts towards this window too.
    for (DWORD i = e.start; i < e.start + e.length; ++i) {
      left += out.samples[2 * i] * out.samples[2 * i];
      right += out.samples[2 * i + 1] * out.samples[2 * i + 1];
    }
    ASSERT_GT(left + right, 0.01) << "channel " << e.channel;
    const double ratio = left / right;
    switch (e.channel) {
      // Left speakers need more than 1.5 times the right ear's energy; right speakers get the
      // mirrored bound, about 0.67.
      case 0: case 4: case 6: EXPECT_GT(ratio, 1.5) << "channel " << e.channel; break;
      case 1: case 5: case 7: EXPECT_LT(ratio, 1 / 1.5) << "channel " << e.channel; break;
      case 2: EXPECT_NEAR(ratio, 1.0, 0.3) << "channel " << e.channel; break;
      // Only channel 3 gets here; within 2 of 0 in log2 means a ratio between 1/4 and 4.
      default: EXPECT_NEAR(std::log2(ratio), 0.0, 2.0) << "channel " << e.channel; break;
    }
  }
}

}  // namespace
