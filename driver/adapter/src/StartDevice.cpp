// The start-device routine: the adapter built and started, its power management registered, the
// topology filter and one wave filter per stream engine installed (each named after its endpoint
// type), the entities started and the private interfaces enabled.

#include "adapter/AdapterCommon.h"
#include "adapter/DriverEntry.h"
#include "common/AdapterExtension.h"
#include "common/EndpointNames.h"
#include "common/StreamEngineInterface.h"
#include "ks/TopologyMiniport.h"
#include "ks/WaveCyclicMiniport.h"
#include "portcls/adapter.h"
#include "portcls/client.h"
#include "portcls/power.h"

namespace {

constexpr ULONG kNameBytes = 102;  // the longest name ("SpeakerphoneOut99") fits
constexpr ULONG kNameTag = MakeTag("Temp");
constexpr ULONG kMinimumPortClassVersion = 11;
constexpr ULONG kLowLatencyDword = 6;
constexpr ULONG kLowLatencyBit = 1u << 1;

// The port-class library must be recent enough for the filters the driver installs.
NTSTATUS CheckPortClassVersion() {
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortWaveCyclic);
  if (!NT_SUCCESS(status)) return status;
  IPortClsVersion* version = nullptr;
  status = port->QueryInterface(IID_IPortClsVersion, reinterpret_cast<PVOID*>(&version));
  if (NT_SUCCESS(status)) {
    if (version->GetVersion() < kMinimumPortClassVersion) status = STATUS_UNSUCCESSFUL;
    version->Release();
  } else {
    status = STATUS_UNSUCCESSFUL;
  }
  port->Release();
  return status;
}

// The topology miniport creator with the signature InstallSubdevice takes.
NTSTATUS CreateTopology(PUNKNOWN* unknown, REFCLSID classId, PUNKNOWN outer, POOL_TYPE poolType) {
  return CreateMiniportTopology(unknown, classId, outer, poolType);
}

bool ServesLowLatency(IAudioHal* hal, ULONG index) {
  ULONG record[8] = {};
  return NT_SUCCESS(hal->GetEngineCapabilities(index, record)) && (record[kLowLatencyDword] & kLowLatencyBit) != 0;
}

// The topology filter, then every engine's wave filter in order until one fails.
NTSTATUS InstallFilters(PDEVICE_OBJECT device, PIRP irp, IAudioHal* hal, WCHAR* name, bool* lowLatency,
                        PUNKNOWN* topologyPort) {
  PUNKNOWN topologyMiniport = nullptr;
  NTSTATUS status = InstallSubdevice(device, irp, CLSID_PortTopology, CLSID_PortTopology, CreateTopology, hal,
                                     topologyPort, &topologyMiniport);
  const ULONG count = hal->GetEngineCount();
  if (count == 0) return status;
  // With engines the loop's status counts: a failed topology shows in the engines' SetTopology.
  CInterface<IPort> topology(*topologyPort, IID_IPort);
  status = STATUS_SUCCESS;
  for (ULONG i = 0; i < count && NT_SUCCESS(status); ++i) {
    IStreamEngine* engine = nullptr;
    status = hal->GetEngine(i, &engine);
    if (NT_SUCCESS(status))
      status = InstallEngine(device, irp, hal, engine, name, topology.Get(), topologyMiniport);
    if (NT_SUCCESS(status) && ServesLowLatency(hal, i)) *lowLatency = true;
  }
  return status;
}

void EnableInterfaces(ADAPTER_EXTENSION* extension, bool lowLatency, NTSTATUS* status) {
  if (lowLatency && extension->LowLatencyLinkRegistered &&
      NT_SUCCESS(IoSetDeviceInterfaceState(&extension->LowLatencyLink, TRUE)))
    extension->LowLatencyEnabled = TRUE;
  // Only a registered interface can be enabled.
  if (!extension->EnumerationLinkRegistered) return;
  *status = IoSetDeviceInterfaceState(&extension->EnumerationLink, TRUE);
  if (NT_SUCCESS(*status)) extension->EnumerationEnabled = TRUE;
}

// What a start that failed after some filters were installed takes down again: the entities it
// started and every wave filter installed (an engine never installed uninstalls as a no-op).
void UndoStart(PDEVICE_OBJECT device, IAudioHal* hal, bool entitiesStarted) {
  if (entitiesStarted) hal->StopEntities();
  for (ULONG i = 0; i < hal->GetEngineCount(); ++i) {
    IStreamEngine* engine = nullptr;
    if (NT_SUCCESS(hal->GetEngine(i, &engine))) engine->Uninstall(device, nullptr, hal);
  }
}

}  // namespace

NTSTATUS InstallEngine(PDEVICE_OBJECT device, PIRP irp, IAudioHal* hal, IStreamEngine* engine, WCHAR* name,
                       PPORT topologyPort, PUNKNOWN topologyMiniport) {
  ADAPTER_EXTENSION* extension = GetAdapterExtension(device);
  const ULONG capture = engine->IsCapture();
  const ULONG type = engine->GetEndpointType();
  // A type outside the name table would index past the counters: that engine cannot be installed.
  if (type >= kEndpointTypeCount) return STATUS_INVALID_PARAMETER;
  UCHAR& counter = capture != 0 ? extension->CaptureNameCounters[type] : extension->RenderNameCounters[type];
  NTSTATUS status = FormatEngineName(name, kNameBytes, capture, type, counter++);
  if (NT_SUCCESS(status)) status = engine->SetName(name);
  if (NT_SUCCESS(status)) status = engine->SetMiniportCreator(CreateMiniportWaveCyclic, CLSID_PortWaveCyclic);
  if (NT_SUCCESS(status)) status = engine->SetTopology(topologyPort, topologyMiniport);
  if (NT_SUCCESS(status)) status = engine->Install(device, irp, hal);
  return status;
}

NTSTATUS InstallSubdevice(PDEVICE_OBJECT device, PIRP irp, REFCLSID portClass, REFCLSID miniportClass,
                          PFNCREATEMINIPORT creator, PUNKNOWN adapter, PUNKNOWN* portOut, PUNKNOWN* miniportOut) {
  CInterface<IAudioHal> hal(adapter, IID_IAudioHal);
  if (!hal) return hal.Status();
  PPORT port = nullptr;
  NTSTATUS status = PcNewPort(&port, portClass);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN miniport = nullptr;
  status = creator != nullptr ? creator(&miniport, miniportClass, nullptr, NonPagedPool) : STATUS_INVALID_PARAMETER;
  if (NT_SUCCESS(status)) status = port->Init(device, irp, miniport, adapter, nullptr);
  CInterface<ISubdeviceInfo> info(miniport, IID_ISubdeviceInfo);
  WCHAR* name = nullptr;
  if (NT_SUCCESS(status)) status = info ? info->GetSubdeviceName(&name) : info.Status();
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, name, port);
  if (NT_SUCCESS(status) && portOut != nullptr) {
    status = port->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID*>(portOut));
    if (NT_SUCCESS(status) && miniportOut != nullptr) *miniportOut = miniport;
  }
  // A port initialised but never registered keeps its miniport until told to let go.
  if (!NT_SUCCESS(status)) kportcls::ReleaseChildren(port);
  info.Reset();
  if (miniport != nullptr) miniport->Release();
  port->Release();
  return status;
}

NTSTATUS StartDevice(PDEVICE_OBJECT device, PIRP irp, PRESOURCELIST resources) {
  ADAPTER_EXTENSION* extension = GetAdapterExtension(device);
  if (extension == nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = CheckPortClassVersion();
  if (!NT_SUCCESS(status)) return status;
  IAudioHal* hal = nullptr;
  status = NewAdapterCommon(&hal);
  if (!NT_SUCCESS(status)) return status;
  status = hal->Initialize(resources, device, extension->LowerDevice, extension->PhysicalDevice);
  if (NT_SUCCESS(status)) status = PcRegisterAdapterPowerManagement(hal, device);
  auto* name = NT_SUCCESS(status) ? static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, kNameBytes, kNameTag))
                                  : nullptr;
  if (NT_SUCCESS(status) && name == nullptr) status = STATUS_INSUFFICIENT_RESOURCES;
  bool lowLatency = false;
  bool entitiesStarted = false;
  PUNKNOWN topologyPort = nullptr;
  const bool installing = NT_SUCCESS(status);
  if (installing) status = InstallFilters(device, irp, hal, name, &lowLatency, &topologyPort);
  if (NT_SUCCESS(status)) status = hal->StartEntities(), entitiesStarted = NT_SUCCESS(status);
  if (NT_SUCCESS(status)) EnableInterfaces(extension, lowLatency, &status);
  if (NT_SUCCESS(status)) {
    extension->Adapter = hal;
    hal->AddRef();
  } else if (installing) {
    UndoStart(device, hal, entitiesStarted);
  }
  hal->Release();
  if (name != nullptr) ExFreePoolWithTag(name, kNameTag);
  if (topologyPort != nullptr) topologyPort->Release();
  return status;
}
