/*
 * Plays the control side of a USB audio device: tables keyed by entity id hold its controls,
 * selectors, terminals, vendor blocks and chip registers, and requests read or change them. The
 * constructor fills the tables from the configuration descriptor, and setters add what descriptors
 * do not carry. Answer routes a request by URB function, then by interface, entity and control. A
 * handler that returns false has not answered, and a successful write changes the same entry that
 * later reads return. Nothing here takes a lock, so callers sharing an object must serialise their
 * calls.
 */
#include "headset/ControlPlane.h"

#include <algorithm>
#include <cstring>

#include "ControlPlaneInternal.h"
#include "usb/usb.h"
#include "usb/usbaudio.h"

namespace sim {

namespace {

constexpr ULONG kMaxControlBits = 10;  // the standard controls 1..10
// Splits vendor requests by the high byte of wValue: from this value up they address a unit's
// control, below it a terminal.
constexpr UCHAR kVendorControlFirst = 0x80;

}  // namespace

ControlPlane::ControlPlane(const std::vector<UCHAR>& configuration) { ReadConfiguration(configuration); }

// The AudioControl interface of Class 1 and its class-specific descriptors; whatever does not fit
// its length is not read.
void ControlPlane::ReadConfiguration(const std::vector<UCHAR>& configuration) {
  const UCHAR* position = configuration.data();
  const UCHAR* end = position + configuration.size();
  bool inControl = false;
  // The walk needs two bytes for length and type. A length below 2 ends it, since a zero length
  // would never advance, and so does a descriptor running past the end.
  for (; end - position >= 2 && position[0] >= 2 && position + position[0] <= end; position += position[0]) {
    const UCHAR* d = position;
    if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE && d[0] >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
      // Only the first matching interface is taken. Once its number is stored, any later interface
      // descriptor, even another alternate setting of it, turns inControl off. The test is whether
      // a number is stored, not its value, so interface 0 works.
      inControl = !m_ControlInterface && d[5] == USB_CLASS_AUDIO && d[6] == AUDIO_SUBCLASS_CONTROL &&
                  (d[7] == AUDIO_PROTOCOL_CLASS_1 || d[7] == AUDIO_PROTOCOL_CLASS_2);
      if (inControl) m_ControlInterface = d[2];
      if (inControl) m_Class2 = d[7] == AUDIO_PROTOCOL_CLASS_2;
      continue;
    }
    // Four bytes are the least that hold the subtype at d[2] and the entity id at d[3] read below.
    if (!inControl || d[1] != CS_INTERFACE || d[0] < 4) continue;
    if (m_Class2) {
      ReadClass2Descriptor(d);
      continue;
    }
    switch (d[2]) {
      case AUDIO_AC_INPUT_TERMINAL:
        if (d[0] >= sizeof(AUDIO_INPUT_TERMINAL_DESCRIPTOR)) AddTerminal(d, false);
        break;
      case AUDIO_AC_OUTPUT_TERMINAL:
        if (d[0] >= sizeof(AUDIO_OUTPUT_TERMINAL_DESCRIPTOR)) AddTerminal(d, true);
        break;
      case AUDIO_AC_FEATURE_UNIT: AddFeatureUnit(d); break;
      case AUDIO_AC_SELECTOR_UNIT:
        // All input pins must fit in the descriptor. The pair is {number of inputs, current
        // input}; inputs count from 1, so a two-input selector starts as {2, 1}.
        if (d[0] >= sizeof(AUDIO_UNIT_HEADER) && d[4] != 0 && d[0] >= sizeof(AUDIO_UNIT_HEADER) + d[4])
          m_Selectors[d[3]] = {d[4], 1};
        break;
      default: break;
    }
  }
}

void ControlPlane::AddTerminal(const UCHAR* d, bool output) {
  // Creating the entry is what lets VendorRequest find the terminal; until jacks or output types
  // are set, its requests are still refused.
  Terminal& terminal = m_Terminals[d[3]];
  terminal.output = output;
}

void ControlPlane::AddFeatureUnit(const UCHAR* d) {
  // d[5] is the size of one bitmap. The descriptor must hold the header, at least the master
  // bitmap and the closing string index, which is the extra 1.
  const UCHAR size = d[0] >= sizeof(AUDIO_FEATURE_UNIT_HEADER) ? d[5] : 0;
  if (size == 0 || d[0] < sizeof(AUDIO_FEATURE_UNIT_HEADER) + 1 + size) return;
  FeatureUnit& unit = m_FeatureUnits[d[3]];
  // With a 6-byte header, length 10 and size 1 this gives (10 - 6 - 1) / 1 = 3 positions: the
  // master at 0 and channels 1 and 2.
  const ULONG positions = (d[0] - sizeof(AUDIO_FEATURE_UNIT_HEADER) - 1) / size;
  for (ULONG p = 0; p < positions; ++p) {
    ULONG bitmap = 0;
    // Only the low four bytes of a wider bitmap are read, which keeps the shift below 32.
    for (ULONG b = 0; b < std::min<ULONG>(size, 4); ++b)
      bitmap |= static_cast<ULONG>(d[sizeof(AUDIO_FEATURE_UNIT_HEADER) + p * size + b]) << (8 * b);
    unit.controls.push_back(bitmap);
    // Bit n declares control n + 1. A control that is not modelled gets no entry, so requests for
    // it are refused later.
    for (ULONG bit = 0; bit < kMaxControlBits; ++bit) {
      const auto control = static_cast<UCHAR>(bit + 1);
      if ((bitmap & (1u << bit)) != 0 && Modelled(control))
        m_Controls[MakeKey(d[3], control, static_cast<UCHAR>(p))] = DefaultValue(control);
    }
  }
}

// ---- requests -----------------------------------------------------------------------------------------

bool ControlPlane::Answer(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  *answered = 0;
  if (data == nullptr && length != 0) return false;
  // Only class requests differ between the audio classes; vendor and chip requests take the same
  // path for both.
  if (m_Class2 && request.function == URB_FUNCTION_CLASS_INTERFACE) return Class2Request(request, data, length, answered);
  switch (request.function) {
    case URB_FUNCTION_CLASS_INTERFACE: return ClassRequest(request, data, length, answered);
    case URB_FUNCTION_VENDOR_INTERFACE: return VendorRequest(request, data, length, answered);
    case URB_FUNCTION_VENDOR_OTHER: return ChipRequest(request, data, length, answered);
    default: return false;
  }
}

bool ControlPlane::ClassRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  // wIndex carries the interface in its low byte and the entity in its high byte: 0x0200 is unit 2
  // on interface 0.
  if (!m_ControlInterface || (request.index & 0xFF) != *m_ControlInterface) return false;
  const auto entity = static_cast<UCHAR>(request.index >> 8);
  // Selectors go first because the feature lookup would read wValue as a control and channel,
  // which a selector request does not carry.
  if (m_Selectors.count(entity) != 0) return SelectorRequest(request, data, length, answered);
  if (request.request == AUDIO_REQUEST_GET_MEM && request.in && request.value == kVendorBlock) {
    auto unit = m_VendorUnits.find(entity);
    return unit != m_VendorUnits.end() && Reply(unit->second.block, data, length, answered);
  }
  return FeatureRequest(request, data, length, answered);
}

bool ControlPlane::FeatureRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  // wValue carries the control in its high byte and the channel in its low byte: 0x0201 is control
  // 2 on channel 1.
  ControlValue* value = Control(static_cast<UCHAR>(request.index >> 8), static_cast<UCHAR>(request.value >> 8),
                                static_cast<UCHAR>(request.value));
  if (value == nullptr || length == 0) return false;
  if (!request.in) {
    if (request.request != AUDIO_REQUEST_SET_CUR) return false;
    // A write shorter than the control's width is read from the bytes it has. The value is not
    // clamped to the range, so GET_CUR returns what was set.
    value->current = ReadSigned(request.data, std::min<ULONG>(value->bytes, length));
    return true;
  }
  LONG answer;
  switch (request.request) {
    case AUDIO_REQUEST_GET_CUR: answer = value->current; break;
    case AUDIO_REQUEST_GET_MIN: answer = value->minimum; break;
    case AUDIO_REQUEST_GET_MAX: answer = value->maximum; break;
    case AUDIO_REQUEST_GET_RES: answer = value->resolution; break;
    default: return false;
  }
  WriteLittleEndian(data, length, static_cast<ULONG>(answer), value->bytes, answered);
  return true;
}

bool ControlPlane::SelectorRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  // Indexing would create a missing selector, so the caller must have checked the id, as
  // ClassRequest does.
  auto& [inputs, current] = m_Selectors[static_cast<UCHAR>(request.index >> 8)];
  if (request.value != 0 || length == 0) return false;
  if (request.in && request.request == AUDIO_REQUEST_GET_CUR) {
    WriteLittleEndian(data, length, current, 1, answered);
    return true;
  }
  const ULONG input = ReadUnsigned(request.data, 1);
  // With two inputs, 1 and 2 are accepted while 0 and 3 are refused and leave the selection alone.
  if (request.in || request.request != AUDIO_REQUEST_SET_CUR || input == 0 || input > inputs) return false;
  current = input;
  return true;
}

bool ControlPlane::VendorRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  if (!m_ControlInterface || (request.index & 0xFF) != *m_ControlInterface) return false;
  const auto entity = static_cast<UCHAR>(request.index >> 8);
  if ((request.value >> 8) >= kVendorControlFirst) return VendorControlRequest(entity, request, data, length, answered);
  auto terminal = m_Terminals.find(entity);
  return terminal != m_Terminals.end() && TerminalRequest(terminal->second, request, data, length, answered);
}

const std::vector<JackEntry>& ControlPlane::CurrentJacks(const Terminal& terminal) const {
  static const std::vector<JackEntry> kNone;
  // Jack tables are filed by output type. A terminal without a type list uses key 0, whatever its
  // current type.
  auto jacks = terminal.jacks.find(terminal.types.empty() ? 0 : terminal.currentType);
  return jacks != terminal.jacks.end() ? jacks->second : kNone;
}

// The chip's terminal requests; a terminal without vendor data stalls them.
bool ControlPlane::TerminalRequest(Terminal& terminal, const ControlRequest& request, UCHAR* data, ULONG length,
                                   ULONG* answered) {
  std::vector<UCHAR> answer;
  const bool read = request.in && request.request == kVendorRead;
  // The reply is a count byte and eight bytes per jack, so two jacks take 17. If only other output
  // types have jacks, the answer is a count of 0 rather than a refusal.
  if (read && request.value == kJackEntries && !terminal.jacks.empty()) {
    const std::vector<JackEntry>& jacks = CurrentJacks(terminal);
    answer.push_back(static_cast<UCHAR>(jacks.size()));
    for (const JackEntry& jack : jacks) {
      Put(answer, jack.channelMapping, 4);
      Put(answer, jack.configuration, 4);
    }
    return Reply(answer, data, length, answered);
  }
  if (read && request.value == kLiveJacks && !terminal.jacks.empty()) {
    answer.push_back(static_cast<UCHAR>(CurrentJacks(terminal).size()));
    Put(answer, terminal.liveMask, 4);
    answer.push_back(0);
    return Reply(answer, data, length, answered);
  }
  // From here on only the output type is left, and only for a terminal with a type list.
  if (terminal.types.empty() || request.value != kOutputType) return false;
  if (request.in && request.request == kVendorTypeList) {
    Put(answer, static_cast<ULONG>(terminal.types.size()), 2);
    for (USHORT type : terminal.types) Put(answer, type, kTypeEntryBytes);
    return Reply(answer, data, length, answered);
  }
  if (read) {
    Put(answer, terminal.currentType, 2);
    return Reply(answer, data, length, answered);
  }
  const auto type = static_cast<USHORT>(ReadUnsigned(request.data, 2));
  if (request.in || request.request != kVendorWrite || length < 2) return false;
  // Only a listed type can be selected. The change also switches which jack table later jack reads
  // return.
  if (std::find(terminal.types.begin(), terminal.types.end(), type) == terminal.types.end()) return false;
  terminal.currentType = type;
  return true;
}

bool ControlPlane::VendorControlRequest(UCHAR unit, const ControlRequest& request, UCHAR* data, ULONG length,
                                        ULONG* answered) {
  auto vendor = m_VendorUnits.find(unit);
  if (vendor == m_VendorUnits.end() || length == 0) return false;
  const ULONG control = request.value >> 8;
  const ULONG position = request.value & 0xFF;
  const std::vector<UCHAR>& block = vendor->second.block;
  // Each position has a two-byte bitmap after the 19-byte header: position 1 starts at 21. A block
  // of two bitmaps is 23 bytes long, so position 2 is refused.
  const size_t offset = kVendorBlockHeader + 2 * position;
  if (offset + 2 > block.size()) return false;
  const ULONG bitmap = block[offset] | (block[offset + 1] << 8);
  // The bit is the control number less one, modulo 32: 0x8B gives 138 & 31 = 10. The bitmap has 16
  // bits, so controls that map to bits 16 to 31 are refused.
  if ((bitmap & (1u << ((control - 1) & 31))) == 0) return false;
  // The whole wValue is the key, so each control keeps a separate value per position.
  UCHAR& value = vendor->second.values[request.value];
  if (request.in && request.request == kVendorRead) {
    WriteLittleEndian(data, length, value, 1, answered);
    return true;
  }
  if (request.in || request.request != kVendorWrite) return false;
  value = static_cast<UCHAR>(ReadUnsigned(request.data, 1));
  return true;
}

bool ControlPlane::ChipRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered) {
  // The key is bRequest above the 16-bit address, as SetChipRegister builds it: request 1 at
  // 0x0203 is 0x10203. Registers can only be read here, and one never set is refused.
  auto reg = m_ChipRegisters.find((static_cast<ULONG>(request.request) << 16) | request.value);
  if (!request.in || length == 0 || reg == m_ChipRegisters.end()) return false;
  WriteLittleEndian(data, length, reg->second, 1, answered);
  return true;
}

// ---- state ----------------------------------------------------------------------------------------------

ControlValue* ControlPlane::Control(UCHAR unit, UCHAR control, UCHAR channel) {
  auto value = m_Controls.find(MakeKey(unit, control, channel));
  return value != m_Controls.end() ? &value->second : nullptr;
}

void ControlPlane::SetRange(UCHAR unit, UCHAR control, LONG minimum, LONG maximum, LONG resolution, ULONG bytes) {
  // The range goes to every position that declares the control, and current values stay as they
  // are. The bound must stay below 0xFF, because a UCHAR counter would wrap and never exceed it.
  for (UCHAR channel = 0; channel < 0xFF; ++channel) {
    ControlValue* value = Control(unit, control, channel);
    if (value == nullptr) continue;
    value->minimum = minimum;
    value->maximum = maximum;
    value->resolution = resolution;
    if (bytes != 0) value->bytes = bytes;
  }
}

ULONG ControlPlane::SelectorInput(UCHAR unit) const {
  auto selector = m_Selectors.find(unit);
  // 0 can stand for "no such selector" because inputs count from 1.
  return selector != m_Selectors.end() ? selector->second.second : 0;
}

bool ControlPlane::SetSelectorInput(UCHAR unit, ULONG input) {
  auto selector = m_Selectors.find(unit);
  if (selector == m_Selectors.end() || input == 0 || input > selector->second.first) return false;
  selector->second.second = input;
  return true;
}

void ControlPlane::SetJacks(UCHAR terminal, const std::vector<JackEntry>& jacks, USHORT outputType) {
  // Replaces the table of this output type only and creates the terminal if needed. The live mask
  // is separate and shared by all types.
  m_Terminals[terminal].jacks[outputType] = jacks;
}

void ControlPlane::SetLiveJacks(UCHAR terminal, ULONG mask) { m_Terminals[terminal].liveMask = mask; }

ULONG ControlPlane::LiveJacks(UCHAR terminal) const {
  auto t = m_Terminals.find(terminal);
  return t != m_Terminals.end() ? t->second.liveMask : 0;
}

void ControlPlane::SetOutputTypes(UCHAR terminal, const std::vector<USHORT>& types, USHORT current) {
  Terminal& t = m_Terminals[terminal];
  t.types = types;
  // Stored as given, without a look at the list; while the list is not empty it picks the jack
  // table.
  t.currentType = current;
}

USHORT ControlPlane::OutputType(UCHAR terminal) const {
  auto t = m_Terminals.find(terminal);
  return t != m_Terminals.end() ? t->second.currentType : 0;
}

bool ControlPlane::SelectOutputType(UCHAR terminal, USHORT type) {
  auto t = m_Terminals.find(terminal);
  // Keeps the rule of the host's write: an unlisted type changes nothing.
  if (t == m_Terminals.end() || std::find(t->second.types.begin(), t->second.types.end(), type) == t->second.types.end())
    return false;
  t->second.currentType = type;
  return true;
}

// Block layout: bytes 0-1 its length, 16-17 the length of the bitmap part, 18 the bitmap size (2),
// then the bitmaps from byte 19.
void ControlPlane::SetVendorControls(UCHAR unit, const std::vector<USHORT>& bitmaps) {
  std::vector<UCHAR> block(kVendorBlockHeader, 0);
  for (USHORT bitmap : bitmaps) Put(block, bitmap, 2);
  // Taken after the bitmaps are appended, so it counts them: two bitmaps give 19 + 4 = 23, or 0x17
  // in byte 0.
  const auto length = static_cast<USHORT>(block.size());
  block[0] = static_cast<UCHAR>(length);
  block[1] = static_cast<UCHAR>(length >> 8);
  block[16] = static_cast<UCHAR>(length);
  block[17] = static_cast<UCHAR>(length >> 8);
  block[18] = 2;
  // Only the block is replaced; control values written earlier stay.
  m_VendorUnits[unit].block = block;
}

void ControlPlane::SetChipRegister(UCHAR request, USHORT address, UCHAR value) {
  m_ChipRegisters[(static_cast<ULONG>(request) << 16) | address] = value;
}

}  // namespace sim
