#pragma once
// The simulated library's inner state: the property schema, the endpoint model, the event queue, the
// faults and the records. One process-wide State guarded by one mutex; the event thread delivers
// without it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quenlink/SimQuenlink.h"

namespace simql::detail {

// ---- the property schema -----------------------------------------------------------------------------
enum class ValueKind { Int, Float, Text, Format };
// How the argument block selects the value: none, a channel (-1 master), a selector (role,
// terminal), a format query, a virtual-surround block (the row of its index), a speaker-shift query
// (answered by the row's linear map), a limits selector (0 the value, 1 its maximum, 2 its minimum,
// 3 its step).
enum class ArgKind { None, Channel, Selector, Format, Surround, Shift, Limits };
// A list of the endpoint's that a value must also be in.
enum class Offered { Any, ChannelCounts, SampleRates, BitDepths };

// The most channels an endpoint plays or records (its channel keys' slots are -1, the master, up to
// one below its current count).
inline constexpr std::int32_t kMaxChannels = 8;

inline constexpr std::uint32_t kReadOnly = 0x1;
inline constexpr std::uint32_t kInfo = 0x2;        // readable on a device that is not active
inline constexpr std::uint32_t kEffect = 0x4;      // absent on a fresh device until written
inline constexpr std::uint32_t kComputed = 0x8;    // answered from the model, not from a stored value
inline constexpr std::uint32_t kMask = 0x10;       // a value is any OR of the bits of the maximum
inline constexpr std::uint32_t kOlderForm = 0x20;  // the key's form in the library of older Windows
                                                   // (the key's other row serves the newer library)

// Which endpoints have the key: kinds (bit per kind, 0 any), flow (-1 any), a feature word's bits
// (any of them), capability bits (all of them).
struct Availability {
  std::uint32_t kinds = 0;
  std::int32_t flow = -1;
  int word = 0;
  std::int32_t bits = 0;
  std::uint32_t caps = 0;
};

// A speaker-shift answer: to + round((argument - from) * num / den), clamped to the row's range.
struct LinearMap {
  std::int32_t from = 0, to = 0, num = 0, den = 1;
};

struct PropertyRow {
  std::u16string_view key;
  ValueKind value;
  ArgKind arg;
  double min, max, initial;
  std::uint32_t flags;
  Availability needs;
  double step = 1;                 // what a limits selector answers as the step
  std::int32_t slot = 0;           // a virtual-surround row: the block index it stands for
  Offered offered = Offered::Any;  // a value must also be one the endpoint offers
  LinearMap map{};                 // a speaker-shift row's answer
};

std::span<const PropertyRow> Rows();
// The key's row as the newer library (or, with `older`, the library of older Windows) knows it.
const PropertyRow* FindRow(std::u16string_view key, bool older = false);
// The row whose range a value of the slot has: the virtual-surround row of that block index (null
// when there is none), else the row itself.
const PropertyRow* RangeRow(const PropertyRow& row, std::int32_t slot);
struct Range {
  double min, max, step;
};
// The row's range on the endpoint (the endpoint's own limits for the key, else the row's).
Range RangeOf(const PropertyRow& row, const EndpointSpec& spec);
// The answer of a speaker-shift row for the argument.
std::int32_t ShiftAnswer(const PropertyRow& row, std::int32_t argument);

// ---- the model -------------------------------------------------------------------------------------
struct Endpoint {
  std::int32_t number = 0;
  EndpointSpec spec;
  bool listening = false;
  // Stored values by key and slot (channel, selector or surround index), as answer texts.
  std::map<std::u16string, std::map<std::int32_t, std::u16string>> values;
};

bool Available(const PropertyRow& row, const Endpoint& endpoint);
// Whether the key keeps a value of its own (most computed keys answer from other values).
bool IsStored(const PropertyRow& row);
// The slots a stored key has on the endpoint and their first values.
void FillInitialValues(Endpoint& endpoint);
// The number of channels the endpoint plays or records now (its channel-count control, else the
// largest count it offers).
std::int32_t CurrentChannels(const Endpoint& endpoint);
// Whether a value of the key can sit in the slot on the endpoint, as the library's own calls name
// slots: a channel key's -1 (the master) up to its last current channel, a virtual-surround block's
// index of one of the key's rows, 0 for every other key.
bool SlotExists(const PropertyRow& row, const Endpoint& endpoint, std::int32_t slot);
// The highest value of the row the endpoint takes (the most it offers, else the top of its range);
// none for a text, record or mask row.
std::optional<double> HighestAccepted(const PropertyRow& row, const EndpointSpec& spec);

struct Event {
  quenlink::DeviceIdentity device{};
  bool hasDevice = false;
  std::int32_t type = 0;
  std::int32_t value = 0;
};

struct State {
  std::mutex lock;
  // Model.
  std::vector<Endpoint> endpoints;
  std::int32_t nextNumber = 1;
  std::int32_t defaults[2][3] = {};  // [flow][role] -> device number, 0 none
  bool listBuilt = false;
  std::vector<std::int32_t> listed[2];
  // Initialisation and events.
  bool initialised = false;
  int initCalls = 0;
  int uninitCalls = 0;
  bool withGuid = false;
  quenlink::Guid caller{};
  quenlink::EventCallback callback = nullptr;
  void* callbackContext = nullptr;
  std::thread eventThread;
  std::thread::id eventThreadId;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<Event> queue;
  bool stopping = false;
  bool delivering = false;
  // Faults.
  std::map<std::string, std::int32_t, std::less<>> failedExports;
  struct FailedKey {
    std::u16string key;
    KeyFault fault;
    int calls = 0;  // the calls the fault matched so far
  };
  std::vector<FailedKey> failedKeys;
  WriteRefusal writeRefusal = WriteRefusal::None;
  long writesSinceRefusal = 0;  // the well-formed writes of writable keys since RefuseWrites
  std::map<std::int32_t, std::int32_t> reportedFlows;  // device number -> the flow GetDeviceById reports
  std::map<std::string, std::function<void()>, std::less<>> hooks;
  std::map<std::u16string, Answer, std::less<>> answers;
  std::map<std::u16string, std::u16string, std::less<>> answerTexts;
  std::optional<std::uint32_t> deviceCount;
  // Records.
  std::thread::id mainThread;
  std::map<std::thread::id, std::string> threadNames;
  std::deque<LogEntry> log;  // the last kLogCapacity calls, oldest first
  long sequence = 0;
  long localKeyCalls = 0;
  long propertyReads = 0;
  std::vector<TestSound> sounds;
  bool playing = false;
  std::int32_t playingDevice = 0;
  std::int64_t soundEnds = 0;   // when the playing sound ends by itself, on the shared clock
  bool stopReportsEnd = true;   // StopTestSound of a playing sound reports its end too
  std::vector<quenlink::Guid> asioPanels;
  std::string stateFile;
  bool echoWrites = false;  // the panel's own volume and mute writes raise change events
};

State& Lib();

Endpoint* FindEndpoint(State& s, std::int32_t number);
quenlink::DeviceIdentity IdentityOf(const Endpoint& endpoint);
// Builds an endpoint from its spec with the next number (and its preset values).
Endpoint MakeEndpoint(State& s, const EndpointSpec& spec);
// The default roles of each flow go to its first active endpoint where none is set.
void AssignMissingDefaults(State& s);
// Makes the endpoint the default of the role (console also sets multimedia); true when it changed.
bool MakeDefault(State& s, const Endpoint& endpoint, std::int32_t role);
// Queues an event when the library runs (it is dropped otherwise).
void QueueEvent(State& s, const Event& event);
// Writes the state file when one is set.
void SaveState(State& s);
std::string Serialise(const State& s);
bool Deserialise(std::string_view text, State& s, std::string* error);

// ---- property calls --------------------------------------------------------------------------------
struct Call {
  const void* args = nullptr;  // the caller's argument buffer, null when none
  std::int32_t slot = 0;       // the slot the argument block named (channel, selector, index)
  std::u16string argText;      // the decoded block for the log
  std::u16string valueText;    // value written or answer read
};
std::int32_t ReadProperty(State& s, Endpoint& endpoint, const PropertyRow& row, Call& call);
std::int32_t WriteProperty(State& s, Endpoint& endpoint, const PropertyRow& row, const void* value, Call& call);
// A write's argument block and value for the log (the value "-" when there is none) and its slot, made
// before anything may refuse it; the code of an argument block the key refuses, else 0.
std::int32_t DescribeWrite(const Endpoint& endpoint, const PropertyRow& row, const void* value, Call& call);
// Stores a value given as text (the state file, presets and outside changes); false when refused.
bool StoreText(State& s, Endpoint& endpoint, const PropertyRow& row, std::int32_t slot, std::u16string_view text);

// The code a key fault gives this call of the key on the device (counted), 0 when none.
std::int32_t KeyFaultCode(State& s, std::u16string_view key, std::int32_t device, bool write);
// The code of a well-formed write of a writable key by the write refusal: kErrInjected or 0 (counted).
std::int32_t WriteRefusalCode(State& s);
// The identity GetDeviceById reports for the endpoint (its flow as a fault may have it).
quenlink::DeviceIdentity ReportedIdentity(const State& s, const Endpoint& endpoint);

// ---- records ---------------------------------------------------------------------------------------
std::string ThreadLabel(State& s);
void AddLog(State& s, LogEntry entry);

// ---- test sounds and registration ------------------------------------------------------------------
struct WaveInfo {
  int channels = 0;
  std::uint32_t sampleRate = 0;
  int bitsPerSample = 0;
  std::uint32_t frames = 0;
};
// A PCM WAV file (plain or extensible format), every chunk length checked against the bytes.
bool ParseWave(std::string_view bytes, WaveInfo* wave);
// How long the sound plays, in the shared clock's units.
std::int64_t WaveDuration(const WaveInfo& wave);
// The playing sound ends: not playing any more, and its end event queued for the event thread.
void EndTestSound(State& s);
// Ends the playing sound when its time has come by `now`.
void EndTestSoundIfDue(State& s, std::int64_t now);
void RegisterExports();

// ---- events ----------------------------------------------------------------------------------------
void StartEventThread(State& s);
// Stops and joins the event thread; the lock must not be held.
void StopEventThread();
// The change mask of a new state, and the event another program's change of a key raises.
std::int32_t ChangeOfState(std::int32_t state);
std::int32_t EventOfKey(std::u16string_view key, std::int32_t slot);
// After the panel's own successful write: the change event a real library sends for a volume or
// mute write, when echoing is on.
void EchoWrite(State& s, const Endpoint& endpoint, std::u16string_view key, std::int32_t slot);

// Texts. The parsers take the whole text (a decimal number, nothing else; ASCII only).
bool ParseIntText(std::u16string_view text, std::int64_t* value);
bool ParseFloatText(std::u16string_view text, double* value);
std::u16string Widen(std::string_view ascii);
std::u16string FormatInt(std::int64_t value);
std::u16string FormatFloat(double value);

}  // namespace simql::detail
