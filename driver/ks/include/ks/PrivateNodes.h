#pragma once
// The private property sets of the topology filter, the private node-type GUIDs, and the
// interfaces of node types 15, 17, 19 and 20, which the property handlers serve for any object
// that answers them (the driver builds no node of these types).

#include "common/NodeInterfaces.h"
#include "portcls/ksmedia.h"

inline constexpr GUID PROPSETID_DeviceControl = MakeKsGuid(0x1B4400F0, 0x9627, 0x4EE7, 0xA593B37C034EF0DE);
inline constexpr GUID PROPSETID_NodeType = MakeKsGuid(0x00A34C4A, 0x26E6, 0x4095, 0x98E977FAE2F11FB6);
inline constexpr GUID PROPSETID_EndpointType = MakeKsGuid(0xED76304D, 0xB322, 0x4ECB, 0x9B9E8E13C1465F04);
inline constexpr GUID PROPSETID_Type20Node = MakeKsGuid(0x561BABB8, 0xE02F, 0x4500, 0x9BEFE0BE8B7C4630);
inline constexpr GUID PROPSETID_DspNode = MakeKsGuid(0x369C31B9, 0x34E6, 0x4640, 0x99B6ADD16CF11994);
inline constexpr GUID PROPSETID_PinRecord = MakeKsGuid(0xA210D309, 0x0822, 0x456B, 0xBD3C2196567CADA7);

// Ids of the private sets.
constexpr ULONG kDeviceControlCapabilities = 1;  // wave filters: the engine's capability record
constexpr ULONG kDeviceControlVersion = 2;
constexpr ULONG kDeviceControlLevel = 3;
constexpr ULONG kDeviceControlJacks = 4;
constexpr ULONG kNodeTypeGuid = 1;
constexpr ULONG kEndpointTypeList = 1;
constexpr ULONG kEndpointTypeCurrent = 2;
constexpr ULONG kDspNodeName = 1;
constexpr ULONG kDspNodeCount = 2;
constexpr ULONG kDspNodeInfo = 3;
constexpr ULONG kDspNodeParameters = 4;
constexpr ULONG kType20Name = 1;
constexpr ULONG kType20Count = 2;
constexpr ULONG kType20SetValues = 3;
constexpr ULONG kType20GetValues = 4;
constexpr ULONG kType20Info = 5;
constexpr ULONG kPinRecordId = 1;

constexpr ULONG kInterfaceVersion = 0x00030000;

// Private node-type GUIDs (also the node names in the filter descriptor, except for DSP nodes).
inline constexpr GUID kNodeNamePrivateLevel = MakeKsGuid(0xBAE3AD68, 0x0CB6, 0x4A9A, 0x94B50BB628C41D7A);
inline constexpr GUID kNodeNameEndpointType = MakeKsGuid(0x0D18F5A4, 0x5721, 0x4A07, 0x92E5843099FA8FDB);
inline constexpr GUID kNodeNamePrivate15 = MakeKsGuid(0x97491449, 0xE534, 0x4A7E, 0xB14F941B207D586D);
inline constexpr GUID kNodeNameVolume16 = MakeKsGuid(0x2BC31D6A, 0x96E3, 0x11D2, 0xAC4C00C04F8EFB68);
inline constexpr GUID kNodeNamePrivate17 = MakeKsGuid(0xA63DF7EA, 0x8A37, 0x450D, 0x832C5B9064235851);
inline constexpr GUID kNodeNamePrivateSwitch = MakeKsGuid(0xFDA49636, 0xC86D, 0x4E91, 0xA707A1252E3F19E6);
inline constexpr GUID kNodeNamePrivateSwitch22 = MakeKsGuid(0xDB357A6F, 0xC4B1, 0x4390, 0x8C07CBDFA9D5C047);

inline constexpr GUID IID_IType15Node = MakeKsGuid(0xA2A9F460, 0x60B0, 0x4AFF, 0x87B8753B60F24B88);
inline constexpr GUID IID_IType17Node = MakeKsGuid(0x39F527DD, 0x1800, 0x4CFA, 0xB3F34FCD2C6301BB);
inline constexpr GUID IID_IType19Node = MakeKsGuid(0x267CEBE5, 0x5821, 0x4D11, 0x8E586569B7E95DA1);
inline constexpr GUID IID_IType20Node = MakeKsGuid(0xF52EB3CB, 0xE312, 0x4CB0, 0xAC9CF6AB1BF9B29A);

// A two-state private control: set, then get.
struct IType15Node : IUnknown {
  virtual NTSTATUS SetValue(ULONG value) = 0;
  virtual NTSTATUS GetValue(ULONG* value) = 0;
};

// A private control with a range: get, (reserved), set, then the range (maximum first).
struct IType17Node : IUnknown {
  virtual NTSTATUS GetValue(ULONG* value) = 0;
  virtual NTSTATUS Reserved() = 0;
  virtual NTSTATUS SetValue(ULONG value) = 0;
  virtual NTSTATUS GetRange(ULONG* maximum, ULONG* minimum) = 0;
};

struct IType19Node : IUnknown {
  virtual NTSTATUS SetValue(ULONG value) = 0;
  virtual NTSTATUS GetValue(ULONG* value) = 0;
};

// A private block of 32-bit values with a name GUID and per-value information.
struct IType20Node : IUnknown {
  virtual NTSTATUS GetNameGuid(GUID* name) = 0;
  virtual NTSTATUS GetValueCount(ULONG* count) = 0;
  virtual NTSTATUS GetValues(ULONG index, ULONG count, ULONG* values) = 0;
  virtual NTSTATUS SetValues(ULONG index, ULONG count, const ULONG* values) = 0;
  virtual NTSTATUS GetValueInfo(ULONG index, ULONG* a, ULONG* b, ULONG* c) = 0;
};
