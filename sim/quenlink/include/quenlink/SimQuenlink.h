#pragma once
// A simulated configuration library "Quenlink" for tests and tools. It behaves as the library would
// on a machine with the headset: a model of endpoint devices (numbers never reused; states active,
// disabled, not present, unplugged; names, hardware ids, feature words, channel counts and rates,
// default roles, listening flags) each with a typed property table. A key the device cannot report
// is absent: reading it fails, writing it makes it present. Reads answer terminated UTF-16 text
// inside the 1024-byte value buffer.
//
// Install() registers the fourteen exports in the desktop stand-in's module registry under the
// program folder's Vista and XP paths, so the panel binds them with LoadLibraryW/GetProcAddress and a
// missing library or export is injected there (MissingLibrary, MissingExport). Change events are
// delivered by the library's one event thread, started by VantrelInit and joined by VantrelUnInit,
// never while the library's lock is held. Every export call is logged; the model can be mirrored to a
// state file that is replaced atomically after every change.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "contract/QuenlinkApi.h"

namespace simql {

// The library's failure codes (never 100, -1 or 1, the panel's own results).
inline constexpr std::int32_t kErrNotInitialised = 0x3101;
inline constexpr std::int32_t kErrNoDeviceList = 0x3102;
inline constexpr std::int32_t kErrNoDevice = 0x3103;
inline constexpr std::int32_t kErrUnknownKey = 0x3104;
inline constexpr std::int32_t kErrNotPresent = 0x3105;
inline constexpr std::int32_t kErrReadOnly = 0x3106;
inline constexpr std::int32_t kErrInactive = 0x3107;
inline constexpr std::int32_t kErrBadArguments = 0x3108;
inline constexpr std::int32_t kErrOutOfRange = 0x3109;
inline constexpr std::int32_t kErrBadFile = 0x310A;
inline constexpr std::int32_t kErrNotPlaying = 0x310B;
inline constexpr std::int32_t kErrInjected = 0x310C;

// Feature words (GetSupportFeature items 0, 4 and 6) as the panel reads them.
namespace feature {
inline constexpr std::int32_t kVirtual = 0x1, kEnvironment = 0x2, kEqualizer = 0x4, kBassManagement = 0x8,
                              kSvn = 0x10, kSurroundHeadphone = 0x20, kSurroundSpeakers = 0x40,
                              kChannelCopy = 0x80, kNoiseReduction = 0x200, kBeamForming = 0x400,
                              kEchoCancellation = 0x800, kNoiseCancellation = 0x1000, kPitchShifter = 0x2000,
                              kVocalFading = 0x4000, kSingingEcho = 0x8000, kMorphel = 0x20000,
                              kVoiceClarity = 0x40000, kDynamicBass = 0x80000, kSmartVolume = 0x100000,
                              kAudioSheenor = 0x200000;
// word 1
inline constexpr std::int32_t kDolbyHeadphone = 0x2, kDolbyVirtualSpeaker = 0x4, kDolbyPLIIx = 0x8,
                              kDtsNeoPC = 0x40, kDtsSurroundSensation = 0x80, kDolbyHeadphoneV2 = 0x400;
// word 2
inline constexpr std::int32_t kExtension = 0x1, kAsio = 0x2;
}  // namespace feature

// Capabilities that decide which device controls exist.
namespace cap {
inline constexpr std::uint32_t kDolbyDigitalLive = 0x1, kDtsInteractive = 0x2, kQuavSurround71 = 0x4,
                               kHardwareTone = 0x8, kHeadphoneAmplifier = 0x10, kBoost = 0x20, kAgc = 0x40,
                               kOutputTerminal = 0x80, kDeviceSpecific = 0x100, kVirtualSurround = 0x200,
                               kAALevel = 0x400;
}  // namespace cap

// The kinds the library reports for an endpoint: 1 speakers, 2 microphone, 3 line input, 4 S/PDIF
// (the output on the render flow, an input on the capture flow), 5 auxiliary input, 6 CD input, 7
// headphones, 8 stereo mix, 9 HDMI, 10 desktop microphone, 11 S/PDIF input (RCA), 12 rear speakers.
// The model holds no other kind (Arrive refuses one), and a state file holds and reads only these.
inline constexpr std::int32_t kEndpointKinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
bool IsEndpointKind(std::int32_t kind);

// One endpoint device as a test or fixture describes it.
struct EndpointSpec {
  std::int32_t kind = 0;
  std::int32_t flow = quenlink::kFlowRender;
  std::int32_t state = quenlink::kStateActive;
  std::u16string name;
  std::u16string deviceId;
  std::int32_t words[3] = {0, 0, 0};
  std::uint32_t caps = 0;
  std::vector<std::int32_t> channelCounts = {2};  // a capture endpoint records its largest (a mono one {1})
  std::vector<std::int32_t> sampleRates = {44100, 48000};
  std::vector<std::int32_t> bitDepths = {16, 24};
  std::int32_t terminals = 0;           // mask of output terminals offered (cap::kOutputTerminal)
  std::u16string surroundGuid;          // GUID text of the virtual-surround effect (cap::kVirtualSurround)
  bool effectValues = true;             // false: the effect keys start absent (a fresh device)
  std::uint32_t defaultRoles = 0;       // bit per role (1 << quenlink::kRole*) it starts as default of
  // Values the device holds from the start instead of its defaults: key, slot (channel, selector or
  // surround index), value text.
  struct Preset {
    std::u16string key;
    std::int32_t slot;
    std::u16string value;
  };
  std::vector<Preset> presets;
  // Ranges the device has for keys instead of the library's usual ones; a key read with a limits
  // selector ("BoostControl", "HPAmplifierControl") answers them, the step included (0 allowed).
  struct Limits {
    std::u16string key;
    double min, max, step;
  };
  std::vector<Limits> limits;
};

enum class Fixture { Headset, Full, Empty, OneInactive, Fresh, Remembered, Effects, EffectsFresh, PlainInputs };
// "headset", "full", "empty", "one-inactive", "fresh", "remembered", "effects", "effects-fresh",
// "plain-inputs".
std::optional<Fixture> FixtureFromName(std::string_view name);
const char* FixtureName(Fixture fixture);
// Every fixture, in the order of the names above.
std::vector<Fixture> AllFixtures();
std::vector<EndpointSpec> FixtureEndpoints(Fixture fixture);

// ---- installation --------------------------------------------------------------------------------
// A new model from the fixture and the exports registered (the default roles go to the first active
// endpoint of each flow; the "full" fixture sets its own).
void Install(Fixture fixture);
// A new model read from a state file (host path); false with a message when it is not a valid state.
bool InstallFromStateFile(const std::string& hostPath, std::string* error);
bool InstallFromStateText(std::string_view text, std::string* error);
// From now on the model is written to this host file after every change, replacing it atomically
// (empty: no file). Written once at once.
void SetStateFile(const std::string& hostPath);
std::string StateText();
// The model's paths in the module registry, with the program folder in front.
std::u16string LibraryPath(bool vista);
void MissingLibrary(bool vista);
void MissingExport(const char* exportName);
// Everything dropped: the event thread stopped and joined, model, log, faults and records cleared,
// the library no longer initialised.
void Reset();

// ---- the model -----------------------------------------------------------------------------------
struct EndpointInfo {
  std::int32_t number;
  std::int32_t kind;
  std::int32_t flow;
  std::int32_t state;
  std::u16string name;
  bool listening;
};
std::vector<EndpointInfo> Endpoints();
// The value a device holds (its text as a read answers it); none when the key is absent.
std::optional<std::u16string> Value(std::int32_t number, std::u16string_view key, std::int32_t slot = 0);
// The highest value the endpoint takes for the key in the slot, as its text (the most it offers, else
// the top of its range); none for a key it does not have, a text or record key, or a mask.
std::optional<std::u16string> HighestValue(std::int32_t number, std::u16string_view key, std::int32_t slot = 0);
bool IsDefault(std::int32_t number, std::int32_t role);
struct InitInfo {
  bool initialised;
  int initCalls;
  int uninitCalls;
  bool withGuid;
  quenlink::Guid caller;
};
InitInfo Initialisation();

// ---- events a test drives (each queued for the event thread) ------------------------------------------
// A new endpoint; its number, 0 (and nothing arrives) for a kind the library does not report.
std::int32_t Arrive(const EndpointSpec& spec);
// The endpoint leaves the model (its number is never used again).
void Remove(std::int32_t number);
void SetState(std::int32_t number, std::int32_t state);
// Another program makes the endpoint the default of the role.
void SetDefault(std::int32_t number, std::int32_t role);
// Another program changes a property (text as a write would give it); false when the key does not
// exist there or the value is refused.
bool ExternalChange(std::int32_t number, std::u16string_view key, std::int32_t slot, std::u16string_view value);
// The test sound playing ends now, before its time. (A sound ends by itself once the shared clock
// has moved on by its file's duration; either way its end is reported as an event of type 8.)
void FinishTestSound();
// Whether StopTestSound of a playing sound reports its end with an event of type 8, as the library
// does (the default), or stops it silently.
void SetStopReportsEnd(bool reports);
// Any change event, as the library would send it: its type and value (an endpoint kind or a change
// mask, 0, 128, 256, 512 and 1024 included), for the endpoint (0: no endpoint).
void RaiseEvent(std::int32_t type, std::int32_t value, std::int32_t number = 0);
// On: every volume or mute write of the panel that succeeds comes back as the change event a real
// library sends for it (type 0 master, 2 one channel, 1 mute; the value the endpoint's kind). Off
// at installation.
void EchoOwnWrites(bool on);
// Returns when every queued event has been delivered and no callback runs.
void WaitForEvents();
std::thread::id EventThread();

// ---- faults ----------------------------------------------------------------------------------------
// The export answers `code` on every call from now on.
void FailExport(std::string_view exportName, std::int32_t code);
// Reads and writes of the key answer `code`.
void FailKey(std::u16string_view key, std::int32_t code);
enum class Access { ReadsAndWrites, Reads, Writes };
struct KeyFault {
  std::int32_t code = kErrInjected;
  Access access = Access::ReadsAndWrites;
  std::int32_t device = 0;  // the number of the one endpoint it concerns; 0 every endpoint
  int nthCall = 0;          // N > 0: only the Nth call it concerns fails, the key works again after it
};
// The calls of the key the fault concerns answer its code. It replaces an earlier fault of the key
// with the same access and device; faults of other accesses or devices stay.
void FailKey(std::u16string_view key, const KeyFault& fault);
// Every fault of the key taken away (all accesses, all devices): it works again.
void ClearKeyFaults(std::u16string_view key);
// Writes the device refuses whatever their key and endpoint (kErrInjected), counted from this call
// among the well-formed writes of writable keys and the well-formed starts and stops of listening
// (RunListen2Device, StopListen2Device): every one, every one after the first (a device that takes the
// first of a press's writes only), or only the first; None takes them all again. A key's own fault
// answers first. The log keeps a refused write's arguments and value.
enum class WriteRefusal { None, Every, AllButFirst, OnlyFirst };
void RefuseWrites(WriteRefusal refusal);
// GetDeviceById reports the endpoint with this flow, whichever list it is in.
void ReportFlow(std::int32_t number, std::int32_t flow);
// Runs at the start of every call of the export (without the library's lock): a slow call waits here.
void SetCallHook(std::string_view exportName, std::function<void()> hook);
enum class Answer { Normal, Unterminated, Garbage };
// Reads of the key answer a text without terminator (the rest of the buffer filled with 'x'), or
// garbage bytes over the whole buffer.
void SetAnswerFault(std::u16string_view key, Answer answer);
// Reads of the key (on every device that has it) answer this text instead.
void SetAnswerText(std::u16string_view key, std::u16string_view text);
// GetDeviceCount reports this many devices in each flow whatever the list holds (indexes beyond the
// list are refused).
void OverrideDeviceCount(std::uint32_t count);
void ClearFaults();

// ---- what the panel did --------------------------------------------------------------------------
struct LogEntry {
  long sequence;
  std::string thread;      // "main" (the installing thread), "event", or "thread-N" in order of appearance
  std::string exportName;
  std::int32_t device;     // device number, 0 when none
  std::u16string key;
  int set;                 // 1 write, 0 read, -1 not a property call
  std::u16string args;     // decoded argument block ("-" when none was given)
  std::u16string value;    // value written or answer read
  std::int32_t result;
};
// The calls logged, the last kLogCapacity of them (the oldest are dropped): a long run stays bounded.
inline constexpr size_t kLogCapacity = 16384;
std::vector<LogEntry> Log();
// Those after the call of that sequence number, which a reader that follows the log remembers.
std::vector<LogEntry> LogSince(long sequence);
void ClearLog();
std::string FormatLog();
// Calls that named a key beginning "__" (local keys must never reach the library).
long LocalKeyCalls();
// The property reads asked of the library since it was installed, whatever they answered (what a
// device whose every property query reaches its driver pays for).
long PropertyReads();

struct TestSound {
  std::u16string path;
  std::uint32_t speakerMask;
  std::int32_t device;
  int channels;
  std::uint32_t sampleRate;
  std::uint32_t frames;
};
std::vector<TestSound> TestSounds();
// Those after the first `count`.
std::vector<TestSound> TestSoundsSince(size_t count);
bool IsTestSoundPlaying();
std::vector<quenlink::Guid> AsioPanelsShown();

}  // namespace simql
