// Writes the eight channel test sounds of the control panel: one short tone burst per speaker, each
// at its own pitch (the subwoofer's low), mono 16-bit PCM at 48 kHz, faded in and out so that no
// click is heard. Usage: gen_test_sounds <output folder>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr double kToneSeconds = 0.6;
constexpr double kSilenceSeconds = 0.15;
constexpr double kFadeSeconds = 0.02;
constexpr double kAmplitude = 0.5;  // -6 dBFS
constexpr double kPi = 3.14159265358979323846;

struct Sound {
  const char* file;
  double frequency;
};

constexpr std::array<Sound, 8> kSounds = {{
    {"L-Front.wav", 440.0},
    {"R-Front.wav", 554.37},
    {"Center.wav", 659.26},
    {"Subwoofer.wav", 55.0},
    {"L-BackSurround.wav", 880.0},
    {"R-BackSurround.wav", 987.77},
    {"L-Surround.wav", 739.99},
    {"R-Surround.wav", 830.61},
}};

// Gives 28800 tone frames followed by 7200 frames of silence, 36000 in all; the silence is the
// zero-filled end of the buffer, which the loop does not reach.
std::vector<std::int16_t> Tone(double frequency) {
  const auto toneFrames = static_cast<std::size_t>(kToneSeconds * kRate);
  const auto fadeFrames = static_cast<std::size_t>(kFadeSeconds * kRate);
  std::vector<std::int16_t> samples(toneFrames + static_cast<std::size_t>(kSilenceSeconds * kRate), 0);
  for (std::size_t i = 0; i < toneFrames; ++i) {
    // Distance to the nearer end of the tone, 0 at both the first and the last tone frame, so one
    // raised-cosine formula serves both fades: gain 0 at edge 0, 0.5 at 480, and full from 960 on.
    const std::size_t edge = std::min(i, toneFrames - 1 - i);
    const double fade = edge < fadeFrames ? 0.5 - 0.5 * std::cos(kPi * static_cast<double>(edge) / fadeFrames) : 1.0;
    const double value = kAmplitude * fade * std::sin(2.0 * kPi * frequency * static_cast<double>(i) / kRate);
    // The largest magnitude is 0.5 * 32767 = 16383.5, which rounds to 16384 and so fits 16 bits.
    samples[i] = static_cast<std::int16_t>(std::lround(value * 32767.0));
  }
  return samples;
}

// Shifts the bytes out lowest first, so the result does not depend on the machine's byte order:
// 48000 (0xBB80) in four bytes is 80 BB 00 00.
void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Wave(const std::vector<std::int16_t>& samples) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  // The RIFF size leaves out its own eight-byte chunk head: 72000 data bytes give 72036 in a file
  // of 72044.
  PutLittleEndian(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLittleEndian(out, 16, 4);
  PutLittleEndian(out, 1, 2);  // PCM
  PutLittleEndian(out, 1, 2);  // mono
  PutLittleEndian(out, kRate, 4);
  PutLittleEndian(out, kRate * 2, 4);
  PutLittleEndian(out, 2, 2);
  PutLittleEndian(out, 16, 2);
  out += "data";
  PutLittleEndian(out, dataBytes, 4);
  for (std::int16_t sample : samples) PutLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: gen_test_sounds <output folder>\n");
    return 2;
  }
  for (const Sound& sound : kSounds) {
    const std::string path = std::string(argv[1]) + "/" + sound.file;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << Wave(Tone(sound.frequency));
    // A failed open leaves the stream in a failed state, so this check covers it too. The folder
    // is not created, and files written before a failure stay.
    if (!out) {
      std::fprintf(stderr, "gen_test_sounds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
