/*
 * Brings an audio adapter up on a device object and takes it down again. Start stores the adapter
 * in m_Hal and passes one status from step to step, so a failure skips what follows.
 * InstallTopology runs before InstallEngines because the engines are handed its port and miniport.
 * Remove works from the members that Start filled, in roughly the reverse order.
 */
#include "StartHarness.h"

#include "common/AdapterExtension.h"
#include "common/EndpointNames.h"
#include "common/StreamEngineInterface.h"
#include "portcls/client.h"
#include "ks/TopologyMiniport.h"
#include "ks/WaveCyclicMiniport.h"

namespace {
// A size in bytes, not characters: 102 bytes hold 51 two-byte WCHARs, terminator included.
constexpr ULONG kNameBytes = 102;
constexpr ULONG kNameTag = MakeTag("Temp");
}  // namespace

NTSTATUS CStartHarness::Start(PDEVICE_OBJECT functionDevice, PDEVICE_OBJECT lowerDevice,
                              PDEVICE_OBJECT physicalDevice) {
  NTSTATUS status = InitializeAdapterExtension(functionDevice);
  if (!NT_SUCCESS(status)) return status;
  // Set once the extension is initialised; if that fails, m_Hal is still null and Remove returns
  // without touching the device.
  m_FunctionDevice = functionDevice;
  status = NewAdapterCommon(&m_Hal);
  if (NT_SUCCESS(status)) status = m_Hal->Initialize(nullptr, functionDevice, lowerDevice, physicalDevice);
  if (NT_SUCCESS(status)) status = PcRegisterAdapterPowerManagement(m_Hal, functionDevice);
  if (NT_SUCCESS(status)) {
    // Without engines the topology's status counts; a failed topology shows in the engines' SetTopology.
    const NTSTATUS topology = InstallTopology();
    status = m_Hal->GetEngineCount() != 0 ? InstallEngines() : topology;
  }
  if (NT_SUCCESS(status)) status = m_Hal->StartEntities();
  if (NT_SUCCESS(status)) {
    // The extension gets a reference of its own, beside the one m_Hal holds; Remove gives back
    // both.
    GetAdapterExtension(functionDevice)->Adapter = m_Hal;
    m_Hal->AddRef();
  }
  return status;
}

NTSTATUS CStartHarness::InstallTopology() {
  NTSTATUS status = PcNewPort(&m_TopologyPort, CLSID_PortTopology);
  if (NT_SUCCESS(status))
    status = CreateMiniportTopology(&m_TopologyMiniport, CLSID_PortTopology, nullptr, NonPagedPool);
  if (NT_SUCCESS(status)) status = m_TopologyPort->Init(m_FunctionDevice, nullptr, m_TopologyMiniport, m_Hal, nullptr);
  CInterface<ISubdeviceInfo> info(m_TopologyMiniport, IID_ISubdeviceInfo);
  WCHAR* name = nullptr;
  if (NT_SUCCESS(status) && info) status = info->GetSubdeviceName(&name);
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(m_FunctionDevice, name, m_TopologyPort);
  if (!NT_SUCCESS(status) && m_TopologyPort != nullptr) {
    // A failed installation leaves no topology for the engines (SetTopology refuses a null port).
    kportcls::ReleaseChildren(m_TopologyPort);
    // The port goes after its children, since ReleaseChildren still needs it. The miniport stays
    // in its member for Remove to release.
    m_TopologyPort->Release();
    m_TopologyPort = nullptr;
  }
  return status;
}

NTSTATUS CStartHarness::InstallEngines() {
  ADAPTER_EXTENSION* extension = GetAdapterExtension(m_FunctionDevice);
  auto* name = static_cast<WCHAR*>(ExAllocatePoolWithTag(PagedPool, kNameBytes, kNameTag));
  if (name == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = STATUS_SUCCESS;
  for (ULONG i = 0; NT_SUCCESS(status) && i < m_Hal->GetEngineCount(); ++i) {
    IStreamEngine* engine = Engine(i);
    const ULONG type = engine->GetEndpointType();
    // The type indexes the counter arrays below, so it is checked first. The loop is left by
    // break, not return, so that the name buffer is still freed.
    if (type >= kEndpointNameCounters) {
      status = STATUS_INVALID_PARAMETER;
      break;
    }
    UCHAR& counter = engine->IsCapture() ? extension->CaptureNameCounters[type] : extension->RenderNameCounters[type];
    // The name takes the counter's old value and the counter then moves on, so two render engines
    // of one type get consecutive numbers. Capture engines count separately.
    status = FormatEngineName(name, kNameBytes, engine->IsCapture(), type, counter++);
    if (NT_SUCCESS(status)) status = engine->SetName(name);
    if (NT_SUCCESS(status)) status = engine->SetMiniportCreator(CreateMiniportWaveCyclic, CLSID_PortWaveCyclic);
    if (NT_SUCCESS(status)) status = engine->SetTopology(m_TopologyPort, m_TopologyMiniport);
    if (NT_SUCCESS(status)) status = engine->Install(m_FunctionDevice, nullptr, m_Hal);
  }
  ExFreePoolWithTag(name, kNameTag);
  return status;
}

// Entities stop first and engines are uninstalled while the adapter they are given is still alive.
// Clearing m_Hal at the end makes a second call return at once.
void CStartHarness::Remove() {
  if (m_Hal == nullptr) return;
  m_Hal->StopEntities();
  for (ULONG i = 0; i < m_Hal->GetEngineCount(); ++i)
    if (!NT_SUCCESS(Engine(i)->Uninstall(m_FunctionDevice, nullptr, m_Hal))) break;
  kportcls::RemoveDevice(m_FunctionDevice);
  if (m_TopologyMiniport != nullptr) m_TopologyMiniport->Release();
  if (m_TopologyPort != nullptr) m_TopologyPort->Release();
  m_TopologyMiniport = nullptr;
  m_TopologyPort = nullptr;
  ADAPTER_EXTENSION* extension = GetAdapterExtension(m_FunctionDevice);
  if (extension != nullptr && extension->Adapter != nullptr) {
    extension->Adapter->Release();
    extension->Adapter = nullptr;
  }
  m_Hal->Release();
  m_Hal = nullptr;
}

// Gives null before a start, after removal, or when the adapter refuses the index; the loops above
// stay below GetEngineCount.
IStreamEngine* CStartHarness::Engine(ULONG index) const {
  IStreamEngine* engine = nullptr;
  return m_Hal != nullptr && NT_SUCCESS(m_Hal->GetEngine(index, &engine)) ? engine : nullptr;
}
