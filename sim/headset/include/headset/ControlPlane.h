#pragma once
// The control side of a simulated headset, derived from its configuration: the AudioControl
// interface's units and terminals answer the class requests their descriptors declare, the vendor
// data a test gives them answers the headset chip's vendor requests, and chip registers answer the
// vendor requests to the "other" recipient. Everything else stalls, so a headset with standard
// descriptors only runs with no jacks, one output type and no vendor block.
//
// Personality: Audio Class 1 (feature units with their controls per channel, selector units, jack
// entries, live jack state, output-type list and selection, the feature unit's vendor control block)
// or Audio Class 2 (ControlPlane2.cpp: clock sources with their rate subranges and validity, CUR and
// RANGE of the feature units' controls per channel, selectors, the terminals' connector state, jack
// records and terminal-type control, the feature unit's vendor control map read with MEM).
//
// Not thread-safe: the headset calls it under its own lock.

#include <map>
#include <optional>
#include <vector>

#include "kernel/ntdef.h"

namespace sim {

// One class or vendor request as the device saw it.
struct ControlRequest {
  USHORT function;  // URB_FUNCTION_CLASS_INTERFACE, ...
  bool in;
  UCHAR request;
  USHORT value;
  USHORT index;
  ULONG length;             // the bytes the host asked for or sent
  std::vector<UCHAR> data;  // OUT: what was sent; IN: what the device answered
};

// One jack of a terminal as the chip reports it: a channel mapping and a configuration word laid out
// as an HD Audio pin configuration default (bits 8-11 zero: the jack has presence detection).
struct JackEntry {
  ULONG channelMapping;
  ULONG configuration;
};

// A range and current value of one control on one channel, in the units the wire carries (a signed
// byte in 1/4 dB for the tone controls, a signed 16-bit value in 1/256 dB for volume, the byte of a
// switch).
struct ControlValue {
  LONG current = 0;
  LONG minimum = 0;
  LONG maximum = 0;
  LONG resolution = 0;
  ULONG bytes = 1;
  bool settable = true;  // Class 2: the control field's host-settable bit
};

// One subrange of a Class 2 clock's sampling frequencies.
struct RateRange {
  ULONG minimum;
  ULONG maximum;
  ULONG resolution;
};

class ControlPlane {
 public:
  // Vendor requests of the chip (bRequest, wValue).
  static constexpr UCHAR kVendorRead = 0x81;
  static constexpr UCHAR kVendorWrite = 0x01;
  static constexpr UCHAR kVendorTypeList = 0x86;
  static constexpr USHORT kJackEntries = 0x02FF;
  static constexpr USHORT kLiveJacks = 0x0200;
  static constexpr USHORT kOutputType = 0x0800;
  static constexpr USHORT kVendorBlock = 0x0010;
  static constexpr ULONG kLiveJackBytes = 6;
  static constexpr ULONG kTypeEntryBytes = 6;
  static constexpr ULONG kVendorBlockHeader = 19;  // bitmaps of 2 bytes follow from here

  explicit ControlPlane(const std::vector<UCHAR>& configuration);

  // Answers a class or vendor request into `data` (`length` bytes of room; *answered the bytes
  // written for an IN request). FALSE when the headset has no such control: the request stalls.
  bool Answer(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);

  // The AudioControl interface's number; 0xFF when the configuration has none.
  UCHAR ControlInterface() const { return m_ControlInterface.value_or(0xFF); }

  // ---- state ----
  // nullptr when the unit does not declare the control on that channel.
  ControlValue* Control(UCHAR unit, UCHAR control, UCHAR channel);
  // Sets the range of a control on every channel that carries it; `bytes` (not 0): its width on the
  // wire, for a chip that counts a control in units of its own.
  void SetRange(UCHAR unit, UCHAR control, LONG minimum, LONG maximum, LONG resolution, ULONG bytes = 0);
  // 0 for a unit that is not a selector.
  ULONG SelectorInput(UCHAR unit) const;
  bool SetSelectorInput(UCHAR unit, ULONG input);
  // The jacks a terminal reports; for an output terminal with a type list, those of one output type.
  void SetJacks(UCHAR terminal, const std::vector<JackEntry>& jacks, USHORT outputType);
  // The channels whose jacks are plugged, by channel-mapping bits.
  void SetLiveJacks(UCHAR terminal, ULONG mask);
  ULONG LiveJacks(UCHAR terminal) const;
  void SetOutputTypes(UCHAR terminal, const std::vector<USHORT>& types, USHORT current);
  USHORT OutputType(UCHAR terminal) const;
  bool SelectOutputType(UCHAR terminal, USHORT type);
  // A feature unit's vendor block: one 16-bit control bitmap per position (bits 10 and 11 are the
  // vendor controls 0x8B and 0x8C, answered with vendor requests).
  void SetVendorControls(UCHAR unit, const std::vector<USHORT>& bitmaps);
  void SetChipRegister(UCHAR request, USHORT address, UCHAR value);

  // ---- Audio Class 2 ----
  bool Class2() const { return m_Class2; }
  // The subranges a clock's RANGE reports (default: 44.1 and 48 kHz, discrete); its rate becomes the
  // first subrange's minimum. A SET of a rate outside them stalls.
  void SetClockRanges(UCHAR clock, const std::vector<RateRange>& ranges);
  ULONG ClockRate(UCHAR clock) const;
  void SetClockValid(UCHAR clock, bool valid);
  // The rate the last accepted SET gave a clock since the previous call; 0 when none.
  ULONG TakeClockChange();
  // A feature unit's vendor control map (read with MEM): one 32-bit control field per position
  // (master first); controls 0x82 and 0x90 then answer CUR (and RANGE for 0x82).
  void SetVendorMap(UCHAR unit, const std::vector<ULONG>& fields);

 private:
  struct FeatureUnit {
    std::vector<ULONG> controls;  // per position
  };
  struct Terminal {
    bool output = false;
    USHORT controls = 0;  // Class 2 bmControls
    std::map<USHORT, std::vector<JackEntry>> jacks;  // by output type (0: the only set)
    ULONG liveMask = 0;
    std::vector<USHORT> types;
    USHORT currentType = 0;
  };
  struct VendorUnit {
    std::vector<UCHAR> block;
    std::map<ULONG, UCHAR> values;  // (control << 8 | channel)
  };
  using Key = ULONG;  // unit << 16 | control << 8 | channel
  static Key MakeKey(UCHAR unit, UCHAR control, UCHAR channel) { return (unit << 16) | (control << 8) | channel; }

  struct Clock {
    std::vector<RateRange> ranges;
    ULONG rate = 0;
    UCHAR valid = 1;
  };

  void ReadConfiguration(const std::vector<UCHAR>& configuration);
  void ReadClass2Descriptor(const UCHAR* d);
  void AddFeatureUnit2(const UCHAR* d);
  bool Class2Request(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool ClockRequest(Clock& clock, const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool Feature2Request(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool Selector2Request(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool Terminal2Request(Terminal& terminal, const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  void AddFeatureUnit(const UCHAR* d);
  void AddTerminal(const UCHAR* d, bool output);
  bool ClassRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool FeatureRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool SelectorRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool VendorRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool TerminalRequest(Terminal& terminal, const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool VendorControlRequest(UCHAR unit, const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  bool ChipRequest(const ControlRequest& request, UCHAR* data, ULONG length, ULONG* answered);
  const std::vector<JackEntry>& CurrentJacks(const Terminal& terminal) const;

  std::optional<UCHAR> m_ControlInterface;
  std::map<UCHAR, FeatureUnit> m_FeatureUnits;
  std::map<Key, ControlValue> m_Controls;
  std::map<UCHAR, std::pair<ULONG, ULONG>> m_Selectors;  // unit -> (inputs, current)
  std::map<UCHAR, Terminal> m_Terminals;
  std::map<UCHAR, VendorUnit> m_VendorUnits;
  std::map<ULONG, UCHAR> m_ChipRegisters;  // request << 16 | address
  bool m_Class2 = false;
  std::map<UCHAR, Clock> m_Clocks;
  ULONG m_ClockChange = 0;
};

}  // namespace sim
