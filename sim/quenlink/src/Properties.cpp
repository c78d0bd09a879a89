// Property reads and writes of the simulated library: the argument block decoded by the key's kind,
// stored values answered as text, computed keys answered from the model.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Library.h"

namespace simql::detail {
namespace {

using quenlink::DeviceFormatRecord;
using quenlink::FormatQueryArgs;
using quenlink::SpeakerShiftArgs;
using quenlink::VirtualSurroundArgs;

// A surround block with this selector is accepted only with index -1; it reads the endpoint's GUID
// and can't be written.
constexpr std::int32_t kSurroundGuidSelector = 1;
// With this selector the block's index names the stored slot to read or write.
constexpr std::int32_t kSurroundValueSelector = 4;
// Slot 0 of the terminal control is the chosen terminal; this selector answers the mask of
// terminals the endpoint offers, and it can only be read.
constexpr std::int32_t kTerminalMaskSelector = 2;
// The selectors of a limits argument.
constexpr std::int32_t kLimitValue = 0, kLimitMax = 1, kLimitMin = 2, kLimitStep = 3;

// Copying the bytes out lets the caller's pointer have any alignment. The pointer must not be null
// and must cover the whole of T, so callers check for null first.
template <typename T>
T Block(const void* args) {
  T block;
  std::memcpy(&block, args, sizeof block);
  return block;
}

std::u16string Flag(bool on) { return on ? u"1" : u"0"; }

// The slot the argument block names, and its text for the log.
std::int32_t DecodeArgs(const Endpoint& endpoint, const PropertyRow& row, Call& call, std::int32_t* slot) {
  *slot = 0;
  // Keys without an argument ignore whatever pointer came with the call and use slot 0.
  if (row.arg == ArgKind::None) return 0;
  if (call.args == nullptr) {
    call.argText = u"-";
    return kErrBadArguments;
  }
  switch (row.arg) {
    case ArgKind::Channel:
      *slot = Block<std::int32_t>(call.args);
      // The text is set before the slot is checked, so a refused call still shows which channel it
      // named.
      call.argText = u"channel=" + FormatInt(*slot);
      return SlotExists(row, endpoint, *slot) ? 0 : kErrBadArguments;
    case ArgKind::Selector:
      *slot = Block<std::int32_t>(call.args);
      // Any selector passes here; the keys that use one check its range themselves in ReadComputed
      // and WriteComputed.
      call.argText = u"selector=" + FormatInt(*slot);
      return 0;
    case ArgKind::Format: {
      // The query only supplies log text here and the slot stays 0; ReadComputed decodes the block
      // again to answer it.
      const auto query = Block<FormatQueryArgs>(call.args);
      call.argText = FormatInt(query.channels) + u"ch " + FormatInt(query.bitsPerSample) + u"bit " +
                     FormatInt(query.sampleRate) + u"Hz";
      return 0;
    }
    case ArgKind::Surround: {
      const auto block = Block<VirtualSurroundArgs>(call.args);
      call.argText = u"{" + FormatInt(block.selector) + u"," + FormatInt(block.index) + u"," +
                     FormatInt(block.reserved) + u"}";
      *slot = block.index;
      // The value selector needs an index that has a slot. In the return below, || binds tighter
      // than ?:, so either accepted form gives 0. The reserved field is logged but not checked.
      const bool value = block.selector == kSurroundValueSelector && SlotExists(row, endpoint, block.index);
      return value || (block.selector == kSurroundGuidSelector && block.index == -1) ? 0 : kErrBadArguments;
    }
    case ArgKind::Shift: {
      // For a shift query the slot carries the number to convert, not a storage index;
      // ReadProperty hands it to ShiftAnswer.
      const auto block = Block<SpeakerShiftArgs>(call.args);
      call.argText = u"{" + FormatInt(block.selector) + u"," + FormatInt(block.value) + u"}";
      *slot = block.value;
      return block.selector == quenlink::kSpeakerShiftSelector ? 0 : kErrBadArguments;
    }
    case ArgKind::Limits:
      *slot = Block<std::int32_t>(call.args);
      call.argText = u"limit=" + FormatInt(*slot);
      return *slot >= kLimitValue && *slot <= kLimitStep ? 0 : kErrBadArguments;
    case ArgKind::None: break;
  }
  return 0;
}

// The maximum, minimum or step of a limits key on the endpoint, in the key's value kind.
std::u16string LimitText(const PropertyRow& row, const Endpoint& endpoint, std::int32_t selector) {
  const Range range = RangeOf(row, endpoint.spec);
  // Selector 0 asks for the value itself and is answered by ReadProperty from storage, so whatever
  // is neither maximum nor minimum here is the step.
  const double limit = selector == kLimitMax ? range.max : selector == kLimitMin ? range.min : range.step;
  return row.value == ValueKind::Float ? FormatFloat(limit) : FormatInt(static_cast<std::int64_t>(limit));
}

// A stored text as the row's kind answers it: an integer row answers the whole part of a real
// (the library of older Windows reads the boost the newer one keeps in dB).
std::u16string InKind(const PropertyRow& row, const std::u16string& text) {
  std::int64_t whole = 0;
  double real = 0;
  // Text that is already whole, or isn't a number, passes unchanged. A stored 12.5 read through an
  // integer row becomes 12, since the cast drops the fraction.
  if (row.value != ValueKind::Int || ParseIntText(text, &whole) || !ParseFloatText(text, &real)) return text;
  return FormatInt(static_cast<std::int64_t>(real));
}

// A key or slot that was never written gives kErrNotPresent and leaves the output text untouched;
// this is how an effect absent on a fresh device answers.
std::int32_t Stored(const Endpoint& endpoint, std::u16string_view key, std::int32_t slot, std::u16string* text) {
  const auto it = endpoint.values.find(std::u16string(key));
  if (it == endpoint.values.end() || it->second.count(slot) == 0) return kErrNotPresent;
  *text = it->second.at(slot);
  return 0;
}

// Decibels are never stored: they are worked out from the scalar key, so the two views of a level
// can't drift apart. With the range -60 to 0, a scalar of 0.75 gives -60 + 0.75 * 60 = -15.
// WriteComputed does the inverse.
std::int32_t ReadLevelInDecibels(const Endpoint& endpoint, const PropertyRow& row, std::int32_t slot,
                                 std::u16string* text) {
  const std::u16string scalarKey = row.key == u"VolumeControl" ? u"VolumeScalarControl" : u"AAVolumeScalarControl";
  std::u16string scalar;
  if (const std::int32_t result = Stored(endpoint, scalarKey, slot, &scalar); result != 0) return result;
  double level = 0;
  ParseFloatText(scalar, &level);
  *text = FormatFloat(row.min + level * (row.max - row.min));
  return 0;
}

bool SupportsFormat(const Endpoint& endpoint, const FormatQueryArgs& query) {
  const EndpointSpec& spec = endpoint.spec;
  const auto has = [](const std::vector<std::int32_t>& values, std::int64_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  };
  // An input records any count up to its own (a stereo microphone also records mono).
  const bool channels = spec.flow == quenlink::kFlowCapture
                            ? query.channels >= 1 && query.channels <= CurrentChannels(endpoint)
                            : has(spec.channelCounts, query.channels);
  // The three parts are checked independently, so every combination of an offered depth, rate and
  // channel count counts as supported.
  return channels && has(spec.bitDepths, query.bitsPerSample) && has(spec.sampleRates, query.sampleRate);
}

std::u16string InfoText(const Endpoint& endpoint, std::u16string_view key) {
  const EndpointSpec& spec = endpoint.spec;
  if (key == u"GetDeviceID") return spec.deviceId;
  if (key == u"GetDeviceFriendlyName") return spec.name;
  if (key == u"GetSupportFeature")
    return FormatInt(spec.words[0]) + u",0,0,0," + FormatInt(spec.words[1]) + u",0," + FormatInt(spec.words[2]);
  if (key == u"GetDriverVer") return u"6.2.21.7";
  if (key == u"GetFirmwareVer") return u"1.07";
  if (key == u"GetAudioCodecName") return u"Corvane USB Audio";
  if (key == u"GetDirectXVer") return u"DirectX 12";
  if (key == u"IsSupportDolbyDigitalLive") return Flag((spec.caps & cap::kDolbyDigitalLive) != 0);
  if (key == u"IsSupportDTSInteractive") return Flag((spec.caps & cap::kDtsInteractive) != 0);
  // The last branch answers IsSupportQuavSurround71, but also any key not matched above, so a new
  // text row needs its own branch or it would read as a 0 or 1 flag.
  return Flag((spec.caps & cap::kQuavSurround71) != 0);
}

std::int32_t ReadComputed(const State& s, const Endpoint& endpoint, const PropertyRow& row, const Call& call,
                          std::int32_t slot, std::u16string* text) {
  const std::u16string_view key = row.key;
  // IsSupportFormat shares the prefix but takes an argument, so the check on the argument kind
  // leaves it to its own branch below.
  if (row.value == ValueKind::Text || (key.starts_with(u"IsSupport") && row.arg == ArgKind::None)) {
    *text = InfoText(endpoint, key);
  } else if (key == u"DefaultDeviceControl") {
    // The slot indexes the table of defaults directly, and DecodeArgs let any selector through, so
    // the bounds must be checked first.
    if (slot < 0 || slot > 2) return kErrBadArguments;
    *text = Flag(s.defaults[endpoint.spec.flow == quenlink::kFlowCapture][slot] == endpoint.number);
  } else if (key == u"IsSupportFormat") {
    *text = Flag(SupportsFormat(endpoint, Block<FormatQueryArgs>(call.args)));
  } else if (key == u"VolumeControl" || key == u"AAVolumeControl") {
    return ReadLevelInDecibels(endpoint, row, slot, text);
  } else if (key.starts_with(u"Get") && key.ends_with(u"Vol")) {
    *text = FormatFloat(row.initial);
  } else if (key == u"OutputTerminalTypeControl") {
    if (slot == kTerminalMaskSelector) *text = FormatInt(endpoint.spec.terminals);
    else return slot == 0 ? Stored(endpoint, key, 0, text) : kErrBadArguments;
  } else if (key == u"VirtualSurroundEffectControl") {
    // The block can be read again without a null check because DecodeArgs already refused a null
    // argument.
    if (Block<VirtualSurroundArgs>(call.args).selector == kSurroundGuidSelector) *text = endpoint.spec.surroundGuid;
    else return Stored(endpoint, key, slot, text);
  } else {  // DevFormatControl
    // The format has no stored value of its own; it is joined from the two format controls and the
    // current channel count, for example 48000,16,2, in the order ValueText uses for a written
    // record.
    std::u16string rate, bits;
    Stored(endpoint, u"DevSampleRateControl", 0, &rate);
    Stored(endpoint, u"DevBitDepthControl", 0, &bits);
    *text = rate + u"," + bits + u"," + FormatInt(CurrentChannels(endpoint));
  }
  return 0;
}

// The value bytes as the key's kind reads them, as text.
std::u16string ValueText(const PropertyRow& row, const void* value) {
  if (row.value == ValueKind::Float) return FormatFloat(Block<float>(value));
  if (row.value == ValueKind::Format) {
    const auto record = Block<DeviceFormatRecord>(value);
    return FormatInt(record.sampleRate) + u"," + FormatInt(record.bitDepth) + u"," + FormatInt(record.channels);
  }
  return FormatInt(Block<std::int32_t>(value));
}

// Goes through the target key's own row, so a value written by way of another key meets the same
// StoreText check as a direct write. Any failure becomes kErrOutOfRange.
std::int32_t Store(State& s, Endpoint& endpoint, std::u16string_view key, std::int32_t slot, std::u16string_view text) {
  const PropertyRow* row = FindRow(key);
  return row != nullptr && StoreText(s, endpoint, *row, slot, text) ? 0 : kErrOutOfRange;
}

std::int32_t WriteFormat(State& s, Endpoint& endpoint, const void* value) {
  const auto record = Block<DeviceFormatRecord>(value);
  // The channel control belongs to outputs only. On an input the count can't be changed, so the
  // record must repeat the current one.
  const bool channelControl = Available(*FindRow(u"DevChannelNumControl"), endpoint);
  if (!channelControl && record.channels != CurrentChannels(endpoint)) return kErrOutOfRange;
  // The fields are stored into a copy, so if the rate is accepted but the depth refused, the
  // endpoint keeps its old format whole.
  Endpoint changed = endpoint;
  const bool stored = Store(s, changed, u"DevSampleRateControl", 0, FormatInt(record.sampleRate)) == 0 &&
                      Store(s, changed, u"DevBitDepthControl", 0, FormatInt(record.bitDepth)) == 0 &&
                      (!channelControl || Store(s, changed, u"DevChannelNumControl", 0, FormatInt(record.channels)) == 0);
  if (!stored) return kErrOutOfRange;
  endpoint = std::move(changed);
  return 0;
}

std::int32_t WriteComputed(State& s, Endpoint& endpoint, const PropertyRow& row, std::int32_t slot, const void* value,
                           Call& call) {
  const std::u16string_view key = row.key;
  if (key == u"DefaultDeviceControl") {
    if (slot < 0 || slot > 2) return kErrBadArguments;
    // A default can be taken but not given up: writing 0 is refused, and another endpoint has to
    // be made the default instead.
    if (Block<std::int32_t>(value) == 0) return kErrOutOfRange;
    if (endpoint.spec.state != quenlink::kStateActive) return kErrInactive;
    // The change event is queued only when MakeDefault returns true; the write succeeds either
    // way.
    if (MakeDefault(s, endpoint, slot))
      QueueEvent(s, {IdentityOf(endpoint), true, quenlink::kEventDeviceChange, quenlink::kChangeDefault});
    return 0;
  }
  if (key == u"VolumeControl" || key == u"AAVolumeControl") {
    const double decibels = Block<float>(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(decibels >= row.min && decibels <= row.max)) return kErrOutOfRange;
    const std::u16string scalarKey = key == u"VolumeControl" ? u"VolumeScalarControl" : u"AAVolumeScalarControl";
    // The inverse of ReadLevelInDecibels: -15 in the range -60 to 0 is stored as 45 / 60 = 0.75.
    return Store(s, endpoint, scalarKey, slot, FormatFloat((decibels - row.min) / (row.max - row.min)));
  }
  if (key == u"OutputTerminalTypeControl") {
    if (slot != 0) return slot == kTerminalMaskSelector ? kErrReadOnly : kErrBadArguments;
    const std::int32_t terminal = Block<std::int32_t>(value);
    // Terminal n is bit n - 1 of the mask, so terminal 3 needs the bit of value 4. The range test
    // comes first and keeps the shift count between 0 and 2.
    const bool offered = terminal >= 1 && terminal <= 3 && (endpoint.spec.terminals & (1 << (terminal - 1))) != 0;
    return offered ? Store(s, endpoint, key, 0, call.valueText) : kErrOutOfRange;
  }
  if (key == u"VirtualSurroundEffectControl") {
    if (Block<VirtualSurroundArgs>(call.args).selector == kSurroundGuidSelector) return kErrReadOnly;
    return StoreText(s, endpoint, row, slot, call.valueText) ? 0 : kErrOutOfRange;
  }
  return key == u"DevFormatControl" ? WriteFormat(s, endpoint, value) : kErrReadOnly;
}

}  // namespace

std::int32_t ReadProperty(State& s, Endpoint& endpoint, const PropertyRow& row, Call& call) {
  std::int32_t slot = 0;
  if (const std::int32_t result = DecodeArgs(endpoint, row, call, &slot); result != 0) return result;
  call.slot = slot;
  // Shift rows are also flagged computed, so they must be answered before ReadComputed, whose last
  // branch would answer them with a device format. A distance of 34 gives a level of -4.
  if (row.arg == ArgKind::Shift) {
    call.valueText = FormatInt(ShiftAnswer(row, slot));
    return 0;
  }
  if (row.arg == ArgKind::Limits && slot != kLimitValue) {
    call.valueText = LimitText(row, endpoint, slot);
    return 0;
  }
  if ((row.flags & kComputed) != 0) return ReadComputed(s, endpoint, row, call, slot, &call.valueText);
  const std::int32_t result = Stored(endpoint, row.key, slot, &call.valueText);
  // The older integer form of BoostControl shares its stored value with the float form, so the
  // text has to be fitted to the row that was asked for.
  if (result == 0) call.valueText = InKind(row, call.valueText);
  return result;
}

std::int32_t DescribeWrite(const Endpoint& endpoint, const PropertyRow& row, const void* value, Call& call) {
  // The value text is made before the argument is decoded, so a call refused for its argument
  // still has both texts. A null value or a text key shows as a dash.
  call.valueText = value != nullptr && row.value != ValueKind::Text ? ValueText(row, value) : u"-";
  return DecodeArgs(endpoint, row, call, &call.slot);
}

std::int32_t WriteProperty(State& s, Endpoint& endpoint, const PropertyRow& row, const void* value, Call& call) {
  // The checks run in a fixed order, and the first to fail decides the code: argument, read-only
  // key, limits selector, null value, the state's own refusal, then the value itself.
  if (const std::int32_t result = DescribeWrite(endpoint, row, value, call); result != 0) return result;
  const std::int32_t slot = call.slot;
  if ((row.flags & kReadOnly) != 0 || row.value == ValueKind::Text) return kErrReadOnly;
  if (row.arg == ArgKind::Limits && slot != kLimitValue) return kErrReadOnly;
  // Must stay ahead of everything below, which reads the value bytes without checking the pointer.
  if (value == nullptr) return kErrBadArguments;
  if (const std::int32_t refused = WriteRefusalCode(s); refused != 0) return refused;
  if ((row.flags & kComputed) != 0) return WriteComputed(s, endpoint, row, slot, value, call);
  // Infinities and NaN are stopped here, before their text could reach StoreText.
  if (row.value == ValueKind::Float && !std::isfinite(Block<float>(value))) return kErrOutOfRange;
  // What is stored is the same text the call carries, so the two always agree.
  return StoreText(s, endpoint, row, slot, call.valueText) ? 0 : kErrOutOfRange;
}

}  // namespace simql::detail
