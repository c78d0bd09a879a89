// The endpoint model: endpoints made from specs, their first values, default roles, values stored
// from text.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "Library.h"

namespace simql::detail {
namespace {

using quenlink::kFlowCapture;
using quenlink::kFlowRender;
using quenlink::kStateActive;

// Builds endpoints from specs and decides which values they may hold. MakeEndpoint takes the next
// number, fills in the first value of each row available on the endpoint and then lays the presets
// over them through StoreText. StoreText checks the slot, parses the text, tests it against the
// range and the offered list, and keeps it in one canonical form. Since values are kept as text,
// CurrentChannels parses the channel count back on each call, and storing a new count resizes the
// volume slots.
constexpr std::int32_t kDefaultChannels = 2;
constexpr std::int32_t kMaxRoles = 3;

std::int32_t MaxChannels(const EndpointSpec& spec) {
  if (spec.channelCounts.empty()) return kDefaultChannels;
  return *std::max_element(spec.channelCounts.begin(), spec.channelCounts.end());
}

// Bit t - 1 stands for terminal t: a mask of 6 gives 2, and a mask with none of the three bits
// gives 1.
std::int32_t LowestTerminal(std::int32_t mask) {
  for (std::int32_t terminal = 1; terminal <= 3; ++terminal)
    if ((mask & (1 << (terminal - 1))) != 0) return terminal;
  return 1;
}

// Null means no list applies, which isn't the same as an empty list: Accepted lets any value in
// range through on null but refuses every value on an empty list.
const std::vector<std::int32_t>* OfferedList(const PropertyRow& row, const EndpointSpec& spec) {
  switch (row.offered) {
    case Offered::ChannelCounts: return &spec.channelCounts;
    case Offered::SampleRates: return &spec.sampleRates;
    case Offered::BitDepths: return &spec.bitDepths;
    case Offered::Any: break;
  }
  return nullptr;
}

bool Contains(const std::vector<std::int32_t>& values, std::int64_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The first value of a format control: all the channels the endpoint plays, else the row's value
// when the endpoint offers it, else the first value it offers.
double FirstOffered(const PropertyRow& row, const EndpointSpec& spec) {
  if (row.offered == Offered::ChannelCounts) return MaxChannels(spec);
  // InitialSlots calls this only for rows with an offered list, so the pointer isn't null.
  const std::vector<std::int32_t>& offered = *OfferedList(row, spec);
  // With an initial value of 48000, a list of 44100 and 48000 gives 48000, while a list of 44100
  // and 96000 gives 44100.
  return offered.empty() || Contains(offered, static_cast<std::int64_t>(row.initial)) ? row.initial : offered.front();
}

// The first value of a stored key on the endpoint, by slot (within the endpoint's own range).
std::map<std::int32_t, std::u16string> InitialSlots(const PropertyRow& row, const EndpointSpec& spec) {
  const Range range = RangeOf(row, spec);
  const auto number = [&](double value) {
    // A mask is left alone, since clamping it as a number could yield a different set of bits.
    if ((row.flags & kMask) == 0) value = std::clamp(value, range.min, range.max);
    return row.value == ValueKind::Float ? FormatFloat(value) : FormatInt(static_cast<std::int64_t>(value));
  };
  std::map<std::int32_t, std::u16string> slots;
  // An older-form row shares its key with the newer row, which alone supplies the first values.
  if (!IsStored(row) || (row.flags & kOlderForm) != 0) return slots;
  if (row.arg == ArgKind::Channel) {
    // Slot -1 is the master, so a stereo endpoint gets slots -1, 0 and 1.
    for (std::int32_t channel = -1; channel < MaxChannels(spec); ++channel) slots[channel] = number(row.initial);
  } else if (row.arg == ArgKind::Surround) {
    // Each surround row yields one slot; FillInitialValues merges them under their common key.
    slots[row.slot] = number(row.initial);
  } else if (row.key == u"OutputTerminalTypeControl") {
    slots[0] = FormatInt(LowestTerminal(spec.terminals));
  } else if (row.offered != Offered::Any) {
    slots[0] = number(FirstOffered(row, spec));
  } else {
    slots[0] = number(row.initial);
  }
  return slots;
}

// A mask value may use only bits of the maximum, and the minimum plays no part: with a maximum of
// 5, 4 passes and 2 doesn't.
bool InRange(const PropertyRow& row, const Range& range, double value) {
  if ((row.flags & kMask) == 0) return value >= range.min && value <= range.max;
  const auto bits = static_cast<std::int64_t>(value);
  return value >= 0 && (bits & ~static_cast<std::int64_t>(range.max)) == 0;
}

// A value the endpoint can hold: in the range, and one the endpoint offers where the row says so.
bool Accepted(const PropertyRow& row, const Endpoint& endpoint, double value) {
  if (!InRange(row, RangeOf(row, endpoint.spec), value)) return false;
  const std::vector<std::int32_t>* offered = OfferedList(row, endpoint.spec);
  return offered == nullptr || Contains(*offered, static_cast<std::int64_t>(value));
}

}  // namespace

// The top of the range counts only where no list applies; a list of 2, 6 and 8 gives 8 whatever
// the range says. An empty list gives none, as no value would be accepted.
std::optional<double> HighestAccepted(const PropertyRow& row, const EndpointSpec& spec) {
  if ((row.value != ValueKind::Int && row.value != ValueKind::Float) || (row.flags & kMask) != 0) return std::nullopt;
  const std::vector<std::int32_t>* offered = OfferedList(row, spec);
  if (offered == nullptr) return RangeOf(row, spec).max;
  if (offered->empty()) return std::nullopt;
  return *std::max_element(offered->begin(), offered->end());
}

namespace {

// After a channel-count change the level slots follow: extra channels go, new ones take the master.
void FitChannelSlots(Endpoint& endpoint) {
  const std::int32_t channels = CurrentChannels(endpoint);
  for (const char16_t* key : {u"VolumeScalarControl", u"AAVolumeScalarControl"}) {
    const auto it = endpoint.values.find(key);
    if (it == endpoint.values.end()) continue;
    auto& slots = it->second;
    const std::u16string master = slots.count(-1) != 0 ? slots[-1] : u"1.000000";
    // Going from 8 channels to 2 drops slots 2 to 7 and keeps the master.
    std::erase_if(slots, [&](const auto& slot) { return slot.first >= channels; });
    // try_emplace leaves existing slots alone: going from 2 channels to 6, slots 0 and 1 keep
    // their levels and 2 to 5 take the master's.
    for (std::int32_t channel = 0; channel < channels; ++channel) slots.try_emplace(channel, master);
  }
}

}  // namespace

namespace {

// ASCII only: any other unit fails (it must not turn into a digit by truncation).
bool Narrow(std::u16string_view text, std::string* narrow) {
  narrow->clear();
  for (char16_t c : text) {
    // U+0131, for example, would be cut to 0x31, the digit 1.
    if (c >= 0x80) return false;
    narrow->push_back(static_cast<char>(c));
  }
  // Empty text fails here, which lets ParseIntText look at the first character without a check.
  return !narrow->empty();
}

}  // namespace

bool ParseIntText(std::u16string_view text, std::int64_t* value) {
  std::string narrow;
  if (!Narrow(text, &narrow)) return false;
  // from_chars takes no plus sign, so one is skipped here; a lone "+" leaves nothing to read and
  // is refused.
  const char* first = narrow.data() + (narrow[0] == '+' ? 1 : 0);
  const char* last = narrow.data() + narrow.size();
  const auto [end, error] = std::from_chars(first, last, *value);
  // Overflow and trailing characters both fail. The output may already be written by then: "12a"
  // stores 12 and returns false.
  return error == std::errc() && end == last && first != last;
}

bool ParseFloatText(std::u16string_view text, double* value) {
  std::string narrow;
  if (!Narrow(text, &narrow)) return false;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), *value);
  // from_chars also reads "inf" and "nan", which the last test refuses.
  return error == std::errc() && end == narrow.data() + narrow.size() && std::isfinite(*value);
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string FormatInt(std::int64_t value) { return Widen(std::to_string(value)); }

// Always six decimals, so 0.5 becomes "0.500000" and finer digits are rounded away.
std::u16string FormatFloat(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return Widen(text);
}

// Falls back to the largest offered count while the control has no stored value that parses.
std::int32_t CurrentChannels(const Endpoint& endpoint) {
  const auto it = endpoint.values.find(u"DevChannelNumControl");
  std::int64_t channels = 0;
  if (it != endpoint.values.end() && it->second.count(0) != 0 && ParseIntText(it->second.at(0), &channels))
    return static_cast<std::int32_t>(channels);
  return MaxChannels(endpoint.spec);
}

bool SlotExists(const PropertyRow& row, const Endpoint& endpoint, std::int32_t slot) {
  if (row.arg == ArgKind::Channel) return slot >= -1 && slot < CurrentChannels(endpoint);
  if (row.arg == ArgKind::Surround) return RangeRow(row, slot) != nullptr;
  return slot == 0;
}

void FillInitialValues(Endpoint& endpoint) {
  for (const PropertyRow& row : Rows()) {
    if (!Available(row, endpoint) || ((row.flags & kEffect) != 0 && !endpoint.spec.effectValues)) continue;
    auto slots = InitialSlots(row, endpoint.spec);
    // merge doesn't overwrite a slot that is already there, so the first row to fill a slot wins.
    if (!slots.empty()) endpoint.values[std::u16string(row.key)].merge(slots);
  }
}

// Device number 0 finds nothing, as numbering starts at 1. The pointer goes into the endpoints
// vector and is good only until that vector grows or is cleared.
Endpoint* FindEndpoint(State& s, std::int32_t number) {
  for (Endpoint& endpoint : s.endpoints)
    if (endpoint.number == number) return &endpoint;
  return nullptr;
}

quenlink::DeviceIdentity IdentityOf(const Endpoint& endpoint) {
  return {endpoint.number, endpoint.spec.kind, endpoint.spec.flow, endpoint.spec.state};
}

Endpoint MakeEndpoint(State& s, const EndpointSpec& spec) {
  Endpoint endpoint;
  endpoint.number = s.nextNumber++;
  endpoint.spec = spec;
  FillInitialValues(endpoint);
  // The order of presets matters: one that sets the channel count changes which channel slots the
  // later ones can reach. An unknown key or a refused value is passed over and the first value
  // stays.
  for (const EndpointSpec::Preset& preset : spec.presets) {
    const PropertyRow* row = FindRow(preset.key);
    if (row != nullptr) StoreText(s, endpoint, *row, preset.slot, preset.value);
  }
  endpoint.spec.presets.clear();
  return endpoint;
}

void AssignMissingDefaults(State& s) {
  for (std::int32_t flow : {kFlowRender, kFlowCapture}) {
    for (std::int32_t role = 0; role < kMaxRoles; ++role) {
      const Endpoint* current = FindEndpoint(s, s.defaults[flow][role]);
      // A default survives only while its device exists and is active.
      if (current != nullptr && current->spec.state == kStateActive) continue;
      // Cleared before the search, so a flow without an active endpoint ends with no default.
      s.defaults[flow][role] = 0;
      for (const Endpoint& endpoint : s.endpoints) {
        if (endpoint.spec.flow == flow && endpoint.spec.state == kStateActive) {
          s.defaults[flow][role] = endpoint.number;
          break;
        }
      }
    }
  }
}

bool MakeDefault(State& s, const Endpoint& endpoint, std::int32_t role) {
  const std::int32_t flow = endpoint.spec.flow == kFlowCapture ? kFlowCapture : kFlowRender;
  bool changed = false;
  // Any role but console appears twice in this list; the second pass finds the number already set,
  // and changed keeps the result of the first.
  for (std::int32_t r : {role, role == quenlink::kRoleConsole ? quenlink::kRoleMultimedia : role}) {
    changed = changed || s.defaults[flow][r] != endpoint.number;
    s.defaults[flow][r] = endpoint.number;
  }
  return changed;
}

// The two named keys are marked computed yet still keep a value of their own.
bool IsStored(const PropertyRow& row) {
  return (row.flags & kComputed) == 0 || row.key == u"VirtualSurroundEffectControl" ||
         row.key == u"OutputTerminalTypeControl";
}

bool StoreText(State&, Endpoint& endpoint, const PropertyRow& row, std::int32_t slot, std::u16string_view text) {
  if (!IsStored(row) || !SlotExists(row, endpoint, slot)) return false;
  // Not null here, because SlotExists has already refused a surround index without a row.
  const PropertyRow* ranged = RangeRow(row, slot);
  std::u16string canonical;
  if (row.value == ValueKind::Int) {
    std::int64_t value = 0;
    if (!ParseIntText(text, &value) || !Accepted(*ranged, endpoint, static_cast<double>(value))) return false;
    // Storing the formatted number gives equal values equal text: "+05" is kept as "5".
    canonical = FormatInt(value);
  } else if (row.value == ValueKind::Float) {
    double value = 0;
    if (!ParseFloatText(text, &value) || !Accepted(*ranged, endpoint, value)) return false;
    canonical = FormatFloat(value);
  } else {
    return false;
  }
  endpoint.values[std::u16string(row.key)][slot] = canonical;
  // Must follow the store, because FitChannelSlots reads the new count from the stored values.
  if (row.key == u"DevChannelNumControl") FitChannelSlots(endpoint);
  return true;
}

}  // namespace simql::detail
