#include "host/Playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ClockSteps.h"
#include "headset/Headset.h"

namespace host {

namespace {

constexpr UCHAR kFirstOutEndpoint = 0x01;
constexpr UCHAR kLastOutEndpoint = 0x0F;
constexpr ULONG kFramesPerMs = 1;  // one USB frame per millisecond
constexpr ULONG kMsPerSecond = 1000;
constexpr LONGLONG kTicksPerMs = kclock::kPerformanceFrequency / kMsPerSecond;
constexpr int kMonoTarget = 2;  // a mono file plays from the centre

// The headset's OUT packets, as they complete.
class OutCollector {
 public:
  explicit OutCollector(sim::Headset& headset) : m_Headset(headset) {
    m_Headset.SetOutSink([this](UCHAR, ULONG frame, const UCHAR* data, ULONG length) {
      std::lock_guard<std::mutex> guard(m_Lock);
      if (m_Bytes.empty()) m_FirstFrame = frame;
      m_LastFrame = frame;
      m_Bytes.insert(m_Bytes.end(), data, data + length);
    });
  }
  ~OutCollector() { m_Headset.SetOutSink(nullptr); }
  size_t Size() {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Bytes.size();
  }
  // Bytes per millisecond over the packets so far (0 before two frames went by).
  double BytesPerMs() {
    std::lock_guard<std::mutex> guard(m_Lock);
    const ULONG frames = m_LastFrame - m_FirstFrame + 1;
    return frames > 1 ? static_cast<double>(m_Bytes.size()) / frames : 0.0;
  }
  std::vector<UCHAR> Take() {
    m_Headset.SetOutSink(nullptr);
    std::lock_guard<std::mutex> guard(m_Lock);
    return std::move(m_Bytes);
  }

 private:
  sim::Headset& m_Headset;
  std::mutex m_Lock;
  std::vector<UCHAR> m_Bytes;
  ULONG m_FirstFrame = 0;
  ULONG m_LastFrame = 0;
};

// Isochronous OUT transfers of every OUT endpoint: the host plays one pin, so they are its stream's.
ULONGLONG OutTransfers(sim::Headset& headset, bool pending) {
  ULONGLONG count = 0;
  for (UCHAR ep = kFirstOutEndpoint; ep <= kLastOutEndpoint; ++ep)
    count += pending ? headset.PendingTransfers(ep) : headset.CompletedTransfers(ep);
  return count;
}

void StepOneFrame() {
  clocksteps::Settle();
  sim::Headset::RunFrames(kFramesPerMs);
  clocksteps::Settle();
}

// Writes the file's frames (then silence) into the pin's cyclic buffer just ahead of the driver's
// copy position, never over bytes it has not copied yet.
class RingWriter {
 public:
  RingWriter(CPinSession& pin, AudioSource& source, const PcmFormat& pinFormat)
      : m_Pin(pin), m_Source(source), m_Format(pinFormat),
        m_Usable(pin.BufferSize() - pin.BufferSize() % pinFormat.BlockAlign()),
        m_Write(pin.Stream()->CopyPosition()), m_LastCopy(m_Write),
        m_Samples(static_cast<size_t>(m_Usable / pinFormat.BlockAlign()) * source.Format().channels) {}

  // Takes note of what the driver copied since the last call and fills the space it freed.
  bool Fill(std::string* error) {
    const ULONG copy = m_Pin.Stream()->CopyPosition();
    m_Copied += (copy + m_Usable - m_LastCopy) % m_Usable;
    m_LastCopy = copy;
    ULONGLONG space = m_Usable - (m_Written - m_Copied);
    while (space >= m_Format.BlockAlign()) {
      const ULONG frames = static_cast<ULONG>(std::min<ULONGLONG>(space, m_Usable - m_Write) / m_Format.BlockAlign());
      if (!WriteFrames(frames, error)) return false;
      space -= static_cast<ULONGLONG>(frames) * m_Format.BlockAlign();
    }
    return true;
  }
  bool SourceDone() const { return m_SourceDone; }
  ULONGLONG Copied() const { return m_Copied; }

 private:
  bool WriteFrames(ULONG frames, std::string* error) {
    const int channels = m_Source.Format().channels;
    const ULONG sampleBytes = m_Format.bits / 8u;
    UCHAR* at = m_Pin.Buffer() + m_Write;
    std::memset(at, 0, static_cast<size_t>(frames) * m_Format.BlockAlign());
    const sf_count_t read = m_SourceDone ? 0 : m_Source.Read(m_Samples.data(), frames);
    if (m_Source.Failed()) {
      *error = "cannot read the input after " + std::to_string(m_Frames) + " frames";
      return false;
    }
    m_SourceDone = m_SourceDone || read < frames;
    for (sf_count_t i = 0; i < read; ++i)
      for (int c = 0; c < channels; ++c) {
        const int target = channels == 1 && m_Format.channels > 1 ? kMonoTarget : c;
        PackSample(at + i * m_Format.BlockAlign() + target * sampleBytes, m_Samples[i * channels + c], sampleBytes);
      }
    m_Frames += static_cast<ULONGLONG>(read);
    m_Write = (m_Write + frames * m_Format.BlockAlign()) % m_Usable;
    m_Written += static_cast<ULONGLONG>(frames) * m_Format.BlockAlign();
    return true;
  }

  CPinSession& m_Pin;
  AudioSource& m_Source;
  PcmFormat m_Format;
  ULONG m_Usable;
  ULONG m_Write;
  ULONG m_LastCopy;
  ULONGLONG m_Copied = 0;
  ULONGLONG m_Written = 0;
  ULONGLONG m_Frames = 0;
  bool m_SourceDone = false;
  std::vector<int32_t> m_Samples;
};

std::string Describe(const PcmFormat& f) {
  return std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + "-bit PCM at " +
         std::to_string(f.rate) + " Hz";
}

// The file's format, or the same samples in more channels when the filter's stream takes only those.
NTSTATUS OpenRenderPin(CPinSession& pin, const WaveFilter& filter, const SourceFormat& file, PcmFormat* format) {
  *format = {static_cast<WORD>(file.channels), file.rate, file.bits};
  NTSTATUS status = pin.Open(filter, *format);
  for (const AudioRange& range : filter.ranges) {
    if (NT_SUCCESS(status)) break;
    const PcmFormat wider{static_cast<WORD>(range.maxChannels), file.rate, file.bits};
    if (range.maxChannels <= static_cast<ULONG>(file.channels) || !range.Holds(wider)) continue;
    *format = wider;
    status = pin.Open(filter, *format);
  }
  return status;
}

const WaveFilter* FirstFilter(const std::vector<WaveFilter>& filters, bool capture) {
  for (const WaveFilter& f : filters)
    if (f.capture == capture) return &f;
  return nullptr;
}

// Writes whole frames of `bytes` from `offset` (at most `frames`) as `format` into a WAV file.
bool WriteWav(const std::string& path, const std::vector<UCHAR>& bytes, size_t offset, ULONGLONG frames,
              const PcmFormat& format, ULONGLONG* written, std::string* error) {
  const ULONG block = format.BlockAlign();
  const ULONG sampleBytes = format.bits / 8u;
  const ULONGLONG available = bytes.size() > offset ? (bytes.size() - offset) / block : 0;
  *written = std::min(frames, available);
  std::vector<int32_t> samples(static_cast<size_t>(*written) * format.channels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = UnpackSample(&bytes[offset + i * sampleBytes], sampleBytes);
  WavSink sink;
  return sink.Open(path, format.rate, format.bits, format.channels, error) &&
         sink.Write(samples.data(), static_cast<sf_count_t>(*written), error) && sink.Commit(error);
}

// Where a playback stands: the OUT bytes before the file's first frame, and its end.
struct Progress {
  ULONGLONG completedBase;    // OUT transfers completed before the start
  ULONGLONG silentTransfers;  // transfers sent at the start, before the file was written
  ULONGLONG targetBytes;      // pin bytes of the file and its tail
  size_t skip = SIZE_MAX;     // OUT bytes before the file's first frame; SIZE_MAX: not known yet
  ULONGLONG lastTransfer = 0; // once every byte was copied: the transfer that carries the last one
  LONGLONG unpluggedAt = 0;
};

// Steps the clock one frame at a time, keeping the ring filled, until the transfer with the file's
// last frame completed or the headset is pulled.
bool StreamUntilDone(CAdapterRig& rig, RingWriter& writer, OutCollector& out, const PlayOptions& options,
                     Progress* p, PlayResult* result, std::string* error) {
  for (ULONGLONG elapsed = 0;; ++elapsed) {
    if (!writer.Fill(error)) return false;
    const ULONGLONG completed = OutTransfers(*rig.headset, false) - p->completedBase;
    if (p->skip == SIZE_MAX && completed >= p->silentTransfers) p->skip = out.Size();
    if (p->lastTransfer == 0 && p->skip != SIZE_MAX && writer.Copied() >= p->targetBytes)
      p->lastTransfer = completed + OutTransfers(*rig.headset, true);
    if (p->lastTransfer != 0 && completed >= p->lastTransfer) return true;
    if (options.unplugAfterMs >= 0 && elapsed >= static_cast<ULONGLONG>(options.unplugAfterMs)) {
      p->unpluggedAt = kclock::Now();
      rig.Unplug();
      result->unplugged = true;
      return true;
    }
    StepOneFrame();
  }
}

// The OUT packets' format: the pin's samples in as many channels as the bytes per millisecond hold.
PcmFormat DeviceFormat(double bytesPerMs, const PcmFormat& pin) {
  const double blockAlign = bytesPerMs * kMsPerSecond / pin.rate;
  const auto channels = static_cast<WORD>(std::lround(blockAlign / (pin.bits / 8u)));
  return {channels != 0 ? channels : pin.channels, pin.rate, pin.bits};
}

}  // namespace

int Play(CAdapterRig& rig, AudioSource& source, const PlayOptions& options, const std::string& outPath,
         PlayResult* result, std::string* error) {
  const std::vector<WaveFilter> filters = WaveFilters(rig);
  const WaveFilter* filter = FirstFilter(filters, false);
  if (filter == nullptr) {
    *error = "the headset has no render filter";
    return kExitFailure;
  }
  result->filter = filter->name;
  const SourceFormat& file = source.Format();
  // The status reports a headset sends as it starts are handled before a client opens a pin, as a
  // real client comes long after the start: the effect nodes' re-read lands before the stream runs.
  clocksteps::Settle();
  CPinSession pin(rig);
  NTSTATUS status = OpenRenderPin(pin, *filter, file, &result->pinFormat);
  if (!NT_SUCCESS(status)) {
    *error = filter->name + " does not play " + Describe({static_cast<WORD>(file.channels), file.rate, file.bits});
    return kExitFailure;
  }
  OutCollector out(*rig.headset);
  const ULONGLONG completedBase = OutTransfers(*rig.headset, false);
  status = pin.Run();
  // The requests sent at the start were filled before the file's first frame was written.
  const ULONGLONG silentTransfers = OutTransfers(*rig.headset, true);
  if (!NT_SUCCESS(status)) {
    *error = filter->name + " did not start: status " + std::to_string(static_cast<ULONG>(status));
    return kExitFailure;
  }
  RingWriter writer(pin, source, result->pinFormat);
  const ULONGLONG pinFrames =
      static_cast<ULONGLONG>(file.frames) + static_cast<ULONGLONG>(options.tailMs) * file.rate / kMsPerSecond;
  Progress progress{completedBase, silentTransfers, pinFrames * result->pinFormat.BlockAlign()};
  if (!StreamUntilDone(rig, writer, out, options, &progress, result, error)) return kExitFailure;
  const double bytesPerMs = out.BytesPerMs();
  pin.Close();
  if (result->unplugged) result->removalMs = static_cast<ULONGLONG>((kclock::Now() - progress.unpluggedAt) / kTicksPerMs);
  const std::vector<UCHAR> bytes = out.Take();
  result->deviceFormat = DeviceFormat(bytesPerMs, result->pinFormat);
  const size_t skip = progress.skip == SIZE_MAX ? bytes.size() : progress.skip;
  return WriteWav(outPath, bytes, skip, pinFrames, result->deviceFormat, &result->outFrames, error) ? kExitOk
                                                                                                     : kExitFailure;
}

int Record(CAdapterRig& rig, ULONG seconds, const std::string& outPath, PcmFormat* format, std::string* error) {
  const std::vector<WaveFilter> filters = WaveFilters(rig);
  const WaveFilter* filter = FirstFilter(filters, true);
  if (filter == nullptr) {
    *error = "the headset has no capture filter";
    return kExitFailure;
  }
  CPinSession pin(rig);
  NTSTATUS status = STATUS_NO_MATCH;
  for (const AudioRange& range : filter->ranges) {
    const DWORD rate = range.minRate <= 48000 && range.maxRate >= 48000 ? 48000 : range.maxRate;
    *format = {static_cast<WORD>(range.maxChannels), rate, static_cast<WORD>(range.maxBits)};
    status = pin.Open(*filter, *format);
    if (NT_SUCCESS(status)) break;
  }
  if (NT_SUCCESS(status)) status = pin.Run();
  if (!NT_SUCCESS(status)) {
    *error = filter->name + " did not start recording: status " + std::to_string(static_cast<ULONG>(status));
    return kExitFailure;
  }
  const ULONG usable = pin.BufferSize() - pin.BufferSize() % format->BlockAlign();
  const ULONGLONG wanted = static_cast<ULONGLONG>(seconds) * format->rate * format->BlockAlign();
  std::vector<UCHAR> bytes;
  ULONG read = pin.Stream()->CopyPosition();
  while (bytes.size() < wanted) {
    StepOneFrame();
    const ULONG written = pin.Stream()->CopyPosition();
    for (; read != written; read = (read + 1) % usable) bytes.push_back(pin.Buffer()[read]);
  }
  pin.Close();
  ULONGLONG frames = 0;
  return WriteWav(outPath, bytes, 0, wanted / format->BlockAlign(), *format, &frames, error) ? kExitOk : kExitFailure;
}

}  // namespace host
