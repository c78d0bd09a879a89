#pragma once
// The Audio Class 2 AudioControl descriptors the Class 2 device understands, one object each: clock
// source, mixer and extension units, selector and feature units, input and output terminals. Each
// keeps a copy of its descriptor, builds the control nodes that stand for it and answers the
// unit-side interfaces through which those nodes reach the device, with Class 2 CUR, RANGE and MEM
// requests (control selector and channel in wValue).
//
// What the device reports is checked before use: a RANGE answer is read only as far as whole
// subranges arrived and as many as the caller has room for; the feature unit's vendor control map is
// used only when its inner length lies between its fixed part and the bytes that arrived; jack
// records are bounded by the bytes that arrived (and kMaxJackRecords); a terminal-type list longer
// than an endpoint-type node takes counts as no list; a stored "UACUnit" type that is not on the
// terminal's list is ignored.

#include "common/MutexLock.h"
#include "uac/DescriptorEntity.h"
#include "uac/TerminalSupport.h"
#include "uac/Uac2Descriptors.h"
#include "uac/UnitRequests.h"

// {E2FABFB5-CA88-4F28-AFF8-48505FDC234B}
inline constexpr GUID IID_IUac2Terminal = {0xE2FABFB5, 0xCA88, 0x4F28, {0xAF, 0xF8, 0x48, 0x50, 0x5F, 0xDC, 0x23, 0x4B}};

// A Class 2 terminal names the clock source that times it.
struct IUac2Terminal : IUnknown {
  virtual NTSTATUS GetClockSourceId(ULONG* clockId) = 0;
};

// The Class 2 part: the walker's Class 2 rules and the family's tags.
class CUac2Entity : public CDescriptorEntity {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC2");
  static constexpr ULONG kBufferTag = MakeTag("UA20");

  CUac2Entity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype);

 protected:
  // A CUR or RANGE request of control `selector` on `channel`; *received as SendUnitRequest.
  NTSTATUS Request(bool in, UCHAR request, UCHAR selector, UCHAR channel, PVOID buffer, ULONG length,
                   ULONG* received = nullptr);
};

// The jack requests of Class 2 terminals (CUR of the connector control).
extern const JackRequests kClass2Jacks;

// ---- clock source ---------------------------------------------------------------------------------

class CUac2ClockSource : public IClockNode, public CUac2Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac2ClockSource(PUNKNOWN outerUnknown, ULONG id);
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The discrete rates of the first *count subranges (in: room in `rates`), those that arrived
  // whole; *count the rates stored. Continuous subranges are passed over; none stored:
  // STATUS_INVALID_PARAMETER.
  NTSTATUS CopyRates(ULONG* count, ULONG* rates) override;
  // The number of subranges the clock reports.
  NTSTATUS GetRateCount(ULONG* count) override;
  NTSTATUS SetRate(ULONG rate) override;
  NTSTATUS GetRate(ULONG* rate) override;
  NTSTATUS IsValid(BYTE* valid) override;
  NTSTATUS Init(ULONG, const ULONG*) override { return STATUS_NOT_IMPLEMENTED; }

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// ---- units ------------------------------------------------------------------------------------------

// A mixer or extension unit: one sum node over its inputs.
class CUac2GenericUnit : public CUac2Entity {
 public:
  // `subtype`: AUDIO_AC_MIXER_UNIT or AUDIO2_AC_EXTENSION_UNIT.
  CUac2GenericUnit(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype);

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

class CUac2SelectorUnit : public ISelectorNode, public CUac2Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac2SelectorUnit(PUNKNOWN outerUnknown, ULONG id);
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The device's selector (CUR of control 1); inputs 1 to bNrInPins.
  NTSTATUS GetCurrent(ULONG* input) override;
  NTSTATUS SetCurrent(ULONG input) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS AddListener(ISelectorLink*) override { return STATUS_NOT_IMPLEMENTED; }

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// The controls of each channel in 2-bit fields (present, host-settable); the vendor controls 0x82
// and 0x90 in the vendor control map the device reports with MEM. A channel index counts the
// logical channels that carry a control.
class CUac2FeatureUnit : public IFeatureUnitControl, public IFeatureUnitLevel, public CUac2Entity {
 public:
  static constexpr ULONG kVendorFlag = 0x80;
  static constexpr ULONG kSoftGain = 0x82;
  static constexpr ULONG kPrivateSwitch = 0x90;
  static constexpr ULONG kPrivateLevel = 12;

  DECLARE_STD_UNKNOWN()
  CUac2FeatureUnit(PUNKNOWN outerUnknown, ULONG id);
  ~CUac2FeatureUnit() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IFeatureUnitControl ----
  NTSTATUS GetByteControl(ULONG control, ULONG channel, BYTE* value) override;
  NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) override;
  NTSTATUS GetControlChannelCount(ULONG control, ULONG* count) override;
  NTSTATUS BuildNodes(IAudioHal* device) override;
  // ---- IFeatureUnitLevel: 16.16 dB ----
  NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) override;
  NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) override;
  // One subrange, of the first logical channel that carries the control (0 when none does).
  NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) override;
  NTSTATUS GetLevelChannelCount(ULONG control, ULONG* count) override;

  // The first node of the control's type re-reads the device; *nodeId that node (left alone when
  // the unit has the control but no such node).
  NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) override;

  // Whether any field (master or a logical channel) has either bit of the control.
  bool HasControl(ULONG control) const;

 protected:
  NTSTATUS Prepare() override;
  void ReadVendorMap();
  // The 2-bit field of `control` at `position` (0 master, n logical channel n); 0 beyond the fields.
  ULONG Field(ULONG control, ULONG position) const;
  LONG LogicalChannels(ULONG control) const;
  NTSTATUS ChannelCount(ULONG control, ULONG* count) const;
  // The channel number of channel index `channel`: its field must have the present bit (a getter)
  // or the settable bit (a setter).
  NTSTATUS ChannelNumber(ULONG control, ULONG channel, bool setter, ULONG* number) const;
  NTSTATUS BuildControlNode(IAudioHal* device, ULONG control);

  ULONG* m_VendorFields = nullptr;  // master first, then the logical channels
  ULONG m_VendorFieldCount = 0;
};

// ---- terminals ------------------------------------------------------------------------------------

// One endpoint type from wTerminalType; the jacks of its connector control.
class CUac2InputTerminal : public ITerminalNode, public IUac2Terminal, public CUac2Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac2InputTerminal(PUNKNOWN outerUnknown, ULONG id);
  ~CUac2InputTerminal() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetCurrent(ULONG* endpointType) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS CopyList(ULONG* endpointTypes) override;
  NTSTATUS SetCurrent(ULONG endpointType) override;
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override;
  // The records, connected as the connector's channel configuration says; the connector request's status.
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetPinRecord(ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetClockSourceId(ULONG* clockId) override;

  // A connector change (control 2, channel 0): the input terminal node re-reads; *nodeId that node.
  NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) override;

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
  USHORT TerminalType() const;
  bool HasConnector() const;

  ULONG m_JackCount = 0;
  JackRecord* m_Jacks = nullptr;
  CMutexLock m_JackLock;
};

// An output terminal whose type the device can switch among the terminal types its control-8 RANGE
// lists: one output terminal node per type, and an endpoint-type node when there are several.
class CUac2OutputTerminal : public ITerminalNode, public IUac2Terminal, public CUac2Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac2OutputTerminal(PUNKNOWN outerUnknown, ULONG id);
  ~CUac2OutputTerminal() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetCurrent(ULONG* endpointType) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS CopyList(ULONG* endpointTypes) override;
  // A listed type: selected on the device, made current, stored as "UACUnit%02d" and the output
  // terminal nodes re-read. Another: STATUS_UNSUCCESSFUL.
  NTSTATUS SetCurrent(ULONG endpointType) override;
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override;
  // The current type's jacks follow the connector; another type's are connected as "SetJackConnect" says.
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetPinRecord(ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetClockSourceId(ULONG* clockId) override;

  // Control 8: the device's type becomes current (when listed) and is stored; controls 2 and 8: the
  // endpoint-type and output terminal nodes re-read. No node id.
  NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) override;

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
  NTSTATUS ChooseCurrentType();
  NTSTATUS ReadTerminalTypes();
  USHORT TerminalType() const;
  bool Switchable() const;  // not USB streaming and with a connector control
  NTSTATUS ReadDeviceType(USHORT* terminalType);
  void SelectDeviceType(USHORT terminalType);

  ULONG m_Current = 0;
  OutputTypeTables m_Types;
  CMutexLock m_JackLock;
};
