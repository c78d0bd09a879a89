/*
 * Parses one action, carries it out on a started driver and records what followed. ParseAction
 * fills an Action and checks the ranges that the later fixed-point conversions rely on.
 * WatchControlChanges is called before the first Perform, because control-change events are
 * reported only for nodes where they are enabled. Perform sends the action to the topology port or
 * the simulated headset, waits for the kernel threads to settle, then gathers the events and the
 * wave filter names. The port's event list is shared between calls, so it is emptied after each
 * use.
 */
#include "ProbeActions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "portcls/client.h"
#include "portcls/ksmedia.h"
#include "usb/usbaudio.h"

namespace probe {

namespace {

constexpr double kFixedPointOne = 65536.0;  // levels are 16.16 fixed-point decibels
constexpr double kWireUnitsPerDecibel = 256.0;  // Class 1 volume on the wire
constexpr double kMaxChannel = 255;
constexpr double kMaxDeviceDecibels = 127;
constexpr double kMaxDecibels = 32767;
constexpr ULONG kMaxTerminalId = 255;

bool ParseNumber(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The end test refuses trailing characters such as "6dB", and isfinite refuses the "inf" and
  // "nan" that strtod accepts.
  return end == text.c_str() + text.size() && std::isfinite(*value);
}

bool ParseUnsigned(const std::string& text, ULONG* value) {
  // Ten characters fit both 4294967295 and 0xFFFFFFFF, the largest value in either notation.
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  // Base 0 accepts decimal, 0x hex and octal with a leading zero, so "010" is 8. A minus sign
  // wraps in 64 bits, which makes "-1" too large for the test below.
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
  if (end != text.c_str() + text.size() || parsed > 0xFFFFFFFFull) return false;
  *value = static_cast<ULONG>(parsed);
  return true;
}

// Empty parts are kept, so "5:" gives "5" and "", and the number parsers then refuse the empty
// one. Text without a colon gives one part.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
    parts.push_back(text.substr(start, colon - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Yields in a loop with no time limit, so it returns only once kthread reports that its threads
// have settled.
void Settle() {
  while (!kthread::Settled()) std::this_thread::yield();
}

// The verb selects the direction: with SET the level is the input, with GET it receives the
// answer. The level is in 1/65536 dB.
NTSTATUS VolumeRequest(PUNKNOWN port, const Action& a, ULONG verb, LONG* level) {
  KSNODEPROPERTY_AUDIO_CHANNEL request{};
  request.NodeProperty.Property.Set = KSPROPSETID_Audio;
  request.NodeProperty.Property.Id = KSPROPERTY_AUDIO_VOLUMELEVEL;
  request.NodeProperty.Property.Flags = verb | KSPROPERTY_TYPE_TOPOLOGY;
  request.NodeProperty.NodeId = a.node;
  request.Channel = a.channel;
  ULONG size = sizeof(*level);
  return kportcls::Property(port, &request, sizeof request, level, &size);
}

std::string Describe(const Action& a) {
  char level[64];
  std::snprintf(level, sizeof level, " %u channel %d %.2f dB", a.node, a.channel, a.decibels);
  const std::string jacks = " terminal " + std::to_string(a.node) + " jacks " + std::to_string(a.mask);
  switch (a.kind) {
    case Action::kVolume: return std::string("volume node") + level;
    case Action::kDeviceVolume: return std::string("device volume unit") + level;
    case Action::kPlug: return "plug" + jacks;
    case Action::kUnplug: return "unplug" + jacks;
  }
  return {};
}

}  // namespace

bool ParseAction(Action::Kind kind, const std::string& text, Action* action) {
  const std::vector<std::string> parts = Split(text);
  action->kind = kind;
  if (kind == Action::kVolume || kind == Action::kDeviceVolume) {
    double channel = 0;
    if (parts.size() != 3 || !ParseUnsigned(parts[0], &action->node) || !ParseNumber(parts[1], &channel) ||
        !ParseNumber(parts[2], &action->decibels))
      return false;
    // The floor test refuses 1.5, so the cast to LONG below is exact. The decibel limit keeps the
    // fixed-point level in 32 bits: 32767 * 65536 = 2147418112.
    if (channel != std::floor(channel) || std::fabs(channel) > kMaxChannel || std::fabs(action->decibels) > kMaxDecibels)
      return false;
    action->channel = static_cast<LONG>(channel);
    // A device volume is stricter, since Perform narrows the channel to a UCHAR and 127 * 256 =
    // 32512 has to fit the signed 16-bit wire value. A node volume may name a negative channel.
    return kind == Action::kVolume || (channel >= 0 && std::fabs(action->decibels) <= kMaxDeviceDecibels);
  }
  action->mask = 1;
  return (parts.size() == 1 || parts.size() == 2) && ParseUnsigned(parts[0], &action->node) && action->node <= kMaxTerminalId &&
         (parts.size() == 1 || ParseUnsigned(parts[1], &action->mask));
}

void WatchControlChanges(const CAdapterRig& rig) {
  Settle();  // the status thread's first pass reads every unit once
  PUNKNOWN port = rig.TopologyPort();
  const PCFILTER_DESCRIPTOR* descriptor = kportcls::Descriptor(port);
  for (ULONG node = 0; descriptor != nullptr && node < descriptor->NodeCount; ++node)
    kportcls::EventRequest(port, node, KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, PCEVENT_VERB_ADD);
  // Drops events raised before watching began, so the first action does not report them as its
  // own.
  kportcls::ClearGeneratedEvents(port);
}

ActionResult Perform(CAdapterRig& rig, const Action& action) {
  PUNKNOWN port = rig.TopologyPort();
  // The status starts as success and only a node volume replaces it; the headset calls leave it
  // alone.
  ActionResult result{Describe(action), STATUS_SUCCESS, false, 0, {}, {}};
  if (action.kind == Action::kVolume) {
    // Rounds to the nearest unit: -6.5 dB becomes -6.5 * 65536 = -425984.
    LONG level = static_cast<LONG>(std::lround(action.decibels * kFixedPointOne));
    result.status = VolumeRequest(port, action, KSPROPERTY_TYPE_SET, &level);
    // Reads the level back even when the set failed, so the result can show what the node holds.
    // The read's own status only decides hasValue.
    result.hasValue = NT_SUCCESS(VolumeRequest(port, action, KSPROPERTY_TYPE_GET, &result.value));
  } else if (action.kind == Action::kDeviceVolume) {
    const LONG wire = static_cast<LONG>(std::lround(action.decibels * kWireUnitsPerDecibel));
    rig.headset->ChangeControl(static_cast<UCHAR>(action.node), AUDIO_FU_VOLUME, static_cast<UCHAR>(action.channel), wire);
  } else if (action.kind == Action::kPlug) {
    rig.headset->PlugJacks(static_cast<UCHAR>(action.node), action.mask);
  } else {
    rig.headset->UnplugJacks(static_cast<UCHAR>(action.node), action.mask);
  }
  // A change on the headset reaches the driver through its own threads. Gathering before they
  // settle could miss events or list wave filters from the middle of a re-install.
  Settle();
  for (const kportcls::GeneratedEvent& e : kportcls::GeneratedEvents(port))
    if (e.nodeEvent && e.enabled != 0) result.controlChanges.push_back(e.nodeId);
  kportcls::ClearGeneratedEvents(port);
  result.waveFilters = WaveFilterNames(rig);
  return result;
}

}  // namespace probe
