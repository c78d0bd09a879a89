#pragma once
// Audio in and out of the render tool. Samples travel as 32-bit integers, left-justified (full scale
// is 2^31 whatever the file's sample width), interleaved.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/ntdef.h"

struct SourceFormat {
  int channels = 0;
  DWORD rate = 0;
  WORD bits = 0;        // 16, 24 or 32
  sf_count_t frames = 0;
};

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  virtual const SourceFormat& Format() const = 0;
  // Reads up to `frames` frames; returns the frames read (0 at the end or on a read error).
  virtual sf_count_t Read(int32_t* interleaved, sf_count_t frames) = 0;
  // True when a read failed (as opposed to the end of the file).
  virtual bool Failed() const { return false; }
};

// One sample between its 32-bit left-justified form and `bytes` (2, 3 or 4) little-endian bytes of
// a device buffer.
void PackSample(BYTE* to, int32_t value, ULONG bytes);
int32_t UnpackSample(const BYTE* from, ULONG bytes);

// Opens a WAV (or any file libsndfile reads) of 1 to 8 channels of 16-, 24- or 32-bit PCM at a
// rate the chain takes. nullptr, with a message naming the file and the reason, otherwise.
std::unique_ptr<AudioSource> OpenWavSource(const std::string& path, std::string* error);

// Samples already in memory.
std::unique_ptr<AudioSource> MakeMemorySource(const SourceFormat& format, std::vector<int32_t> samples);

// Writes a WAV file under a temporary name next to the target and renames it into place on
// Commit, so that the target name never holds a partial file. Without a Commit the destructor
// removes the temporary file.
class WavSink {
 public:
  WavSink() = default;
  ~WavSink();
  WavSink(const WavSink&) = delete;
  WavSink& operator=(const WavSink&) = delete;

  bool Open(const std::string& path, DWORD rate, WORD bits, int channels, std::string* error);
  bool Write(const int32_t* interleaved, sf_count_t frames, std::string* error);
  bool Commit(std::string* error);
  const std::string& TemporaryPath() const { return m_Temporary; }

 private:
  void Discard();

  SNDFILE* m_File = nullptr;
  std::string m_Path;
  std::string m_Temporary;
};
