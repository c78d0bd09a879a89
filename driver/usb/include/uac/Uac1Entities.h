#pragma once
// The Audio Class 1 AudioControl descriptors the generic device understands, one object each: input
// and output terminals, mixer, selector and feature units. Each keeps a copy of its descriptor, builds
// the control nodes that stand for it (terminal, sum, selector, mute, volume, tone and the others),
// adds them to the device and to its own node list, and answers the unit-side interfaces through
// which those nodes reach the device: class requests for the standard controls, vendor requests of
// the headset chip for jacks, output types and the vendor controls.
//
// Counts the device reports are kept to what the nodes can hold: a terminal keeps at most
// kMaxJackRecords jacks (further ones are not read); an output-type list of more than
// kMaxEndpointTypes entries, or one that did not arrive, counts as a failed list request (one entry,
// the terminal's own type). A stored "UACUnit" type outside the endpoint name table is ignored; a
// current type that is not in the list falls back to the list's first entry.

#include "common/MutexLock.h"
#include "uac/DescriptorEntity.h"
#include "uac/TerminalSupport.h"

// The Class 1 part: the walker's Class 1 rules and the family's tags.
class CUac1Entity : public CDescriptorEntity {
 public:
  static constexpr ULONG kObjectTag = MakeTag("UAC1");
  static constexpr ULONG kBufferTag = MakeTag("UA10");

  // `id` is provisional: the descriptor's terminal or unit id replaces it.
  CUac1Entity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype);
};

// The endpoint type of an Audio Class 1 terminal type, on the input side and on the output side.
ULONG Uac1EndpointType(USHORT terminalType, bool output);

// ---- terminals ------------------------------------------------------------------------------------

class CUac1InputTerminal : public ITerminalNode, public CUac1Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac1InputTerminal(PUNKNOWN outerUnknown, ULONG id);
  ~CUac1InputTerminal() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- ITerminalNode: one endpoint type, from wTerminalType ----
  NTSTATUS GetCurrent(ULONG* endpointType) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS CopyList(ULONG* endpointTypes) override;
  // Only the current type is accepted.
  NTSTATUS SetCurrent(ULONG endpointType) override;
  // The jacks of microphones, bidirectional terminals and the analog, line and S/PDIF connectors.
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override;
  // Reads the live jack state into the records (kept too) before copying them.
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetPinRecord(ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override;

  // Re-reads its input terminal node; *nodeId that node.
  NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) override;

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
  USHORT TerminalType() const;

  ULONG m_JackCount = 0;
  JackRecord* m_Jacks = nullptr;
  CMutexLock m_JackLock;
};

// An output terminal whose endpoint type the chip can switch among a list of terminal types; one
// output terminal node per list entry, and an endpoint-type node when there are several.
class CUac1OutputTerminal : public ITerminalNode, public CUac1Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac1OutputTerminal(PUNKNOWN outerUnknown, ULONG id);
  ~CUac1OutputTerminal() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  NTSTATUS GetCurrent(ULONG* endpointType) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS CopyList(ULONG* endpointTypes) override;
  // SetEndpointType.
  NTSTATUS SetCurrent(ULONG endpointType) override;
  // The jacks of list entry `jackSet`.
  NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) override;
  NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) override;
  NTSTATUS GetPinRecord(ULONG*) override { return STATUS_NOT_IMPLEMENTED; }
  NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) override;

  // OnStatus; the node id is not written.
  NTSTATUS OnInterrupt(ULONG control, ULONG channel, ULONG* nodeId) override;

  // A listed type: selected on the chip, stored as the terminal's "UACUnit" value, and the output
  // terminal nodes re-read. The current type: nothing. Another: STATUS_UNSUCCESSFUL.
  NTSTATUS SetEndpointType(ULONG endpointType);
  // The chip reports its current output type: when it is not the driver's, the driver's type is
  // stored again (the driver's choice stands) and the endpoint-type and output terminal nodes re-read.
  NTSTATUS OnStatus();

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
  NTSTATUS ChooseCurrentType();
  NTSTATUS ReadTypeList();
  USHORT TerminalType() const;
  bool IsStreaming() const;
  NTSTATUS ReadChipType(USHORT* terminalType);
  void SelectChipType(USHORT terminalType);
  NTSTATUS StoreType(ULONG endpointType);

  ULONG m_Current = 0;
  OutputTypeTables m_Types;
  CMutexLock m_JackLock;
};

// ---- units ------------------------------------------------------------------------------------------

// One sum node over the mixer's inputs.
class CUac1MixerUnit : public CUac1Entity {
 public:
  CUac1MixerUnit(PUNKNOWN outerUnknown, ULONG id);

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

class CUac1SelectorUnit : public ISelectorNode, public CUac1Entity {
 public:
  DECLARE_STD_UNKNOWN()
  CUac1SelectorUnit(PUNKNOWN outerUnknown, ULONG id);
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // The device's selector (GET_CUR / SET_CUR); inputs 1 to bNrInPins.
  NTSTATUS GetCurrent(ULONG* input) override;
  NTSTATUS SetCurrent(ULONG input) override;
  NTSTATUS GetCount(ULONG* count) override;
  NTSTATUS AddListener(ISelectorLink*) override { return STATUS_NOT_IMPLEMENTED; }

 protected:
  NTSTATUS BuildNodes(IAudioHal* device) override;
};

// The standard controls by the descriptor's per-channel bitmaps, the vendor controls 0x8B and 0x8C by
// the vendor block the chip reports. A channel index counts the channels that carry a control.
class CUac1FeatureUnit : public IFeatureUnitControl, public IFeatureUnitLevel, public CUac1Entity {
 public:
  static constexpr ULONG kVendorControlFirst = 0x80;
  static constexpr ULONG kDspControl1 = 0x8B;
  static constexpr ULONG kDspControl2 = 0x8C;

  DECLARE_STD_UNKNOWN()
  CUac1FeatureUnit(PUNKNOWN outerUnknown, ULONG id);
  ~CUac1FeatureUnit() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // ---- IFeatureUnitControl ----
  NTSTATUS GetByteControl(ULONG control, ULONG channel, BYTE* value) override;
  NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) override;
  NTSTATUS GetControlChannelCount(ULONG control, ULONG* count) override;
  NTSTATUS BuildNodes(IAudioHal* device) override;
  // ---- IFeatureUnitLevel: 16.16 dB ----
  NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) override;
  NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) override;
  NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) override;
  NTSTATUS GetLevelChannelCount(ULONG control, ULONG* count) override;

  NTSTATUS OnInterrupt(ULONG, ULONG, ULONG*) override { return STATUS_SUCCESS; }

  // Whether any position (master or a logical channel) carries the control.
  bool HasControl(ULONG control) const;

 protected:
  // bControlSize 0, or a bLength without room for the master's bitmap: STATUS_INVALID_PARAMETER.
  // Then the vendor block.
  NTSTATUS Prepare() override;
  void ReadVendorBlock();
  // The bitmaps that describe `control`: the descriptor's or the vendor block's.
  bool Carries(ULONG control, ULONG position) const;
  LONG LogicalChannels(ULONG control) const;
  NTSTATUS ChannelCount(ULONG control, ULONG* count) const;
  // The position (0 master, n logical channel n) that channel index `channel` addresses.
  NTSTATUS Position(ULONG control, ULONG channel, ULONG* position) const;
  NTSTATUS ControlRequest(ULONG control, bool in, UCHAR request, ULONG wireChannel, PVOID buffer, ULONG length);
  NTSTATUS ReadRaw(ULONG control, UCHAR request, ULONG wireChannel, LONG* level);
  // The node of one optional control (volume, tone, switches, the vendor controls).
  virtual NTSTATUS BuildControlNode(IAudioHal* device, ULONG control);

  USHORT* m_VendorBitmaps = nullptr;  // one per position, from the vendor block
  ULONG m_VendorPositions = 0;
};
