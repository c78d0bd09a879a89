#pragma once
// The interface of a stream engine, through which the device, its miniports and the low-latency
// interface reach an audio stream without depending on the stream classes.

#include "common/DeviceModel.h"
#include "portcls/wavefmt.h"

// {3D64C291-9F42-43E5-A468-2C5DC9BB2353}
inline constexpr GUID IID_IStreamEngine = {0x3D64C291, 0x9F42, 0x43E5,
                                           {0xA4, 0x68, 0x2C, 0x5D, 0xC9, 0xBB, 0x23, 0x53}};

// Creates the wave-cyclic miniport of the engine at `engineIndex` in its device's engine list.
using PFNCREATEWAVEMINIPORT = NTSTATUS (*)(PUNKNOWN* miniport, REFCLSID classId, PUNKNOWN outerUnknown,
                                           POOL_TYPE poolType, ULONG engineIndex);

struct IStreamEngine : IUnknown {
  virtual ULONG IsCapture() = 0;
  // Index into the engine name table: what the terminals (or the endpoint-type node) on the path report.
  virtual ULONG GetEndpointType() = 0;
  virtual NTSTATUS SetName(const WCHAR* name) = 0;
  virtual NTSTATUS GetName(WCHAR* buffer) = 0;
  // The formats clients are offered: a render engine of a two-channel endpoint type (HP, SPDIF,
  // HeadSet, FHP) offers only its two-channel formats.
  virtual ULONG GetFormatCount() = 0;
  virtual NTSTATUS GetFormat(ULONG index, WAVEFORMATEXTENSIBLE* format) = 0;
  virtual ULONG GetEntityCount() = 0;
  // No reference is added.
  virtual NTSTATUS GetEntity(ULONG index, IAudioEntity** entity) = 0;
  virtual NTSTATUS SetMiniportCreator(PFNCREATEWAVEMINIPORT creator, REFCLSID classId) = 0;
  virtual NTSTATUS SetTopology(PPORT topologyPort, PUNKNOWN topologyMiniport) = 0;
  // Installs the wave subdevice while a terminal of the engine is connected, removes it otherwise.
  virtual NTSTATUS Install(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter) = 0;
  virtual NTSTATUS Uninstall(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN adapter) = 0;
  // Checks a format against the full format list (both directions); a plain format that matches is
  // rewritten from the list entry.
  virtual NTSTATUS IsFormatSupported(WAVEFORMATEXTENSIBLE* format) = 0;
  virtual NTSTATUS RegisterCallback(PCALLBACK_FUNCTION function, PVOID context, PVOID* handle) = 0;
  virtual NTSTATUS UnregisterCallback(PVOID handle) = 0;
  virtual NTSTATUS NotifyPowerState(ULONG devicePowerState) = 0;
  // The processing operations.
  virtual NTSTATUS ProcessAll(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS ProcessMain(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS RunMainClients(PVOID data, ULONG frames, ULONG mode) = 0;
  virtual NTSTATUS ProcessAux1(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS RunAux1Clients(ULONG frames) = 0;
  virtual NTSTATUS ProcessAux2(PVOID buffer, ULONG bytes) = 0;
  virtual NTSTATUS RunAux2Clients(ULONG frames) = 0;
  virtual NTSTATUS Initialize(ULONG isCapture) = 0;
};
using PSTREAMENGINE = IStreamEngine*;
