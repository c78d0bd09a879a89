#include "portcls/port.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

constexpr ULONG kPortTag = MakeTag("PcPt");

struct Failure {
  kportcls::Call call;
  NTSTATUS status;
  long count;
};

struct State {
  std::mutex lock;
  std::map<PDEVICE_OBJECT, std::vector<kportcls::Subdevice>> subdevices;
  std::map<PDEVICE_OBJECT, std::vector<kportcls::Connection>> connections;
  std::vector<Failure> failures;
};

State& Registrations() {
  static State* state = new State();
  return *state;
}

NTSTATUS TakeFailure(kportcls::Call call) {
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
    if (it->call != call) continue;
    const NTSTATUS status = it->status;
    if (it->count > 0 && --it->count == 0) s.failures.erase(it);
    return status;
  }
  return STATUS_SUCCESS;
}

// The object's identity: its IUnknown, with a reference.
PUNKNOWN Identity(PUNKNOWN unknown) {
  PUNKNOWN identity = nullptr;
  if (unknown == nullptr || !NT_SUCCESS(unknown->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID*>(&identity))))
    return nullptr;
  return identity;
}

bool SameObject(PUNKNOWN a, PUNKNOWN identity) {
  PUNKNOWN other = Identity(a);
  if (other == nullptr) return false;
  const bool same = other == identity;
  other->Release();
  return same;
}

class CPort : public IPort, public IUnregisterSubdevice, public IUnregisterPhysicalConnection, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  explicit CPort(REFCLSID classId) : CUnknown(nullptr), m_ClassId(classId) {}
  ~CPort() override {
    if (m_Miniport != nullptr) m_Miniport->Release();
  }

  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    if (iid == IID_IPort) return ReturnInterface(static_cast<IPort*>(this), object);
    if (iid == IID_IUnregisterSubdevice) return ReturnInterface(static_cast<IUnregisterSubdevice*>(this), object);
    if (iid == IID_IUnregisterPhysicalConnection)
      return ReturnInterface(static_cast<IUnregisterPhysicalConnection*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP, PUNKNOWN miniport, PUNKNOWN adapter, PRESOURCELIST) override {
    if (deviceObject == nullptr || miniport == nullptr) return STATUS_INVALID_PARAMETER;
    if (m_Miniport != nullptr) return STATUS_INVALID_DEVICE_REQUEST;
    const NTSTATUS status = TakeFailure(kportcls::Call::PortInit);
    if (!NT_SUCCESS(status)) return status;
    miniport->AddRef();
    m_Miniport = miniport;
    m_DeviceObject = deviceObject;
    m_Adapter = adapter;
    return STATUS_SUCCESS;
  }

  NTSTATUS UnregisterSubdevice(PDEVICE_OBJECT deviceObject, PUNKNOWN subdevice) override;
  NTSTATUS UnregisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                        PUNKNOWN toUnknown, ULONG toPin) override;

  bool Describe(kportcls::PortInit* init) const {
    if (m_Miniport == nullptr) return false;
    *init = {m_ClassId, m_DeviceObject, m_Miniport, m_Adapter};
    return true;
  }

 private:
  CLSID m_ClassId;
  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Miniport = nullptr;
  PUNKNOWN m_Adapter = nullptr;
};

NTSTATUS CPort::UnregisterSubdevice(PDEVICE_OBJECT deviceObject, PUNKNOWN subdevice) {
  NTSTATUS status = TakeFailure(kportcls::Call::UnregisterSubdevice);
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
      removed = it->unknown;
      list.erase(it);
    }
  }
  identity->Release();
  if (removed == nullptr) return STATUS_NOT_FOUND;
  removed->Release();
  return STATUS_SUCCESS;
}

NTSTATUS CPort::UnregisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                             PUNKNOWN toUnknown, ULONG toPin) {
  NTSTATUS status = TakeFailure(kportcls::Call::UnregisterConnection);
  if (!NT_SUCCESS(status)) return status;
  kportcls::Connection removed{};
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    auto& list = s.connections[deviceObject];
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

}  // namespace

NTSTATUS PcNewPort(PPORT* port, REFCLSID classId) {
  if (port == nullptr) return STATUS_INVALID_PARAMETER;
  *port = nullptr;
  if (classId != CLSID_PortWaveCyclic && classId != CLSID_PortTopology) return STATUS_NOT_SUPPORTED;
  const NTSTATUS status = TakeFailure(kportcls::Call::NewPort);
  if (!NT_SUCCESS(status)) return status;
  auto* object = new (NonPagedPool, kPortTag) CPort(classId);
  if (object == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  object->NonDelegatingAddRef();
  *port = static_cast<IPort*>(object);
  return STATUS_SUCCESS;
}

NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT deviceObject, const WCHAR* name, PUNKNOWN unknown) {
  if (deviceObject == nullptr || name == nullptr || unknown == nullptr) return STATUS_INVALID_PARAMETER;
  const NTSTATUS status = TakeFailure(kportcls::Call::RegisterSubdevice);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN identity = Identity(unknown);
  if (identity == nullptr) return STATUS_INVALID_PARAMETER;
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  auto& list = s.subdevices[deviceObject];
  const std::u16string text = name;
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
  const NTSTATUS status = TakeFailure(kportcls::Call::RegisterConnection);
  if (!NT_SUCCESS(status)) return status;
  PUNKNOWN from = Identity(fromUnknown);
  PUNKNOWN to = Identity(toUnknown);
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

namespace kportcls {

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
  IPort* ipPort = nullptr;
  if (port == nullptr || init == nullptr ||
      !NT_SUCCESS(port->QueryInterface(IID_IPort, reinterpret_cast<PVOID*>(&ipPort))))
    return false;
  auto* object = dynamic_cast<CPort*>(ipPort);
  const bool described = object != nullptr && object->Describe(init);
  ipPort->Release();
  return described;
}

void RemoveDevice(PDEVICE_OBJECT deviceObject) {
  std::vector<Subdevice> subdevices;
  std::vector<Connection> connections;
  {
    State& s = Registrations();
    std::lock_guard<std::mutex> guard(s.lock);
    subdevices.swap(s.subdevices[deviceObject]);
    connections.swap(s.connections[deviceObject]);
    s.subdevices.erase(deviceObject);
    s.connections.erase(deviceObject);
  }
  for (const Connection& c : connections) {
    c.from->Release();
    c.to->Release();
  }
  for (const Subdevice& r : subdevices) r.unknown->Release();
}

void FailNext(Call call, NTSTATUS status, long count) {
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures.push_back({call, status, count});
}

void ClearFailures() {
  State& s = Registrations();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures.clear();
}

}  // namespace kportcls
