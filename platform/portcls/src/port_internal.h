#pragma once
// The port object shared by the port's files: the topology and wave-cyclic ports, bound at Init to
// their miniport and its checked filter descriptor, with the events its miniport enabled and
// generated, and the pins created on it.

#include <memory>
#include <mutex>
#include <vector>

#include "kernel/faults.h"
#include "portcls/adapter.h"
#include "portcls/client.h"
#include "portcls/miniport.h"

namespace portcls_internal {

extern CFailureList<kportcls::Call> g_failures;

// Tells every initialised port of the device whose miniport answers IPowerNotify.
void NotifyPorts(PDEVICE_OBJECT deviceObject, DEVICE_POWER_STATE state);
// Drops the adapter's power registration of the device (removal).
void UnregisterAdapterPower(PDEVICE_OBJECT deviceObject);
// The registered adapter's QueryPowerChangeState; STATUS_SUCCESS without a registration.
NTSTATUS QueryAdapterPower(PDEVICE_OBJECT deviceObject, DEVICE_POWER_STATE state);
// The version ports report, and whether they answer IPortClsVersion.
DWORD PortClsVersion();
bool PortClsVersionAnswered();
// The subdevice registered on the device under `name` (case-insensitive), referenced; NULL if none.
PUNKNOWN FindSubdevice(PDEVICE_OBJECT deviceObject, PCUNICODE_STRING name);

class CPort : public IPort,
              public IPortClsVersion,
              public IPortTopology,
              public IPortWaveCyclic,
              public IPortEvents,
              public IUnregisterSubdevice,
              public IUnregisterPhysicalConnection,
              public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("PcPt");

  DECLARE_STD_UNKNOWN()
  explicit CPort(REFCLSID classId);
  ~CPort() override;
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;
  // A miniport that keeps its port makes a reference cycle. When the last reference other than the
  // miniport's goes, the port lets go of its miniport, which then lets go of the port.
  ULONG NonDelegatingRelease() override;

  // ---- IPort ----
  NTSTATUS Init(PDEVICE_OBJECT deviceObject, PIRP irp, PUNKNOWN miniport, PUNKNOWN adapter,
                PRESOURCELIST resources) override;
  // ---- IPortClsVersion ----
  DWORD GetVersion() override { return PortClsVersion(); }
  // ---- IPortWaveCyclic ----
  void Notify(PSERVICEGROUP serviceGroup) override;
  // ---- IPortEvents ----
  void AddEventToEventList(PKSEVENT_ENTRY entry) override;
  void GenerateEventList(const GUID* set, ULONG eventId, BOOL pinEvent, ULONG pinId, BOOL nodeEvent,
                         ULONG nodeId) override;
  // ---- unregistration ----
  NTSTATUS UnregisterSubdevice(PDEVICE_OBJECT deviceObject, PUNKNOWN subdevice) override;
  NTSTATUS UnregisterPhysicalConnection(PDEVICE_OBJECT deviceObject, PUNKNOWN fromUnknown, ULONG fromPin,
                                        PUNKNOWN toUnknown, ULONG toPin) override;

  bool Describe(kportcls::PortInit* init) const;
  // Drops the miniport, which breaks the reference cycle of a miniport that holds its port.
  void ReleaseChildren();

  const PCFILTER_DESCRIPTOR* Descriptor() const { return m_Descriptor; }
  PUNKNOWN Miniport() const { return m_Miniport; }
  IMiniport* MiniportInterface() const { return m_MiniportInterface; }
  IMiniportWaveCyclic* WaveMiniport() const { return m_WaveMiniport; }
  PDEVICE_OBJECT DeviceObject() const { return m_DeviceObject; }

  // Events: the enabled entries (owned here) and what was generated.
  PKSEVENT_ENTRY NewEventEntry(const GUID& set, ULONG id, ULONG nodeId);
  void DropEventEntry(PKSEVENT_ENTRY entry);
  std::vector<kportcls::GeneratedEvent> Events();
  void ClearEvents();

  // Pin instances per pin id.
  bool ClaimPinInstance(ULONG pinId);
  void DropPinInstance(ULONG pinId);

 private:
  NTSTATUS BindMiniport(PUNKNOWN miniport, PUNKNOWN adapter, PRESOURCELIST resources);
  void DropMiniport();

  CLSID m_ClassId;
  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Miniport = nullptr;
  PUNKNOWN m_Adapter = nullptr;
  IMiniport* m_MiniportInterface = nullptr;
  IMiniportWaveCyclic* m_WaveMiniport = nullptr;
  const PCFILTER_DESCRIPTOR* m_Descriptor = nullptr;
  LONG m_MiniportHolds = 0;  // references the miniport took on the port in its Init
  std::mutex m_Lock;
  std::vector<std::unique_ptr<KSEVENT_ENTRY>> m_PendingEntries;  // handed to a handler, not yet added
  std::vector<std::unique_ptr<KSEVENT_ENTRY>> m_EventEntries;
  std::vector<kportcls::GeneratedEvent> m_Generated;
  std::vector<ULONG> m_PinInstances;
  volatile LONG m_Notifications = 0;
};

// The port behind any of its interfaces; NULL for an object of another kind.
CPort* AsPort(PUNKNOWN unknown);

// Checks a miniport's filter descriptor: strides equal our sizes, every pin has a data range,
// every connection names an existing pin or node.
NTSTATUS CheckDescriptor(const PCFILTER_DESCRIPTOR* descriptor);

// The pin (KSPROPSETID_Pin) and topology (KSPROPSETID_Topology) properties of the filter, which the
// port answers from the descriptor: only GET (else STATUS_INVALID_DEVICE_REQUEST); a pin property
// needs the KSP_PIN's pin id (missing or out of range: STATUS_INVALID_PARAMETER); an id the port
// does not answer, a pin without category or a name the system does not know: STATUS_NOT_FOUND.
// Lists (data ranges, categories, nodes, connections) and the name answer an empty value buffer
// with STATUS_BUFFER_OVERFLOW and the size they need; a short buffer is STATUS_BUFFER_TOO_SMALL
// (with that size) and nothing is written. *valueSize: the bytes written or needed, 0 on a refusal.
bool IsDescriptorProperty(const KSPROPERTY& property);
NTSTATUS DescriptorProperty(const PCFILTER_DESCRIPTOR& d, const KSPROPERTY& property, const UCHAR* instance,
                            ULONG instanceSize, void* value, ULONG* valueSize);

}  // namespace portcls_internal
