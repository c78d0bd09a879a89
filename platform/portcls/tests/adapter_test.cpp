// The adapter-driver entry points under the PnP and I/O managers: a small adapter driver that
// installs one topology filter and registers its power management.

#include <gtest/gtest.h>

#include <algorithm>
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

// Follows the usual size negotiation. A value size of 0 is a query: it answers 4 and
// STATUS_BUFFER_OVERFLOW. Sizes 1 to 3 are refused as too small, and from 4 up the value is copied
// and the size set to the 4 bytes written.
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
// One property item, no methods and no events. The port reaches VolumeHandler through this table
// for requests it doesn't answer from the descriptor.
const PCAUTOMATION_TABLE kAutomation = {sizeof(PCPROPERTY_ITEM), 1, kProperties, 0, 0, nullptr, 0, 0, nullptr};

class CMiniport : public CFakeMiniport {
 public:
  static CMiniport* Create() {
    auto* miniport = new (NonPagedPool, kTestTag) CMiniport();
    // The table has to be in place before the port's Init reads the descriptor. The reference
    // taken next belongs to the caller of Create.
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
  // A test sets this to a failure to make the adapter refuse a queried power change.
  NTSTATUS queryStatus = STATUS_SUCCESS;
};

// What the driver callbacks record and the tests read. It is global because DriverEntry, AddDevice
// and StartDevice are plain functions with no pointer to reach the fixture by.
struct Adapter {
  CPower* power = nullptr;
  DWORD version = 0;
  NTSTATUS versionQuery = STATUS_SUCCESS;
  ULONG starts = 0;
  PDEVICE_OBJECT fdo = nullptr;
  // The library takes the first PORT_CLASS_DEVICE_EXTENSION_SIZE bytes of the device extension, so
  // 32 remain for the driver. AddDeviceFailuresLeaveNoDevice lowers it below that minimum.
  ULONG extensionSize = PORT_CLASS_DEVICE_EXTENSION_SIZE + 32;
};
Adapter g;

// Asks a short-lived port for the library version. When the library refuses the interface, version
// stays null, g.version keeps its old value and g.versionQuery holds the failure; the start itself
// goes on.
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

// Builds the port, initialises it with a miniport, registers it under the name the tests open, and
// then registers power management. A failing step skips the later ones, and its status becomes the
// result of the start.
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
  // Both local references go whether or not the steps above worked. On success the registration
  // keeps the port and the port keeps the miniport; if a step failed, these are the last
  // references.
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
    // Some tests remove the device themselves, so it is removed here only if still started. This
    // comes before the release of g.power, because the device holds a registration on that object.
    if (pnp.State(bus.Pdo()) == kos::DeviceState::Started) pnp.Remove(bus.Pdo());
    g.power->NonDelegatingRelease();
    // Version and injected failures are library-wide state and would carry over into the next
    // test.
    kportcls::SetVersion(kVersionWinServer2003_UAAQFE);
    kportcls::ClearFailures();
  }
  NTSTATUS LoadAndAdd() {
    const NTSTATUS status = pnp.LoadDriver(u"Corvane", DriverEntry);
    if (!NT_SUCCESS(status)) return status;
    // Adding the device also starts it: g.starts is 1 after this returns.
    return pnp.AddDevice(bus.Pdo(), u"USB\\VID_E5C3&PID_4C00\\1", {u"USB\\VID_E5C3&PID_4C00"});
  }

  kos::CBusDevice bus;
  kos::CPnpManager pnp;
  // Built on pnp, so it must be declared after it and is destroyed before it.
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
  // The subdevice was registered as Topology, so this shows that the name is matched without
  // regard to case.
  ASSERT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\TOPOLOGY", GENERIC_READ, &filter), STATUS_SUCCESS);
  EXPECT_EQ(kportcls::FileTarget(io.FileObject(filter)), kportcls::Subdevices(g.fdo).at(0).unknown);
  HANDLE none = nullptr;
  // A longer name that begins with the registered one is not a match, and neither is the right
  // name without its leading backslash.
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
  // No buffer and length 0 reach VolumeHandler as ValueSize 0, so its answer of 4 comes back as
  // the byte count.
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

template <typename T>
std::vector<UCHAR> BytesOf(const T& value) {
  const auto* at = reinterpret_cast<const UCHAR*>(&value);
  return std::vector<UCHAR>(at, at + sizeof(T));
}

std::vector<UCHAR> Concat(std::initializer_list<std::vector<UCHAR>> parts) {
  std::vector<UCHAR> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The port answers the pin and topology properties from the filter descriptor (the fake miniport's:
// pin 0 a streaming sink with one 64-byte range, pin 1 a bridge pin whose category the test sets to
// headphones, one DAC node, two connections); the miniport's automation table never sees them.
TEST_F(AdapterDriver, PinAndTopologyPropertiesComeFromTheDescriptor) {
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  PUNKNOWN port = kportcls::Subdevices(g.fdo).at(0).unknown;
  auto* descriptor = const_cast<PCFILTER_DESCRIPTOR*>(kportcls::Descriptor(port));
  const PCPIN_DESCRIPTOR* ownPins = descriptor->Pins;
  // The pins are changed in a copy: pin 1 gets a category and pin 0 keeps none, which gives both
  // outcomes for the category and name requests.
  std::vector<PCPIN_DESCRIPTOR> pins(ownPins, ownPins + descriptor->PinCount);
  pins[1].KsPinDescriptor.Category = &KSNODETYPE_HEADPHONES;
  descriptor->Pins = pins.data();
  const KSDATARANGE& range = *pins[0].KsPinDescriptor.DataRanges[0];
  // A list reply is a KSMULTIPLE_ITEM header of 8 bytes, holding total size and item count,
  // followed by the items: here 8 + 64 = 72 bytes and one range.
  const std::vector<UCHAR> ranges = Concat({BytesOf(KSMULTIPLE_ITEM{8 + 64, 1}), BytesOf(range)});
  std::vector<UCHAR> name;
  // Spells the name as UTF-16 with the low byte first. Its 10 characters take 20 bytes and the
  // terminator 2, hence the 22 in the name rows.
  for (char16_t c : std::u16string(u"Headphones")) name.insert(name.end(), {static_cast<UCHAR>(c), 0});
  name.insert(name.end(), {0, 0});
  const std::vector<UCHAR> nodes = Concat({BytesOf(KSMULTIPLE_ITEM{8 + 16, 1}), BytesOf(KSNODETYPE_DAC)});
  // Two connections of 16 bytes after the header make 40, so the 100-byte buffer in the last row
  // is larger than the reply.
  const std::vector<UCHAR> connections =
      Concat({BytesOf(KSMULTIPLE_ITEM{8 + 32, 2}), BytesOf(KSTOPOLOGY_CONNECTION{KSFILTER_NODE, 0, 0, 1}),
              BytesOf(KSTOPOLOGY_CONNECTION{0, 0, KSFILTER_NODE, 1})});
  constexpr ULONG kNoPin = 0xFFFF;  // a plain KSPROPERTY request
  // One request and its full outcome. On STATUS_BUFFER_OVERFLOW and STATUS_BUFFER_TOO_SMALL,
  // information is the size needed rather than the bytes written: the ranges rows give 72 for
  // buffers of 0 and 71 bytes.
  struct Case {
    const char* what;
    GUID set;
    ULONG id, flags, pin, outputLength;
    NTSTATUS status;
    ULONG information;
    std::vector<UCHAR> reply;  // written on success
  } cases[] = {
      {"pin count", KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET, kNoPin, 4, STATUS_SUCCESS, 4,
       BytesOf(ULONG{2})},
      {"data flow", KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, KSPROPERTY_TYPE_GET, 1, 4, STATUS_SUCCESS, 4,
       BytesOf(ULONG{KSPIN_DATAFLOW_OUT})},
      {"communication", KSPROPSETID_Pin, KSPROPERTY_PIN_COMMUNICATION, KSPROPERTY_TYPE_GET, 0, 4, STATUS_SUCCESS, 4,
       BytesOf(ULONG{KSPIN_COMMUNICATION_SINK})},
      {"category", KSPROPSETID_Pin, KSPROPERTY_PIN_CATEGORY, KSPROPERTY_TYPE_GET, 1, 16, STATUS_SUCCESS, 16,
       BytesOf(KSNODETYPE_HEADPHONES)},
      {"no category", KSPROPSETID_Pin, KSPROPERTY_PIN_CATEGORY, KSPROPERTY_TYPE_GET, 0, 16, STATUS_NOT_FOUND, 0, {}},
      {"name size", KSPROPSETID_Pin, KSPROPERTY_PIN_NAME, KSPROPERTY_TYPE_GET, 1, 0, STATUS_BUFFER_OVERFLOW, 22, {}},
      {"name", KSPROPSETID_Pin, KSPROPERTY_PIN_NAME, KSPROPERTY_TYPE_GET, 1, 64, STATUS_SUCCESS, 22, name},
      {"no name", KSPROPSETID_Pin, KSPROPERTY_PIN_NAME, KSPROPERTY_TYPE_GET, 0, 64, STATUS_NOT_FOUND, 0, {}},
      {"ranges size", KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, KSPROPERTY_TYPE_GET, 0, 0, STATUS_BUFFER_OVERFLOW,
       72, {}},
      {"ranges short", KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, KSPROPERTY_TYPE_GET, 0, 71, STATUS_BUFFER_TOO_SMALL,
       72, {}},
      {"ranges", KSPROPSETID_Pin, KSPROPERTY_PIN_DATARANGES, KSPROPERTY_TYPE_GET, 0, 72, STATUS_SUCCESS, 72, ranges},
      {"fixed size short", KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, KSPROPERTY_TYPE_GET, 0, 3,
       STATUS_BUFFER_TOO_SMALL, 4, {}},
      {"pin out of range", KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, KSPROPERTY_TYPE_GET, 2, 4,
       STATUS_INVALID_PARAMETER, 0, {}},
      {"no pin id", KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, KSPROPERTY_TYPE_GET, kNoPin, 4, STATUS_INVALID_PARAMETER,
       0, {}},
      {"set", KSPROPSETID_Pin, KSPROPERTY_PIN_DATAFLOW, KSPROPERTY_TYPE_SET, 0, 4, STATUS_INVALID_DEVICE_REQUEST, 0, {}},
      {"unknown pin id", KSPROPSETID_Pin, 99, KSPROPERTY_TYPE_GET, 0, 4, STATUS_NOT_FOUND, 0, {}},
      {"categories", KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_CATEGORIES, KSPROPERTY_TYPE_GET, kNoPin, 8,
       STATUS_SUCCESS, 8, BytesOf(KSMULTIPLE_ITEM{8, 0})},
      {"nodes size", KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, KSPROPERTY_TYPE_GET, kNoPin, 0,
       STATUS_BUFFER_OVERFLOW, 24, {}},
      {"nodes", KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, KSPROPERTY_TYPE_GET, kNoPin, 24, STATUS_SUCCESS, 24,
       nodes},
      {"connections", KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_CONNECTIONS, KSPROPERTY_TYPE_GET, kNoPin, 100,
       STATUS_SUCCESS, 40, connections},
  };
  kprocess::CAttach in(peer);
  HANDLE filter = nullptr;
  ASSERT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\Topology", GENERIC_READ, &filter), STATUS_SUCCESS);
  for (const Case& c : cases) {
    KSP_PIN request{{c.set, c.id, c.flags}, c.pin, 0};
    // Without a pin the request is sent at the shorter KSPROPERTY size, so the kNoPin in the
    // structure is not passed on; a pin property that needs an id must then be refused.
    const ULONG requestSize = c.pin == kNoPin ? sizeof(KSPROPERTY) : sizeof(KSP_PIN);
    // One byte more than the port is told about, filled with a marker, so that writing past the
    // buffer shows.
    std::vector<UCHAR> out(c.outputLength + 1, 0xAB);
    ULONG information = 0xFFFF;
    EXPECT_EQ(io.DeviceIoControl(filter, IOCTL_KS_PROPERTY, &request, requestSize, c.outputLength ? out.data() : nullptr,
                                 c.outputLength, &information),
              c.status)
        << c.what;
    EXPECT_EQ(information, c.information) << c.what;
    const std::vector<UCHAR> written(out.begin(), out.begin() + std::min<size_t>(c.reply.size(), c.outputLength));
    if (NT_SUCCESS(c.status)) {
      EXPECT_EQ(written, c.reply) << c.what;
    }
    // A failing request must leave the buffer alone. In the name row, 64 + 1 bytes less the 22 of
    // the reply leave 43 that must still hold the marker.
    const size_t untouched = NT_SUCCESS(c.status) ? c.reply.size() : 0;
    EXPECT_EQ(std::count(out.begin() + untouched, out.end(), 0xAB), static_cast<long>(out.size() - untouched))
        << c.what << ": nothing written past the reply";
  }
  io.CloseHandle(filter);
  // The pins vector dies with this function while the device lives until TearDown, so the port
  // must get its own array back.
  descriptor->Pins = ownPins;
}

TEST_F(AdapterDriver, APinCreateRelativeToTheFilterGoesToThePort) {
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  kprocess::CAttach in(peer);
  HANDLE filter = nullptr;
  ASSERT_EQ(io.OpenDeviceFile(bus.Pdo(), u"\\Topology", GENERIC_READ, &filter), STATUS_SUCCESS);
  // "\{pin}" then a connection (no format after it): the library's pin creation judges it.
  std::vector<UCHAR> name(2 + 38 * 2 + sizeof(KSPIN_CONNECT));
  // The text is 39 characters, or 78 bytes, and the rest of name stays zero, so the connection
  // that follows it is blank.
  const std::u16string text = std::u16string(u"\\") + KSSTRING_Pin;
  std::memcpy(name.data(), text.data(), text.size() * 2);
  PUNKNOWN port = kportcls::FileTarget(io.FileObject(filter));
  PUNKNOWN pin = nullptr;
  // Calls the library directly with the same bytes to learn its verdict; opening by name must then
  // return that same status rather than one of its own.
  const NTSTATUS expected = kportcls::CreatePin(port, name.data() + text.size() * 2, sizeof(KSPIN_CONNECT), &pin);
  EXPECT_FALSE(NT_SUCCESS(expected)) << "a topology port makes no pins";
  HANDLE refused = nullptr;
  EXPECT_EQ(io.OpenRelatedFile(filter, name.data(), static_cast<USHORT>(name.size()), GENERIC_READ, &refused), expected);
  // Byte 4 is the low half of the third character, the first digit after the brace. The name keeps
  // its length but no longer names the pin class.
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
  // The power requests add nothing to this list; removal adds the surprise and then the final
  // remove.
  EXPECT_EQ(bus.PnpMinors(), (std::vector<UCHAR>{IRP_MN_START_DEVICE, IRP_MN_SURPRISE_REMOVAL, IRP_MN_REMOVE_DEVICE}));
  EXPECT_EQ(g.power->ReferenceCount(), held - 1) << "the power registration went with the device";
  EXPECT_EQ(bus.Pdo()->AttachedDevice, nullptr);
}

TEST_F(AdapterDriver, TheVersionIsWhatTheTestSets) {
  kportcls::SetVersion(kVersionWinXP_UAAQFE - 1);
  ASSERT_EQ(LoadAndAdd(), STATUS_SUCCESS);
  EXPECT_EQ(g.version, kVersionWin2K_UAAQFE);
  // The version is read in StartDevice, so the device must be removed and added again for the new
  // setting to be seen.
  pnp.Remove(bus.Pdo());
  // With false the library denies the version interface. The start still succeeds, because
  // StartDevice ignores what ReadVersion finds, so the test looks at g.versionQuery.
  kportcls::SetVersion(kVersionWinXP, false);
  ASSERT_EQ(pnp.AddDevice(bus.Pdo(), u"USB\\VID_E5C3&PID_4C00\\1", {u"USB\\VID_E5C3&PID_4C00"}), STATUS_SUCCESS);
  EXPECT_FALSE(NT_SUCCESS(g.versionQuery));
}

TEST_F(AdapterDriver, AddDeviceFailuresLeaveNoDevice) {
  // The injected failure is STATUS_INSUFFICIENT_RESOURCES in each row, so another expected status
  // shows where it is replaced: a failed attachment is reported as STATUS_UNSUCCESSFUL, and an
  // extension one byte short is refused with STATUS_INVALID_PARAMETER.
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
    // Drops the injected failure in case the row ended before using it up.
    kio::ClearFailures();
  }
  kportcls::FailNext(kportcls::Call::InitializeAdapterDriver, STATUS_INSUFFICIENT_RESOURCES);
  // The fixture's pnp already has its driver loaded, so the failing DriverEntry gets a manager of
  // its own.
  kos::CPnpManager other;
  EXPECT_EQ(other.LoadDriver(u"Other", DriverEntry), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(other.Driver(), nullptr);
}

}  // namespace
