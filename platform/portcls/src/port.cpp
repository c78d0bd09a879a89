/*
 * Creates audio ports, binds each to a miniport, and keeps a per-device table of registered
 * subdevices and physical connections. A port from PcNewPort is bound by Init and can then be
 * registered, looked up and told of power changes. One process-wide table behind one lock holds
 * the registrations, each with its own reference, and plain pointers to the bound ports. Releasing
 * a port can come back for that lock, so references that may be the last are given up after it is
 * dropped. Most entry points first ask g_failures for an armed status and return it if it is a
 * failure.
 */
#include "portcls/port.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "port_internal.h"

namespace portcls_internal {
CFailureList<kportcls::Call> g_failures;
}  // namespace portcls_internal

using portcls_internal::AsPort;
using portcls_internal::CPort;
using portcls_internal::g_failures;

namespace {

// The lock guards all three containers. The pointers in the two maps are IUnknown identities that
// own one reference each; boundPorts owns none, so a port has to take itself out before it dies.
struct State {
  std::mutex lock;
  std::map<PDEVICE_OBJECT, std::vector<kportcls::Subdevice>> subdevices;
  std::map<PDEVICE_OBJECT, std::vector<kportcls::Connection>> connections;
  std::set<CPort*> boundPorts;  // ports bound to a miniport, for power changes
};

// Allocated once and never deleted, so a port released during process exit still finds a live
// table and lock.
State& Registrations() {
  static State* state = new State();
  return *state;
}

// The object's identity: its IUnknown, with a reference.
PUNKNOWN Identity(PUNKNOWN unknown) {
  PUNKNOWN identity = nullptr;
  if (unknown == nullptr || !NT_SUCCESS(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID*>(&identity))))
    return nullptr;
  return identity;
}

// Two interface pointers of one object may differ, but its IUnknown pointer is the same each time.
// `identity` must therefore already come from Identity; only `a` is converted here.
bool SameObject(PUNKNOWN a, PUNKNOWN identity) {
  PUNKNOWN other = Identity(a);
  if (other == nullptr) return false;
  const bool same = other == identity;
  other->Release();
  return same;
}

void ReleaseChildrenOf(PUNKNOWN unknown) {
  if (CPort* port = AsPort(unknown)) port->ReleaseChildren();
}

}  // namespace

namespace portcls_internal {

CPort::CPort(REFCLSID classId) : CUnknown(nullptr), m_ClassId(classId) {}

CPort::~CPort() {
  DropMiniport();
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  s.boundPorts.erase(this);
}

NTSTATUS CPort::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  // The class id picks which of the two port interfaces is answered, so a topology port refuses
  // IPortWaveCyclic and the reverse.
  const bool topology = m_ClassId == CLSID_PortTopology;
  if (iid == IID_IPort) return ReturnInterface(static_cast<IPort*>(this), object);
  if (iid == IID_IPortClsVersion && PortClsVersionAnswered())
    return ReturnInterface(static_cast<IPortClsVersion*>(this), object);
  if (iid == IID_IPortTopology && topology) return ReturnInterface(static_cast<IPortTopology*>(this), object);
  if (iid == IID_IPortWaveCyclic && !topology) return ReturnInterface(static_cast<IPortWaveCyclic*>(this), object);
  if (iid == IID_IPortEvents) return ReturnInterface(static_cast<IPortEvents*>(this), object);
  if (iid == IID_IUnregisterSubdevice) return ReturnInterface(static_cast<IUnregisterSubdevice*>(this), object);
  if (iid == IID_IUnregisterPhysicalConnection)
    return ReturnInterface(static_cast<IUnregisterPhysicalConnection*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CPort::Init(PDEVICE_OBJECT deviceObject, PIRP, PUNKNOWN miniport, PUNKNOWN adapter,
                     PRESOURCELIST resources) {
  if (deviceObject == nullptr || miniport == nullptr) return STATUS_INVALID_PARAMETER;
  // One miniport at a time. A failed bind leaves m_Miniport null, so Init may be called again
  // after a failure.
  if (m_Miniport != nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  const NTSTATUS status = g_failures.Take(kportcls::Call::PortInit);
  if (!NT_SUCCESS(status)) return status;
  m_DeviceObject = deviceObject;
  m_Adapter = adapter;
  return BindMiniport(miniport, adapter, resources);
}

// Asks the miniport for the class's interface, initialises it with this port and takes its checked
// descriptor. Any failure lets go of the miniport.
NTSTATUS CPort::BindMiniport(PUNKNOWN miniport, PUNKNOWN adapter, PRESOURCELIST resources) {
  const bool topology = m_ClassId == CLSID_PortTopology;
  IMiniportTopology* topologyMiniport = nullptr;
  NTSTATUS status = topology
                        ? miniport->QueryInterface(IID_IMiniportTopology, reinterpret_cast<PVOID*>(&topologyMiniport))
                        : miniport->QueryInterface(IID_IMiniportWaveCyclic, reinterpret_cast<PVOID*>(&m_WaveMiniport));
  if (!NT_SUCCESS(status)) return status;
  // The reference from QueryInterface is owned through m_MiniportInterface; m_WaveMiniport is only
  // a second pointer to the same interface and is not released separately.
  m_MiniportInterface = topology ? static_cast<IMiniport*>(topologyMiniport) : m_WaveMiniport;
  // A second reference, for m_Miniport. DropMiniport gives back both.
  miniport->AddRef();
  m_Miniport = miniport;
  status = g_failures.Take(kportcls::Call::MiniportInit);
  // Counting references around the miniport's Init shows how many it kept on this port: 1 before
  // and 2 after gives m_MiniportHolds = 1. NonDelegatingRelease relies on that number to recognise
  // the cycle.
  const LONG before = ReferenceCount();
  if (NT_SUCCESS(status))
    status = topology ? topologyMiniport->Init(adapter, resources, static_cast<IPortTopology*>(this))
                      : m_WaveMiniport->Init(adapter, resources, static_cast<IPortWaveCyclic*>(this));
  m_MiniportHolds = NT_SUCCESS(status) ? ReferenceCount() - before : 0;
  if (NT_SUCCESS(status)) status = g_failures.Take(kportcls::Call::GetDescription);
  PPCFILTER_DESCRIPTOR descriptor = nullptr;
  if (NT_SUCCESS(status)) status = m_MiniportInterface->GetDescription(&descriptor);
  if (NT_SUCCESS(status)) status = CheckDescriptor(descriptor);
  if (!NT_SUCCESS(status)) {
    DropMiniport();
    return status;
  }
  // Stored only after CheckDescriptor accepted it, so a non-null m_Descriptor has passed the
  // check. The descriptor is not copied, and DropMiniport clears the pointer before it releases
  // the miniport.
  m_Descriptor = descriptor;
  m_PinInstances.assign(descriptor->PinCount, 0);
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  // Done last, so NotifyPorts does not find a port whose bind is unfinished or failed.
  s.boundPorts.insert(this);
  return STATUS_SUCCESS;
}

ULONG CPort::NonDelegatingRelease() {
  // Looks one release ahead: with a count of 2 and 1 held by the miniport, this call would leave
  // only the miniport's reference. The miniport is dropped while the caller's reference still
  // counts, which keeps the port alive until the release below takes the count to 0.
  if (m_Miniport != nullptr && m_MiniportHolds > 0 && ReferenceCount() - 1 == m_MiniportHolds) ReleaseChildren();
  return CUnknown::NonDelegatingRelease();
}

void CPort::DropMiniport() {
  // Cleared first because releasing the miniport can release this port in turn; with zero holds
  // that nested release does not start ReleaseChildren again.
  m_MiniportHolds = 0;
  m_Descriptor = nullptr;
  if (m_MiniportInterface != nullptr) m_MiniportInterface->Release();
  m_MiniportInterface = nullptr;
  m_WaveMiniport = nullptr;
  if (m_Miniport != nullptr) m_Miniport->Release();
  m_Miniport = nullptr;
}

// The table lock is held only for the erase, since dropping the miniport runs its code, which may
// release ports or call back into functions that take the lock. Calling this again on a port
// already unbound is harmless: there is nothing left to erase or release.
void CPort::ReleaseChildren() {
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    s.boundPorts.erase(this);
  }
  DropMiniport();
  std::lock_guard<std::mutex> guard(m_Lock);
  m_EventEntries.clear();
}

// False before a successful Init and again once the miniport was dropped. The pointers are handed
// out without references.
bool CPort::Describe(kportcls::PortInit* init) const {
  if (m_Miniport == nullptr) return false;
  *init = {m_ClassId, m_DeviceObject, m_Miniport, m_Adapter};
  return true;
}

void CPort::Notify(PSERVICEGROUP serviceGroup) {
  // Counted even without a service group; interlocked, so concurrent notifications are not lost.
  InterlockedIncrement(&m_Notifications);
  if (serviceGroup != nullptr) serviceGroup->RequestService();
}

NTSTATUS CPort::UnregisterSubdevice(PDEVICE_OBJECT deviceObject, PUNKNOWN subdevice) {
  NTSTATUS status = g_failures.Take(kportcls::Call::UnregisterSubdevice);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN identity = Identity(subdevice);
  if (identity == nullptr) return STATUS_INVALID_PARAMETER;
  PUNKNOWN removed = nullptr;
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    auto& list = s.subdevices[deviceObject];
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& r) { return r.unknown == identity; });
    if (it != list.end()) {
      // The list's reference passes to `removed` and is given back below, outside the lock,
      // because that release may run ReleaseChildren, which locks the table itself.
      removed = it->unknown;
      list.erase(it);
    }
  }
  identity->Release();
  if (removed == nullptr) return STATUS_NOT_FOUND;
  // The port lets go of its miniport once nothing but the miniport holds it: at once, or when the
  // last open pin goes.
  removed->Release();
  return STATUS_SUCCESS;
}

NTSTATUS CPort::UnregisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                             PUNKNOWN toUnknown, ULONG toPin) {
  NTSTATUS status = g_failures.Take(kportcls::Call::UnregisterConnection);
  if (!NT_SUCCESS(status)) return status;
  kportcls::Connection removed{};
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    auto& list = s.connections[deviceObject];
    // Pins are compared first, so objects are queried only for entries whose pins match. Just the
    // first match goes: a connection registered twice needs two calls. A null object matches
    // nothing and ends in STATUS_NOT_FOUND.
    auto it = std::find_if(list.begin(), list.end(), [&](const kportcls::Connection& c) {
      return c.fromPin == fromPin && c.toPin == toPin && SameObject(fromUnknown, c.from) && SameObject(toUnknown, c.to);
    });
    if (it == list.end()) return STATUS_NOT_FOUND;
    removed = *it;
    list.erase(it);
  }
  removed.from->Release();
  removed.to->Release();
  return STATUS_SUCCESS;
}

// The cast gives NULL for an object that answers IID_IPort but is not a CPort. Callers do not
// release the result, so they must hold the object by another reference while using it.
CPort* AsPort(PUNKNOWN unknown) {
  CInterface<IPort> port(unknown, IID_IPort);
  return port ? dynamic_cast<CPort*>(port.Get()) : nullptr;
}

}  // namespace portcls_internal

NTSTATUS PcNewPort(PPORT* port, REFCLSID classId) {
  if (port == nullptr) return STATUS_INVALID_PARAMETER;
  *port = nullptr;
  if (classId != CLSID_PortWaveCyclic && classId != CLSID_PortTopology) return STATUS_NOT_SUPPORTED;
  const NTSTATUS status = g_failures.Take(kportcls::Call::NewPort);
  if (!NT_SUCCESS(status)) return status;
  auto* object = new (NonPagedPool, CPort::kPoolTag) CPort(classId);
  if (object == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // This is the reference the caller receives and has to release.
  object->NonDelegatingAddRef();
  *port = static_cast<IPort*>(object);
  return STATUS_SUCCESS;
}

NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, const WCHAR* name, PUNKNOWN unknown) {
  if (deviceObject == nullptr || name == nullptr || unknown == nullptr) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = g_failures.Take(kportcls::Call::RegisterSubdevice);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN identity = Identity(unknown);
  if (identity == nullptr) return STATUS_INVALID_PARAMETER;
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  auto& list = s.subdevices[deviceObject];
  const std::u16string text = name;
  // Names are unique per device, so two devices may each register "Wave". On a collision the
  // identity's reference is returned, as no list entry takes it over.
  if (std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.name == text; })) {
    identity->Release();
    return STATUS_OBJECT_NAME_COLLISION;
  }
  list.push_back({text, identity});
  return STATUS_SUCCESS;
}

NTSTATUS PcRegisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                      PUNKNOWN toUnknown, ULONG toPin) {
  if (deviceObject == nullptr || fromUnknown == nullptr || toUnknown == nullptr) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = g_failures.Take(kportcls::Call::RegisterConnection);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN from = Identity(fromUnknown);
  PUNKNOWN to = Identity(toUnknown);
  // Either both references go into the table or neither is kept. Duplicates are not looked for.
  if (from == nullptr || to == nullptr) {
    if (from != nullptr) from->Release();
    if (to != nullptr) to->Release();
    return STATUS_INVALID_PARAMETER;
  }
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  s.connections[deviceObject].push_back({from, fromPin, to, toPin});
  return STATUS_SUCCESS;
}

namespace portcls_internal {

PUNKNOWN FindSubdevice(PDEVICE_OBJECT deviceObject, PCUNICODE_STRING name) {
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.subdevices.find(deviceObject);
  if (it == s.subdevices.end()) return nullptr;
  for (const kportcls::Subdevice& r : it->second) {
    UNICODE_STRING registered;
    RtlInitUnicodeString(&registered, r.name.c_str());
    if (!RtlEqualUnicodeString(&registered, name, TRUE)) continue;
    // Referenced while the lock is held; otherwise an unregistration on another thread could
    // release the object before the caller gets it.
    r.unknown->AddRef();
    return r.unknown;
  }
  return nullptr;
}

}  // namespace portcls_internal

namespace kportcls {

// The copy carries no references of its own, so its pointers are good only while the subdevices
// stay registered or the caller holds them otherwise.
std::vector<Subdevice> Subdevices(PDEVICE_OBJECT deviceObject) {
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.subdevices.find(deviceObject);
  return it != s.subdevices.end() ? it->second : std::vector<Subdevice>();
}

std::vector<Connection> Connections(PDEVICE_OBJECT deviceObject) {
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.connections.find(deviceObject);
  return it != s.connections.end() ? it->second : std::vector<Connection>();
}

bool GetPortInit(PUNKNOWN port, PortInit* init) {
  CPort* object = AsPort(port);
  return object != nullptr && init != nullptr && object->Describe(init);
}

void RemoveDevice(PDEVICE_OBJECT deviceObject) {
  std::vector<Subdevice> subdevices;
  std::vector<Connection> connections;
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    // Both lists are moved out under the lock and released after it, so the releases below can
    // lock the table again.
    subdevices.swap(s.subdevices[deviceObject]);
    connections.swap(s.connections[deviceObject]);
    s.subdevices.erase(deviceObject);
    s.connections.erase(deviceObject);
  }
  for (const Connection& c : connections) {
    c.from->Release();
    c.to->Release();
  }
  for (const Subdevice& r : subdevices) {
    // Unbinds the port even if someone else still references it, which a plain release would not
    // do. The list's reference keeps it alive during the call.
    ReleaseChildrenOf(r.unknown);
    r.unknown->Release();
  }
  portcls_internal::UnregisterAdapterPower(deviceObject);
}

void ReleaseChildren(PUNKNOWN port) { ReleaseChildrenOf(port); }

}  // namespace kportcls

namespace portcls_internal {

// Works in two passes: under the lock it references the miniports of the device's ports, then it
// notifies them without the lock, so a handler may call back into the table. The set is ordered by
// pointer, so the order of notification does not follow that of Init.
void NotifyPorts(PDEVICE_OBJECT deviceObject, DEVICE_POWER_STATE state) {
  std::vector<PUNKNOWN> miniports;
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    for (CPort* port : s.boundPorts) {
      if (port->DeviceObject() != deviceObject || port->Miniport() == nullptr) continue;
      port->Miniport()->AddRef();
      miniports.push_back(port->Miniport());
    }
  }
  POWER_STATE power{};
  power.DeviceState = state;
  for (PUNKNOWN miniport : miniports) {
    CInterface<IPowerNotify> notify(miniport, IID_IPowerNotify);
    if (notify) notify->PowerChangeNotify(power);
    miniport->Release();
  }
}

}  // namespace portcls_internal

namespace kportcls {

// The armed status comes out of the Take call for the same `call`, for instance Call::NewPort in
// PcNewPort.
void FailNext(Call call, NTSTATUS status, long count) { g_failures.Arm(call, status, count); }

void ClearFailures() { g_failures.Clear(); }

}  // namespace kportcls
