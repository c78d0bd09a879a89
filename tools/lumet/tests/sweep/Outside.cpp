#include "Outside.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "win32/text.h"

namespace sweep {

namespace {

constexpr const char16_t* kSwitchKeyStart = u"Enable";
// The device's format (channels, rate, bits): on an effect's panel it decides whether the panel shows
// the effect at all (else a warning), so another program's change of it is no change of what it shows.
constexpr const char16_t* kFormatKeyStart = u"Dev";
constexpr const char* kPollWait = "wait 600";  // the change poll's period and a little more

// Other values a device may take for a number it holds, the first it takes counting: the other state of
// a switch, one more, one less, then twice and four times as many (channel counts and rates a device
// offers) and half as many.
std::vector<std::u16string> OtherValues(const std::u16string& text) {
  const std::string narrow = wtext::ToUtf8(text);
  char* end = nullptr;
  const double value = std::strtod(narrow.c_str(), &end);
  if (end == narrow.c_str() || *end != '\0' || !std::isfinite(value)) return {};
  std::vector<std::u16string> others;
  for (double other : {value == 0 ? 1.0 : value == 1 ? 0.0 : value + 1, value + 1, value - 1, value * 2, value * 4,
                       value / 2}) {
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
  const bool effect = IsEffectPanel(view);
  std::vector<Key> keys;
  for (const simql::LogEntry& entry : simql::LogSince(before)) {
    if (entry.set != 0 || entry.result != 0 || entry.device == 0) continue;
    if (effect && entry.key.rfind(kFormatKeyStart, 0) == 0) continue;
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
  Changed();
}

void Outside::ChangeToHighest(const std::vector<Key>& keys, const Key& except) {
  for (const Key& key : keys) {
    if (key.device == except.device && key.key == except.key) continue;
    const std::optional<std::u16string> highest = simql::HighestValue(key.device, key.key);
    if (highest && highest != simql::Value(key.device, key.key) && simql::ExternalChange(key.device, key.key, 0, *highest))
      ++keys_;
  }
  Changed();
}

void Outside::Changed() {
  viewer_.Touched();
  viewer_.User().Settle();  // what the library reports of the change reaches the program before the clock moves
}

Snapshot Outside::Judge(const View& view, const std::string& row) {
  const Snapshot after = viewer_.Still(view);
  const long sequence = viewer_.LastSequence();
  viewer_.ShowAnew(view);
  const Snapshot anew = viewer_.Still(view);
  const std::string differences = Differences(viewer_.WindowOf(view), after, anew);
  if (!differences.empty()) viewer_.Fail(view, row + ": " + differences);
  JudgeOwnWrites(view, row, sequence, anew);
  return anew;
}

// Every read of the panel refused, it is shown anew: each of its own controls that showed another
// program's changes shows no value (sweep/Walk.h), whatever it showed before.
void Outside::JudgeUnread(const View& view, const std::vector<Key>& keys, const std::set<std::u16string>& values) {
  if (!viewer_.Prepare(view)) return;
  for (const Key& key : keys)
    simql::FailKey(key.key, simql::KeyFault{simql::kErrInjected, simql::Access::Reads, key.device, 0});
  viewer_.ShowAnew(view);
  const Snapshot unread = viewer_.Still(view);
  for (const Key& key : keys) simql::ClearKeyFaults(key.key);
  const std::u16string panel = view.panel + u"/";
  std::vector<std::string> shown;
  for (size_t i = 0; i < unread.paths.size(); ++i) {
    if (values.count(unread.paths[i]) == 0 || unread.paths[i].rfind(panel, 0) != 0) continue;
    ++unread_;
    if (unread.values[i]) shown.push_back(wtext::ToUtf8(unread.paths[i]) + " " + unread.states[i]);
  }
  if (shown.empty()) return;
  std::string line = "every read refused, shown anew, a value shows:";
  for (const std::string& control : shown) line += " " + control + ";";
  viewer_.Fail(view, line);
}

// Shown anew, the panel may write a value of its own over the one another program set. Where the device
// refuses that write, the panel must show the value the device keeps: it fails when it shows what it
// shows with the device holding the value it wrote.
void Outside::JudgeOwnWrites(const View& view, const std::string& row, long sequence, const Snapshot& anew) {
  for (const simql::LogEntry& entry : simql::LogSince(sequence)) {
    if (entry.set != 1 || entry.result == 0 || (!entry.args.empty() && entry.args != u"-")) continue;
    const std::optional<std::u16string> kept = simql::Value(entry.device, entry.key);
    if (!kept || *kept == entry.value || !simql::ExternalChange(entry.device, entry.key, 0, entry.value)) continue;
    Changed();
    viewer_.ShowAnew(view);
    const Snapshot written = viewer_.Still(view);
    simql::ExternalChange(entry.device, entry.key, 0, *kept);
    Changed();
    viewer_.ShowAnew(view);
    if (Differences(viewer_.WindowOf(view), anew, written).empty())
      viewer_.Fail(view, row + ": shown anew it writes " + wtext::ToUtf8(entry.key) + " " + wtext::ToUtf8(entry.value) +
                             ", refused, and shows what it shows with the device holding that; the device keeps " +
                             wtext::ToUtf8(*kept));
  }
}

void Outside::Walk(const View& view) {
  if (view.place != Place::DevicePanel) return;
  ++panels_;
  const std::vector<Key> keys = ShownKeys(view);
  const std::optional<Switch> effect = IsEffectPanel(view) ? FindSwitch(view) : std::nullopt;
  const Key except = effect ? effect->key : Key{0, u""};
  std::string change = "changed by another program";
  if (effect) {
    ++effects_;
    change += " while off";
    // Another program turns the effect off; the panel, shown anew, starts from what the device keeps.
    simql::ExternalChange(effect->key.device, effect->key.key, 0, u"0");
    Changed();
    if (!viewer_.Prepare(view)) return;
    viewer_.ShowAnew(view);
  }
  // The change poll finds what changed, while the device refuses the panel's own writes: a refresh
  // that writes back what it showed before shows what the device keeps all the same.
  const Snapshot before = viewer_.Still(view);
  ChangeOutside(keys, except);
  simql::RefuseWrites(simql::WriteRefusal::Every);
  viewer_.Wait(kPollWait);
  const Snapshot changed = Judge(view, change + ", every write refused, " + std::string(kPollWait + 5) + " ms later");
  simql::RefuseWrites(simql::WriteRefusal::None);
  // Then to the highest value each takes, which a choice may have no control for: the one it showed
  // before lights no more.
  if (!viewer_.Prepare(view)) return;
  ChangeToHighest(keys, except);
  viewer_.Wait(kPollWait);
  const Snapshot highest =
      Judge(view, change + ", then to the highest value each takes, " + std::string(kPollWait + 5) + " ms later");
  const std::set<std::u16string> values = ValueControls({&before, &changed, &highest});
  if (effect) {
    // The user's switch shows what changed while it was off; the panel is shown anew after the poll's
    // row, the effect still off.
    ChangeOutside(keys, except);
    if (viewer_.Prepare(view) && viewer_.Press(view, effect->path, Kind::Press))
      Judge(view, change + ", then " + wtext::ToUtf8(effect->path) + " pressed");
  }
  JudgeUnread(view, keys, values);
}

std::string Outside::Summary() const {
  return viewer_.Fixture() + ": " + std::to_string(panels_) + " panels, " + std::to_string(effects_) +
         " with an effect switch; " + std::to_string(keys_) + " keys changed by another program; " +
         std::to_string(unread_) + " controls that showed the changes judged with every read refused";
}

}  // namespace sweep
