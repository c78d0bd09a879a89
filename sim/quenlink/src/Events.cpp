// The library's event thread and the events tests drive. Events are queued under the library's lock
// and delivered by the one event thread after it let the lock go, so a callback may call back into
// the library. A test sound ends by itself on the shared clock: a manual advance ends it at once (the
// clock's tick hook), in real time the event thread looks at the clock while a sound plays.

#include <chrono>

#include "Library.h"
#include "clock/clock.h"

namespace simql::detail {

// Changes of the endpoint model, made by tests or by the clock, become queue entries that one
// thread hands to the registered callback one at a time. Most controls run inside Changed, whose
// change queues its event while the lock is still held. A sound's end is found by OnClockTick or
// by EventLoop, and whichever clears playing first queues the end, so the other finds nothing to
// do. Functions taking a State& expect the caller to hold its lock.
std::int32_t ChangeOfState(std::int32_t state) {
  switch (state) {
    case quenlink::kStateActive: return quenlink::kChangeActivated;
    case quenlink::kStateDisabled: return quenlink::kChangeDisabled;
    case quenlink::kStateUnplugged: return quenlink::kChangeUnplugged;
    default: return quenlink::kChangeNotPresent;
  }
}

// The event another program's change of the key raises.
std::int32_t EventOfKey(std::u16string_view key, std::int32_t slot) {
  // Slot -1 stands for the whole endpoint: VolumeControl with slot -1 gives kEventVolume, with
  // slot 0 kEventChannelVolume.
  if (key == u"VolumeScalarControl" || key == u"VolumeControl")
    return slot == -1 ? quenlink::kEventVolume : quenlink::kEventChannelVolume;
  if (key == u"MuteControl") return quenlink::kEventMute;
  if (key == u"BoostControl") return quenlink::kEventBoost;
  if (key == u"AGCControl") return quenlink::kEventAgc;
  // DeviceSpecificControl also starts with "Dev", so it is excluded by name and ends as a plain
  // property change; DevChannelNumControl gives kEventFormatChange.
  if (key.starts_with(u"Dev") && key != u"DeviceSpecificControl") return quenlink::kEventFormatChange;
  return quenlink::kEventPropertyChange;
}

void EndTestSound(State& s) {
  // The playing endpoint is looked up by number and may be gone; playing is cleared either way,
  // but the end is queued only for an endpoint that still exists.
  const Endpoint* endpoint = FindEndpoint(s, s.playingDevice);
  s.playing = false;
  if (endpoint != nullptr)
    QueueEvent(s, {IdentityOf(*endpoint), true, quenlink::kEventTestSoundEnd, endpoint->spec.kind});
}

void EndTestSoundIfDue(State& s, std::int64_t now) {
  if (s.playing && now >= s.soundEnds) EndTestSound(s);
}

void EchoWrite(State& s, const Endpoint& endpoint, std::u16string_view key, std::int32_t slot) {
  const bool level = key == u"VolumeScalarControl" || key == u"VolumeControl" || key == u"MuteControl";
  if (s.echoWrites && level) QueueEvent(s, {IdentityOf(endpoint), true, EventOfKey(key, slot), endpoint.spec.kind});
}

namespace {

// In real time the event thread notices the end of a sound this late at most.
constexpr auto kSoundPoll = std::chrono::milliseconds(5);

void OnClockTick(std::int64_t now) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  EndTestSoundIfDue(s, now);
}

void EventLoop() {
  State& s = Lib();
  std::unique_lock<std::mutex> lock(s.lock);
  const auto ready = [&] { return s.stopping || !s.queue.empty(); };
  for (;;) {
    // A wait entered while a sound plays gives up after 5 ms, so the loop can look at the clock
    // with nothing queued; that is why the queue may still be empty further down.
    if (s.playing) s.wake.wait_for(lock, kSoundPoll, ready);
    else s.wake.wait(lock, ready);
    if (s.stopping) break;
    EndTestSoundIfDue(s, sysclock::Now());
    if (s.queue.empty()) continue;
    // The event is copied because the queue may change once the lock is released; the callback
    // gets a pointer into this copy, valid only during the call.
    Event event = s.queue.front();
    s.queue.pop_front();
    const quenlink::EventCallback callback = s.callback;
    void* context = s.callbackContext;
    // Set before unlocking: the queue may already be empty while the callback still runs, and
    // WaitForEvents must not return then.
    s.delivering = true;
    lock.unlock();
    if (callback != nullptr) callback(context, event.hasDevice ? &event.device : nullptr, event.type, event.value);
    lock.lock();
    s.delivering = false;
    s.idle.notify_all();
  }
}

// Runs a change of the model under the lock, then saves the state.
template <typename Change>
auto Changed(Change change) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  // The change runs with the non-recursive lock held, so it must not call anything that takes the
  // lock again. The state is saved even when the change did nothing.
  auto result = change(s);
  SaveState(s);
  return result;
}

}  // namespace

void StartEventThread(State& s) {
  sysclock::AddTickHook(&OnClockTick);
  // A repeated start keeps the running thread. A new one blocks on the lock the caller holds, so
  // eventThreadId is set before it delivers anything.
  if (s.eventThread.joinable()) return;
  s.stopping = false;
  s.eventThread = std::thread(EventLoop);
  s.eventThreadId = s.eventThread.get_id();
}

void StopEventThread() {
  State& s = Lib();
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    s.stopping = true;
    s.wake.notify_all();
    // The thread is moved out under the lock but joined after its release, because EventLoop needs
    // the lock to see stopping and leave.
    thread = std::move(s.eventThread);
  }
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> guard(s.lock);
  s.stopping = false;
  s.queue.clear();
  s.eventThreadId = std::thread::id();
  // The queue was just cleared, so a test blocked in WaitForEvents can go on.
  s.idle.notify_all();
}

void QueueEvent(State& s, const Event& event) {
  // With no thread to drain the queue, a stored event would keep WaitForEvents blocked, so it is
  // dropped.
  if (!s.initialised || !s.eventThread.joinable() || s.stopping) return;
  s.queue.push_back(event);
  s.wake.notify_one();
}

}  // namespace simql::detail

namespace simql {

using detail::Endpoint;
using detail::Event;
using detail::State;

std::int32_t Arrive(const EndpointSpec& spec) {
  if (!IsEndpointKind(spec.kind)) return 0;
  return detail::Changed([&](State& s) {
    s.endpoints.push_back(detail::MakeEndpoint(s, spec));
    const Endpoint& endpoint = s.endpoints.back();
    detail::AssignMissingDefaults(s);
    detail::QueueEvent(s, {detail::IdentityOf(endpoint), true, quenlink::kEventDeviceChange, quenlink::kChangeAdded});
    return endpoint.number;
  });
}

void Remove(std::int32_t number) {
  detail::Changed([&](State& s) {
    const Endpoint* endpoint = detail::FindEndpoint(s, number);
    if (endpoint == nullptr) return 0;
    // Built before the erase, which leaves the endpoint pointer dangling.
    const Event event{detail::IdentityOf(*endpoint), true, quenlink::kEventDeviceChange, quenlink::kChangeRemoved};
    if (s.playingDevice == number) s.playing = false;
    std::erase_if(s.endpoints, [&](const Endpoint& e) { return e.number == number; });
    detail::AssignMissingDefaults(s);
    detail::QueueEvent(s, event);
    return 0;
  });
}

void SetState(std::int32_t number, std::int32_t state) {
  detail::Changed([&](State& s) {
    Endpoint* endpoint = detail::FindEndpoint(s, number);
    if (endpoint == nullptr || endpoint->spec.state == state) return 0;
    endpoint->spec.state = state;
    detail::AssignMissingDefaults(s);
    detail::QueueEvent(s, {detail::IdentityOf(*endpoint), true, quenlink::kEventDeviceChange, detail::ChangeOfState(state)});
    return 0;
  });
}

void SetDefault(std::int32_t number, std::int32_t role) {
  detail::Changed([&](State& s) {
    const Endpoint* endpoint = detail::FindEndpoint(s, number);
    if (endpoint != nullptr && role >= 0 && role <= quenlink::kRoleCommunications &&
        detail::MakeDefault(s, *endpoint, role))
      detail::QueueEvent(s, {detail::IdentityOf(*endpoint), true, quenlink::kEventDeviceChange, quenlink::kChangeDefault});
    return 0;
  });
}

bool ExternalChange(std::int32_t number, std::u16string_view key, std::int32_t slot, std::u16string_view value) {
  return detail::Changed([&](State& s) {
    Endpoint* endpoint = detail::FindEndpoint(s, number);
    const detail::PropertyRow* row = detail::FindRow(key);
    // StoreText comes last, so an unknown key or unavailable property is turned down before
    // anything is stored.
    if (endpoint == nullptr || row == nullptr || !detail::Available(*row, *endpoint) ||
        !detail::StoreText(s, *endpoint, *row, slot, value))
      return false;
    detail::QueueEvent(s, {detail::IdentityOf(*endpoint), true, detail::EventOfKey(key, slot), endpoint->spec.kind});
    return true;
  });
}

void FinishTestSound() {
  detail::Changed([](State& s) {
    if (s.playing) detail::EndTestSound(s);
    return 0;
  });
}

void SetStopReportsEnd(bool reports) {
  State& s = detail::Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.stopReportsEnd = reports;
}

void RaiseEvent(std::int32_t type, std::int32_t value, std::int32_t number) {
  State& s = detail::Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  const Endpoint* endpoint = detail::FindEndpoint(s, number);
  // An unknown number still raises the event, but hasDevice is false and the callback gets a null
  // device.
  Event event{{}, endpoint != nullptr, type, value};
  if (endpoint != nullptr) event.device = detail::IdentityOf(*endpoint);
  detail::QueueEvent(s, event);
}

void EchoOwnWrites(bool on) {
  State& s = detail::Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.echoWrites = on;
}

void WaitForEvents() {
  State& s = detail::Lib();
  std::unique_lock<std::mutex> lock(s.lock);
  // Calling this from the callback would never return, since delivering stays true until the
  // callback ends.
  s.idle.wait(lock, [&] { return s.queue.empty() && !s.delivering; });
}

std::thread::id EventThread() {
  State& s = detail::Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.eventThreadId;
}

}  // namespace simql
