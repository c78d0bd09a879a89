// The control plane's Audio Class 2 personality: clock sources, feature units with their 2-bit
// control fields, selectors, terminals (connector state, jack records, terminal type) and the
// feature unit's vendor control map.

#include <utility>

#include "ControlPlaneInternal.h"
#include "usb/usb.h"

namespace sim {

namespace {

constexpr ULONG kFieldBytes = 4;
constexpr ULONG kFeatureFixed = 6;
constexpr ULONG kMaxSelector = 31;  // 2-bit fields in a 32-bit control field (selector 16 wraps to bit 30)
constexpr ULONG kRateBytes = 4;
constexpr ULONG kTypeBytes = 2;
constexpr USHORT kVendorMapValue = 0x0010;
constexpr ULONG kVendorMapHeader = 18;
// Together with 0x90 below, this selector comes from a unit's vendor map and not from its
// descriptor, so SetVendorMap is where its control is created.
constexpr UCHAR kSoftGain = 0x82;
constexpr UCHAR kPrivateSwitch = 0x90;
constexpr UCHAR kPrivateLevel = 12;
constexpr USHORT kConnectorControl = 0x0004;
constexpr ULONG kDefaultRates[] = {44100, 48000};

// Selector n sits at bits 2n-2 and 2n-1, and the position wraps at 32 so that vendor selectors
// above 16 find a place too. Selector 2 gives bits 2-3. Selector 0x82 is 130, so 258 % 32 is 2 and
// it also reads bits 2-3; selector 0x90 is 144, so 286 % 32 is 30 and it reads bits 30-31.
// Selectors start at 1.
ULONG FieldOf(ULONG field, ULONG selector) { return (field >> ((2 * selector - 2) % 32)) & 3; }

// The wire value of a control of Class 2 (volume-like controls in 1/256 dB, tone in 1/4 dB, switches).
ControlValue DefaultValue2(UCHAR control) {
  // Without this mapping both would fall into the default branch of DefaultValue and answer as
  // one-byte switches instead of two-byte levels from -60 to 0 dB.
  if (control == kPrivateLevel || control == kSoftGain) return DefaultValue(AUDIO_FU_VOLUME);
  return DefaultValue(control);
}

// Decides what AddFeatureUnit2 may create from a descriptor. The two vendor map selectors are left
// out on purpose of the loop there, because their bits coincide with those of standard selectors.
bool Modelled2(UCHAR control) { return Modelled(control) || control == kPrivateLevel; }

}  // namespace

void ControlPlane::ReadClass2Descriptor(const UCHAR* d) {
  switch (d[2]) {
    case AUDIO_AC_INPUT_TERMINAL:
    case AUDIO_AC_OUTPUT_TERMINAL: {
      const bool output = d[2] == AUDIO_AC_OUTPUT_TERMINAL;
      const ULONG controls = output ? AUDIO2_OT_CONTROLS_OFFSET : AUDIO2_IT_CONTROLS_OFFSET;
      // A terminal that is too short is dropped before AddTerminal, so it leaves no entry and
      // requests to its id find no terminal.
      if (d[0] < (output ? AUDIO2_OUTPUT_TERMINAL_BYTES : AUDIO2_INPUT_TERMINAL_BYTES)) return;
      AddTerminal(d, output);
      m_Terminals[d[3]].controls = static_cast<USHORT>(d[controls] | (d[controls + 1] << 8));
      return;
    }
    case AUDIO_AC_FEATURE_UNIT: AddFeatureUnit2(d); return;
    case AUDIO_AC_SELECTOR_UNIT:
      // The pair holds the input count and the selected input, which counts from 1 and starts
      // there. The length must cover the fixed part plus one byte for each input, and a selector
      // without inputs gets no entry.
      if (d[4] != 0 && d[0] >= AUDIO2_SELECTOR_FIXED_BYTES + d[4]) m_Selectors[d[3]] = {d[4], 1};
      return;
    case AUDIO2_AC_CLOCK_SOURCE:
      if (d[0] >= AUDIO2_CLOCK_SOURCE_BYTES) {
        std::vector<RateRange> ranges;
        // Two discrete rates: minimum equals maximum and the step is 0. SetClockRanges then makes
        // 44100 current. Reading the descriptor replaces ranges set earlier for the same clock, so
        // a caller that wants others must set them afterwards.
        for (ULONG rate : kDefaultRates) ranges.push_back({rate, rate, 0});
        SetClockRanges(d[3], ranges);
      }
      return;
    default: return;
  }
}

// Turns the control fields of a feature unit into entries of m_Controls, keyed by unit, selector
// and position. The position is the channel number that Feature2Request later takes from the low
// byte of the request value, with 0 for the master channel.
void ControlPlane::AddFeatureUnit2(const UCHAR* d) {
  if (d[0] < kFeatureFixed + kFieldBytes) return;
  // Six bytes are fixed (five in front, the string index at the end) and the rest is four-byte
  // fields. A length of 14 gives (14 - 6) / 4 = 2 positions, master and channel 1; a trailing
  // partial field is ignored.
  const ULONG positions = (d[0] - kFeatureFixed) / kFieldBytes;
  for (ULONG p = 0; p < positions; ++p) {
    const UCHAR* f = d + AUDIO2_FEATURE_CONTROLS_OFFSET + p * kFieldBytes;
    const ULONG field = f[0] | (f[1] << 8) | (f[2] << 16) | (static_cast<ULONG>(f[3]) << 24);
    for (ULONG cs = 1; cs <= kMaxSelector; ++cs) {
      const auto control = static_cast<UCHAR>(cs);
      // Selectors 17 to 31 wrap onto the bits of 1 to 15, so the field test alone would accept
      // them. Modelled2 rejects them. For a field of 0x0000000F this leaves selectors 1 and 2,
      // both settable.
      if (FieldOf(field, cs) == 0 || !Modelled2(control)) continue;
      ControlValue value = DefaultValue2(control);
      // The upper bit of the pair means the host may set the control: 3 is settable, 1 is
      // read-only.
      value.settable = (FieldOf(field, cs) & 2) != 0;
      m_Controls[MakeKey(d[3], control, static_cast<UCHAR>(p))] = value;
    }
  }
}

// ---- requests -----------------------------------------------------------------------------------------

bool ControlPlane::Class2Request(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  // A zero length is refused here for all handlers. Feature2Request relies on it, as ReadSigned
  // computes its sign bit from the byte count and needs at least one byte.
  if (!m_ControlInterface || (request.index & 0xFF) != *m_ControlInterface || length == 0) return false;
  const auto entity = static_cast<UCHAR>(request.index >> 8);
  if (auto clock = m_Clocks.find(entity); clock != m_Clocks.end())
    return ClockRequest(clock->second, request, data, length, answered);
  // The lookup has to come before the call, because Selector2Request indexes the map with [] and
  // would otherwise create a selector for an unknown id.
  if (m_Selectors.count(entity) != 0) return Selector2Request(request, data, length, answered);
  if (auto terminal = m_Terminals.find(entity); terminal != m_Terminals.end())
    return Terminal2Request(terminal->second, request, data, length, answered);
  // The vendor map is read with a memory request. A unit without a map refuses it, and the request
  // does not go on to the feature controls.
  if (request.request == AUDIO2_REQUEST_MEM && request.in && request.value == kVendorMapValue) {
    auto unit = m_VendorUnits.find(entity);
    return unit != m_VendorUnits.end() && Reply(unit->second.block, data, length, answered);
  }
  return Feature2Request(request, data, length, answered);
}

bool ControlPlane::ClockRequest(Clock& clock, const ControlRequest& request, UCHAR* data, ULONG length,
                                ULONG* answered) {
  const ULONG control = request.value >> 8;
  if ((request.value & 0xFF) != 0) return false;
  if (control == AUDIO2_CS_CLOCK_VALID && request.in && request.request == AUDIO2_REQUEST_CUR) {
    WriteLittleEndian(data, length, clock.valid, 1, answered);
    return true;
  }
  if (control != AUDIO2_CS_SAM_FREQ) return false;
  std::vector<UCHAR> answer;
  if (request.in && request.request == AUDIO2_REQUEST_RANGE) {
    // The count is that of all ranges, even if Reply then cuts the answer to the host's buffer.
    // Two ranges make 2 + 2 * 12 = 26 bytes, and a host that asks for 2 bytes learns the count
    // first.
    Put(answer, static_cast<ULONG>(clock.ranges.size()), 2);
    for (const RateRange& r : clock.ranges) {
      Put(answer, r.minimum, 4);
      Put(answer, r.maximum, 4);
      Put(answer, r.resolution, 4);
    }
    return Reply(answer, data, length, answered);
  }
  if (request.request != AUDIO2_REQUEST_CUR) return false;
  if (request.in) {
    WriteLittleEndian(data, length, clock.rate, kRateBytes, answered);
    return true;
  }
  const ULONG rate = ReadUnsigned(request.data, kRateBytes);
  const bool listed = std::any_of(clock.ranges.begin(), clock.ranges.end(), [rate](const RateRange& r) {
    // A step of 0 admits just the minimum and also avoids a division by zero. With 8000 to 48000
    // in steps of 8000, 32000 passes since 24000 % 8000 is 0, while 44100 fails since 36100 % 8000
    // is 4100.
    return rate >= r.minimum && rate <= r.maximum && (r.resolution == 0 ? rate == r.minimum : (rate - r.minimum) % r.resolution == 0);
  });
  if (length < kRateBytes || !listed) return false;
  clock.rate = rate;
  // Kept until TakeClockChange collects it. A second set before that overwrites the first, and
  // setting the current rate again is recorded as well.
  m_ClockChange = rate;
  return true;
}

bool ControlPlane::Feature2Request(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  ControlValue* value = Control(static_cast<UCHAR>(request.index >> 8), static_cast<UCHAR>(request.value >> 8),
                                static_cast<UCHAR>(request.value));
  if (value == nullptr) return false;
  if (request.request == AUDIO2_REQUEST_RANGE && request.in) {
    std::vector<UCHAR> answer;
    // One subrange follows, each value as wide as the control: 2 + 3 * 2 = 8 bytes for a volume, 2
    // + 3 = 5 for a switch. The cast keeps the two's complement bytes, so a minimum of -0x3C00
    // goes out as 00 C4.
    Put(answer, 1, 2);
    for (LONG v : {value->minimum, value->maximum, value->resolution}) Put(answer, static_cast<ULONG>(v), value->bytes);
    return Reply(answer, data, length, answered);
  }
  if (request.request != AUDIO2_REQUEST_CUR) return false;
  if (request.in) {
    WriteLittleEndian(data, length, static_cast<ULONG>(value->current), value->bytes, answered);
    return true;
  }
  if (!value->settable) return false;
  // The sign is extended from the bytes read, so 00 FE becomes -512, which is -2 dB for a volume.
  value->current = ReadSigned(request.data, std::min<ULONG>(value->bytes, length));
  return true;
}

bool ControlPlane::Selector2Request(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  auto& [inputs, current] = m_Selectors[static_cast<UCHAR>(request.index >> 8)];
  if (request.value != (AUDIO2_SU_SELECTOR << 8) || request.request != AUDIO2_REQUEST_CUR) return false;
  if (request.in) {
    WriteLittleEndian(data, length, current, 1, answered);
    return true;
  }
  const ULONG input = ReadUnsigned(request.data, 1);
  // Inputs count from 1, so 0 is refused just like a number beyond the last input, and the old
  // selection stays.
  if (input == 0 || input > inputs) return false;
  current = input;
  return true;
}

// Connector state and jack records of a terminal with a connector control; its type control when a
// test gave it a type list.
bool ControlPlane::Terminal2Request(Terminal& terminal, const ControlRequest& request, UCHAR* data, ULONG length,
                                    ULONG* answered) {
  const ULONG control = request.value >> 8;
  const ULONG channel = request.value & 0xFF;
  const bool cur = request.request == AUDIO2_REQUEST_CUR;
  std::vector<UCHAR> answer;
  if (control == AUDIO2_TE_CONNECTOR && cur && request.in && (terminal.controls & kConnectorControl) != 0) {
    const std::vector<JackEntry>& jacks = CurrentJacks(terminal);
    answer.push_back(static_cast<UCHAR>(jacks.size()));
    // For all channels the count is followed by eight bytes for each jack, so two jacks make 17
    // bytes. A single channel gets the same count but one summary of six bytes in all, built from
    // the live mask.
    if (channel == AUDIO2_CHANNEL_ALL) {
      for (const JackEntry& jack : jacks) {
        Put(answer, jack.channelMapping, 4);
        Put(answer, jack.configuration, 4);
      }
    } else {
      Put(answer, terminal.liveMask, 4);
      answer.push_back(0);
    }
    return Reply(answer, data, length, answered);
  }
  if (control != AUDIO2_TE_TYPE || channel != 0 || terminal.types.empty()) return false;
  if (request.in && request.request == AUDIO2_REQUEST_RANGE) {
    Put(answer, static_cast<ULONG>(terminal.types.size()), 2);
    // Each type is a range of one value with step 0, the same shape as the discrete rates of a
    // clock. Three types make 2 + 3 * 6 = 20 bytes.
    for (USHORT type : terminal.types) {
      Put(answer, type, 2);
      Put(answer, type, 2);
      Put(answer, 0, 2);
    }
    return Reply(answer, data, length, answered);
  }
  if (!cur) return false;
  if (request.in) {
    WriteLittleEndian(data, length, terminal.currentType, kTypeBytes, answered);
    return true;
  }
  const auto type = static_cast<USHORT>(ReadUnsigned(request.data, kTypeBytes));
  if (length < kTypeBytes || std::find(terminal.types.begin(), terminal.types.end(), type) == terminal.types.end())
    return false;
  terminal.currentType = type;
  return true;
}

// ---- state ----------------------------------------------------------------------------------------------

void ControlPlane::SetClockRanges(UCHAR clock, const std::vector<RateRange>& ranges) {
  Clock& c = m_Clocks[clock];
  c.ranges = ranges;
  c.rate = ranges.empty() ? 0 : ranges.front().minimum;
}

ULONG ControlPlane::ClockRate(UCHAR clock) const {
  auto c = m_Clocks.find(clock);
  return c != m_Clocks.end() ? c->second.rate : 0;
}

void ControlPlane::SetClockValid(UCHAR clock, bool valid) { m_Clocks[clock].valid = valid ? 1 : 0; }

// Hands over the last rate the host set and clears it, so one change is reported once; 0 means
// there was none.
ULONG ControlPlane::TakeClockChange() { return std::exchange(m_ClockChange, 0); }

// Block layout: bytes 0-1 its length, 16-17 the length up to the end of the control fields, which
// start at byte 18.
void ControlPlane::SetVendorMap(UCHAR unit, const std::vector<ULONG>& fields) {
  std::vector<UCHAR> block(kVendorMapHeader, 0);
  for (ULONG field : fields) Put(block, field, kFieldBytes);
  const auto length = static_cast<USHORT>(block.size());
  block[0] = static_cast<UCHAR>(length);
  block[1] = static_cast<UCHAR>(length >> 8);
  block[16] = static_cast<UCHAR>(length);
  block[17] = static_cast<UCHAR>(length >> 8);
  m_VendorUnits[unit].block = block;
  for (ULONG p = 0; p < fields.size(); ++p) {
    for (UCHAR control : {kSoftGain, kPrivateSwitch}) {
      // In a field of 0xC0000004, selector 0x82 reads 1 and becomes a read-only level, while 0x90
      // reads 3 and becomes a settable switch.
      if (FieldOf(fields[p], control) == 0) continue;
      ControlValue value = DefaultValue2(control);
      value.settable = (FieldOf(fields[p], control) & 2) != 0;
      m_Controls[MakeKey(unit, control, static_cast<UCHAR>(p))] = value;
    }
  }
}

}  // namespace sim
