#pragma once
// The device model every part of the driver talks through: the device (`IAudioHal`), the elements
// of its entity graph (`IAudioEntity`), the parser-side device interface (`IAudioDeviceTopology`)
// and the miniports' subdevice information (`ISubdeviceInfo`), with the type codes, endpoint types
// and records they exchange. The classes behind them live in driver/core, driver/ks and above.

#include "portcls/ks.h"
#include "portcls/port.h"
#include "portcls/power.h"
#include "portcls/unknown.h"

struct IStreamEngine;
struct IAudioEntity;

// {7284B608-74F9-4B95-A5BB-EC6DDD0B6F58}
inline constexpr GUID IID_IAudioHal = {0x7284B608, 0x74F9, 0x4B95, {0xA5, 0xBB, 0xEC, 0x6D, 0xDD, 0x0B, 0x6F, 0x58}};
// {200AFF7F-71A4-4FFC-BF4F-61F2B8A522B5}
inline constexpr GUID IID_IAudioEntity = {0x200AFF7F, 0x71A4, 0x4FFC,
                                          {0xBF, 0x4F, 0x61, 0xF2, 0xB8, 0xA5, 0x22, 0xB5}};
// {B00C6788-253F-4638-9460-336A8BE6EE9A}
inline constexpr GUID IID_IAudioDeviceTopology = {0xB00C6788, 0x253F, 0x4638,
                                                  {0x94, 0x60, 0x33, 0x6A, 0x8B, 0xE6, 0xEE, 0x9A}};
// {1C704CEB-6111-4878-A9AF-0575E1C79F76}
inline constexpr GUID IID_ISubdeviceInfo = {0x1C704CEB, 0x6111, 0x4878,
                                            {0xA9, 0xAF, 0x05, 0x75, 0xE1, 0xC7, 0x9F, 0x76}};

// ---- entity type codes (IAudioEntity::GetType of control nodes) -----------------------------------
constexpr ULONG kNodeInputTerminal = 0;
constexpr ULONG kNodeOutputTerminal = 1;
constexpr ULONG kNodeMute = 2;
constexpr ULONG kNodeVolume = 3;
constexpr ULONG kNodeSelector = 4;
constexpr ULONG kNodeSum = 5;
constexpr ULONG kNodeAgc = 6;
constexpr ULONG kNodeLoudness = 7;
constexpr ULONG kNodePrivateLevel = 8;
constexpr ULONG kNodeBass = 9;
constexpr ULONG kNodeMid = 10;
constexpr ULONG kNodeTreble = 11;
constexpr ULONG kNodeClock = 12;
constexpr ULONG kNodeEndpointType = 13;
constexpr ULONG kNodeRefused14 = 14;  // no descriptor: a filter with it is refused
constexpr ULONG kNodePrivate15 = 15;
constexpr ULONG kNodeVolume16 = 16;
constexpr ULONG kNodePrivate17 = 17;
constexpr ULONG kNodePrivateSwitch18 = 18;
constexpr ULONG kNodePrivate19 = 19;
constexpr ULONG kNodePrivate20 = 20;
constexpr ULONG kNodeRefused21 = 21;
constexpr ULONG kNodePrivateSwitch22 = 22;
constexpr ULONG kNodeDsp = 23;

// ---- endpoint types: index into the engine name table ("Stream", "SPK", "HP", ...) ----------------
constexpr ULONG kEndpointStream = 0;
constexpr ULONG kEndpointSpeaker = 1;
constexpr ULONG kEndpointHeadphone = 2;
constexpr ULONG kEndpointSpdif = 3;
constexpr ULONG kEndpointHdmi = 4;
constexpr ULONG kEndpointDisplayPort = 5;
constexpr ULONG kEndpointLine = 6;
constexpr ULONG kEndpointMic = 7;
constexpr ULONG kEndpointAux = 8;
constexpr ULONG kEndpointCd = 9;
constexpr ULONG kEndpointVideo = 10;
constexpr ULONG kEndpointFrontMic = 11;
constexpr ULONG kEndpointTelephone = 12;
constexpr ULONG kEndpointHandset = 13;
constexpr ULONG kEndpointHeadset = 14;
constexpr ULONG kEndpointSpeakerphone = 15;
constexpr ULONG kEndpointStereoMix = 16;
constexpr ULONG kEndpointFrontHeadphone = 17;
constexpr ULONG kEndpointRecording = 18;

// Capability record of an engine or a pin: 8 DWORDs. DWORD 6 bit 1: the engine can serve the private
// low-latency interface; the other DWORDs are the device class's own.
constexpr ULONG kCapabilityDwords = 8;
constexpr ULONG kCapabilityDword6LowLatency = 0x2;

// Broadcast on the device's callback object (argument 1; argument 2 NULL) when the control of the
// node `EntityId` changed.
struct EntityChangeRecord {
  ULONG Kind;  // 1
  ULONG Count;  // 1
  ULONG EntityId;
  ULONG Reserved;  // 0
};
static_assert(sizeof(EntityChangeRecord) == 16);

// One element of the entity graph: an id, a type code and the ids of the entities that feed it.
struct IAudioEntity : IUnknown {
  virtual ULONG GetId() = 0;
  virtual ULONG GetType() = 0;
  virtual ULONG GetSourceCount() = 0;
  // *count in: room in `ids`; out: the ids copied (at most the stored count).
  virtual NTSTATUS GetSourceIds(ULONG* count, ULONG* ids) = 0;
  // Nodes re-send their stored values to the device.
  virtual NTSTATUS ApplySettings() = 0;
  // Nodes re-read their state from the device.
  virtual NTSTATUS ReadSettings() = 0;
  virtual NTSTATUS Start() = 0;
  virtual NTSTATUS Stop() = 0;
  // count 0 empties the list; ids NULL with a non-zero count: STATUS_INVALID_PARAMETER.
  virtual NTSTATUS SetSourceIds(ULONG count, const ULONG* ids) = 0;
};
using PAUDIOENTITY = IAudioEntity*;

// The device: its entity graph, its stream engines, its change callback object and its capabilities.
struct IAudioHal : IUnknown {
  virtual NTSTATUS GetEngineCapabilities(ULONG engineIndex, ULONG* record) = 0;
  virtual NTSTATUS GetComponentId(KSCOMPONENTID* componentId) = 0;
  virtual ULONG GetEngineCount() = 0;
  // No reference is added to what GetEngine and GetEntity return.
  virtual NTSTATUS GetEngine(ULONG index, IStreamEngine** engine) = 0;
  virtual ULONG GetEntityCount() = 0;
  virtual NTSTATUS GetEntity(ULONG index, IAudioEntity** entity) = 0;
  virtual PDEVICE_OBJECT GetDeviceObject() = 0;
  virtual NTSTATUS Initialize(PRESOURCELIST resources, PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                              PDEVICE_OBJECT physicalDevice) = 0;
  virtual NTSTATUS StartEntities() = 0;
  virtual NTSTATUS StopEntities() = 0;
  virtual NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) = 0;
  virtual NTSTATUS UnregisterCallback(PVOID handle) = 0;
  virtual NTSTATUS CancelIdleRequest() = 0;
  virtual NTSTATUS Start() = 0;
  virtual NTSTATUS RestoreSettings() = 0;
  virtual NTSTATUS QueryCapabilities(ULONG isCapture, ULONG endpointType, ULONG* record) = 0;
};
using PAUDIOHAL = IAudioHal*;

// The device classes' side of the graph: descriptor parsing, engine reinstallation after an
// endpoint-type change, the change callback object.
struct IAudioDeviceTopology : IUnknown {
  virtual NTSTATUS ReinstallEngines(ULONG terminalId) = 0;
  virtual NTSTATUS GetCallbackObject(PCALLBACK_OBJECT* callbackObject) = 0;
  virtual NTSTATUS ParseAudioControl(PVOID descriptor, ULONG length) = 0;
  virtual NTSTATUS ParseAudioStreaming(PVOID configuration, PVOID descriptor, ULONG length) = 0;
  virtual NTSTATUS OnPowerUp() = 0;
};

// What a miniport tells about its subdevice.
struct ISubdeviceInfo : IUnknown {
  // Topology miniport: *id holds an entity id on entry and the id of its filter pin on return.
  // Wave miniport: *id receives the entity id of the engine's USB streaming terminal.
  virtual NTSTATUS GetTerminalId(ULONG* id) = 0;
  virtual NTSTATUS GetSubdeviceName(WCHAR** name) = 0;
};
