// Installation, records, faults and the model's queries of the simulated library.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Library.h"
#include "win32/module.h"
#include "win32/system.h"
#include "win32/testing.h"
#include "win32/text.h"

namespace simql::detail {

// Holds the one State of the simulated library and gives tests the calls that install a model, arm
// faults and read back what happened. Begin resets the State, builds the endpoints, settles the
// default roles and then registers the exports. The helpers at the top that take a State& leave
// locking to their caller, while the public functions that touch the State lock its mutex
// themselves. That mutex isn't recursive, so a function holding it must not call one that locks:
// this is why Reset stops the event thread and clears the faults before it takes the lock.
State& Lib() {
  static State* state = new State();  // lives for the process: the event thread may still use it at exit
  return *state;
}

// Other threads are numbered in the order they first ask for a label. The empty entry goes in
// before the size is read, so the first of them becomes "thread-1", and it keeps that name until
// Reset clears the map.
std::string ThreadLabel(State& s) {
  const std::thread::id id = std::this_thread::get_id();
  if (id == s.mainThread) return "main";
  if (id == s.eventThreadId) return "event";
  auto [it, added] = s.threadNames.try_emplace(id, "");
  if (added) it->second = "thread-" + std::to_string(s.threadNames.size());
  return it->second;
}

// The label is that of the running thread, so this has to be called on the thread whose call is
// being logged. The counter goes on rising when old entries drop out, which keeps the log sorted
// by sequence for the binary search in LogSince.
void AddLog(State& s, LogEntry entry) {
  entry.sequence = ++s.sequence;
  entry.thread = ThreadLabel(s);
  if (s.log.size() == kLogCapacity) s.log.pop_front();
  s.log.push_back(std::move(entry));
}

// Saving is off while no path is set. A failed save is silent: the caller isn't told, and the
// error_code overloads keep the remove and the rename from throwing.
void SaveState(State& s) {
  if (s.stateFile.empty()) return;
  const std::filesystem::path target(s.stateFile);
  // The temporary file sits beside the target, so the rename stays within one directory.
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out << Serialise(s);
  // The last bytes reach the file at the close: only a file closed whole replaces the good one.
  out.close();
  std::error_code ignored;
  if (out.fail()) {
    std::filesystem::remove(temporary, ignored);
    return;
  }
  std::filesystem::rename(temporary, target, ignored);
}

// Faults are tried in the order they were added, and the first that fires decides the code. With
// nthCall 2 the first matching call only counts and falls through to later faults, the second
// returns the code and the third passes again; nthCall 0 fires on every match.
std::int32_t KeyFaultCode(State& s, std::u16string_view key, std::int32_t device, bool write) {
  for (State::FailedKey& failed : s.failedKeys) {
    const KeyFault& fault = failed.fault;
    // A one-way fault matches when its direction is the call's: Writes needs write to be true,
    // reading needs it false.
    const bool access = fault.access == Access::ReadsAndWrites || (fault.access == Access::Writes) == write;
    if (failed.key != key || !access || (fault.device != 0 && fault.device != device)) continue;
    ++failed.calls;
    if (fault.nthCall == 0 || failed.calls == fault.nthCall) return fault.code;
  }
  return 0;
}

// The count rises even while no refusal is set, so "first" means the first write since
// RefuseWrites or ClearFaults zeroed it. Under AllButFirst the first write gets 0 and the second
// kErrInjected.
std::int32_t WriteRefusalCode(State& s) {
  const bool first = s.writesSinceRefusal++ == 0;
  switch (s.writeRefusal) {
    case WriteRefusal::None: return 0;
    case WriteRefusal::Every: return kErrInjected;
    case WriteRefusal::AllButFirst: return first ? 0 : kErrInjected;
    case WriteRefusal::OnlyFirst: return first ? kErrInjected : 0;
  }
  return 0;
}

// Only the returned copy has the altered flow; the endpoint keeps its own, so default roles still
// follow the real one.
quenlink::DeviceIdentity ReportedIdentity(const State& s, const Endpoint& endpoint) {
  quenlink::DeviceIdentity identity = IdentityOf(endpoint);
  if (const auto flow = s.reportedFlows.find(endpoint.number); flow != s.reportedFlows.end()) identity.flow = flow->second;
  return identity;
}

namespace {

// The report is empty when nothing was left running. It takes the lock, so it can't be called with
// the lock held.
std::string LiveReport() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string report;
  if (s.initialised) report += "1 Quenlink library still initialised\n";
  if (s.eventThread.joinable()) report += "1 Quenlink event thread running\n";
  return report;
}

// A fresh library with the model of these endpoints.
void Begin(const std::vector<EndpointSpec>& specs) {
  simql::Reset();
  State& s = Lib();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // Whichever thread installs the model is labelled "main" in the log.
    s.mainThread = std::this_thread::get_id();
    for (const EndpointSpec& spec : specs) {
      s.endpoints.push_back(MakeEndpoint(s, spec));
      // defaultRoles has one bit per role, so a value of 5 claims roles 0 and 2. When two specs of
      // one flow claim the same role, the later one wins.
      for (std::int32_t role = 0; role <= quenlink::kRoleCommunications; ++role)
        if ((spec.defaultRoles & (1u << role)) != 0) s.defaults[spec.flow == quenlink::kFlowCapture][role] = s.endpoints.back().number;
    }
    // This runs after all the claims, so it fills only the roles nobody claimed or whose claimant
    // isn't active.
    AssignMissingDefaults(s);
  }
  RegisterExports();
  wtesting::AddLayer({"quenlink", &LiveReport, &simql::Reset});
}

}  // namespace
}  // namespace simql::detail

namespace simql {

using detail::Lib;
using detail::State;

void Install(Fixture fixture) { detail::Begin(FixtureEndpoints(fixture)); }

// Begin comes before the guard because it locks too. When the text is refused the State has
// already been reset and the exports registered, but no endpoints remain.
bool InstallFromStateText(std::string_view text, std::string* error) {
  detail::Begin({});
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  if (detail::Deserialise(text, s, error)) return true;
  s.endpoints.clear();
  return false;
}

// Both checks come before anything is reset, so an unreadable or oversized file leaves the present
// model as it was. A refusal writes to error without a test, so it must not be null.
bool InstallFromStateFile(const std::string& hostPath, std::string* error) {
  constexpr std::uintmax_t kMaxStateBytes = 1u << 20;
  std::error_code failed;
  // On failure file_size returns the largest uintmax_t, which would also pass for an oversized
  // file; the message is therefore chosen by the error code.
  const std::uintmax_t size = std::filesystem::file_size(hostPath, failed);
  if (failed || size > kMaxStateBytes) {
    *error = failed ? "cannot read " + hostPath : hostPath + " is larger than 1 MiB";
    return false;
  }
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return InstallFromStateText(bytes.str(), error);
}

// The current state is written at once, not at the next change. Installing a model clears the
// path, so call this after Install.
void SetStateFile(const std::string& hostPath) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.stateFile = hostPath;
  detail::SaveState(s);
}

std::string StateText() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return detail::Serialise(s);
}

std::u16string LibraryPath(bool vista) {
  char16_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::u16string path = program;
  // Without a backslash find_last_of gives npos, and npos + 1 wraps to 0: the whole path is erased
  // and the bare library name is returned.
  path.erase(path.find_last_of(u'\\') + 1);
  constexpr bool kWide = sizeof(void*) == 8;
  if (vista) return path + (kWide ? quenlink::kLibraryVista64 : quenlink::kLibraryVista32);
  return path + (kWide ? quenlink::kLibraryXp64 : quenlink::kLibraryXp32);
}

void MissingLibrary(bool vista) { wmod::FailLoad(LibraryPath(vista).c_str()); }

// The export is hidden under both library names, so a test needn't know which one gets loaded.
void MissingExport(const char* exportName) {
  for (bool vista : {true, false}) wmod::HideExport(LibraryPath(vista).c_str(), exportName);
}

void Reset() {
  detail::StopEventThread();
  ClearFaults();
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.endpoints.clear();
  // Numbers restart at 1, so the same specs get the same device numbers on each install, and 0
  // stays free to mean none.
  s.nextNumber = 1;
  for (auto& roles : s.defaults)
    for (std::int32_t& number : roles) number = 0;
  s.listBuilt = false;
  for (auto& numbers : s.listed) numbers.clear();
  s.initialised = false;
  s.initCalls = s.uninitCalls = 0;
  s.withGuid = false;
  s.caller = {};
  s.callback = nullptr;
  s.callbackContext = nullptr;
  s.threadNames.clear();
  s.log.clear();
  s.sequence = 0;
  s.localKeyCalls = 0;
  s.propertyReads = 0;
  s.sounds.clear();
  s.playing = false;
  s.playingDevice = 0;
  s.soundEnds = 0;
  s.stopReportsEnd = true;
  s.asioPanels.clear();
  // If the path stayed, saves of the next model would overwrite the file of this one.
  s.stateFile.clear();
  s.echoWrites = false;
}

bool IsEndpointKind(std::int32_t kind) {
  return std::find(std::begin(kEndpointKinds), std::end(kEndpointKinds), kind) != std::end(kEndpointKinds);
}

std::vector<EndpointInfo> Endpoints() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<EndpointInfo> endpoints;
  for (const detail::Endpoint& e : s.endpoints)
    endpoints.push_back({e.number, e.spec.kind, e.spec.flow, e.spec.state, e.spec.name, e.listening});
  return endpoints;
}

// Reads only the stored values: an unknown device, a key it doesn't hold and a missing slot all
// give nullopt.
std::optional<std::u16string> Value(std::int32_t number, std::u16string_view key, std::int32_t slot) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  const detail::Endpoint* endpoint = detail::FindEndpoint(s, number);
  if (endpoint == nullptr) return std::nullopt;
  const auto values = endpoint->values.find(std::u16string(key));
  if (values == endpoint->values.end() || values->second.count(slot) == 0) return std::nullopt;
  return values->second.at(slot);
}

// The answer has the same text form as a stored value, so the two can be compared directly: a
// Float maximum of 1 comes back as "1.000000".
std::optional<std::u16string> HighestValue(std::int32_t number, std::u16string_view key, std::int32_t slot) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  const detail::Endpoint* endpoint = detail::FindEndpoint(s, number);
  const detail::PropertyRow* row = detail::FindRow(key);
  if (endpoint == nullptr || row == nullptr || !detail::Available(*row, *endpoint)) return std::nullopt;
  // A virtual-surround key has a row, and so a range, per block index; an index without one gives
  // null here and nullopt in the end.
  row = detail::RangeRow(*row, slot);
  const std::optional<double> highest = row != nullptr ? detail::HighestAccepted(*row, endpoint->spec) : std::nullopt;
  if (!highest) return std::nullopt;
  return row->value == detail::ValueKind::Float ? detail::FormatFloat(*highest)
                                                : detail::FormatInt(static_cast<std::int64_t>(*highest));
}

bool IsDefault(std::int32_t number, std::int32_t role) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  const detail::Endpoint* endpoint = detail::FindEndpoint(s, number);
  // The role is checked before it indexes the defaults array.
  return endpoint != nullptr && role >= 0 && role <= quenlink::kRoleCommunications &&
         s.defaults[endpoint->spec.flow == quenlink::kFlowCapture][role] == number;
}

InitInfo Initialisation() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return {s.initialised, s.initCalls, s.uninitCalls, s.withGuid, s.caller};
}

void FailExport(std::string_view exportName, std::int32_t code) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failedExports[std::string(exportName)] = code;
}

void FailKey(std::u16string_view key, std::int32_t code) { FailKey(key, KeyFault{.code = code}); }

// A fault with the same key, access and device is replaced, and its call count starts again at 0.
// One that differs in access or device stays beside the new one and, being older, is tried first.
void FailKey(std::u16string_view key, const KeyFault& fault) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  std::erase_if(s.failedKeys, [&](const State::FailedKey& failed) {
    return failed.key == key && failed.fault.access == fault.access && failed.fault.device == fault.device;
  });
  s.failedKeys.push_back({std::u16string(key), fault});
}

void ClearKeyFaults(std::u16string_view key) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  std::erase_if(s.failedKeys, [&](const State::FailedKey& failed) { return failed.key == key; });
}

void RefuseWrites(WriteRefusal refusal) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.writeRefusal = refusal;
  s.writesSinceRefusal = 0;
}

void ReportFlow(std::int32_t number, std::int32_t flow) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.reportedFlows[number] = flow;
}

void SetCallHook(std::string_view exportName, std::function<void()> hook) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.hooks[std::string(exportName)] = std::move(hook);
}

void SetAnswerFault(std::u16string_view key, Answer answer) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.answers[std::u16string(key)] = answer;
}

void SetAnswerText(std::u16string_view key, std::u16string_view text) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.answerTexts[std::u16string(key)] = std::u16string(text);
}

void OverrideDeviceCount(std::uint32_t count) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.deviceCount = count;
}

// Touches the faults only; the model, the log and the counters of calls stay. It locks by itself,
// so Reset calls it before taking the lock.
void ClearFaults() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failedExports.clear();
  s.failedKeys.clear();
  s.writeRefusal = WriteRefusal::None;
  s.writesSinceRefusal = 0;
  s.reportedFlows.clear();
  s.hooks.clear();
  s.answers.clear();
  s.answerTexts.clear();
  // Reset to no value rather than 0, since 0 is a count a test can ask for.
  s.deviceCount.reset();
}

// Sequences start at 1, so 0 selects the whole log.
std::vector<LogEntry> Log() { return LogSince(0); }

// The log is in ascending order, so the first newer entry is found by halving: with entries 5 to 9
// and sequence 7, the result is 8 and 9. A sequence older than the oldest kept entry gives
// everything still held.
std::vector<LogEntry> LogSince(long sequence) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  const auto first = std::partition_point(s.log.begin(), s.log.end(),
                                          [&](const LogEntry& entry) { return entry.sequence <= sequence; });
  return std::vector<LogEntry>(first, s.log.end());
}

// The sequence counter isn't reset, so a number remembered before the clear still works with
// LogSince.
void ClearLog() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.log.clear();
}

// Log returns a copy, so the lock isn't held while the text is built.
std::string FormatLog() {
  std::string text;
  for (const LogEntry& e : Log()) {
    // Only the short fixed columns go through this buffer, where snprintf cuts what doesn't fit;
    // key, arguments and value can be long and are appended to the string instead.
    char head[96];
    std::snprintf(head, sizeof head, "%5ld %-6s %-24s dev=%-3d %s ", e.sequence, e.thread.c_str(), e.exportName.c_str(),
                  e.device, e.set == 1 ? "set" : e.set == 0 ? "get" : "-");
    text += head + wtext::ToUtf8(e.key);
    if (!e.args.empty()) text += " [" + wtext::ToUtf8(e.args) + "]";
    if (!e.value.empty()) text += " = " + wtext::ToUtf8(e.value);
    text += " -> " + std::to_string(e.result) + "\n";
  }
  return text;
}

long LocalKeyCalls() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.localKeyCalls;
}

long PropertyReads() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.propertyReads;
}

std::vector<TestSound> TestSounds() { return TestSoundsSince(0); }

std::vector<TestSound> TestSoundsSince(size_t count) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  // The count is capped at the number of sounds: asking since 5 when there are 3 gives an empty
  // list instead of an iterator past the end.
  return std::vector<TestSound>(s.sounds.begin() + static_cast<std::ptrdiff_t>(std::min(count, s.sounds.size())), s.sounds.end());
}

bool IsTestSoundPlaying() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.playing;
}

std::vector<quenlink::Guid> AsioPanelsShown() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.asioPanels;
}

}  // namespace simql
