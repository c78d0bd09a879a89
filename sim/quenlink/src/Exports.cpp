// The fourteen exports of the simulated library, checked against the panel's contract, and their
// registration in the module registry.

#include <cstring>
#include <type_traits>

#include "Library.h"
#include "clock/clock.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/system.h"

namespace simql::detail {
namespace {

using quenlink::DeviceIdentity;
using quenlink::Guid;

// Answers the panel's calls from the shared State. Each export passes its work as a body to
// Export, which holds the lock while the body runs and logs the outcome, so bodies must not take
// the lock themselves. Callers initialise first, then build the device list, then ask for counts
// and identities by index; property, sound and listening calls find their endpoint by the number
// in the identity instead. RegisterExports publishes the functions under two library paths that
// differ in the property function alone.
constexpr size_t kAnswerUnits = quenlink::kPropertyBufferBytes / sizeof(char16_t);
constexpr size_t kMaxNameUnits = kAnswerUnits;
// 16 << 20 is 16,777,216 bytes, the size limit passed on when a sound file is read.
constexpr size_t kMaxSoundBytes = 16u << 20;
constexpr std::uint32_t kGarbageSeed = 0x2545F491u;

void RunHook(const char* exportName) {
  std::function<void()> hook;
  {
    State& s = Lib();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = s.hooks.find(exportName);
    // The hook is copied under the lock and called after its release, so it may itself use
    // functions that lock the State, and replacing the stored hook meanwhile does not disturb the
    // running one.
    if (it != s.hooks.end()) hook = it->second;
  }
  if (hook) hook();
}

// One export call: its hook, the lock, an injected failure or the body, and the log entry.
template <typename Body>
std::int32_t Export(const char* name, Body body) {
  RunHook(name);
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  LogEntry entry{};
  entry.exportName = name;
  // -1 marks a call that is no property access; PropertyCall overwrites it with 0 for a read or 1
  // for a write.
  entry.set = -1;
  const auto failed = s.failedExports.find(name);
  // An injected failure replaces the body entirely: the model stays as it was, and the entry is
  // logged with the code but without the arguments a body would have filled in.
  const std::int32_t result = failed != s.failedExports.end() ? failed->second : body(s, entry);
  entry.result = result;
  AddLog(s, std::move(entry));
  return result;
}

std::int32_t NeedsList(const State& s) {
  // The missing initialisation is reported before the missing list, so a caller that skipped both
  // steps gets kErrNotInitialised.
  if (!s.initialised) return kErrNotInitialised;
  return s.listBuilt ? 0 : kErrNoDeviceList;
}

// The caller's name, read no further than one buffer's length.
std::u16string BoundedName(const char16_t* name) {
  size_t length = 0;
  while (length < kMaxNameUnits && name[length] != 0) ++length;
  return std::u16string(name, length);
}

// Fills the whole buffer whatever the text's length, so the caller must provide
// kPropertyBufferBytes bytes.
void WriteAnswer(void* buffer, std::u16string_view text, Answer fault) {
  auto* units = static_cast<char16_t*>(buffer);
  if (fault == Answer::Garbage) {
    // The seed is fixed, so each garbage answer holds the same units and a test run can be
    // repeated.
    std::uint32_t noise = kGarbageSeed;
    for (size_t i = 0; i < kAnswerUnits; ++i) {
      noise = noise * 1664525u + 1013904223u;
      // The shift by 17 leaves 15 bits, so with the top bit set each unit lies between 0x8000 and
      // 0xFFFF.
      units[i] = static_cast<char16_t>(0x8000u | (noise >> 17));  // never a terminator
    }
    return;
  }
  // A normal answer gives up one unit for the terminator: a text of 3 units is followed by zeros
  // from index 3 on, and a longer text is cut at kAnswerUnits - 1. An unterminated one may use
  // every unit, and the rest is filled with x.
  const size_t limit = fault == Answer::Unterminated ? kAnswerUnits : kAnswerUnits - 1;
  const size_t length = std::min(text.size(), limit);
  std::memcpy(units, text.data(), length * sizeof(char16_t));
  for (size_t i = length; i < kAnswerUnits; ++i) units[i] = fault == Answer::Unterminated ? u'x' : 0;
}

std::int32_t Property(State& s, LogEntry& entry, const DeviceIdentity* device, const char16_t* name, void** value,
                      void** args, bool set, bool older) {
  if (!s.initialised) return kErrNotInitialised;
  if (device == nullptr || name == nullptr) return kErrBadArguments;
  // The log entry gets its device and key before the lookups below, so a call for an unknown
  // endpoint or key can still be recognised in the log.
  entry.device = device->deviceNumber;
  entry.key = BoundedName(name);
  // Both counters count attempts, including calls that are refused further down.
  if (entry.key.starts_with(u"__")) ++s.localKeyCalls;
  if (!set) ++s.propertyReads;
  Endpoint* endpoint = FindEndpoint(s, device->deviceNumber);
  if (endpoint == nullptr) return kErrNoDevice;
  // The older flag reaches only this lookup; from here on both library forms share the same path.
  const PropertyRow* row = FindRow(entry.key, older);
  Call call;
  call.args = args != nullptr ? *args : nullptr;
  // A refused write is logged with its argument and value, whatever refuses it.
  const auto refuse = [&](std::int32_t code) {
    if (set && row != nullptr) DescribeWrite(*endpoint, *row, value != nullptr ? *value : nullptr, call);
    entry.args = call.argText;
    entry.value = call.valueText;
    return code;
  };
  if (row == nullptr || !Available(*row, *endpoint)) return refuse(kErrUnknownKey);
  // An injected key fault is checked after the key is known to exist, but before the endpoint's
  // state, so it wins over kErrInactive.
  if (const std::int32_t code = KeyFaultCode(s, entry.key, endpoint->number, set); code != 0) return refuse(code);
  // Rows flagged kInfo stay reachable on an endpoint that is not active; other rows are refused
  // there, for reads and writes alike.
  if ((row->flags & kInfo) == 0 && endpoint->spec.state != quenlink::kStateActive) return refuse(kErrInactive);
  std::int32_t result = 0;
  if (set) {
    result = WriteProperty(s, *endpoint, *row, value != nullptr ? *value : nullptr, call);
    // Saving and echoing follow only a successful write. The echo passes the row's key, not the
    // caller's text, so EventOfKey and EchoWrite compare the table's spelling.
    if (result == 0) SaveState(s);
    if (result == 0) EchoWrite(s, *endpoint, row->key, call.slot);
  } else if (value == nullptr || *value == nullptr) {
    result = kErrBadArguments;
  } else {
    result = ReadProperty(s, *endpoint, *row, call);
    // A text set by the test replaces the value only after a successful read, so it cannot turn a
    // failing read into an answer.
    if (const auto text = s.answerTexts.find(entry.key); result == 0 && text != s.answerTexts.end())
      call.valueText = text->second;
    const auto fault = s.answers.find(entry.key);
    const Answer answer = fault == s.answers.end() ? Answer::Normal : fault->second;
    // After a failed read the caller's buffer is not written here at all.
    if (result == 0) WriteAnswer(*value, call.valueText, answer);
    // The marker is added after the buffer was filled, so it shows in the log and never reaches
    // the caller.
    if (result == 0 && answer != Answer::Normal)
      call.valueText = answer == Answer::Garbage ? u"<garbage>" : call.valueText + u"<unterminated>";
  }
  entry.args = call.argText;
  entry.value = call.valueText;
  return result;
}

std::int32_t Initialise(State& s, const Guid* caller) {
  s.initialised = true;
  ++s.initCalls;
  // Initialising without a GUID leaves one from an earlier call in place.
  if (caller != nullptr) {
    s.withGuid = true;
    s.caller = *caller;
  }
  // Export still holds the lock here, as StartEventThread needs, and initialised is already true
  // when the thread first gets to run.
  StartEventThread(s);
  return 0;
}

// ---- the exports -----------------------------------------------------------------------------------
std::int32_t VantrelInit() {
  return Export(quenlink::kVantrelInit, [](State& s, LogEntry&) { return Initialise(s, nullptr); });
}

std::int32_t VantrelInitWithGUID(const Guid* caller) {
  return Export(quenlink::kVantrelInitWithGUID, [&](State& s, LogEntry&) {
    return caller == nullptr ? kErrBadArguments : Initialise(s, caller);
  });
}

std::int32_t VantrelUnInit() {
  // EventThread takes the lock, so the check must stay outside Export. A call turned down here
  // runs no hook and leaves no log entry.
  if (std::this_thread::get_id() == EventThread()) return kErrBadArguments;  // it cannot join itself
  const std::int32_t result = Export(quenlink::kVantrelUnInit, [](State& s, LogEntry&) {
    s.initialised = false;
    ++s.uninitCalls;
    s.callback = nullptr;
    s.listBuilt = false;
    return 0;
  });
  // Stopping takes the lock and joins the thread, so it has to wait until Export has released the
  // lock. An injected failure leaves the thread running and the library initialised.
  if (result == 0) StopEventThread();
  return result;
}

std::int32_t CreateDeviceList() {
  return Export(quenlink::kCreateDeviceList, [](State& s, LogEntry&) {
    if (!s.initialised) return kErrNotInitialised;
    // The list is a snapshot of endpoint numbers: endpoints that arrive later stay out of it until
    // the next call, and removed ones keep their index.
    for (auto& numbers : s.listed) numbers.clear();
    // The comparison serves as the index: capture endpoints go to listed[1], all others to
    // listed[0].
    for (const Endpoint& endpoint : s.endpoints)
      s.listed[endpoint.spec.flow == quenlink::kFlowCapture].push_back(endpoint.number);
    s.listBuilt = true;
    return 0;
  });
}

std::int32_t GetDeviceCount(std::int32_t flow, std::uint32_t* count) {
  return Export(quenlink::kGetDeviceCount, [&](State& s, LogEntry& entry) {
    entry.args = u"flow=" + FormatInt(flow);
    if (const std::int32_t result = NeedsList(s); result != 0) return result;
    // The flow is checked before it indexes the lists. A deviceCount set in the State takes
    // precedence over the list's size, so the count may differ from the indexes GetDeviceById
    // accepts.
    if (count == nullptr || (flow != quenlink::kFlowRender && flow != quenlink::kFlowCapture)) return kErrBadArguments;
    *count = s.deviceCount.value_or(static_cast<std::uint32_t>(s.listed[flow].size()));
    entry.value = FormatInt(*count);
    return 0;
  });
}

std::int32_t GetDeviceById(std::int32_t flow, std::uint32_t index, DeviceIdentity* identity) {
  return Export(quenlink::kGetDeviceById, [&](State& s, LogEntry& entry) {
    entry.args = u"flow=" + FormatInt(flow) + u" index=" + FormatInt(index);
    if (const std::int32_t result = NeedsList(s); result != 0) return result;
    // The limit is the real list: with three numbers listed, 0 to 2 are accepted, whatever count
    // was reported.
    if (identity == nullptr || (flow != quenlink::kFlowRender && flow != quenlink::kFlowCapture) ||
        index >= s.listed[flow].size())
      return kErrBadArguments;
    // An endpoint removed since the list was built is still listed but no longer found; the caller
    // then gets an empty identity and kErrNoDevice.
    const Endpoint* endpoint = FindEndpoint(s, s.listed[flow][index]);
    *identity = endpoint != nullptr ? ReportedIdentity(s, *endpoint) : DeviceIdentity{};
    entry.device = identity->deviceNumber;
    return endpoint != nullptr ? 0 : kErrNoDevice;
  });
}

std::int32_t PropertyCall(const DeviceIdentity* device, const char16_t* name, void** value, void** args,
                          std::uint8_t set, bool older) {
  return Export(quenlink::kPropertyControl, [&](State& s, LogEntry& entry) {
    // Any nonzero byte counts as a write and is logged as 1.
    entry.set = set != 0 ? 1 : 0;
    return Property(s, entry, device, name, value, args, set != 0, older);
  });
}

// The newer library, and the one of older Windows (the XP path), which knows some keys in their
// older form.
std::int32_t PropertyControl(const DeviceIdentity* device, const char16_t* name, void** value, void** args,
                             std::uint8_t set) {
  return PropertyCall(device, name, value, args, set, false);
}
std::int32_t PropertyControlOlder(const DeviceIdentity* device, const char16_t* name, void** value, void** args,
                                  std::uint8_t set) {
  return PropertyCall(device, name, value, args, set, true);
}

std::int32_t RegisterCallbackFunction(quenlink::EventCallback callback, void* context) {
  return Export(quenlink::kRegisterCallbackFunction, [&](State& s, LogEntry&) {
    if (!s.initialised) return kErrNotInitialised;
    // Callback and context change together under the lock, so the event thread never pairs one
    // with the other's predecessor. A null callback is accepted; events are then taken off the
    // queue without a call.
    s.callback = callback;
    s.callbackContext = context;
    return 0;
  });
}

std::int32_t PlayTestSound(const char16_t* path, std::uint32_t mask, const DeviceIdentity* device, std::int32_t) {
  return Export(quenlink::kPlayTestSound, [&](State& s, LogEntry& entry) {
    if (!s.initialised) return kErrNotInitialised;
    if (path == nullptr || device == nullptr) return kErrBadArguments;
    entry.device = device->deviceNumber;
    entry.key = BoundedName(path);
    entry.args = u"mask=" + FormatInt(mask);
    const Endpoint* endpoint = FindEndpoint(s, device->deviceNumber);
    if (endpoint == nullptr) return kErrNoDevice;
    if (endpoint->spec.state != quenlink::kStateActive) return kErrInactive;
    std::string bytes;
    WaveInfo wave;
    // A file that cannot be read and one that is no usable wave give the same error, and both
    // leave a sound already playing untouched.
    if (!wfile::ReadWholeFile(entry.key.c_str(), kMaxSoundBytes, &bytes) || !ParseWave(bytes, &wave)) return kErrBadFile;
    s.sounds.push_back({entry.key, mask, endpoint->number, wave.channels, wave.sampleRate, wave.frames});
    // A new sound takes the place of one still playing, and no end event is queued for the earlier
    // one.
    s.playing = true;
    s.playingDevice = endpoint->number;
    // The end is a point on the shared clock: started at 1000 with a duration of 500, the sound is
    // due once the clock reads 1500.
    s.soundEnds = sysclock::Now() + WaveDuration(wave);
    s.wake.notify_all();  // the event thread watches the time from now on
    return 0;
  });
}

std::int32_t StopTestSound() {
  return Export(quenlink::kStopTestSound, [](State& s, LogEntry&) {
    // Stopping twice is an error the second time, unlike CloseTestSound, which succeeds either way
    // and queues no end event.
    if (!s.playing) return kErrNotPlaying;
    // The library reports the end of a stopped sound as of one that ended by itself.
    if (s.stopReportsEnd) EndTestSound(s);
    else s.playing = false;
    return 0;
  });
}

std::int32_t CloseTestSound() {
  return Export(quenlink::kCloseTestSound, [](State& s, LogEntry&) {
    s.playing = false;
    return 0;
  });
}

std::int32_t ShowAsioPanel(const Guid* panel) {
  return Export(quenlink::kShowAsioPanel, [&](State& s, LogEntry&) {
    if (panel == nullptr) return kErrBadArguments;
    // The request is only recorded, for a test to look up; it does not depend on the library being
    // initialised.
    s.asioPanels.push_back(*panel);
    return 0;
  });
}

std::int32_t Listen(const char* name, const DeviceIdentity* device, bool on) {
  return Export(name, [&](State& s, LogEntry& entry) {
    if (!s.initialised) return kErrNotInitialised;
    if (device == nullptr) return kErrBadArguments;
    entry.device = device->deviceNumber;
    Endpoint* endpoint = FindEndpoint(s, device->deviceNumber);
    if (endpoint == nullptr) return kErrNoDevice;
    if (endpoint->spec.flow != quenlink::kFlowCapture) return kErrBadArguments;
    // Only switching on needs an active endpoint, so listening can still be switched off after the
    // device was disabled or unplugged.
    if (on && endpoint->spec.state != quenlink::kStateActive) return kErrInactive;
    // Asked before the flag changes, so a refused call leaves both the endpoint and the saved
    // state alone.
    if (const std::int32_t refused = WriteRefusalCode(s); refused != 0) return refused;
    endpoint->listening = on;
    SaveState(s);
    return 0;
  });
}

std::int32_t RunListen2Device(const DeviceIdentity* device) { return Listen(quenlink::kRunListen2Device, device, true); }
std::int32_t StopListen2Device(const DeviceIdentity* device) {
  return Listen(quenlink::kStopListen2Device, device, false);
}

// The exports must have the contract's types exactly.
static_assert(std::is_same_v<decltype(&VantrelInit), quenlink::VantrelInitFn>);
static_assert(std::is_same_v<decltype(&VantrelInitWithGUID), quenlink::VantrelInitWithGUIDFn>);
static_assert(std::is_same_v<decltype(&VantrelUnInit), quenlink::VantrelUnInitFn>);
static_assert(std::is_same_v<decltype(&CreateDeviceList), quenlink::CreateDeviceListFn>);
static_assert(std::is_same_v<decltype(&GetDeviceCount), quenlink::GetDeviceCountFn>);
static_assert(std::is_same_v<decltype(&GetDeviceById), quenlink::GetDeviceByIdFn>);
static_assert(std::is_same_v<decltype(&PropertyControl), quenlink::PropertyControlFn>);
// Both property functions must have the same type, since they are registered under one export
// name.
static_assert(std::is_same_v<decltype(&PropertyControlOlder), quenlink::PropertyControlFn>);
static_assert(std::is_same_v<decltype(&RegisterCallbackFunction), quenlink::RegisterCallbackFunctionFn>);
static_assert(std::is_same_v<decltype(&PlayTestSound), quenlink::PlayTestSoundFn>);
static_assert(std::is_same_v<decltype(&StopTestSound), quenlink::StopTestSoundFn>);
static_assert(std::is_same_v<decltype(&CloseTestSound), quenlink::CloseTestSoundFn>);
static_assert(std::is_same_v<decltype(&ShowAsioPanel), quenlink::ShowAsioPanelFn>);
static_assert(std::is_same_v<decltype(&StopListen2Device), quenlink::StopListen2DeviceFn>);
static_assert(std::is_same_v<decltype(&RunListen2Device), quenlink::RunListen2DeviceFn>);

template <typename Fn>
FARPROC Proc(Fn fn) {
  // The cast drops the function's type, so after this point nothing checks signatures; the
  // assertions above do it beforehand.
  return reinterpret_cast<FARPROC>(fn);
}

}  // namespace

void RegisterExports() {
  wmod::Exports exports = {
      {quenlink::kVantrelInit, Proc(&VantrelInit)},
      {quenlink::kVantrelInitWithGUID, Proc(&VantrelInitWithGUID)},
      {quenlink::kGetDeviceById, Proc(&GetDeviceById)},
      {quenlink::kPropertyControl, Proc(&PropertyControl)},
      {quenlink::kRegisterCallbackFunction, Proc(&RegisterCallbackFunction)},
      {quenlink::kGetDeviceCount, Proc(&GetDeviceCount)},
      {quenlink::kCreateDeviceList, Proc(&CreateDeviceList)},
      {quenlink::kPlayTestSound, Proc(&PlayTestSound)},
      {quenlink::kStopTestSound, Proc(&StopTestSound)},
      {quenlink::kCloseTestSound, Proc(&CloseTestSound)},
      {quenlink::kShowAsioPanel, Proc(&ShowAsioPanel)},
      {quenlink::kStopListen2Device, Proc(&StopListen2Device)},
      {quenlink::kRunListen2Device, Proc(&RunListen2Device)},
      {quenlink::kVantrelUnInit, Proc(&VantrelUnInit)},
  };
  wmod::Register(LibraryPath(true).c_str(), exports);
  // Only this entry is replaced before the second registration, so the other thirteen functions,
  // and the State behind them, are common to both paths.
  exports[quenlink::kPropertyControl] = Proc(&PropertyControlOlder);
  wmod::Register(LibraryPath(false).c_str(), exports);
}

}  // namespace simql::detail
