/*
 * Exercises ports and their registrations directly, without a PnP manager. The fixture makes a
 * driver object and one device by hand; a test then creates ports, initialises them with fake
 * miniports or registers subdevices and connections, and checks status codes and reference counts.
 * Counts matter because a registration and an Init take references that removal, failure or
 * destruction must give back. One variant of the fake miniport also holds its port, to test a
 * reference cycle.
 */
#include <gtest/gtest.h>

#include "FakeMiniport.h"
#include "portcls/client.h"
#include "portcls/port.h"

namespace {

class CMiniport : public CFakeMiniport {
 public:
  static CMiniport* Create() {
    auto* miniport = new (NonPagedPool, MakeTag("TMin")) CMiniport();
    miniport->NonDelegatingAddRef();
    return miniport;
  }
};

class Ports : public testing::Test {
 protected:
  void SetUp() override {
    driver = kdevice::CreateDriverObject(u"\\Driver\\Test");
    ASSERT_EQ(IoCreateDevice(driver, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &fdo), STATUS_SUCCESS);
  }
  void TearDown() override {
    // Registrations hold references tied to the device, so they go before the device, and the
    // device before its driver object.
    kportcls::RemoveDevice(fdo);
    kportcls::ClearFailures();
    IoDeleteDevice(fdo);
    kdevice::DeleteDriverObject(driver);
  }
  PDRIVER_OBJECT driver = nullptr;
  PDEVICE_OBJECT fdo = nullptr;
};

TEST_F(Ports, PortKeepsItsMiniportAndRecordsTheInit) {
  IPort* port = nullptr;
  GUID other = CLSID_PortTopology;
  // A class id that differs in a single bit must not be taken for the topology port.
  other.Data1 ^= 1;
  EXPECT_EQ(PcNewPort(&port, other), STATUS_NOT_SUPPORTED);
  ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  CMiniport* miniport = CMiniport::Create();
  ASSERT_EQ(port->Init(fdo, nullptr, miniport->NonDelegatingUnknown(), nullptr, nullptr), STATUS_SUCCESS);
  // One reference is the test's own; the port adds two.
  EXPECT_EQ(miniport->ReferenceCount(), 3) << "the port holds the miniport and its wave-cyclic interface";
  EXPECT_EQ(miniport->initCalls, 1u);
  kportcls::PortInit init{};
  ASSERT_TRUE(kportcls::GetPortInit(port, &init));
  EXPECT_EQ(init.classId, CLSID_PortWaveCyclic);
  EXPECT_EQ(init.deviceObject, fdo);
  EXPECT_EQ(init.miniport, miniport->NonDelegatingUnknown());
  // A port is bound to one miniport: a second Init is refused even with the same one.
  EXPECT_EQ(port->Init(fdo, nullptr, miniport->NonDelegatingUnknown(), nullptr, nullptr),
            STATUS_INVALID_DEVICE_REQUEST);
  miniport->NonDelegatingRelease();
  port->Release();  // the port releases the miniport with itself
}

TEST_F(Ports, RegistrationsAreUndoneByObjectIdentity) {
  IPort* wave = nullptr;
  IPort* topology = nullptr;
  ASSERT_EQ(PcNewPort(&wave, CLSID_PortWaveCyclic), STATUS_SUCCESS);
  ASSERT_EQ(PcNewPort(&topology, CLSID_PortTopology), STATUS_SUCCESS);
  ASSERT_EQ(PcRegisterSubdevice(fdo, u"HPOut00", wave), STATUS_SUCCESS);
  // The name is the key, so a second port under it is refused though it is a different object.
  EXPECT_EQ(PcRegisterSubdevice(fdo, u"HPOut00", topology), STATUS_OBJECT_NAME_COLLISION);
  ASSERT_EQ(PcRegisterPhysicalConnection(fdo, wave, 1, topology, 4), STATUS_SUCCESS);
  ASSERT_EQ(kportcls::Subdevices(fdo).size(), 1u);
  ASSERT_EQ(kportcls::Connections(fdo).size(), 1u);

  // The caller undoes them through whatever interface it kept of the same objects.
  PUNKNOWN waveUnknown = nullptr;
  ASSERT_EQ(wave->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID*>(&waveUnknown)), STATUS_SUCCESS);
  IUnregisterPhysicalConnection* connections = nullptr;
  ASSERT_EQ(wave->QueryInterface(IID_IUnregisterPhysicalConnection, reinterpret_cast<PVOID*>(&connections)),
            STATUS_SUCCESS);
  // The connection was registered to pin 4, so asking for pin 5 finds nothing and leaves it for
  // the next call.
  EXPECT_EQ(connections->UnregisterPhysicalConnection(fdo, waveUnknown, 1, topology, 5), STATUS_NOT_FOUND);
  EXPECT_EQ(connections->UnregisterPhysicalConnection(fdo, waveUnknown, 1, topology, 4), STATUS_SUCCESS);
  IUnregisterSubdevice* subdevices = nullptr;
  ASSERT_EQ(wave->QueryInterface(IID_IUnregisterSubdevice, reinterpret_cast<PVOID*>(&subdevices)), STATUS_SUCCESS);
  // The injected failure applies to one call. The failed attempt keeps the registration, so the
  // second removes it and the third finds none.
  kportcls::FailNext(kportcls::Call::UnregisterSubdevice, STATUS_UNSUCCESSFUL);
  EXPECT_EQ(subdevices->UnregisterSubdevice(fdo, waveUnknown), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(subdevices->UnregisterSubdevice(fdo, waveUnknown), STATUS_SUCCESS);
  EXPECT_EQ(subdevices->UnregisterSubdevice(fdo, waveUnknown), STATUS_NOT_FOUND);
  EXPECT_TRUE(kportcls::Subdevices(fdo).empty());
  EXPECT_TRUE(kportcls::Connections(fdo).empty());
  subdevices->Release();
  connections->Release();
  waveUnknown->Release();
  wave->Release();
  topology->Release();
}

TEST_F(Ports, InjectedFailuresAndDeviceRemoval) {
  IPort* port = nullptr;
  kportcls::FailNext(kportcls::Call::NewPort, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_INSUFFICIENT_RESOURCES);
  ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
  kportcls::FailNext(kportcls::Call::RegisterSubdevice, STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(PcRegisterSubdevice(fdo, u"Topology", port), STATUS_DEVICE_NOT_READY);
  kportcls::FailNext(kportcls::Call::RegisterConnection, STATUS_DEVICE_NOT_READY);
  EXPECT_EQ(PcRegisterPhysicalConnection(fdo, port, 0, port, 1), STATUS_DEVICE_NOT_READY);
  ASSERT_EQ(PcRegisterSubdevice(fdo, u"Topology", port), STATUS_SUCCESS);
  ASSERT_EQ(PcRegisterPhysicalConnection(fdo, port, 0, port, 1), STATUS_SUCCESS);
  kportcls::RemoveDevice(fdo);
  EXPECT_TRUE(kportcls::Subdevices(fdo).empty());
  // AddRef returns 2 only if the count was back to the test's own 1; the two releases below match
  // the two references.
  EXPECT_EQ(port->AddRef(), 2u) << "the registrations gave back their references";
  port->Release();
  port->Release();
}

}  // namespace

namespace {

// A miniport that keeps its port, as the driver's miniports do.
class CHoldingMiniport : public CFakeMiniport {
 public:
  static CHoldingMiniport* Create() {
    auto* miniport = new (NonPagedPool, MakeTag("TMin")) CHoldingMiniport();
    miniport->NonDelegatingAddRef();
    return miniport;
  }
  ~CHoldingMiniport() override {
    if (port != nullptr) port->Release();
  }
  // Takes a reference on the port, which the destructor gives back. The port in turn holds this
  // miniport, so the two keep each other alive.
  NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY topology) override {
    port = topology;
    port->AddRef();
    return STATUS_SUCCESS;
  }
  PUNKNOWN port = nullptr;
};

struct DescriptorFault {
  const char* name;
  void (*spoil)(PCFILTER_DESCRIPTOR& d);
};

// Each entry spoils one thing in a fresh descriptor. The fake miniport has pins 0 and 1 and node
// 0, so ToNodePin 2 and FromNode 1 point past the end; the stride entries change only the declared
// element size, not the arrays.
const DescriptorFault kDescriptorFaults[] = {
    {"PinStrideOf32Bits", [](PCFILTER_DESCRIPTOR& d) { d.PinSize = 72; }},
    {"NodeStrideOf32Bits", [](PCFILTER_DESCRIPTOR& d) { d.NodeSize = 16; }},
    {"ConnectionToAMissingPin", [](PCFILTER_DESCRIPTOR& d) { const_cast<PCCONNECTION_DESCRIPTOR*>(d.Connections)[1].ToNodePin = 2; }},
    {"ConnectionFromAMissingNode", [](PCFILTER_DESCRIPTOR& d) { const_cast<PCCONNECTION_DESCRIPTOR*>(d.Connections)[1].FromNode = 1; }},
    {"PinWithoutDataRange", [](PCFILTER_DESCRIPTOR& d) {
       const_cast<PCPIN_DESCRIPTOR*>(d.Pins)[1].KsPinDescriptor.DataRangesCount = 0;
     }},
};

TEST_F(Ports, ADescriptorThePortCannotUseFailsInitAndLetsGoOfTheMiniport) {
  for (const DescriptorFault& fault : kDescriptorFaults) {
    IPort* port = nullptr;
    ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
    // A new miniport per fault, because spoil changes its descriptor for good.
    CMiniport* miniport = CMiniport::Create();
    fault.spoil(miniport->m_Descriptor);
    EXPECT_EQ(port->Init(fdo, nullptr, miniport->NonDelegatingUnknown(), nullptr, nullptr),
              STATUS_DEVICE_CONFIGURATION_ERROR)
        << fault.name;
    // The failed Init has to return the references it took, leaving the test's own.
    EXPECT_EQ(miniport->ReferenceCount(), 1) << fault.name;
    EXPECT_EQ(kportcls::Descriptor(port), nullptr) << fault.name;
    miniport->NonDelegatingRelease();
    port->Release();
  }
}

TEST_F(Ports, APortKeptOnlyByItsMiniportGoesWithIt) {
  IPort* port = nullptr;
  ASSERT_EQ(PcNewPort(&port, CLSID_PortTopology), STATUS_SUCCESS);
  CHoldingMiniport* miniport = CHoldingMiniport::Create();
  ASSERT_EQ(port->Init(fdo, nullptr, miniport->NonDelegatingUnknown(), nullptr, nullptr), STATUS_SUCCESS);
  miniport->NonDelegatingRelease();  // the port holds it, and it holds the port
  // Counted after the miniport's outside reference is gone, so the drop must come from releasing
  // the port. That release has to break the cycle between the two; otherwise both would stay
  // allocated.
  const long long live = kpool::LiveBlocksAll();
  port->Release();
  EXPECT_LT(kpool::LiveBlocksAll(), live) << "the port and its miniport are gone";
}

}  // namespace
