/*
 * Turns command-line options into actions and runs them in order against the device-access object,
 * building the printed text section by section. Options become Action records first, then the
 * manual clock and the ASIO file are set up, and after the enumeration RunActions hooks up the
 * restore families, the button callback and the event sink. One session object carries the sound
 * player from action to action. Callbacks leave their results in file-level state, which the press
 * and restore sections empty before they act and read afterwards.
 */
#include "Actions.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <utility>

#include "buttons/SimButtons.h"
#include "clock/clock.h"
#include "framework/DeviceEvents.h"
#include "framework/DriverInstance.h"
#include "framework/EffectRestore.h"
#include "framework/SoundPlay.h"
#include "quenlink/SimQuenlink.h"
#include "skin/Handler.h"
#include "win32/file.h"
#include "win32/sleepwaker.h"
#include "win32/text.h"

const char* const kActionUsage =
    "Actions (each run after the enumeration and the start of the headset's buttons, on the manual clock;\n"
    "one section each, then the library's property log of the actions):\n"
    "  --press CODE       press the headset button CODE (105, 108, 100); repeatable\n"
    "  --restore          the start-up effect restore with the tool's families, then the DirectX version\n"
    "  --play LIST        the speaker test of channels 0-7, comma-separated (one channel: a single play);\n"
    "                     repeatable, each option starts where the previous one left the sequencer\n"
    "  --listen KIND:ON   monitoring of the capture input of the endpoint kind on (1) or off (0); repeatable\n"
    "  --asio FILE        FILE is the program's \"ASIO.ini\"; opens the current device's ASIO panel\n";

namespace {

// The clock moves this much at a time while the speaker test plays, and at most this far.
constexpr std::int64_t kStepMs = 10;
// With steps of 10 ms this allows at most 6000 rounds; the text Play prints when it gives up names
// the same 60 s and has to change with it.
constexpr std::int64_t kPlayLimitMs = 60000;
// Relative, because joining an absolute path to the root folder would replace the root instead of
// extending it.
const std::filesystem::path kProgramFolder = "Program Files/Varko/Lumet";

std::string Utf8(std::u16string_view text) { return wtext::ToUtf8(text); }

template <typename... Args>
std::string Line(const char* format, Args... args) {
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The whole text has to be one decimal number: "105" and "-1" pass, while "", "105x", "+1" and a
// number beyond 32 bits are refused.
bool ParseInt(std::string_view text, std::int32_t* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::string GuidText(const quenlink::Guid& guid) {
  return Line("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.data1, guid.data2, guid.data3, guid.data4[0],
              guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
}

// Milliseconds of the manual clock since the actions began.
std::int64_t g_start = 0;
// Both times are in ticks and the division drops a started millisecond. The result counts from the
// actions' beginning only once PrepareActions has set g_start.
std::int64_t ElapsedMs() { return (sysclock::Now() - g_start) / sysclock::kTicksPerMs; }

// ---- the tool's restore families -----------------------------------------------------------------
// They stand in for the handlers' families until those exist: each prints its call; the smart-volume
// family also writes its three keys where the device cannot read them.
std::string g_restoreTrace;

void Trace(std::int32_t kind, const std::string& family) {
  g_restoreTrace += "  restore " + Utf8(EndpointKindName(kind)) + " " + family + "\n";
}

// The callback is told only the endpoint kind, so the family is a template argument and each
// family gets a function of its own.
template <RestoreFamily F>
void TraceFamily(std::int32_t kind) {
  Trace(kind, Utf8(RestoreFamilyName(F)));
}

void TraceCaptureKaraoke(std::int32_t kind, std::int32_t echo, std::int32_t voice) {
  Trace(kind, Line("Karaoke (echo %d, voice %d)", echo != 0, voice != 0));
}

void SmartVolumeDefaults(std::int32_t kind) {
  Trace(kind, "QuavSmartVolume");
  const std::pair<const char16_t*, std::int32_t> defaults[] = {
      {u"Enable_ADAPTIVEVOLUME_GFX", 0}, {u"ADAPTIVEVOLUME_LEVEL", 70}, {u"ADAPTIVEVOLUME_MODE", 0}};
  CDriverInstance* driver = PeekDriverInstance();
  for (auto [key, value] : defaults) {
    std::int32_t current = 0;
    // The getter takes the address of a pointer, so the pointer is aimed at the local first.
    void* pointer = &current;
    // A nonzero result counts as unreadable, and only then is the default written; a value that
    // can be read stays as it is.
    if (driver->GetPropertyOfKind(kind, key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, 0) != 0)
      driver->SetPropertyOfKind(kind, key, &value, kPropertyInt, 0, nullptr, 0, 0);
  }
}

// Expands to one registration per index, so the families' enum values have to run from 0 without
// gaps: a count of 3 would register the values 0, 1 and 2.
template <int... I>
void RegisterTraces(std::integer_sequence<int, I...>) {
  (RegisterRestoreFamily(static_cast<RestoreFamily>(I), &TraceFamily<static_cast<RestoreFamily>(I)>), ...);
}

void RegisterToolFamilies() {
  RegisterTraces(std::make_integer_sequence<int, kRestoreFamilyCount>());  // CaptureKaraoke refuses it
  RegisterRestoreFamily(RestoreFamily::CaptureKaraoke, &TraceCaptureKaraoke);
  // The loop has already given this family the plain trace, so this line has to follow it; the
  // other way round, the plain trace would be the later registration.
  RegisterRestoreFamily(RestoreFamily::QuavSmartVolume, &SmartVolumeDefaults);
}

// ---- the main dialog's parts ---------------------------------------------------------------------
// The button callback: what a press did, for the press's section.
struct Pressed {
  std::int32_t kind = 0;
  std::u16string key;
};
std::mutex g_pressedLock;
std::vector<Pressed> g_pressed;

// The press is handled before the lock is taken, so the lock covers just the append. A press that
// toggles nothing is recorded too, with an empty key.
void OnButton(dvhid::ButtonRecord* record) {
  const std::u16string key = PeekDriverInstance()->HidButtonPress(record, &g_HidPushFunction);
  std::lock_guard<std::mutex> guard(g_pressedLock);
  g_pressed.push_back({record->endpointKind, key});
}

// An end event of a test sound posts message 1134 once, however many come before it is handled.
class EndReports : public IDeviceEventSink {
 public:
  void PostUniqueMessage(UINT message) override {
    if (message == panelmsg::kTestSoundDone) pending_ = true;
  }
  void PostMessage(UINT, WPARAM) override {}
  void RefreshDevicePanelIf(const std::u16string&) override {}
  void RequestChangeCheck() override {}
  // Reads and clears the flag in one atomic step, so a report that comes in meanwhile is either
  // taken now or kept for the next call.
  bool Take() { return pending_.exchange(false); }

 private:
  std::atomic<bool> pending_{false};
};

class SpeakerTest : public ISoundPlayListener {
 public:
  void OnPlayStart(int channel) override { lines += Line("  %6lld ms  start %d\n", static_cast<long long>(ElapsedMs()), channel); }
  void OnPlayEnd(int channel) override { lines += Line("  %6lld ms  end %d\n", static_cast<long long>(ElapsedMs()), channel); }
  std::string lines;
};

// Lives through all actions of a run, which is how a later --play finds the sequencer as the
// earlier one left it. The player holds a pointer to the listener, so the listener is declared
// before it and is destroyed after it.
struct Session {
  CDriverInstance& driver;
  EndReports reports;
  SpeakerTest listener;
  CSoundPlay player;
  explicit Session(CDriverInstance& d) : driver(d), player(&d) { player.SetListener(&listener); }

  // The end reports that came meanwhile, handed over as the main dialog's message would be.
  void Deliver() {
    // Events still under way have to reach the sink first, or their end report would be taken one
    // step too late.
    simql::WaitForEvents();
    if (reports.Take()) player.OnPlayFinished(0, 0);
  }
};

// ---- the sections --------------------------------------------------------------------------------
std::string Press(Session&, const Action& action) {
  // Remembers how many pushes there were, so that the last loop lists just the new ones: with 3
  // before and 5 after, it prints the entries 3 and 4.
  const size_t pushedBefore = simbtn::Pushes().size();
  {
    std::lock_guard<std::mutex> guard(g_pressedLock);
    g_pressed.clear();
  }
  if (!simbtn::Press(action.code)) return "  the headset has no such button\n";
  // The list filled by the button callback is complete only after this wait.
  simbtn::WaitForPresses();
  std::string text;
  std::vector<Pressed> pressed;
  {
    std::lock_guard<std::mutex> guard(g_pressedLock);
    // Works on a copy, so the lock is not held while the values are looked up and the text is
    // built.
    pressed = g_pressed;
  }
  for (const Pressed& p : pressed) {
    if (p.key.empty()) {
      text += "  no property: nothing toggled\n";
      continue;
    }
    const std::u16string endpoint = EndpointKindName(p.kind);
    // The value comes from the driver's cache under "endpoint.key", not from a new read of the
    // device; a key the cache lacks prints as "unknown".
    const auto value = PeekDriverInstance()->GetValueCache().Lookup(endpoint + u"." + p.key);
    text += "  " + Utf8(p.key) + " toggled on " + Utf8(endpoint) + ", now " + (value ? Utf8(*value) : "unknown") + "\n";
  }
  const auto pushes = simbtn::Pushes();
  for (size_t i = pushedBefore; i < pushes.size(); ++i)
    text += Line("  pushed to the headset: button %d state %d\n", pushes[i].code, pushes[i].state);
  return text;
}

std::string Restore(Session& session, const Action&) {
  // The family callbacks append to this string while the restore runs, so what an earlier
  // --restore left has to go first.
  g_restoreTrace.clear();
  session.driver.RestoreAllEffects();
  // The version is asked for after the worker has been waited for, so the text does not depend on
  // how fast the worker was.
  session.driver.WaitForDirectXWorker();
  return g_restoreTrace + "  DirectX version \"" + Utf8(session.driver.GetDirectXVersion()) + "\"\n";
}

// One play or sequence; after the last of consecutive --play options the clock runs until the test
// is over. The library's calls are in the property log.
std::string Play(Session& session, const Action& action, bool last) {
  session.listener.lines.clear();
  {
    const wwin::SleepWaker waker;  // the pause after a stop sleeps on this thread
    if (action.channels.size() == 1) session.player.Play(action.channels[0]);
    else session.player.PlaySequence(action.channels);
  }
  session.Deliver();
  // Counted from the end of the start-up, pauses included: a play that has started by 1200 ms may
  // run until 61200 ms.
  const std::int64_t limit = ElapsedMs() + kPlayLimitMs;
  // Unless this is the last of a row of plays, the clock stands still here, and the next --play
  // meets a test that may still be running. Events are handed over after each step, because the
  // player moves on only when it is told that a sound has finished.
  while (last && session.player.IsPlaying() && ElapsedMs() < limit) {
    sysclock::AdvanceMs(kStepMs);
    session.Deliver();
  }
  std::string text = session.listener.lines;
  if (last && session.player.IsPlaying()) text += "  still playing after 60 s\n";
  return text;
}

std::string Listen(Session& session, const Action& action) {
  CDriverInstance& driver = session.driver;
  std::string text = Line("  SetListen answered %d\n", driver.SetListen(action.code, action.on));
  text += Line("  stopped flags: MicIn %d, LineIn %d, AuxIn %d\n", driver.GetListenIdle(kEndpointMicIn),
               driver.GetListenIdle(kEndpointLineIn), driver.GetListenIdle(kEndpointAuxIn));
  for (const simql::EndpointInfo& endpoint : simql::Endpoints())
    if (endpoint.flow == quenlink::kFlowCapture)
      text += Line("  kind %-3d %s: %s\n", endpoint.kind, Utf8(endpoint.name).c_str(),
                   endpoint.listening ? "listening" : "-");
  return text;
}

std::string Asio(Session& session, const Action&) {
  CDriverInstance& driver = session.driver;
  std::string text = Line("  ASIO supported 0x%X, GUID read \"", static_cast<unsigned>(driver.IsAsioSupported())) +
                     Utf8(driver.GetAsioGuid()) + "\"\n";
  driver.OpenAsioPanel();
  // The library's list of shown panels is the evidence here; the call that opens the panel gives
  // no result that is looked at.
  const auto shown = simql::AsioPanelsShown();
  if (shown.empty()) text += "  no panel shown\n";
  for (const quenlink::Guid& guid : shown) text += "  panel shown: " + GuidText(guid) + "\n";
  return text;
}

}  // namespace

int ActionValues(const std::string& option) {
  if (option == "--restore") return 0;
  if (option == "--press" || option == "--play" || option == "--listen" || option == "--asio") return 1;
  return -1;
}

// Any option not matched by name is read as --play, so callers have to sort out unknown options
// with ActionValues first.
bool ParseAction(const std::string& option, const char* value, Action* action) {
  action->text = value != nullptr ? option + " " + value : option;
  // A missing value becomes an empty text, which the number parser refuses, so "--press" without a
  // code gives false.
  const std::string_view text = value != nullptr ? value : "";
  if (option == "--restore") {
    action->kind = Action::Kind::Restore;
    return true;
  }
  if (option == "--press") {
    action->kind = Action::Kind::Press;
    return ParseInt(text, &action->code);
  }
  if (option == "--listen") {
    action->kind = Action::Kind::Listen;
    const size_t colon = text.find(':');
    // For "4:1" the colon is at 1, giving code 4 and on 1; without a colon, or with one side
    // empty, the value is refused.
    return colon != std::string_view::npos && ParseInt(text.substr(0, colon), &action->code) &&
           ParseInt(text.substr(colon + 1), &action->on);
  }
  if (option == "--asio") {
    action->kind = Action::Kind::Asio;
    action->file = std::string(text);
    // Shows the file name alone, so the printed section does not depend on the host folder the
    // file lies in.
    action->text = option + " " + std::filesystem::path(action->file).filename().string();
    std::error_code ignored;
    return std::filesystem::is_regular_file(action->file, ignored);
  }
  action->kind = Action::Kind::Play;
  // Runs up to and including the text's size, so an empty last piece is seen and refused. "0,3"
  // gives 0 at position 0 and 3 at position 2, then stops at 4; "0," reaches position 2 with an
  // empty piece and fails, as does an empty list.
  for (size_t at = 0; at <= text.size();) {
    const size_t comma = std::min(text.find(',', at), text.size());
    std::int32_t channel = 0;
    if (!ParseInt(text.substr(at, comma - at), &channel)) return false;
    action->channels.push_back(channel);
    at = comma + 1;
  }
  return true;
}

void PrepareActions(const std::vector<Action>& actions) {
  // The mode is switched before the start time is read, so that both ends of each later difference
  // come from the same clock.
  sysclock::SetMode(sysclock::Mode::Manual);
  g_start = sysclock::Now();
  std::error_code ignored;
  // The copy creates no folders and its errors are dropped, so the drive root has to be set and
  // the program folder has to exist by now.
  for (const Action& action : actions)
    if (action.kind == Action::Kind::Asio)
      std::filesystem::copy_file(action.file, std::filesystem::path(wfile::Root()) / kProgramFolder / "ASIO.ini",
                                 std::filesystem::copy_options::overwrite_existing, ignored);
}

std::string RunActions(CDriverInstance& driver, const std::vector<Action>& actions) {
  RegisterToolFamilies();
  driver.RegisterEventCallback(&DriverEventCallback);
  driver.StartHidDevice(&OnButton, &g_HidPushFunction);
  // Drops what opening the buttons logged, so the log at the end covers the actions alone.
  simql::ClearLog();
  std::string text;
  {
    Session session(driver);
    SetDeviceEventSink(&session.reports);
    for (size_t i = 0; i < actions.size(); ++i) {
      const Action& action = actions[i];
      text += action.text + "\n";
      switch (action.kind) {
        case Action::Kind::Press: text += Press(session, action); break;
        case Action::Kind::Restore: text += Restore(session, action); break;
        case Action::Kind::Play: {
          // The size test comes first and keeps the look at the next action inside the list. For
          // --play, --play, --restore only the second play is the last one and runs the clock.
          const bool last = i + 1 == actions.size() || actions[i + 1].kind != Action::Kind::Play;
          text += Play(session, action, last);
          break;
        }
        case Action::Kind::Listen: text += Listen(session, action); break;
        case Action::Kind::Asio: text += Asio(session, action); break;
      }
      text += "\n";
    }
    text += "Property log of the actions\n" + simql::FormatLog();
    // The sink lies inside the session, so it is detached before the session goes out of scope;
    // otherwise a late event would reach a destroyed object.
    SetDeviceEventSink(nullptr);
  }
  driver.CloseHidDevice();
  // Cleared only after the device is closed, since the button callback passes this variable on
  // with each press.
  g_HidPushFunction = nullptr;
  return text;
}
