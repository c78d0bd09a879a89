// The adapter-driver entry points under the PnP and I/O managers: a small adapter driver that
// installs one topology filter and registers its power management.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "FakeMiniport.h"
#include "kos/BusDevice.h"
#include "kos/IoManager.h"
#include "portcls/adapter.h"
#include "portcls/client.h"
#include "portcls/power.h"

namespace {

constexpr ULONG kTestTag = MakeTag("TAdp");
constexpr ULONG kVolumeReply = 0x00123456;

NTSTATUS VolumeHandler(PPCPROPERTY_REQUEST request) {
  if (request->ValueSize == 0) {
    request->ValueSize = sizeof(ULONG);
    return STATUS_BUFFER_OVERFLOW;
  }
  if (request->ValueSize < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(request->Value, &kVolumeReply, sizeof(ULONG));
  request->ValueSize = sizeof(ULONG);
  return STATUS_SUCCESS;
}

const PCPROPERTY_ITEM kProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, PCPROPERTY_ITEM_FLAG_GET, VolumeHandler}};
const PCAUTOMATION_TABLE kAutomation = {sizeof(PCPROPERTY_ITEM), 1, kProperties, 0, 0, nullptr, 0, 0, nullptr};

class CMiniport : public CFakeMiniport {
 public:
  static CMiniport* Create() {
    auto* miniport = new (NonPagedPool, kTestTag) CMiniport();
    miniport->m_Descriptor.AutomationTable = &kAutomation;
    miniport->NonDelegatingAddRef();
    return miniport;
  }
};

// The adapter's power management, recording what the library tells it.
class CPower : public IAdapterPowerManagement, public CUnknown {
 public:
  DECLARE_STD_UNKNOWN()
  CPower() : CUnknown(nullptr) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (iid == IID_IAdapterPowerManagement) return ReturnInterface(static_cast<IAdapterPowerManagement*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  void PowerChangeState(POWER_STATE state) override { changes.push_back(state.DeviceState); }
  NTSTATUS QueryPowerChangeState(POWER_STATE) override { return queryStatus; }
  NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES) override { return STATUS_SUCCESS; }
  std::vector<DEVICE_POWER_STATE> changes;
  NTSTATUS queryStatus = STATUS_SUCCESS;
};

struct Adapter {
  CPower* power = nullptr;
  DWORD version = 0;
  NTSTATUS versionQuery = STATUS_SUCCESS;
  ULONG starts = 0;
  PDEVICE_OBJECT fdo = nullptr;
  ULONG extensionSize = PORT_CLASS_DEVICE_EXTENSION_SIZE + 32;
};
Adapter g;

void ReadVersion() {
  IPort* port = nullptr;
  if (!NT_SUCCESS(PcNewPort(&port, CLSID_PortWaveCyclic))) return;
  IPortClsVersion* version = nullptr;
  g.versionQuery = port->QueryInterface(IID_IPortClsVersion, reinterpret_cast<PVOID*>(&version));
  if (version != nullptr) {
    g.version = version->GetVersion();
    version->Release();
  }
  port->Release();
}

NTSTATUS StartDevice(PDEVICE_OBJECT fdo, PIRP, PRESOURCELIST) {
  ++g.starts;
  g.fdo = fdo;
  ReadVersion();
  IPort* port = nullptr;
  NTSTATUS status = PcNewPort(&port, CLSID_PortTopology);
  if (!NT_SUCCESS(status)) return status;
  CMiniport* miniport = CMiniport::Create();
  status = port->Init(fdo, nullptr, miniport->NonDelegatingUnknown(), nullptr, nullptr);
  if (NT_SUCCESS(status)) status = PcRegisterSubdevice(fdo, u"Topology", port);
  miniport->NonDelegatingRelease();
  port->Release();
  if (NT_SUCCESS(status)) status = PcRegisterAdapterPowerManagement(g.power->NonDelegatingUnknown(), fdo);
  return status;
}

NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  return PcAddAdapterDevice(driver, pdo, StartDevice, 4, g.extensionSize);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path) {
  return PcInitializeAdapterDriver(driver, path, AddDevice);
}

KSPROPERTY VolumeRequest() {
  KSPROPERTY property{};
  property.Set = KSPROPSETID_Audio;
  property.Id = KSPROPERTY_AUDIO_VOLUMELEVEL;
  property.Flags = KSPROPERTY_TYPE_GET;
  return property;
}

class AdapterDriver : public testing::Test {
 protected:
  void SetUp() override {
    g = Adapter();
    g.power = new (NonPagedPool, kTestTag) CPower();
    g.power->NonDelegatingAddRef();
    peer = kprocess::Create("peer");
  }
  void TearDown() override {
    io.EndProcess(peer);
    kprocess::Release(peer);
    if (pnp.State(bus.Pdo()) == kos::DeviceState::Started) pnp.Remove(bus.Pdo());
    g.power->NonDelegatingRelease();
    kportcls::SetVersion(kVersionWinServer2003_UAAQFE);
    kportcls::ClearFailures();
  }
  NTSTATUS LoadAndAdd() {
    const NTSTATUS status = pnp.LoadDriver(u"Corvane", DriverEntry);
    if (!NT_SUCCESS(status)) return status;
    return pnp.AddDevice(bus.Pdo(), u"USB\\VID_E5C3&PID_4C00\\1", {u"USB\\VID_E5C3&PID_4C00"});
  }

  kos::CBusDevice bus;
  kos::CPnpManager pnp;
  kos::CIoManager io{pnp};
  PEPROCESS peer = nullptr;
};

TEST_F(AdapterDriver, StartsAfterTheBusAndServesTheFilterByName) {
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  EXPECT_EQ(g.starts, 1u);
  EXPECT_EQ(bus.PnpMinors(), std::vector<UCHAR>{IRP_MN_START_DEVICE});
  EXPECT_EQ(g.version, kVersionWinServer2003_UAAQFE);
  EXPECT_EQ(pnp.TopOfStack(bus.Pdo()), g.fdo);
  EXPECT_EQ(kportcls::PhysicalDevice(g.fdo), bus.Pdo());
  EXPECT_EQ(kportcls::LowerDevice(g.fdo), bus.Pdo());
  EXPECT_EQ(kportcls::PhysicalDevice(bus.Pdo()), nullptr) << "not a device the library made";
  EXPECT_EQ(pnp.Driver()->MajorFunction[IRP_MJ_DEVICE_CONTROL], PcDispatchIrp);

  kprocess::CAttach in(peer);
  HANDLE filter = nullptr;
  ASSERT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\TOPOLOGY", GENERIC_READ, &filter), STATUS_SUCCESS);
  EXPECT_EQ(kportcls::FileTarget(io.FileObject(filter)), kportcls::Subdevices(g.fdo).at(0).unknown);
  HANDLE none = nullptr;
  EXPECT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\Topology2", GENERIC_READ, &none), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(io.OpenDeviceFile(bus.Pdo(), u"Topology", GENERIC_READ, &none), STATUS_OBJECT_NAME_NOT_FOUND);

  // Property requests on the filter's file reach the port.
  KSPROPERTY request = VolumeRequest();
  ULONG value = 0;
  ULONG returned = 0;
  EXPECT_EQ(io.DeviceIoControl(filter, IOCTL_KS_PROPERTY, &request, sizeof(request), &value, sizeof(value), &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(value, kVolumeReply);
  EXPECT_EQ(returned, sizeof(ULONG));
  EXPECT_EQ(io.DeviceIoControl(filter, IOCTL_KS_PROPERTY, &request, sizeof(request), nullptr, 0, &returned),
            STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(returned, sizeof(ULONG)) << "a size query";
  request.Id = KSPROPERTY_AUDIO_VOLUMELEVEL + 1;
  EXPECT_EQ(io.DeviceIoControl(filter, IOCTL_KS_PROPERTY, &request, sizeof(request), &value, sizeof(value)),
            STATUS_NOT_FOUND);
  EXPECT_EQ(io.DeviceIoControl(filter, CTL_CODE(FILE_DEVICE_KS, 0x001, METHOD_NEITHER, FILE_ANY_ACCESS), nullptr, 0,
                               nullptr, 0),
            STATUS_INVALID_DEVICE_REQUEST);
  io.CloseHandle(filter);
}

TEST_F(AdapterDriver, APinCreateRelativeToTheFilterGoesToThePort) {
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  kprocess::CAttach in(peer);
  HANDLE filter = nullptr;
  ASSERT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\Topology", GENERIC_READ, &filter), STATUS_SUCCESS);
  // "\{pin}" then a connection (no format after it): the library's pin creation judges it.
  std::vector<UCHAR> name(2 + 38 * 2 + sizeof(KSPIN_CONNECT));
  const std::u16string text = std::u16string(u"\\") + KSSTRING_Pin;
  std::memcpy(name.data(), text.data(), text.size() * 2);
  PUNKNOWN port = kportcls::FileTarget(io.FileObject(filter));
  PUNKNOWN pin = nullptr;
  const NTSTATUS expected = kportcls::CreatePin(port, name.data() + text.size() * 2, sizeof(KSPIN_CONNECT), &pin);
  EXPECT_FALSE(NT_SUCCESS(expected)) << "a topology port makes no pins";
  HANDLE refused = nullptr;
  EXPECT_EQ(io.OpenRelatedFile(filter, name.data(), static_cast<USHORT>(name.size()), GENERIC_READ, &refused), expected);
  name[4] ^= 1;  // not the pin-create name
  EXPECT_EQ(io.OpenRelatedFile(filter, name.data(), static_cast<USHORT>(name.size()), GENERIC_READ, &refused),
            STATUS_OBJECT_NAME_NOT_FOUND);
  io.CloseHandle(filter);
}

TEST_F(AdapterDriver, DevicePowerGoesToTheAdapterAndRemovalUndoesTheStart) {
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  EXPECT_EQ(pnp.SetDevicePower(bus.Pdo(), PowerDeviceD3), STATUS_SUCCESS);
  EXPECT_EQ(pnp.SetDevicePower(bus.Pdo(), PowerDeviceD0), STATUS_SUCCESS);
  EXPECT_EQ(g.power->changes, (std::vector<DEVICE_POWER_STATE>{PowerDeviceD3, PowerDeviceD0}));
  g.power->queryStatus = STATUS_DEVICE_BUSY;
  EXPECT_EQ(pnp.QueryDevicePower(bus.Pdo(), PowerDeviceD3), STATUS_DEVICE_BUSY);
  const LONG held = g.power->ReferenceCount();
  EXPECT_EQ(pnp.SurpriseRemove(bus.Pdo()), STATUS_SUCCESS);  // no file open: the removal follows
  EXPECT_EQ(pnp.State(bus.Pdo()), kos::DeviceState::Removed);
  EXPECT_EQ(bus.PnpMinors(), (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_SURPRISE_REMOVAL, IRP_MN_REMOVE_DEVICE}));
  EXPECT_EQ(g.power->ReferenceCount(), held - 1) << "the power registration went with the device";
  EXPECT_EQ(bus.Pdo()->AttachedDevice, nullptr);
}

TEST_F(AdapterDriver, TheVersionIsWhatTheTestSets) {
  kportcls::SetVersion(kVersionWinXP_UAAQFE - 1);
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  EXPECT_EQ(g.version, kVersionWin2K_UAAQFE);
  pnp.Remove(bus.Pdo());
  kportcls::SetVersion(kVersionWinXP, false);
  ASSERT_EQ(pnp.AddDevice(bus.Pdo(), u"USB\\VID_E5C3&PID_4C00\\1", {u"USB\\VID_E5C3&PID_4C00"}), STATUS_SUCCESS);
  EXPECT_FALSE(NT_SUCCESS(g.versionQuery));
}

TEST_F(AdapterDriver, AddDeviceFailuresLeaveNoDevice) {
  struct Case {
    const char* what;
    kio::Call call;
    ULONG extensionSize;
    NTSTATUS expected;
  } cases[] = {
      {"device creation", kio::Call::CreateDevice, PORT_CLASS_DEVICE_EXTENSION_SIZE, STATUS_INSUFFICIENT_RESOURCES},
      {"attachment", kio::Call::AttachDevice, PORT_CLASS_DEVICE_EXTENSION_SIZE, STATUS_UNSUCCESSFUL},
      {"extension too small", kio::Call::RegisterInterface, PORT_CLASS_DEVICE_EXTENSION_SIZE - 1,
       STATUS_INVALID_PARAMETER},
  };
  ASSERT_EQ(pnp.LoadDriver(u"Corvane", DriverEntry), STATUS_SUCCESS);
  for (const Case& c : cases) {
    g.extensionSize = c.extensionSize;
    kio::FailNext(c.call, STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(pnp.AddDevice(bus.Pdo(), u"USB\\VID_E5C3&PID_4C00\\1", {}), c.expected) << c.what;
    EXPECT_EQ(pnp.Driver()->DeviceObject, nullptr) << c.what;
    EXPECT_EQ(bus.Pdo()->AttachedDevice, nullptr) << c.what;
    kio::ClearFailures();
  }
  kportcls::FailNext(kportcls::Call::InitializeAdapterDriver, STATUS_INSUFFICIENT_RESOURCES);
  kos::CPnpManager other;
  EXPECT_EQ(other.LoadDriver(u"Other", DriverEntry), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(other.Driver(), nullptr);
}

}  // namespace
