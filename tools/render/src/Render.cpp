/*
 * Turns the command line into options and runs one render from input to finished file. RunRender
 * opens the source first, because its rate and sample width set up both the chain and the sink,
 * then hands all three to Stream. Stream feeds the chain requests of the size the driver would
 * send: first a silent lead, then the input, then a silent tail. The result is committed only
 * after the last request, so an error or a stop request leaves no output. A signal handler reaches
 * the loop through one flag, which is read between requests.
 */
#include "render/Render.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "render/AudioFiles.h"
#include "render/TestSignal.h"
#include "stream/WaveCyclicStream.h"

namespace {

// Written from a signal handler and read by the loop in Stream; volatile sig_atomic_t is the type
// the language allows for that.
volatile std::sig_atomic_t g_StopRequested = 0;

constexpr const char* kDefaultOutput = "out/corvane-default-binaural.wav";
constexpr const char* kOutputSuffix = "-binaural.wav";
// Requests as the driver's wave pins send them: 5 ms each, and at the start the ones put in flight
// before the client's first frame, which carry silence.
constexpr ULONGLONG kMsPerSecond = 1000;
// A stream frame lasts one millisecond, so the number of frames in a request is also its length in
// milliseconds.
constexpr ULONGLONG kMsPerRequest = CWaveCyclicStream::kOwnFramesPerRequest;
constexpr ULONG kLeadRequests = CWaveCyclicStream::kOwnRequestsInFlight;
constexpr double kTailSeconds = 1.0;       // silence after the input, so the room can ring out
constexpr double kProgressAboveSeconds = 60.0;
constexpr int kMonoTarget = 2;             // a mono file plays from the centre speaker

// The position in this list is the value handed to the surround node, so the order matters.
const char* const kRoomNames[] = {"large", "medium", "small"};

// ---- options ------------------------------------------------------------------------------------

const char* RoomName(ULONG room) { return room < std::size(kRoomNames) ? kRoomNames[room] : "medium"; }

// Leaves *on as it was when the value is not one of the four accepted words.
bool ParseSwitch(const std::string& value, bool* on) {
  if (value == "on" || value == "1") *on = true;
  else if (value == "off" || value == "0") *on = false;
  else return false;
  return true;
}

// Takes the name or its number, so "small" and "2" both give 2. An unknown value leaves *room
// alone.
bool ParseRoom(const std::string& value, ULONG* room) {
  for (ULONG i = 0; i < std::size(kRoomNames); ++i) {
    if (value == kRoomNames[i] || value == std::to_string(i)) {
      *room = i;
      return true;
    }
  }
  return false;
}

bool ParseVariant(const std::string& value, ULONG* variant) {
  if (value != "0" && value != "1") return false;
  *variant = value == "1" ? 1 : 0;
  return true;
}

// The file's channel c goes to stream channel Target(c): the driver's order, a mono file to centre.
int Target(int channel, int channels) { return channels == 1 ? kMonoTarget : channel; }

// ---- progress -------------------------------------------------------------------------------------

class Progress {
 public:
  Progress(std::FILE* out, sf_count_t total, bool shown)
      : m_Out(out), m_Total(total), m_Shown(shown), m_Terminal(isatty(fileno(out)) != 0) {}
  void Update(sf_count_t done) {
    if (!m_Shown) return;
    // The total includes the one-second tail, so it is above 0 even for an empty input.
    const int percent = static_cast<int>(100 * done / m_Total);
    const int step = m_Terminal ? 1 : 10;
    // Prints only when a new step is reached: every percent on a terminal, every ten in a log.
    // From the starting -1, a terminal shows 0% at once (-1 / 1 is -1), while a log starts at 10%,
    // because -1 / 10 is already 0.
    if (percent / step == m_Last / step) return;
    m_Last = percent;
    if (m_Terminal) std::fprintf(m_Out, "\rrendering %3d%%", percent);
    else std::fprintf(m_Out, "rendering %3d%%\n", percent);
    std::fflush(m_Out);
  }
  void End() {
    if (m_Shown && m_Terminal) std::fprintf(m_Out, "\n");
  }

 private:
  std::FILE* m_Out;
  sf_count_t m_Total;
  bool m_Shown;
  bool m_Terminal;
  int m_Last = -1;
};

std::unique_ptr<AudioSource> OpenSource(const RenderOptions& options, std::string* error) {
  if (!options.input.empty()) return OpenWavSource(options.input, error);
  // The frame count of 0 is a placeholder; the memory source works it out from the samples.
  SourceFormat format{kTestSignalChannels, kTestSignalRate, kTestSignalBits, 0};
  return MakeMemorySource(format, MakeTestSignal());
}

std::string Describe(const RenderOptions& options, const SourceFormat& format, sf_count_t frames) {
  const ChainSettings& c = options.chain;
  char text[256];
  std::snprintf(text, sizeof text, "%.1f s of binaural stereo, %u Hz, %u-bit (QSH surround %s, room %s, variant %lu; "
                "multi-tap room %s)",
                static_cast<double>(frames) / format.rate, static_cast<unsigned>(format.rate),
                static_cast<unsigned>(format.bits), c.qsh ? "on" : "off", RoomName(c.roomSize),
                static_cast<unsigned long>(c.angleVariant), c.multiTap ? "on" : "off");
  return text;
}

// Frames of the stream's request `index`: its millisecond packets carry the rate's fraction on, so the
// requests since the start hold exactly the frames of their time (at 44100 Hz 220, 221, 220, ...).
ULONG RequestFrames(ULONGLONG index, DWORD rate) {
  const auto framesBefore = [rate](ULONGLONG requests) { return requests * kMsPerRequest * rate / kMsPerSecond; };
  return static_cast<ULONG>(framesBefore(index + 1) - framesBefore(index));
}

// Streams the source through the chain into the sink, request by request.
int Stream(AudioSource& source, RenderChain& chain, WavSink& sink, std::FILE* messages, bool quiet,
           std::string* error, sf_count_t* written) {
  const SourceFormat& format = source.Format();
  // Rounded up to the longest request, as the buffers below are sized by it: at 44100 Hz, 5 ms are
  // 220.5 frames, so room for 221 is needed.
  const auto request = static_cast<ULONG>((kMsPerRequest * format.rate + kMsPerSecond - 1) / kMsPerSecond);
  const ULONG bytes = chain.BytesPerSample();
  // The block of the chain's eight-channel format, whatever the number of channels in the input.
  const ULONG blockAlign = chain.Format().Format.nBlockAlign;
  const sf_count_t total = format.frames + static_cast<sf_count_t>(kTailSeconds * format.rate);
  std::vector<int32_t> in(static_cast<std::size_t>(request) * format.channels);
  std::vector<int32_t> out(static_cast<std::size_t>(request) * RenderChain::kOutputChannels);
  std::vector<BYTE> buffer(static_cast<std::size_t>(request) * blockAlign);
  Progress progress(messages, total, !quiet && total > kProgressAboveSeconds * format.rate);
  // The lead a starting pin sends ahead of the input; what the chain makes of it is not written.
  // It takes what the chain does once at its start (the effect nodes' switch-over) as the device does.
  ULONGLONG index = 0;
  // The index runs on into the main loop, so the pattern of longer and shorter requests continues
  // across the lead instead of starting again.
  for (; index < kLeadRequests; ++index) {
    std::fill(buffer.begin(), buffer.end(), 0);
    chain.Render(buffer.data(), RequestFrames(index, format.rate));
  }
  bool inputLeft = true;
  sf_count_t done = 0;
  for (; done < total; ++index) {
    if (g_StopRequested) return kExitInterrupted;
    // The last request is cut so that exactly `total` frames are written.
    const auto frames = static_cast<ULONG>(std::min<sf_count_t>(RequestFrames(index, format.rate), total - done));
    sf_count_t read = 0;
    // The first short read ends the input for good. From then on nothing is read, and the requests
    // carry silence until the tail is done.
    if (inputLeft) {
      read = source.Read(in.data(), frames);
      // Checked before the samples are used, so a read error is not taken for the end of the
      // input.
      if (source.Failed()) {
        *error = "cannot read the input after " + std::to_string(done) + " frames";
        return kExitFailure;
      }
      inputLeft = read == frames;
    }
    // The chain works in place, so the buffer still holds the previous output. Clearing it also
    // silences the channels the input lacks and the frames after its end.
    std::fill(buffer.begin(), buffer.end(), 0);
    // Spreads the input over eight-channel blocks. A mono 24-bit sample of frame i lands at byte i
    // * 24 + 6, the third channel of its block.
    for (sf_count_t i = 0; i < read; ++i)
      for (int c = 0; c < format.channels; ++c)
        PackSample(&buffer[i * blockAlign + Target(c, format.channels) * bytes], in[i * format.channels + c], bytes);
    chain.Render(buffer.data(), frames);
    // The chain leaves its stereo result packed at the front of the buffer, so samples are read
    // one after another and not at the eight-channel spacing.
    for (ULONG i = 0; i < frames * RenderChain::kOutputChannels; ++i) out[i] = UnpackSample(&buffer[i * bytes], bytes);
    if (!sink.Write(out.data(), frames, error)) return kExitFailure;
    done += frames;
    progress.Update(done);
  }
  progress.End();
  *written = done;
  return kExitOk;
}

}  // namespace

// Stops at the first mistake, with a message in *error and the options read so far already stored.
// When an option is repeated, the last value counts.
bool ParseRenderOptions(int argc, const char* const* argv, RenderOptions* options, std::string* error) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    const std::size_t equals = arg.find('=');
    // Only long options are split, at the first '=', so a value may itself contain one. "-o=x"
    // stays whole and is refused as unknown.
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg = arg.substr(0, equals);
      hasValue = true;
    }
    // Uses the value after '=' if there was one, otherwise takes the next argument and moves i
    // past it, even when that argument starts with a dash. Fails only at the end of the command
    // line.
    auto take = [&](std::string* out) {
      if (!hasValue) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
      }
      *out = value;
      return true;
    };
    std::string v;
    if (arg == "-h" || arg == "--help") {
      options->help = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "-o" || arg == "--output" || arg == "--room" || arg == "--variant" || arg == "--qsh" ||
               arg == "--multitap") {
      if (!take(&v)) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      bool ok = true;
      if (arg == "-o" || arg == "--output") options->output = v;
      else if (arg == "--room") ok = ParseRoom(v, &options->chain.roomSize);
      else if (arg == "--variant") ok = ParseVariant(v, &options->chain.angleVariant);
      else if (arg == "--qsh") ok = ParseSwitch(v, &options->chain.qsh);
      else ok = ParseSwitch(v, &options->chain.multiTap);
      if (!ok) {
        *error = "option " + arg + " does not take '" + v + "'";
        return false;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      *error = "unknown option '" + arg + "'";
      return false;
    } else {
      // A lone "-" also lands here, as a file name.
      positional.push_back(arg);
    }
  }
  // A second file name and -o would both name the output, so they are refused together; one input
  // with -o is fine.
  if (positional.size() > 2 || (positional.size() == 2 && !options->output.empty())) {
    *error = "too many files: give an input and at most one output";
    return false;
  }
  if (!positional.empty()) options->input = positional[0];
  if (positional.size() == 2) options->output = positional[1];
  return true;
}

// The rates, channel limit, defaults and exit codes are repeated here as plain text, so a change
// to any of them has to be made here too.
std::string RenderUsage(const char* program) {
  std::string p = program;
  return "Usage: " + p + " [options] [INPUT.wav [OUTPUT.wav]]\n"
         "\n"
         "Renders a WAV file through the headset's render chain, as the eight-channel headset runs it\n"
         "(multi-tap room node, QSH headphone surround node, stream limiter), into a two-channel\n"
         "binaural WAV file.\n"
         "\n"
         "INPUT      1 to 8 channels of 16-, 24- or 32-bit PCM at 44100, 48000, 88200, 96000, 176400 or\n"
         "           192000 Hz. Channels are taken in the driver's order: front left, front right,\n"
         "           centre, low-frequency, back left, back right, side left, side right (a mono file\n"
         "           plays from the centre). Without INPUT the built-in 7.1 test signal is rendered: a\n"
         "           short burst that goes round the seven speakers clockwise from the front left,\n"
         "           then a low rumble on the low-frequency channel; all of it twice.\n"
         "OUTPUT     the binaural file, at the input's rate and sample width; by default\n"
         "           INPUT-binaural.wav, or " + std::string(kDefaultOutput) + " for the test signal.\n"
         "           One second of silence follows the input so the room can ring out.\n"
         "\n"
         "Options:\n"
         "  -o, --output FILE     the output file (in place of OUTPUT)\n"
         "  --room SIZE           room of the surround: large (0), medium (1, default) or small (2)\n"
         "  --variant N           speaker layout: 0 (default) surround pair at +-110 degrees,\n"
         "                        1 surround pair at +-135 degrees; front pair at +-40 degrees\n"
         "  --qsh on|off          the QSH headphone surround (default on); off: a plain stereo\n"
         "                        fold-down of all channels\n"
         "  --multitap on|off     the multi-tap room effect (default off). It presents all channels\n"
         "                        as a stereo room in the front pair, which the surround then places\n"
         "                        in front of the listener beside the other channels.\n"
         "  -q, --quiet           no progress and no summary\n"
         "  -h, --help            this text\n"
         "\n"
         "Exit status: 0 done, 1 the input or output failed (no output file is left behind),\n"
         "2 a usage error, 130 interrupted.\n";
}

std::string DefaultOutputPath(const RenderOptions& options) {
  if (!options.output.empty()) return options.output;
  if (options.input.empty()) return kDefaultOutput;
  std::filesystem::path path(options.input);
  // Removes only the last extension: "a/take.1.wav" gives "a/take.1-binaural.wav".
  path.replace_extension();
  return path.string() + kOutputSuffix;
}

int RunRender(const RenderOptions& options, std::FILE* messages, std::FILE* errors) {
  std::string error;
  std::unique_ptr<AudioSource> source = OpenSource(options, &error);
  if (source == nullptr) {
    std::fprintf(errors, "error: %s\n", error.c_str());
    return kExitFailure;
  }
  const SourceFormat& format = source->Format();
  ChainSettings settings = options.chain;
  // The input decides the format; a rate or width already in the options is overwritten.
  settings.rate = format.rate;
  settings.bits = format.bits;
  RenderChain chain;
  const std::string output = DefaultOutputPath(options);
  // Its destructor removes the temporary file, which is what cleans up on each early return below.
  WavSink sink;
  // The chain starts first, so a failure there creates no file or directory.
  if (!chain.Start(settings, &error) ||
      !sink.Open(output, format.rate, format.bits, RenderChain::kOutputChannels, &error)) {
    std::fprintf(errors, "error: %s\n", error.c_str());
    return kExitFailure;
  }
  sf_count_t written = 0;
  const int result = Stream(*source, chain, sink, messages, options.quiet, &error, &written);
  chain.Stop();
  if (result == kExitInterrupted) {
    std::fprintf(errors, "interrupted; no output written\n");
    return result;
  }
  // Commit runs only after a complete render; either failure has left its message in `error`.
  if (result != kExitOk || !sink.Commit(&error)) {
    std::fprintf(errors, "error: %s\n", error.c_str());
    return kExitFailure;
  }
  if (!options.quiet) std::fprintf(messages, "wrote %s: %s\n", output.c_str(), Describe(options, format, written).c_str());
  return kExitOk;
}

// Does nothing but set the flag, as it is called from a signal handler. The flag is not cleared
// again, so a later render in the same process would stop at once.
void RequestRenderStop() { g_StopRequested = 1; }
