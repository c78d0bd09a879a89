#include "Outside.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "win32/text.h"

namespace sweep {

namespace {

constexpr const char16_t* kSwitchKeyStart = u"Enable";
constexpr const char* kPollWait = "wait 600";  // the change poll's period and a little more

// Other values a device may take for a number it holds: the other state of a switch, one more, one less.
std::vector<std::u16string> OtherValues(const std::u16string& text) {
  const std::string narrow = wtext::ToUtf8(text);
  char* end = nullptr;
  const double value = std::strtod(narrow.c_str(), &end);
  if (end == narrow.c_str() || *end != '\0' || !std::isfinite(value)) return {};
  std::vector<std::u16string> others;
  for (double other : {value == 0 ? 1.0 : value == 1 ? 0.0 : value + 1, value + 1, value - 1}) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", other);
    others.push_back(wtext::FromUtf8(buffer));
  }
  return others;
}

}  // namespace

Outside::Outside(Program& program, std::string fixture) : viewer_(program, std::move(fixture), failures_) {}

std::vector<Outside::Key> Outside::ShownKeys(const View& view) {
  if (!viewer_.Prepare(view)) return {};
  const long before = viewer_.LastSequence();
  viewer_.ShowAnew(view);
  std::vector<Key> keys;
  for (const simql::LogEntry& entry : simql::LogSince(before)) {
    if (entry.set != 0 || entry.result != 0 || entry.device == 0) continue;
    const Key key{entry.device, entry.key};
    if (std::none_of(keys.begin(), keys.end(), [&](const Key& k) { return k.device == key.device && k.key == key.key; }))
      keys.push_back(key);
  }
  return keys;
}

std::optional<Outside::Switch> Outside::FindSwitch(const View& view) {
  for (const std::u16string& path : viewer_.Pressable(view)) {
    if (viewer_.KindAt(view, path) != Kind::Press) continue;
    const long before = viewer_.LastSequence();
    simql::RefuseWrites(simql::WriteRefusal::Every);
    viewer_.Press(view, path, Kind::Press);
    viewer_.User().Settle();
    simql::RefuseWrites(simql::WriteRefusal::None);
    for (const simql::LogEntry& entry : simql::LogSince(before))
      if (entry.set == 1 && entry.key.rfind(kSwitchKeyStart, 0) == 0) return Switch{path, Key{entry.device, entry.key}};
  }
  return std::nullopt;
}

void Outside::ChangeOutside(const std::vector<Key>& keys, const Key& except) {
  for (const Key& key : keys) {
    if (key.device == except.device && key.key == except.key) continue;
    const std::optional<std::u16string> value = simql::Value(key.device, key.key);
    if (!value) continue;
    for (const std::u16string& other : OtherValues(*value))
      if (simql::ExternalChange(key.device, key.key, 0, other)) {
        ++keys_;
        break;
      }
  }
  viewer_.Touched();
}

void Outside::Judge(const View& view, const std::string& row) {
  const Snapshot after = viewer_.Still(view);
  viewer_.ShowAnew(view);
  const Snapshot anew = viewer_.Still(view);
  const std::string differences = Differences(viewer_.WindowOf(view), after, anew);
  if (!differences.empty()) viewer_.Fail(view, row + ": " + differences);
}

void Outside::Walk(const View& view) {
  if (view.place != Place::DevicePanel) return;
  const std::vector<Key> keys = ShownKeys(view);
  const std::optional<Switch> effect = FindSwitch(view);
  if (!effect) return;
  ++panels_;
  // Another program turns the effect off; the panel, shown anew, starts from what the device keeps.
  simql::ExternalChange(effect->key.device, effect->key.key, 0, u"0");
  viewer_.Touched();
  if (!viewer_.Prepare(view)) return;
  viewer_.ShowAnew(view);
  // The change poll finds what changes while the effect is off; the panel is shown anew after it, the
  // effect still off.
  ChangeOutside(keys, effect->key);
  viewer_.Wait(kPollWait);
  Judge(view, "changed by another program while off, " + std::string(kPollWait + 5) + " ms later");
  // The user's switch shows what changed while it was off.
  ChangeOutside(keys, effect->key);
  if (viewer_.Prepare(view) && viewer_.Press(view, effect->path, Kind::Press))
    Judge(view, "changed by another program while off, then " + wtext::ToUtf8(effect->path) + " pressed");
}

std::string Outside::Summary() const {
  return viewer_.Fixture() + ": " + std::to_string(panels_) + " panels with an effect switch, " +
         std::to_string(keys_) + " keys changed while their effect was off";
}

}  // namespace sweep
