#pragma once
// The panel's side of the configuration library's change events. DriverEventCallback is what the
// main dialog registers with RegisterEventCallback; it runs on the library's event thread and turns
// each event into a private message for the main dialog (or a direct refresh of the shown device
// panel for the boost and gain-control events), through the sink the main dialog sets.
//
// Events can arrive until the library is shut down, also while the dialog is being destroyed: the
// quitting flag and the sink pointer are atomics, and clearing the sink waits until no callback
// uses the old one any more, so a callback never touches a destroyed dialog.

#include <cstdint>
#include <string>

#include "contract/QuenlinkApi.h"
#include "win32/types.h"

// Private messages of the main dialog that device events post.
namespace panelmsg {
inline constexpr UINT kPostCoalesced = 1074;  // wParam: a message to post uniquely on the dialog's thread
inline constexpr UINT kDeviceRemoved = 1127;
inline constexpr UINT kDeviceArrived = 1128;
inline constexpr UINT kDeviceListChanged = 1129;
inline constexpr UINT kVolumeEvent = 1130;
inline constexpr UINT kRefreshVolume = 1131;
inline constexpr UINT kTestSoundDone = 1134;
inline constexpr UINT kDriverEvent512 = 1137;
inline constexpr UINT kDriverEvent1024 = 1138;
inline constexpr UINT kDriverEvent256 = 1139;
inline constexpr UINT kDriverEvent0 = 1140;
}  // namespace panelmsg

// What the main dialog does with an event; it sets itself once its window exists.
class IDeviceEventSink {
 public:
  // Removes queued copies of the message from the dialog's queue, then posts it.
  virtual void PostUniqueMessage(UINT message) = 0;
  virtual void PostMessage(UINT message, WPARAM wParam) = 0;
  // Refreshes the shown device panel when its name holds the feature (on the calling thread).
  virtual void RefreshDevicePanelIf(const std::u16string& feature) = 0;
  // The next change-check tick compares the shown values with the device.
  virtual void RequestChangeCheck() = 0;

 protected:
  ~IDeviceEventSink() = default;
};

// Null detaches the sink and returns once no callback uses the old one (never call it from a
// callback).
void SetDeviceEventSink(IDeviceEventSink* sink);
// Once set (the first quit command), callbacks do nothing.
void SetQuitting(bool quitting);
bool IsQuitting();

void DriverEventCallback(void* context, const quenlink::DeviceIdentity* device, std::int32_t eventType,
                         std::int32_t value);
