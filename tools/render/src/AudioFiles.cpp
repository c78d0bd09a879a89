/*
 * Moves audio between WAV files or memory and interleaved 32-bit left-justified samples, the form
 * the render loop works in. A source is opened or built once, describes its format and is then
 * read forward, block by block; a short read means the end, or a broken file if Failed says so.
 * The sink writes under a temporary name and gives the file its real name only in Commit, so the
 * order is Open, Write, Commit, and a sink destroyed without Commit removes its partial file.
 */
#include "render/AudioFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "render/RenderChain.h"

namespace {

constexpr int kMaxChannels = 8;

// The PCM sample widths the chain runs and their libsndfile sub-formats.
struct SampleWidth {
  int subtype;
  WORD bits;
};
constexpr SampleWidth kWidths[] = {{SF_FORMAT_PCM_16, 16}, {SF_FORMAT_PCM_24, 24}, {SF_FORMAT_PCM_32, 32}};

// 0 marks a sub-format outside the table, such as float, which OpenWavSource turns into an error.
WORD BitsOf(int subtype) {
  for (const SampleWidth& w : kWidths)
    if (w.subtype == subtype) return w.bits;
  return 0;
}

int SubtypeOf(WORD bits) {
  for (const SampleWidth& w : kWidths)
    if (w.bits == bits) return w.subtype;
  return 0;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

class WavSource : public AudioSource {
 public:
  WavSource(SNDFILE* file, const SourceFormat& format) : m_File(file), m_Format(format) {}
  ~WavSource() override { sf_close(m_File); }
  const SourceFormat& Format() const override { return m_Format; }
  sf_count_t Read(int32_t* interleaved, sf_count_t frames) override {
    const sf_count_t read = sf_readf_int(m_File, interleaved, frames);
    // A short read is normal at the end of the file, so it counts as a failure only when
    // libsndfile also reports an error. The flag then stays set.
    if (read < frames && sf_error(m_File) != SF_ERR_NO_ERROR) m_Failed = true;
    return read;
  }
  bool Failed() const override { return m_Failed; }

 private:
  SNDFILE* m_File;
  SourceFormat m_Format;
  bool m_Failed = false;
};

class MemorySource : public AudioSource {
 public:
  MemorySource(const SourceFormat& format, std::vector<int32_t> samples)
      : m_Format(format), m_Samples(std::move(samples)) {
    // The caller's frame count is replaced by the one the samples give: 16 samples in 8 channels
    // make 2 frames. The channel count must not be 0.
    m_Format.frames = static_cast<sf_count_t>(m_Samples.size()) / format.channels;
  }
  const SourceFormat& Format() const override { return m_Format; }
  sf_count_t Read(int32_t* interleaved, sf_count_t frames) override {
    // Clipped to what is left, so a read at the end copies nothing and returns 0.
    const sf_count_t count = std::min(frames, m_Format.frames - m_Position);
    const std::size_t first = static_cast<std::size_t>(m_Position * m_Format.channels);
    std::copy_n(m_Samples.begin() + static_cast<std::ptrdiff_t>(first), count * m_Format.channels, interleaved);
    m_Position += count;
    return count;
  }

 private:
  SourceFormat m_Format;
  std::vector<int32_t> m_Samples;
  sf_count_t m_Position = 0;
};

}  // namespace

// Keeps the top bytes, low byte first, and drops the rest without rounding: 0x12345678 becomes 34
// 12 in two bytes and 56 34 12 in three.
void PackSample(BYTE* to, int32_t value, ULONG bytes) {
  const auto bits = static_cast<uint32_t>(value);
  switch (bytes) {
    case 2: {
      const auto sample = static_cast<int16_t>(value >> 16);
      std::memcpy(to, &sample, sizeof sample);
      break;
    }
    case 3:
      to[0] = static_cast<BYTE>(bits >> 8);
      to[1] = static_cast<BYTE>(bits >> 16);
      to[2] = static_cast<BYTE>(bits >> 24);
      break;
    default:
      std::memcpy(to, &value, sizeof value);
      break;
  }
}

// Undoes PackSample with zeros for the dropped bytes: 56 34 12 comes back as 0x12345600. The
// shifts run on unsigned values because shifting a negative int left is undefined before C++20.
int32_t UnpackSample(const BYTE* from, ULONG bytes) {
  switch (bytes) {
    case 2: {
      int16_t sample;
      std::memcpy(&sample, from, sizeof sample);
      return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(sample)) << 16);
    }
    case 3:
      return static_cast<int32_t>((static_cast<uint32_t>(from[0]) << 8) | (static_cast<uint32_t>(from[1]) << 16) |
                                  (static_cast<uint32_t>(from[2]) << 24));
    default: {
      int32_t sample;
      std::memcpy(&sample, from, sizeof sample);
      return sample;
    }
  }
}

std::unique_ptr<AudioSource> OpenWavSource(const std::string& path, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    *error = "cannot read " + Quoted(path) + ": " + sf_strerror(nullptr);
    return nullptr;
  }
  SourceFormat format{info.channels, static_cast<DWORD>(info.samplerate), BitsOf(info.format & SF_FORMAT_SUBMASK),
                      info.frames};
  std::string problem;
  if (info.channels < 1 || info.channels > kMaxChannels) {
    problem = Quoted(path) + " has " + std::to_string(info.channels) + " channels; the chain takes 1 to 8";
  } else if (!ChainTakesRate(format.rate)) {
    problem = Quoted(path) + " is at " + std::to_string(info.samplerate) + " Hz; the chain takes " + ChainRateList() +
             " Hz";
  } else if (format.bits == 0) {
    problem = Quoted(path) + " does not hold 16-, 24- or 32-bit integer PCM samples";
  }
  if (!problem.empty()) {
    *error = problem;
    // No WavSource owns the handle yet, so it has to be closed here.
    sf_close(file);
    return nullptr;
  }
  return std::make_unique<WavSource>(file, format);
}

std::unique_ptr<AudioSource> MakeMemorySource(const SourceFormat& format, std::vector<int32_t> samples) {
  return std::make_unique<MemorySource>(format, std::move(samples));
}

WavSink::~WavSink() { Discard(); }

bool WavSink::Open(const std::string& path, DWORD rate, WORD bits, int channels, std::string* error) {
  Discard();
  const std::filesystem::path target(path);
  if (target.has_parent_path()) {
    // A failure here is not reported at once; sf_open then fails on the missing directory and
    // supplies the message.
    std::error_code ignored;
    std::filesystem::create_directories(target.parent_path(), ignored);
  }
  m_Path = path;
  // Next to the target, so the rename in Commit stays within one directory; the process id keeps
  // parallel runs apart.
  m_Temporary = path + ".partial-" + std::to_string(getpid());
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SubtypeOf(bits);
  m_File = sf_open(m_Temporary.c_str(), SFM_WRITE, &info);
  if (m_File == nullptr) {
    *error = "cannot write " + Quoted(path) + ": " + sf_strerror(nullptr);
    m_Temporary.clear();
    return false;
  }
  return true;
}

bool WavSink::Write(const int32_t* interleaved, sf_count_t frames, std::string* error) {
  if (m_File != nullptr && sf_writef_int(m_File, interleaved, frames) == frames) return true;
  *error = "cannot write " + Quoted(m_Path) + ": " + (m_File != nullptr ? sf_strerror(m_File) : "not open");
  return false;
}

bool WavSink::Commit(std::string* error) {
  if (m_File == nullptr) {
    *error = "cannot write " + Quoted(m_Path) + ": not open";
    return false;
  }
  // Closing comes first because libsndfile completes the file then; the rename afterwards replaces
  // an earlier output in one step.
  const int closed = sf_close(m_File);
  m_File = nullptr;
  if (closed != 0 || std::rename(m_Temporary.c_str(), m_Path.c_str()) != 0) {
    *error = "cannot write " + Quoted(m_Path) + ": " + std::strerror(errno);
    Discard();
    return false;
  }
  m_Temporary.clear();
  return true;
}

// Clears both members as it goes, so it can be called in any state and a second call does nothing.
void WavSink::Discard() {
  if (m_File != nullptr) sf_close(m_File);
  m_File = nullptr;
  if (!m_Temporary.empty()) std::remove(m_Temporary.c_str());
  m_Temporary.clear();
}
