// The simulated headset-button library.

#include "buttons/SimButtons.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

#include "win32/module.h"
#include "win32/system.h"
#include "win32/testing.h"
#include "win32/text.h"

namespace simbtn {
namespace {

using dvhid::ButtonRecord;

constexpr size_t kMaxIdUnits = 16;

// One mutex guards every field here. wake tells the button thread that a press is queued or a stop
// is wanted; idle tells waiters that a delivery has ended or the queue was dropped.
struct State {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable idle;
  bool open = false;
  bool stopping = false;
  // True while a callback runs with the lock released. The press has already left the queue by
  // then, so an empty queue alone does not mean the work is done.
  bool delivering = false;
  dvhid::ButtonCallback callback = nullptr;
  std::thread thread;
  // Kept apart from thread because StopThread moves that object out before joining, while a
  // running callback can still ask for the id.
  std::thread::id threadId;
  std::deque<std::int32_t> presses;
  std::vector<Push> pushes;
  std::u16string vendor, product;
  // The transparent comparator lets Export look up a plain C string without building a
  // std::string.
  std::map<std::string, std::int32_t, std::less<>> failures;
  // Unset means the three built-in buttons; a set but empty list means no buttons.
  std::optional<std::vector<ButtonRecord>> described;
  std::optional<std::uint32_t> sizingBytes;
};

// Allocated once and never destroyed, so no static destructor runs on a thread that is still
// joinable, which would end the process.
State& Lib() {
  static State* state = new State();
  return *state;
}

ButtonRecord Record(std::int32_t code, std::int32_t kind, std::int32_t flow, std::uint8_t usage) {
  ButtonRecord record{};
  record.code = code;
  record.reserved0[0] = 0x0C;  // the library's own: HID usage page and usage of the button
  record.reserved0[1] = usage;
  record.endpointKind = kind;
  record.flow = flow;
  record.pushFlag = 1;
  return record;
}

// The lock is held.
std::vector<ButtonRecord> Described(const State& s) {
  if (s.described) return *s.described;
  return {Record(dvhid::kButtonHeadphoneSurround, 7, 0, 0xB5), Record(dvhid::kButtonNoiseCancellation, 2, 1, 0xB6),
          Record(kButtonLighting, 7, 0, 0xE9)};
}

bool Describes(const State& s, std::int32_t code) {
  const auto buttons = Described(s);
  return std::any_of(buttons.begin(), buttons.end(), [&](const ButtonRecord& b) { return b.code == code; });
}

// Tests the length before reading each unit, so text without a terminator is read for at most 16
// units. Null gives an empty string.
std::u16string Bounded(const char16_t* text) {
  if (text == nullptr) return u"";
  size_t length = 0;
  while (length < kMaxIdUnits && text[length] != 0) ++length;
  return std::u16string(text, length);
}

// Runs the export's body under the lock unless a failure is injected.
template <typename Body>
std::int32_t Export(const char* name, Body body) {
  State& s = Lib();
  std::unique_lock<std::mutex> lock(s.lock);
  const auto failed = s.failures.find(name);
  // An injected failure returns its code before the body runs, so no state changes. The body also
  // receives the lock, because StopThread has to release it midway.
  return failed != s.failures.end() ? failed->second : body(s, lock);
}

void ButtonLoop() {
  State& s = Lib();
  std::unique_lock<std::mutex> lock(s.lock);
  for (;;) {
    // Stopping is tested first after the wait, so presses still queued at a stop are not
    // delivered.
    s.wake.wait(lock, [&] { return s.stopping || !s.presses.empty(); });
    if (s.stopping) break;
    const std::int32_t code = s.presses.front();
    s.presses.pop_front();
    const dvhid::ButtonCallback callback = s.callback;
    // Callback and records are copied under the lock, as both may be replaced while the callback
    // runs. The callback gets a pointer into this copy: it is valid only during the call, and a
    // state written there does not reach the library's list.
    std::vector<ButtonRecord> buttons = Described(s);
    s.delivering = true;
    // The callback may call PushState, which takes the same non-recursive mutex; holding it here
    // would deadlock.
    lock.unlock();
    const auto it = std::find_if(buttons.begin(), buttons.end(), [&](const ButtonRecord& b) { return b.code == code; });
    // A queued code may be gone by now if DescribeButtons replaced the list after Press; such a
    // press is dropped.
    if (callback != nullptr && it != buttons.end()) callback(&*it);
    lock.lock();
    s.delivering = false;
    s.idle.notify_all();
  }
}

// Stops and joins the button thread; the lock is let go while it joins.
void StopThread(std::unique_lock<std::mutex>& lock) {
  State& s = Lib();
  // Cleared before the lock is released, so Press refuses new presses during the join.
  s.open = false;
  s.stopping = true;
  s.wake.notify_all();
  std::thread thread = std::move(s.thread);
  // The loop needs the lock to see stopping or to finish a delivery, so joining with it held would
  // never end.
  lock.unlock();
  if (thread.joinable()) thread.join();
  lock.lock();
  // Must be false again before another ButtonLoop starts, or that loop would exit at once.
  s.stopping = false;
  s.presses.clear();
  s.threadId = std::thread::id();
  // Dropping the queue can satisfy WaitForPresses, so its waiters are woken here as well.
  s.idle.notify_all();
}

// Reached through the pointer GetCallBack hands out, not by export name, yet a failure injected
// under "Push" still applies. The second argument is ignored.
std::int32_t PushState(ButtonRecord* record, std::int32_t) {
  return Export("Push", [&](State& s, std::unique_lock<std::mutex>&) {
    if (record == nullptr) return kErrBadArguments;
    if (!Describes(s, record->code)) return kErrUnknownButton;
    s.pushes.push_back({record->code, record->state});
    return 0;
  });
}

std::int32_t StartDevice(dvhid::ButtonCallback callback, const char16_t* vendor, const char16_t* product) {
  return Export(dvhid::kStartDevice, [&](State& s, std::unique_lock<std::mutex>& lock) {
    if (callback == nullptr) return kErrBadArguments;
    // Stored before the check, so OpenedVendor and OpenedProduct also show the ids of a refused
    // start. A refusal leaves a device that is already open running.
    s.vendor = Bounded(vendor);
    s.product = Bounded(product);
    if (!wtext::EqualsUpper(s.vendor, kHeadsetVendor) || !wtext::EqualsUpper(s.product, kHeadsetProduct))
      return kErrNoSuchDevice;
    if (s.open) StopThread(lock);
    s.open = true;
    s.callback = callback;
    // The new thread blocks on the lock until Export returns, so threadId is set before the first
    // callback can run.
    s.thread = std::thread(ButtonLoop);
    s.threadId = s.thread.get_id();
    return 0;
  });
}

std::int32_t CloseDevice() {
  return Export(dvhid::kCloseDevice, [](State& s, std::unique_lock<std::mutex>& lock) {
    if (std::this_thread::get_id() == s.threadId) return kErrBadArguments;  // it cannot join itself
    if (s.open) StopThread(lock);
    s.callback = nullptr;
    return 0;
  });
}

// With 32-byte records, three buttons need 96 bytes. A null buffer only asks for the size and
// still returns kInvalidArg. A 32-byte buffer gets one record, *bytes becomes 96 and the result is
// kInvalidArg; 96 bytes get all three and 0.
std::int32_t GetButtonDescription(ButtonRecord* buffer, std::uint32_t* bytes) {
  return Export(dvhid::kGetButtonDescription, [&](State& s, std::unique_lock<std::mutex>&) {
    if (bytes == nullptr) return dvhid::kInvalidArg;
    const std::vector<ButtonRecord> buttons = Described(s);
    const auto needed = static_cast<std::uint32_t>(buttons.size() * sizeof(ButtonRecord));
    if (buffer == nullptr) {
      *bytes = s.sizingBytes.value_or(needed);
      return dvhid::kInvalidArg;
    }
    // *bytes is the caller's room here and is overwritten with the needed size below. The division
    // rounds down, so no partial record is copied.
    const size_t fitting = std::min<size_t>(buttons.size(), *bytes / sizeof(ButtonRecord));
    std::memcpy(buffer, buttons.data(), fitting * sizeof(ButtonRecord));
    *bytes = needed;
    return fitting == buttons.size() ? 0 : dvhid::kInvalidArg;
  });
}

std::int32_t GetCallBack(dvhid::PushFunction* slot) {
  return Export(dvhid::kGetCallBack, [&](State&, std::unique_lock<std::mutex>&) {
    if (slot == nullptr) return kErrBadArguments;
    *slot = &PushState;
    return 0;
  });
}

// Proc casts the signatures away, so these checks are what makes a mismatch with the declared
// function types a compile error.
static_assert(std::is_same_v<decltype(&StartDevice), dvhid::StartDeviceFn>);
static_assert(std::is_same_v<decltype(&CloseDevice), dvhid::CloseDeviceFn>);
static_assert(std::is_same_v<decltype(&GetButtonDescription), dvhid::GetButtonDescriptionFn>);
static_assert(std::is_same_v<decltype(&GetCallBack), dvhid::GetCallBackFn>);
static_assert(std::is_same_v<decltype(&PushState), dvhid::PushFunction>);

std::string LiveReport() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.open ? "1 DVHID device still open\n" : "";
}

template <typename Fn>
FARPROC Proc(Fn fn) {
  return reinterpret_cast<FARPROC>(fn);
}

}  // namespace

void Install() {
  // Ends any button thread and drops injected failures left by an earlier test before the exports
  // are registered.
  Reset();
  wmod::Register(LibraryPath().c_str(), {{dvhid::kStartDevice, Proc(&StartDevice)},
                                         {dvhid::kCloseDevice, Proc(&CloseDevice)},
                                         {dvhid::kGetButtonDescription, Proc(&GetButtonDescription)},
                                         {dvhid::kGetCallBack, Proc(&GetCallBack)}});
  wtesting::AddLayer({"buttons", &LiveReport, &Reset});
}

std::u16string LibraryPath() {
  char16_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::u16string path = program;
  // Keeps the directory with its trailing backslash. Without a backslash, npos + 1 wraps to 0 and
  // the whole string is erased, leaving the bare library name.
  path.erase(path.find_last_of(u'\\') + 1);
  return path + (sizeof(void*) == 8 ? dvhid::kLibrary64 : dvhid::kLibrary32);
}

void MissingLibrary() { wmod::FailLoad(LibraryPath().c_str()); }
void MissingExport(const char* exportName) { wmod::HideExport(LibraryPath().c_str(), exportName); }

// Lasts until Reset; a second call for the same name replaces the code. Even a code of 0 skips the
// export's body.
void FailExport(std::string_view exportName, std::int32_t code) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures[std::string(exportName)] = code;
}

void Reset() {
  State& s = Lib();
  std::unique_lock<std::mutex> lock(s.lock);
  // Called even when nothing is open, since a thread that is not joinable is skipped. Reset must
  // not run on the button thread, which would then join itself.
  StopThread(lock);
  s.callback = nullptr;
  s.pushes.clear();
  s.vendor.clear();
  s.product.clear();
  s.failures.clear();
  s.described.reset();
  s.sizingBytes.reset();
}

void DescribeButtons(std::vector<dvhid::ButtonRecord> records) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.described = std::move(records);
}

// Changes only the answer to a null buffer; a call that fills a buffer still reports the real
// size.
void AnswerSizing(std::uint32_t bytes) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  s.sizingBytes = bytes;
}

bool IsOpen() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.open;
}

std::u16string OpenedVendor() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.vendor;
}

std::u16string OpenedProduct() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.product;
}

std::vector<dvhid::ButtonRecord> Buttons() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return Described(s);
}

// Returns once the press is queued, not delivered; follow it with WaitForPresses before checking
// results.
bool Press(std::int32_t code) {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.open || !Describes(s, code)) return false;
  s.presses.push_back(code);
  s.wake.notify_one();
  return true;
}

// Must not be called from the callback: delivering stays true until the callback returns, so the
// wait would never end.
void WaitForPresses() {
  State& s = Lib();
  std::unique_lock<std::mutex> lock(s.lock);
  s.idle.wait(lock, [&] { return s.presses.empty() && !s.delivering; });
}

std::thread::id ButtonThread() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.threadId;
}

// Returns a copy. Pushes outlive CloseDevice and are cleared by Reset.
std::vector<Push> Pushes() {
  State& s = Lib();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.pushes;
}

}  // namespace simbtn
