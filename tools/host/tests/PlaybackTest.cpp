// The host's playback and recording on simulated headsets loaded through the driver's entry points:
// what the headset receives is the file, sample for sample; a headset pulled during playback leaves
// nothing behind; a recording carries the headset's pattern in order.

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "headset/Models.h"
#include "host/Playback.h"

namespace {

namespace fs = std::filesystem;

// A file in a folder of its own that goes with the test.
class TempFiles {
 public:
  // The process id keeps test processes running side by side apart. Tests within one process get
  // the same folder name, which works because each removes its folder before the next begins.
  TempFiles() : m_Dir(fs::temp_directory_path() / ("corvane-host-" + std::to_string(getpid()))) {
    fs::create_directories(m_Dir);
  }
  ~TempFiles() { fs::remove_all(m_Dir); }
  std::string Path(const std::string& name) const { return (m_Dir / name).string(); }

 private:
  fs::path m_Dir;
};

// Returns the samples interleaved, frames times channels of them. On a failed open it returns an
// empty vector and leaves the format as it was; EXPECT is used because ASSERT cannot return from a
// function with a value.
std::vector<int32_t> Samples(const std::string& path, SourceFormat* format) {
  std::string error;
  std::unique_ptr<AudioSource> source = OpenWavSource(path, &error);
  EXPECT_NE(source, nullptr) << error;
  if (source == nullptr) return {};
  *format = source->Format();
  std::vector<int32_t> samples(static_cast<size_t>(format->frames) * format->channels);
  source->Read(samples.data(), format->frames);
  return samples;
}

// A ramp with a pseudo-random low part: every sample differs from its neighbours.
std::vector<int32_t> Signal(int channels, sf_count_t frames) {
  std::vector<int32_t> samples(static_cast<size_t>(frames) * channels);
  uint32_t noise = 0x2468ACE1;
  for (size_t i = 0; i < samples.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    // Both terms have their low 16 bits clear, so a 16-bit file holds every sample exactly and the
    // comparison can ask for equality.
    samples[i] = static_cast<int32_t>((static_cast<uint32_t>(i) << 20) ^ (noise & 0xFFFF0000u));
  }
  return samples;
}

// A failed ASSERT leaves only this helper; the calling test goes on and then fails on the missing
// input.
void WriteSignal(const std::string& path, int channels, DWORD rate, WORD bits, sf_count_t frames) {
  WavSink sink;
  std::string error;
  const std::vector<int32_t> samples = Signal(channels, frames);
  ASSERT_TRUE(sink.Open(path, rate, bits, channels, &error) && sink.Write(samples.data(), frames, &error) &&
              sink.Commit(&error))
      << error;
}

// Builds the rig but does not start it, so each test can assert the status of Start itself.
struct Machine {
  explicit Machine(const std::string& name) {
    kclock::SetMode(kclock::Mode::Manual);
    sim::HeadsetModel model;
    EXPECT_TRUE(sim::FindModel(name, &model)) << name;
    rig = std::make_unique<CAdapterRig>(model.config);
    // Runs while the local model is still alive and before the test calls Start.
    if (model.setUp) model.setUp(*rig->headset);
  }
  std::unique_ptr<CAdapterRig> rig;
};

struct PlayCase {
  const char* model;
  int channels;
  DWORD rate;
  WORD bits;
};

void PrintTo(const PlayCase& c, std::ostream* os) { *os << c.model << " " << c.rate; }

class HostPlayback : public testing::TestWithParam<PlayCase> {};

TEST_P(HostPlayback, TheHeadsetReceivesTheFileSampleForSample) {
  const PlayCase& c = GetParam();
  // Declared first and therefore destroyed last, after the audio source and the rig are gone.
  TempFiles files;
  // Three tenths of a second, a whole number of frames at both rates used: 14400 at 48000 Hz and
  // 13230 at 44100 Hz.
  WriteSignal(files.Path("in.wav"), c.channels, c.rate, c.bits, c.rate * 3 / 10);
  Machine machine(c.model);
  ASSERT_EQ(machine.rig->Start(), STATUS_SUCCESS);
  std::string error;
  std::unique_ptr<AudioSource> source = OpenWavSource(files.Path("in.wav"), &error);
  ASSERT_NE(source, nullptr) << error;
  host::PlayResult result;
  ASSERT_EQ(host::Play(*machine.rig, *source, {}, files.Path("out.wav"), &result, &error), host::kExitOk) << error;
  EXPECT_FALSE(result.unplugged);
  SourceFormat in{}, out{};
  const std::vector<int32_t> sent = Samples(files.Path("in.wav"), &in);
  const std::vector<int32_t> received = Samples(files.Path("out.wav"), &out);
  EXPECT_EQ(out.channels, in.channels);
  EXPECT_EQ(out.rate, in.rate);
  EXPECT_EQ(out.bits, in.bits);
  // Stops the test on a length mismatch, so the loop below cannot index past the shorter vector.
  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(received[i], sent[i]) << "sample " << i;
}

// At 44100 Hz a millisecond holds 44.1 frames, so packets cannot all carry the same amount. Play
// must still find two channels from the average: 176.4 bytes per millisecond is 4 bytes per frame,
// or two 16-bit samples.
INSTANTIATE_TEST_SUITE_P(Generic, HostPlayback,
                         testing::Values(PlayCase{"stereo", 2, 48000, 16}, PlayCase{"stereo", 2, 44100, 16},
                                         PlayCase{"surround", 8, 48000, 16}));

TEST(HostUnplug, AHeadsetPulledDuringPlaybackIsRemovedOnceThePinCloses) {
  TempFiles files;
  // One second of audio, so the unplug at 200 ms falls well before the end.
  WriteSignal(files.Path("in.wav"), 2, 48000, 16, 48000);
  Machine machine("stereo");
  ASSERT_EQ(machine.rig->Start(), STATUS_SUCCESS);
  std::string error;
  std::unique_ptr<AudioSource> source = OpenWavSource(files.Path("in.wav"), &error);
  host::PlayOptions options;
  options.unplugAfterMs = 200;
  host::PlayResult result;
  ASSERT_EQ(host::Play(*machine.rig, *source, options, files.Path("out.wav"), &result, &error), host::kExitOk)
      << error;
  EXPECT_TRUE(result.unplugged);
  // The span is read from the simulated clock and includes closing the pin, during which that
  // clock moves.
  EXPECT_LT(result.removalMs, 100u) << "simulated time from the unplug until everything was closed";
  EXPECT_GT(result.outFrames, 0u);
  // The limit is 9600 frames, what 200 ms holds at 48000 Hz. Fewer must arrive, since the silence
  // sent at the start is cut from the output.
  EXPECT_LT(result.outFrames, 48000u * 200 / 1000);
  EXPECT_EQ(machine.rig->pnp.State(machine.rig->Pdo()), kos::DeviceState::Removed)
      << "the removal follows the last close";
  EXPECT_EQ(machine.rig->Fdo(), nullptr);
}

TEST(HostRecord, ARecordingCarriesTheHeadsetsPatternInOrder) {
  TempFiles files;
  Machine machine("stereo");
  ASSERT_EQ(machine.rig->Start(), STATUS_SUCCESS);
  host::PcmFormat format;
  std::string error;
  ASSERT_EQ(host::Record(*machine.rig, 1, files.Path("rec.wav"), &format, &error), host::kExitOk) << error;
  SourceFormat rec{};
  const std::vector<int32_t> samples = Samples(files.Path("rec.wav"), &rec);
  // Record collects past the second it was asked for and the writer trims to whole frames, so the
  // count is exact. A wrong count stops the test before samples are indexed.
  ASSERT_EQ(rec.frames, static_cast<sf_count_t>(format.rate));
  // The headset's IN samples count frames: channel c of frame n is n * 8 + c (cut to the sample).
  const ULONG shift = 32 - format.bits;
  // The headset's count is already under way when recording starts, so the first sample sets the
  // base. The unsigned cast makes the shift bring in zeros instead of sign bits.
  const auto first = static_cast<uint32_t>(samples[0]) >> shift;
  for (sf_count_t n = 0; n < rec.frames; ++n)
    for (int ch = 0; ch < rec.channels; ++ch) {
      // The mask lets the count wrap as the sample does: at 16 bits, n * 8 reaches 65536 at frame
      // 8192 and the pattern starts over.
      const uint32_t expected = (first + static_cast<uint32_t>(n) * 8 + ch) & ((1u << format.bits) - 1);
      ASSERT_EQ(static_cast<uint32_t>(samples[n * rec.channels + ch]) >> shift, expected) << "frame " << n;
    }
}

}  // namespace
