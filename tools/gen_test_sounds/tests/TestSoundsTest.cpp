/*
 * Checks the generated sound files twice: as raw WAV bytes, and as input to the library's
 * test-sound call. The first test reads each file from the build's sound folder and compares size,
 * header fields, first sample, peak and measured pitch. The second copies the same bytes into the
 * simulated program folder, has the library play them by their Windows path, and looks at what the
 * simulation recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_files.h"
#include "quenlink/SimQuenlink.h"
#include "win32/module.h"

namespace {

// The order matters: the tests pick results by position, with 0 the front left and 3 the
// subwoofer.
constexpr const char* kNames[] = {"L-Front", "R-Front", "Center", "Subwoofer",
                                  "L-BackSurround", "R-BackSurround", "L-Surround", "R-Surround"};

// A file that cannot be opened gives an empty string, which the size check or the play call then
// has to catch.
std::string Bytes(const std::string& name) {
  std::string path = CORVANE_SOUND_DIR;
  path += '/';
  path += name;
  path += ".wav";
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Pitch from the zero crossings of the steady middle of the tone.
double Pitch(const std::string& wave) {
  const size_t first = 44 + 2 * 9600, count = 9600;  // 0.2 s to 0.4 s
  int crossings = 0;
  std::int16_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    std::int16_t sample;
    std::memcpy(&sample, wave.data() + first + 2 * i, 2);
    // The first sample has no predecessor, so it only sets the starting sign.
    if (i > 0 && (previous < 0) != (sample < 0)) ++crossings;
    previous = sample;
  }
  // Two sign changes make one cycle: 440 Hz gives about 176 in 0.2 s, and 176 / 2 / 0.2 = 440. One
  // crossing more or less shifts the result by 2.5 Hz, hence the tolerance of 5 in the test.
  return crossings / 2.0 / (count / 48000.0);
}

TEST(TestSounds, EightMonoTonesEachAtItsOwnPitch) {
  std::vector<double> pitches;
  for (const char* name : kNames) {
    const std::string wave = Bytes(name);
    // Must stop the test on a mismatch, because the reads below use fixed offsets into these
    // bytes.
    ASSERT_EQ(wave.size(), 44u + 2u * 36000u) << name;
    EXPECT_EQ(wave.substr(0, 4), "RIFF");
    EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
    std::uint16_t channels, bits;
    std::uint32_t rate;
    std::memcpy(&channels, wave.data() + 22, 2);
    std::memcpy(&rate, wave.data() + 24, 4);
    std::memcpy(&bits, wave.data() + 34, 2);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(bits, 16);
    std::int16_t firstSample, peak = 0;
    std::memcpy(&firstSample, wave.data() + 44, 2);
    EXPECT_EQ(firstSample, 0) << name;  // faded in
    for (size_t at = 44; at < wave.size(); at += 2) {
      std::int16_t sample;
      std::memcpy(&sample, wave.data() + at, 2);
      peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(sample)));
    }
    EXPECT_NEAR(peak, 16384, 2) << name;
    pitches.push_back(Pitch(wave));
  }
  EXPECT_NEAR(pitches[0], 440.0, 5.0);
  EXPECT_NEAR(pitches[3], 55.0, 5.0);
  // The closest two tones are 830.61 and 880 Hz, 49.39 apart, so a limit of 40 leaves room for the
  // coarse pitch measurement.
  for (size_t i = 0; i < pitches.size(); ++i)
    for (size_t j = i + 1; j < pitches.size(); ++j) EXPECT_GT(std::abs(pitches[i] - pitches[j]), 40.0) << i << "," << j;
}

TEST(TestSounds, TheLibraryPlaysThemFromTheProgramsSoundFolder) {
  simql::Install(simql::Fixture::Headset);
  HMODULE library = LoadLibraryW(simql::LibraryPath(true).c_str());
  const auto init = wmod::As<quenlink::VantrelInitFn>(GetProcAddress(library, quenlink::kVantrelInit));
  const auto uninit = wmod::As<quenlink::VantrelUnInitFn>(GetProcAddress(library, quenlink::kVantrelUnInit));
  const auto play = wmod::As<quenlink::PlayTestSoundFn>(GetProcAddress(library, quenlink::kPlayTestSound));
  ASSERT_EQ(init(), 0);
  const quenlink::DeviceIdentity headphone{simql::Endpoints()[0].number, 7, 0, 1};
  for (const char* name : kNames) {
    // The file has to be in place before the play call, which names the same file by its Windows
    // path.
    wtesting::HostWrite("Program Files/Varko/Lumet/sound/" + std::string(name) + ".wav", Bytes(name));
    const std::string path = "C:\\Program Files\\Varko\\Lumet\\sound\\" + std::string(name) + ".wav";
    EXPECT_EQ(play(std::u16string(path.begin(), path.end()).c_str(), 1, &headphone, -1), 0) << name;
  }
  const auto sounds = simql::TestSounds();
  // Guards the indexing below; entry 3 is the subwoofer because the sounds were played in the
  // order of kNames.
  ASSERT_EQ(sounds.size(), 8u);
  EXPECT_EQ(sounds[3].frames, 36000u);
  EXPECT_EQ(sounds[3].channels, 1);
  // Has to come before FreeLibrary, since the function pointers lead into the library.
  EXPECT_EQ(uninit(), 0);
  FreeLibrary(library);
}

}  // namespace
