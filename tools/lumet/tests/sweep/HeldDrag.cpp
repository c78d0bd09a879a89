/*
 * Changes the device setup in the middle of a slider drag and compares the keys and devices
 * written before the change with those written after it. Walk works out the device names once for
 * a view and runs Row for each slider and change; Row takes the log's sequence numbers as marks,
 * so one log yields both sets of writes. Make and Undo bracket the end of the gesture, so rows can
 * follow one another on the same running program.
 */
#include "HeldDrag.h"

#include <tuple>

#include "framework/DriverInstance.h"
#include "win32/text.h"

namespace sweep {

namespace {

constexpr const char* kHandRests = "wait 50";
constexpr const char* kCheckRuns = "wait 600";  // the change check has run
constexpr LONG kMoveOn = 12;                    // pixels the hand moves on after the change
// Indexed by the number of the Change, so the order must stay that of the enum: Unplug is 0 and
// reads "unplugged".
constexpr const char* kChangeNames[] = {"unplugged", "another default", "another panel"};
constexpr const char16_t* kEffectSwitchStart = u"Enable";

struct Written {
  std::int32_t device;
  std::u16string key;
  bool operator<(const Written& other) const { return std::tie(device, key) < std::tie(other.device, other.key); }
};

// Refused writes count too, since the result is not looked at, and a key written many times during
// a drag is one element.
std::set<Written> WritesSince(long sequence) {
  std::set<Written> writes;
  for (const simql::LogEntry& entry : simql::LogSince(sequence))
    if (entry.set == 1) writes.insert({entry.device, entry.key});
  return writes;
}

std::string KindName(std::int32_t kind) { return wtext::ToUtf8(GetDriverInstance()->EndpointKindName(kind)); }

}  // namespace

HeldDrag::HeldDrag(Program& program, std::string fixture) : viewer_(program, std::move(fixture), failures_) {}

HeldDrag::Devices HeldDrag::DevicesOf(const View& view) const {
  CDriverInstance* driver = GetDriverInstance();
  const std::u16string shown = view.place == Place::DevicePanel
                                   ? driver->EndpointKindName(driver->EndpointKindFromPrefix(view.panel))
                                   : driver->GetDefaultRenderName();
  const std::int32_t kind = driver->EndpointKindFromName(shown);
  Devices devices{wtext::ToUtf8(shown), "", "", ""};
  std::int32_t flow = -1;
  // With no device of the shown kind in the list, flow stays -1 and the default is taken from the
  // capture side.
  for (const DeviceRecord& record : driver->GetDeviceList())
    if (record.identity.endpointKind == kind) flow = record.identity.flow;
  devices.defaultKind = wtext::ToUtf8(flow == quenlink::kFlowRender ? driver->GetDefaultRenderName()
                                                                     : driver->GetDefaultCaptureName());
  for (const DeviceRecord& record : driver->GetDeviceList()) {
    if (record.identity.endpointKind == kind || record.identity.state != quenlink::kStateActive) continue;
    const std::string name = KindName(record.identity.endpointKind);
    // The first active device that has a volume panel is kept, whatever its flow; sameFlow must
    // share the flow, so the two can name different devices.
    if (devices.otherPanel.empty()) devices.otherPanel = wtext::ToUtf8(driver->GetVolumePanelName(wtext::FromUtf8(name)));
    if (devices.sameFlow.empty() && record.identity.flow == flow) devices.sameFlow = name;
  }
  return devices;
}

void HeldDrag::SwitchEffectsOn(const View& view) {
  if (!IsEffectPanel(view) || !viewer_.Prepare(view)) return;
  const long before = viewer_.LastSequence();
  viewer_.ShowAnew(view);
  // Switches the panel has just read successfully as "0" are turned on; the sequence taken before
  // the show keeps older reads out.
  for (const simql::LogEntry& entry : simql::LogSince(before))
    if (entry.set == 0 && entry.result == 0 && entry.key.rfind(kEffectSwitchStart, 0) == 0 && entry.value == u"0")
      simql::ExternalChange(entry.device, entry.key, 0, u"1");
  viewer_.Touched();
  viewer_.ShowAnew(view);
}

void HeldDrag::Make(Change change, const Devices& devices) {
  Program& user = viewer_.User();
  switch (change) {
    case Change::Unplug: user.Line("device unplug " + devices.shown); break;
    case Change::Default: user.Line("device default " + devices.sameFlow); break;
    case Change::Panel: user.MainHandler()->ShowDevicePanel(wtext::FromUtf8(devices.otherPanel), 0); break;
  }
  user.Line(kHandRests);
}

void HeldDrag::Undo(Change change, const Devices& devices) {
  Program& user = viewer_.User();
  if (change == Change::Unplug) user.Line("device plug " + devices.shown);
  // After an unplug the default is set again too, and only once the device is back, since it may
  // itself be that default.
  if (change == Change::Unplug || change == Change::Default) user.Line("device default " + devices.defaultKind);
  user.Line(kCheckRuns);
}

bool HeldDrag::Row(const View& view, const std::u16string& path, Change change, const Devices& devices) {
  if ((change == Change::Default && devices.sameFlow.empty()) || (change == Change::Panel && devices.otherPanel.empty()) ||
      !viewer_.Prepare(view))
    return false;
  const long start = viewer_.LastSequence();
  if (!viewer_.Hold(view, path)) return false;
  // Read before Make, so it holds just what the drag wrote while the setup was unchanged.
  const std::set<Written> before = WritesSince(start);
  const long changed = viewer_.LastSequence();
  Make(change, devices);
  uitest::Input& hand = viewer_.User().Input();
  // Right and up at once, so that the hand moves along both axes: from (100, 80) to (112, 68).
  hand.Move(POINT{hand.Position().x + kMoveOn, hand.Position().y - kMoveOn});
  hand.Release();
  viewer_.Wait(kCheckRuns);
  for (const Written& write : WritesSince(changed)) {
    const bool dragged = std::any_of(before.begin(), before.end(), [&](const Written& w) { return w.key == write.key; });
    // With (1, K) written before, (2, K) afterwards fails; (1, K) passes, and so does (2, J), as
    // the drag had not written J.
    if (dragged && before.count(write) == 0)
      viewer_.Fail(view, wtext::ToUtf8(path) + " (" + kChangeNames[static_cast<int>(change)] + "): wrote " +
                             wtext::ToUtf8(write.key) + " to device " + std::to_string(write.device) +
                             ", which the drag did not write before");
  }
  Undo(change, devices);
  // Checked after Undo, so that a row that is not judged has its change undone as well.
  if (before.empty()) return false;
  ++judged_;
  return true;
}

void HeldDrag::Walk(const View& view) {
  SwitchEffectsOn(view);
  if (!viewer_.Prepare(view)) return;
  const Devices devices = DevicesOf(view);
  for (const std::u16string& path : viewer_.Pressable(view)) {
    if (viewer_.KindAt(view, path) != Kind::Slider) continue;
    ++sliders_;
    for (Change change : {Change::Unplug, Change::Default, Change::Panel}) Row(view, path, change, devices);
  }
}

std::string HeldDrag::Summary() const {
  return viewer_.Fixture() + ": " + std::to_string(sliders_) + " sliders held, " + std::to_string(judged_) +
         " rows judged";
}

}  // namespace sweep
