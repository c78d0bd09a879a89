#pragma once
// The device model the streams talk through: the device (`IAudioHal`) and the elements of its entity
// graph (`IAudioEntity`). Interfaces only; the classes behind them belong to the driver core.

#include "portcls/unknown.h"

struct IStreamEngine;
struct KSCOMPONENTID;
struct IResourceList;
using PRESOURCELIST = IResourceList*;

// {7284B608-74F9-4B95-A5BB-EC6DDD0B6F58}
inline constexpr GUID IID_IAudioHal = {0x7284B608, 0x74F9, 0x4B95, {0xA5, 0xBB, 0xEC, 0x6D, 0xDD, 0x0B, 0x6F, 0x58}};
// {200AFF7F-71A4-4FFC-BF4F-61F2B8A522B5}
inline constexpr GUID IID_IAudioEntity = {0x200AFF7F, 0x71A4, 0x4FFC,
                                          {0xBF, 0x4F, 0x61, 0xF2, 0xB8, 0xA5, 0x22, 0xB5}};

// One element of the entity graph: an id, a type code and the ids of the entities that feed it.
struct IAudioEntity : IUnknown {
  virtual ULONG GetId() = 0;
  virtual ULONG GetType() = 0;
  virtual ULONG GetSourceCount() = 0;
  // *count in: room in `ids`; out: the ids copied (at most the stored count).
  virtual NTSTATUS GetSourceIds(ULONG* count, ULONG* ids) = 0;
  virtual NTSTATUS ApplySettings() = 0;
  virtual NTSTATUS ReadSettings() = 0;
  virtual NTSTATUS Start() = 0;
  virtual NTSTATUS Stop() = 0;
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
