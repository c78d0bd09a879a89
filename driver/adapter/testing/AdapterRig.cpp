/*
 * Takes the driver through load, arrival, unplug and removal on a simulated headset, and finds the
 * driver's live objects for inspection. The lookups cache nothing: Fdo asks the PnP manager for
 * the device's state, and the adapter, engine and topology lookups start from its answer, so they
 * follow the device as it comes and goes.
 */
#include "AdapterRig.h"

#include "adapter/DriverEntry.h"
#include "common/AdapterExtension.h"
#include "portcls/port.h"

const char16_t* const CAdapterRig::kService = u"Corvane";
const char16_t* const CAdapterRig::kInstance = u"USB\\VID_E5C3&PID_4C00\\7&2B1F&0&2";
const char16_t* const CAdapterRig::kHardwareId = u"USB\\VID_E5C3&PID_4C00";

CAdapterRig::CAdapterRig(const sim::HeadsetConfig& config)
    : headset(std::make_unique<sim::Headset>(config)), client(kprocess::Create("client")) {}

// Ending the client first closes its handles, so a removal held back by open files after an unplug
// can finish before the state is checked.
CAdapterRig::~CAdapterRig() {
  io.EndProcess(client);
  kprocess::Release(client);
  if (pnp.State(Pdo()) == kos::DeviceState::Started) Remove();
}

NTSTATUS CAdapterRig::Start() {
  if (pnp.Driver() == nullptr) {
    const NTSTATUS status = pnp.LoadDriver(kService, DriverEntry);
    if (!NT_SUCCESS(status)) return status;
  }
  // Hardware IDs run from most to least specific: the one with the revision, then the one without.
  return pnp.AddDevice(Pdo(), kInstance, {std::u16string(kHardwareId) + u"&REV_0100", kHardwareId});
}

void CAdapterRig::Remove() {
  if (pnp.State(Pdo()) == kos::DeviceState::Started) pnp.Remove(Pdo());
}

NTSTATUS CAdapterRig::Unplug() {
  // Unplugged first, so requests the driver sends while handling the surprise removal already
  // fail.
  headset->Unplug();
  return pnp.SurpriseRemove(Pdo());
}

PDEVICE_OBJECT CAdapterRig::Fdo() const {
  const kos::DeviceState state = pnp.State(Pdo());
  const bool present = state == kos::DeviceState::Started || state == kos::DeviceState::SurpriseRemoved;
  return present ? pnp.TopOfStack(Pdo()) : nullptr;
}

// Still set after a surprise removal, since only the final removal clears the extension's pointer;
// no reference is added.
IAudioHal* CAdapterRig::Hal() const {
  const ADAPTER_EXTENSION* extension = GetAdapterExtension(Fdo());
  return extension != nullptr ? extension->Adapter : nullptr;
}

IStreamEngine* CAdapterRig::Engine(ULONG index) const {
  IStreamEngine* engine = nullptr;
  IAudioHal* hal = Hal();
  return hal != nullptr && NT_SUCCESS(hal->GetEngine(index, &engine)) ? engine : nullptr;
}

PUNKNOWN CAdapterRig::TopologyPort() const {
  for (const kportcls::Subdevice& s : kportcls::Subdevices(Fdo())) {
    kportcls::PortInit init{};
    if (kportcls::GetPortInit(s.unknown, &init) && init.classId == CLSID_PortTopology) return s.unknown;
  }
  return nullptr;
}

PUNKNOWN CAdapterRig::TopologyMiniport() const {
  kportcls::PortInit init{};
  PUNKNOWN port = TopologyPort();
  return port != nullptr && kportcls::GetPortInit(port, &init) ? init.miniport : nullptr;
}

std::u16string CAdapterRig::HardwareKeyPath() const { return std::u16string(kregistry::kEnumPath) + kInstance; }

std::u16string CAdapterRig::SettingsPath() const { return kregistry::DriverKeyPath(Pdo()) + u"\\Settings"; }
