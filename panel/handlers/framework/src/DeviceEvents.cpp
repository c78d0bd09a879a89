/*
 * Turns the driver library's event callbacks into messages and requests on one registered sink. A
 * callback counts itself, loads the sink and hands both event numbers to Dispatch, which chooses
 * by type first and looks the value up in a table only for a type it does not handle itself. The
 * sink pointer, the in-flight count and the quitting flag are atomics, shared by the callbacks and
 * the code that sets them. Clearing the sink waits for the count to fall to zero.
 */
#include "framework/DeviceEvents.h"

#include <array>
#include <atomic>
#include <thread>

namespace {

std::atomic<bool> g_quitting{false};
std::atomic<IDeviceEventSink*> g_sink{nullptr};
std::atomic<int> g_inFlight{0};

// Counts a callback while it may use the sink.
class InFlight {
 public:
  InFlight() { ++g_inFlight; }
  ~InFlight() { --g_inFlight; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
};

struct DeviceChange {
  std::int32_t value;
  UINT message;
  bool changeCheck;
};

// The device-change values and the message each one posts (a value that is none of them posts
// nothing; the library reports one change per event).
constexpr std::array<DeviceChange, 12> kDeviceChanges = {{
    {0, panelmsg::kDriverEvent0, false},
    {quenlink::kChangeAdded, panelmsg::kDeviceArrived, false},
    {quenlink::kChangeActivated, panelmsg::kDeviceArrived, false},
    {quenlink::kChangeRemoved, panelmsg::kDeviceRemoved, false},
    {quenlink::kChangeDisabled, panelmsg::kDeviceRemoved, false},
    {quenlink::kChangeUnplugged, panelmsg::kDeviceRemoved, false},
    {quenlink::kChangeNotPresent, panelmsg::kDeviceRemoved, false},
    {quenlink::kChangeDefault, panelmsg::kDeviceListChanged, false},
    {128, panelmsg::kVolumeEvent, true},
    {256, panelmsg::kDriverEvent256, false},
    {512, panelmsg::kDriverEvent512, false},
    {1024, panelmsg::kDriverEvent1024, false},
}};

void Dispatch(IDeviceEventSink& sink, std::int32_t type, std::int32_t value) {
  switch (type) {
    case quenlink::kEventVolume:
    case quenlink::kEventMute:
    case quenlink::kEventChannelVolume:
      // Posted through the dialog's own thread, which coalesces it: posts from this thread are not.
      sink.PostMessage(panelmsg::kPostCoalesced, panelmsg::kRefreshVolume);
      return;
    case quenlink::kEventBoost: sink.RefreshDevicePanelIf(u"Boost"); return;
    case quenlink::kEventTestSoundEnd: sink.PostUniqueMessage(panelmsg::kTestSoundDone); return;
    case quenlink::kEventPropertyChange:
    case quenlink::kEventFormatChange:
      sink.PostUniqueMessage(panelmsg::kVolumeEvent);
      sink.RequestChangeCheck();
      return;
    case quenlink::kEventAgc: sink.RefreshDevicePanelIf(u"AGC"); return;
    default: break;
  }
  // Whole values are compared, not bits: 384 (128 + 256) would match no row and post nothing.
  for (const DeviceChange& change : kDeviceChanges) {
    if (change.value != value) continue;
    sink.PostUniqueMessage(change.message);
    if (change.changeCheck) sink.RequestChangeCheck();
  }
}

}  // namespace

// Passing null returns only when no counted callback is left, so the owner may then destroy the
// old sink. Replacing it directly with another sink does not wait. Clearing it from inside a
// callback would wait forever on that callback's own count.
void SetDeviceEventSink(IDeviceEventSink* sink) {
  g_sink = sink;
  if (sink != nullptr) return;
  while (g_inFlight.load() != 0) std::this_thread::yield();
}

void SetQuitting(bool quitting) { g_quitting = quitting; }
bool IsQuitting() { return g_quitting.load(); }

void DriverEventCallback(void*, const quenlink::DeviceIdentity*, std::int32_t eventType, std::int32_t value) {
  if (g_quitting.load()) return;
  // Counted before the sink is loaded. The other way round, the sink could be cleared and
  // destroyed between the load and the count without the wait noticing.
  InFlight counted;
  IDeviceEventSink* sink = g_sink.load();
  if (sink == nullptr || g_quitting.load()) return;
  Dispatch(*sink, eventType, value);
}
