#pragma once
// The control-node interfaces of the entity graph, through which the topology's property handlers,
// the stream engines and the parsers reach the nodes, and the two interfaces of a feature unit
// through which unit-bound nodes reach the device. Levels are signed 16.16 fixed-point decibels;
// kLevelSilence means minus infinity.

#include "common/DeviceModel.h"

// {8EDE1D42-90E4-4B08-96EF-7CBBC472F9ED}
inline constexpr GUID IID_ISwitchNode = {0x8EDE1D42, 0x90E4, 0x4B08, {0x96, 0xEF, 0x7C, 0xBB, 0xC4, 0x72, 0xF9, 0xED}};
// {B0446B44-06EB-403F-8B78-E1E963DEA3CD}
inline constexpr GUID IID_ILevelNode = {0xB0446B44, 0x06EB, 0x403F, {0x8B, 0x78, 0xE1, 0xE9, 0x63, 0xDE, 0xA3, 0xCD}};
// {524FA5C2-9FBF-4FC8-B8D2-DC302DEDB0DF}
inline constexpr GUID IID_ISelectorNode = {0x524FA5C2, 0x9FBF, 0x4FC8,
                                           {0xB8, 0xD2, 0xDC, 0x30, 0x2D, 0xED, 0xB0, 0xDF}};
// {D31296ED-008B-4C8C-A239-4E6B322E9626}
inline constexpr GUID IID_ISelectorLink = {0xD31296ED, 0x008B, 0x4C8C,
                                           {0xA2, 0x39, 0x4E, 0x6B, 0x32, 0x2E, 0x96, 0x26}};
// {540C5664-4620-4FDB-9B81-7E2145D95BE3}
inline constexpr GUID IID_ITerminalNode = {0x540C5664, 0x4620, 0x4FDB,
                                           {0x9B, 0x81, 0x7E, 0x21, 0x45, 0xD9, 0x5B, 0xE3}};
// {DC7604D8-C1F4-4EA1-818C-F744191B5B18}
inline constexpr GUID IID_IEndpointTypeNode = {0xDC7604D8, 0xC1F4, 0x4EA1,
                                               {0x81, 0x8C, 0xF7, 0x44, 0x19, 0x1B, 0x5B, 0x18}};
// {03449A8C-92DC-45CA-859F-AC21AD70C59F}
inline constexpr GUID IID_IEndpointTypeSink = {0x03449A8C, 0x92DC, 0x45CA,
                                               {0x85, 0x9F, 0xAC, 0x21, 0xAD, 0x70, 0xC5, 0x9F}};
// {E1A6E8A0-3C43-4950-901B-9E84F6C3C2EC}
inline constexpr GUID IID_IClockNode = {0xE1A6E8A0, 0x3C43, 0x4950, {0x90, 0x1B, 0x9E, 0x84, 0xF6, 0xC3, 0xC2, 0xEC}};
// {9E3FB612-FCD2-4C51-88BA-B1BD3734F1B5}
inline constexpr GUID IID_ISumNodeMode = {0x9E3FB612, 0xFCD2, 0x4C51, {0x88, 0xBA, 0xB1, 0xBD, 0x37, 0x34, 0xF1, 0xB5}};
// {34480E1C-F752-41EE-81AE-70174C8FB3B3}
inline constexpr GUID IID_IDspNode = {0x34480E1C, 0xF752, 0x41EE, {0x81, 0xAE, 0x70, 0x17, 0x4C, 0x8F, 0xB3, 0xB3}};
// {AE45E80C-D8A3-4E59-B8DF-C0EC0B62F3CC}
inline constexpr GUID IID_IFeatureUnitControl = {0xAE45E80C, 0xD8A3, 0x4E59,
                                                 {0xB8, 0xDF, 0xC0, 0xEC, 0x0B, 0x62, 0xF3, 0xCC}};
// {934E9EE1-3402-4AE4-B520-E1E4925FAC8E}
inline constexpr GUID IID_IFeatureUnitLevel = {0x934E9EE1, 0x3402, 0x4AE4,
                                               {0xB5, 0x20, 0xE1, 0xE4, 0x92, 0x5F, 0xAC, 0x8E}};

constexpr LONG kLevelSilence = static_cast<LONG>(0x80000000);

// Jack record of a terminal: nine DWORDs. Fields 0-5 and 7 have the meanings and codes of a
// kernel-streaming jack description.
struct JackRecord {
  ULONG ChannelMapping;
  ULONG Color;
  ULONG ConnectionType;
  ULONG GeoLocation;
  ULONG GenLocation;
  ULONG PortConnection;
  ULONG Flags;  // bit 0: the jack has no presence detection
  ULONG Connected;
  ULONG Reserved;
};
static_assert(sizeof(JackRecord) == 36);
constexpr ULONG kJackRecordBytes = sizeof(JackRecord);
// More jacks than this per terminal are refused by the nodes and not looked at by their readers.
constexpr ULONG kMaxJackRecords = 32;

// Switch controls (mute, AGC, loudness, private switches): one byte per channel.
struct ISwitchNode : IUnknown {
  virtual NTSTATUS GetValue(ULONG channel, BYTE* value) = 0;
  virtual NTSTATUS SetValue(ULONG channel, BYTE value) = 0;
  // The channels a client sees: the stored count for endpoint types 0, 1, 4 and 6, at most 2 otherwise.
  virtual NTSTATUS GetChannelCount(ULONG* count) = 0;
  virtual NTSTATUS Init(ULONG sourceId, ULONG channelCount) = 0;
};

// Level controls (volume, tone, private level): one 16.16 dB level per channel and a range.
struct ILevelNode : IUnknown {
  virtual NTSTATUS GetLevel(ULONG channel, LONG* level) = 0;
  virtual NTSTATUS SetLevel(ULONG channel, LONG level) = 0;
  virtual NTSTATUS GetRange(LONG* maximum, LONG* minimum, LONG* step) = 0;
  virtual NTSTATUS GetChannelCount(ULONG* count) = 0;
  virtual NTSTATUS Init(ULONG sourceId, ULONG channelCount, LONG maximum, LONG minimum, LONG step) = 0;
};

struct ISelectorLink;

// Selectors: the current input is 1-based; input n is source n. Selector units answer it too.
struct ISelectorNode : IUnknown {
  virtual NTSTATUS GetCurrent(ULONG* input) = 0;
  virtual NTSTATUS SetCurrent(ULONG input) = 0;
  virtual NTSTATUS GetCount(ULONG* count) = 0;
  // Takes a reference; the listener hears every selection.
  virtual NTSTATUS AddListener(ISelectorLink* listener) = 0;
};

// A processing node on one input of a selector, told which input it lies on and which is selected.
struct ISelectorLink : IUnknown {
  virtual NTSTATUS OnSelectionChanging(ULONG newInput, ULONG oldInput) = 0;
  virtual NTSTATUS SetSelectorValue(ULONG input) = 0;
  virtual NTSTATUS SetInputIndex(ULONG input) = 0;
};

// Terminal data: the endpoint types a terminal can take, its jacks and its pin's capability record.
// Terminal nodes and the USB terminal entities answer it; `jackSet` picks the jacks of one entry of
// an output terminal entity's endpoint-type list and is not used by nodes.
struct ITerminalNode : IUnknown {
  virtual NTSTATUS GetCurrent(ULONG* endpointType) = 0;
  virtual NTSTATUS GetCount(ULONG* count) = 0;
  virtual NTSTATUS CopyList(ULONG* endpointTypes) = 0;
  virtual NTSTATUS SetCurrent(ULONG endpointType) = 0;
  virtual NTSTATUS GetJackCount(ULONG* count, ULONG jackSet) = 0;
  // Copies min(bytes, 36 x jack count) bytes of jack records.
  virtual NTSTATUS CopyJackRecords(ULONG bytes, void* records, ULONG jackSet) = 0;
  virtual NTSTATUS GetPinRecord(ULONG* record) = 0;
  // The jack count and as many whole records as `bytes` hold, read together, so that a re-read of
  // the jacks in between cannot pair a count with other records.
  virtual NTSTATUS CopyJacks(ULONG* count, ULONG bytes, void* records, ULONG jackSet) = 0;
};

// Told the endpoint type of the output a switch or level node feeds; with a callback object the node
// reloads its values for that type and reports the change through it.
struct IEndpointTypeSink : IUnknown {
  virtual NTSTATUS SetEndpointType(ULONG endpointType, PCALLBACK_OBJECT callbackObject) = 0;
};

// A switchable output: the endpoint types it can take and the current one.
struct IEndpointTypeNode : IUnknown {
  virtual NTSTATUS GetCurrent(ULONG* endpointType) = 0;
  virtual NTSTATUS GetCount(ULONG* count) = 0;
  virtual NTSTATUS CopyList(ULONG* endpointTypes) = 0;
  virtual NTSTATUS SetCurrent(ULONG endpointType) = 0;
  virtual ULONG HasChanged() = 0;
  virtual NTSTATUS ClearChanged() = 0;
  // Takes a reference.
  virtual NTSTATUS AddListener(IEndpointTypeSink* listener) = 0;
  virtual NTSTATUS Init(ULONG sourceId, ULONG count, const ULONG* endpointTypes) = 0;
};

// Clock sources and the clock entities of a Class 2 device: the sample rates they offer.
struct IClockNode : IUnknown {
  // *count in: room in `rates`; out: the rate count.
  virtual NTSTATUS CopyRates(ULONG* count, ULONG* rates) = 0;
  virtual NTSTATUS GetRateCount(ULONG* count) = 0;
  virtual NTSTATUS SetRate(ULONG rate) = 0;
  virtual NTSTATUS GetRate(ULONG* rate) = 0;
  virtual NTSTATUS IsValid(BYTE* valid) = 0;
  virtual NTSTATUS Init(ULONG count, const ULONG* rates) = 0;
};

// A sum node in pass-through mode stands in the graph as the "stereo mix" input terminal.
struct ISumNodeMode : IUnknown {
  virtual NTSTATUS SetPassThrough(BYTE on) = 0;
};

// Software processing nodes: an enable switch and an opaque block of 32-bit parameters.
struct IDspNode : IUnknown {
  virtual NTSTATUS GetNameGuid(GUID* name) = 0;
  virtual NTSTATUS SetEnable(BYTE enable) = 0;
  virtual NTSTATUS GetEnable(BYTE* enable) = 0;
  virtual NTSTATUS GetParameterCount(ULONG* count) = 0;
  virtual NTSTATUS GetParameters(ULONG index, ULONG count, ULONG* values) = 0;
  virtual NTSTATUS SetParameters(ULONG index, ULONG count, const ULONG* values) = 0;
  virtual NTSTATUS GetParameterInfo(ULONG index, ULONG* a, ULONG* b, ULONG* c) = 0;
  virtual NTSTATUS SetSourceId(ULONG entityId) = 0;
};

// Feature-unit control selectors the nodes use.
constexpr ULONG kControlMute = 1;
constexpr ULONG kControlVolume = 2;
constexpr ULONG kControlBass = 3;
constexpr ULONG kControlMid = 4;
constexpr ULONG kControlTreble = 5;
constexpr ULONG kControlAgc = 7;
constexpr ULONG kControlLoudness = 10;

struct IAudioHal;

// One-byte controls of a feature unit. The channel index counts the channels that carry the control.
struct IFeatureUnitControl : IUnknown {
  virtual NTSTATUS GetByteControl(ULONG control, ULONG channel, BYTE* value) = 0;
  virtual NTSTATUS SetByteControl(ULONG control, ULONG channel, BYTE value) = 0;
  virtual NTSTATUS GetControlChannelCount(ULONG control, ULONG* count) = 0;
  virtual NTSTATUS BuildNodes(IAudioHal* device) = 0;
};

// Level controls of a feature unit, in 16.16 dB.
struct IFeatureUnitLevel : IUnknown {
  virtual NTSTATUS GetLevel(ULONG control, ULONG channel, LONG* level) = 0;
  virtual NTSTATUS SetLevel(ULONG control, ULONG channel, LONG level) = 0;
  virtual NTSTATUS GetRange(ULONG control, LONG* maximum, LONG* minimum, LONG* step) = 0;
  virtual NTSTATUS GetLevelChannelCount(ULONG control, ULONG* count) = 0;
};
