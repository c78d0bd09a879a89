#pragma once
// Files for the render tool's tests: a scratch folder per test and WAV files made on the spot.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace render_test {

// A folder of its own, removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-render-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// Writes `frames` frames of a quiet tone on every channel.
inline void WriteWav(const std::string& path, int channels, int rate, int format, int frames) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) samples[i * channels + c] = 0.2f * std::sin(0.05f * i * (c + 1));
  sf_writef_float(file, samples.data(), frames);
  sf_close(file);
}

struct WavContent {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved
};

inline WavContent ReadWav(const std::string& path) {
  WavContent content;
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &content.info);
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return content;
  content.samples.resize(static_cast<std::size_t>(content.info.frames) * content.info.channels);
  sf_readf_float(file, content.samples.data(), content.info.frames);
  sf_close(file);
  return content;
}

}  // namespace render_test
