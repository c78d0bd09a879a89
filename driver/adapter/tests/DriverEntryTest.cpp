// The driver's entry points as the operating system calls them: the driver entry, add-device and
// start with every step failed in turn (each ends, after the removal, with nothing left behind),
// the wave filters' names, the private interfaces, surprise removal and removal.

#include <cstring>
#include <functional>

#include "AdapterTestSupport.h"
#include "adapter/AsioPrivate.h"
#include "adapter/DriverEntry.h"
#include "common/EndpointNames.h"
#include "headset/Descriptors.h"
#include "kernel/devinterface.h"
#include "kernel/version.h"
#include "ks/PrivateNodes.h"
#include "portcls/adapter.h"
#include "portcls/client.h"
#include "portcls/ksmedia.h"
#include "stream/StreamEngine.h"

namespace {

using adaptertest::Model;
using adaptertest::RigFor;

// The names are copied out, so a list taken before a removal can be compared with the one after
// it.
std::vector<std::u16string> SubdeviceNames(PDEVICE_OBJECT fdo) {
  std::vector<std::u16string> names;
  for (const kportcls::Subdevice& s : kportcls::Subdevices(fdo)) names.push_back(s.name);
  return names;
}

// Counts enabled interfaces only. A registered but disabled one does not appear here, so tests
// that care about registration ask kdevinterface::Registered.
size_t EnabledInterfaces(const GUID& interfaceClass) { return kdevinterface::Enumerate(interfaceClass).size(); }

// A headset of the builder's descriptors with a product string.
sim::HeadsetConfig ConfigOf(const sim::DescriptorBuilder& b, const std::u16string& product) {
  sim::HeadsetConfig config;
  config.deviceDescriptor = b.DeviceDescriptor();
  config.configuration = b.Configuration();
  sim::SetProductString(config, product);
  return config;
}

// Versions and injected failures live outside the rig, so they are put back after each test. Doing
// it in TearDown covers tests that an ASSERT ends early.
class DriverEntryTest : public testing::Test {
 protected:
  void TearDown() override {
    kportcls::ClearFailures();
    kportcls::SetVersion(kVersionWinServer2003_UAAQFE);
    kio::ClearFailures();
    kpool::ClearFailures();
    kversion::SetVersion(NTDDI_VISTA);
  }
};

TEST_F(DriverEntryTest, RefusesAPlatformOlderThanXpAndLoadsOnIt) {
  // Below NTDDI_WINXP, so the driver entry has to refuse before the device is touched.
  kversion::SetVersion(0x05000000);
  kos::CPnpManager pnp;
  EXPECT_EQ(pnp.LoadDriver(CAdapterRig::kService, DriverEntry), STATUS_UNSUCCESSFUL);
  kversion::SetVersion(NTDDI_WINXP);
  // The same manager loads the driver again, which shows that the refused load left nothing in the
  // way.
  ASSERT_EQ(pnp.LoadDriver(CAdapterRig::kService, DriverEntry), STATUS_SUCCESS);
  PDRIVER_OBJECT driver = pnp.Driver();
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_PNP], DispatchPnp);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_CREATE], DispatchCreate);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_CLOSE], DispatchClose);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_DEVICE_CONTROL], DispatchDeviceControl);
  EXPECT_EQ(driver->MajorFunction[IRP_MJ_POWER], PcDispatchIrp) << "power stays with the port-class library";
}

TEST_F(DriverEntryTest, EnginesAreNamedPerEndpointTypeAndDirection) {
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  // Three separate paths: terminals 1 to 2 and 3 to 4 are speakers, and 5 to 6 is a microphone.
  // The number in a name counts within its type, so the speakers get 00 and 01 while the
  // microphone starts at 00 again.
  b.Device(0xE5C3, 0x4C05)
      .InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING)
      .OutputTerminal(2, AUDIO_TERMINAL_SPEAKER, 1)
      .InputTerminal(3, AUDIO_TERMINAL_USB_STREAMING)
      .OutputTerminal(4, AUDIO_TERMINAL_SPEAKER, 3)
      .InputTerminal(5, AUDIO_TERMINAL_MICROPHONE, 1)
      .OutputTerminal(6, AUDIO_TERMINAL_USB_STREAMING, 5);
  // Each interface links to the USB streaming terminal of its path, 1, 3 or 6, which is how an
  // engine is tied to a speaker or to the microphone.
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(3, 0x02, 2, {48000})});
  b.AddStreamingInterface({sim::LinkedAlternate(6, 0x83, 1, {48000})});
  CAdapterRig rig(ConfigOf(b, u"Two Speakers"));
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  const std::vector<std::u16string> names = SubdeviceNames(rig.Fdo());
  for (const char16_t* name : {u"SPKOut00Wave", u"SPKOut01Wave", u"MicIn00Wave"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << std::string(name, name + 12);
}

TEST_F(DriverEntryTest, ADeviceWithoutLowLatencyEnginesEnablesOnlyTheEnumerationInterface) {
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  // Registration happens at add-device for both classes, but enabling waits for the start and
  // depends on what the device offers.
  const std::vector<kdevinterface::Interface> registered = kdevinterface::Registered(rig->Pdo());
  EXPECT_EQ(registered.size(), 2u) << "both registered at add-device";
  EXPECT_EQ(EnabledInterfaces(GUID_DVENUM_PRIVATE_INTERFACE), 1u);
  EXPECT_EQ(EnabledInterfaces(asio::kInterfaceClass), 0u);
  // An orderly removal also has to disable the interface, not just delete the device.
  rig->Remove();
  EXPECT_EQ(EnabledInterfaces(GUID_DVENUM_PRIVATE_INTERFACE), 0u);
}

TEST_F(DriverEntryTest, ACreateOnAFilterNameGoesToThePortClassLibrary) {
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  // Handles belong to a process, so the open and the close run attached to the same client.
  kprocess::CAttach attach(rig->client);
  HANDLE handle = nullptr;
  ASSERT_EQ(rig->io.OpenDeviceFile(rig->Pdo(), u"\\HPOut00Wave", GENERIC_READ, &handle), STATUS_SUCCESS);
  // A target recorded on the file object shows that the port-class library, not the driver's own
  // create path, took the open.
  EXPECT_NE(kportcls::FileTarget(rig->io.FileObject(handle)), nullptr);
  EXPECT_EQ(rig->io.CloseHandle(handle), STATUS_SUCCESS);
  // An unknown name must fail the open and not fall through to the driver's private interface.
  EXPECT_EQ(rig->io.OpenDeviceFile(rig->Pdo(), u"\\NoSuchFilter", GENERIC_READ, &handle), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(DriverEntryTest, SurpriseRemovalUninstallsTheWaveFiltersAndRemovalWaitsForTheLastClose) {
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  std::vector<std::u16string> names = SubdeviceNames(rig->Fdo());
  // Two wave filters and the topology filter, so that removing the names ending in "Wave" below
  // leaves one.
  ASSERT_EQ(names.size(), 3u);
  HANDLE handle = nullptr;
  {
    // The attachment has its own block so that it ends before the unplug, which does not run in
    // the client's process.
    kprocess::CAttach attach(rig->client);
    ASSERT_EQ(rig->io.OpenDeviceFile(rig->Pdo(), u"\\HPOut00Wave", GENERIC_READ, &handle), STATUS_SUCCESS);
  }
  ASSERT_EQ(rig->Unplug(), STATUS_SUCCESS);
  // The open handle keeps the device in this state. Removed is reached only after the close
  // further down.
  EXPECT_EQ(rig->pnp.State(rig->Pdo()), kos::DeviceState::SurpriseRemoved);
  // Turns the list from before the removal into the expected one by dropping the wave filters.
  std::erase_if(names, [](const std::u16string& name) { return name.ends_with(u"Wave"); });
  EXPECT_EQ(SubdeviceNames(rig->Fdo()), names) << "only the topology filter is left";
  EXPECT_EQ(EnabledInterfaces(GUID_DVENUM_PRIVATE_INTERFACE), 0u);
  EXPECT_FALSE(rig->Adapter()->DevicePresent());
  {
    kprocess::CAttach attach(rig->client);
    EXPECT_EQ(rig->io.CloseHandle(handle), STATUS_SUCCESS);
  }
  EXPECT_EQ(rig->pnp.State(rig->Pdo()), kos::DeviceState::Removed) << "the removal came with the last close";
}

// ---- after a surprise removal ----------------------------------------------------------------------

// Speaker (1) <- stream, with a chip that switches the output between speaker and headphones: its
// endpoint-type node, set through the topology filter, renames and reinstalls the wave filter.
sim::HeadsetConfig SwitchableSpeaker() {
  // One speaker path, so a start registers two subdevices: one wave filter and the topology
  // filter. The second output type is added by the test through SetOutputTypes.
  sim::DescriptorBuilder b(AUDIO_PROTOCOL_CLASS_1, false);
  b.Device(0xE5C3, 0x4C06).InputTerminal(1, AUDIO_TERMINAL_USB_STREAMING).OutputTerminal(2, AUDIO_TERMINAL_SPEAKER, 1);
  b.AddStreamingInterface({sim::LinkedAlternate(1, 0x01, 2, {48000})});
  return ConfigOf(b, u"Switchable Speaker");
}

// A request on an open file of the client's process.
NTSTATUS Property(CAdapterRig& rig, HANDLE file, KSP_NODE request, ULONG* value) {
  // The property request is the input, and the value travels in the output buffer for a get and a
  // set alike, as kernel streaming expects.
  kprocess::CAttach attach(rig.client);
  return rig.io.DeviceIoControl(file, IOCTL_KS_PROPERTY, &request, sizeof request, value, sizeof *value);
}

// The topology filter's endpoint-type node (the one that answers the current endpoint type) and
// that type.
ULONG EndpointTypeNode(CAdapterRig& rig, HANDLE topology, ULONG* current) {
  // The node number depends on how the topology was built, so it is searched for: the first node
  // that answers the get is the one. If none of the 64 answers, ~0u is returned, which the caller
  // must check.
  for (ULONG node = 0; node < 64; ++node) {
    const KSP_NODE get{{PROPSETID_EndpointType, kEndpointTypeCurrent, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY},
                       node, 0};
    if (NT_SUCCESS(Property(rig, topology, get, current))) return node;
  }
  return ~0u;
}

// Setting the endpoint type through the open topology filter reinstalls the wave filter under its
// new name on a present headset; after the surprise removal the same request installs nothing.
TEST_F(DriverEntryTest, AfterASurpriseRemovalNoPropertyInstallsAFilterAgain) {
  // The present headset runs on both sides of the unplugged case, so the refusal is shown to come
  // from the removal and not from a state left by an earlier pass.
  for (const bool unplugged : {false, true, false}) {
    CAdapterRig rig(SwitchableSpeaker());
    rig.headset->SetOutputTypes(2, {AUDIO_TERMINAL_SPEAKER, AUDIO_TERMINAL_HEADPHONES}, AUDIO_TERMINAL_SPEAKER);
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    const std::vector<std::u16string> started = SubdeviceNames(rig.Fdo());
    std::u16string topologyName;
    for (const std::u16string& name : started)
      if (!name.ends_with(u"Wave")) topologyName = name;
    ASSERT_EQ(started.size(), 2u);
    HANDLE topology = nullptr;
    {
      kprocess::CAttach attach(rig.client);
      // Opened for writing as well, since the same handle later carries the set request. It has to
      // be opened while the device is still present.
      ASSERT_EQ(rig.io.OpenDeviceFile(rig.Pdo(), u"\\" + topologyName, GENERIC_READ | kos::GENERIC_WRITE, &topology),
                STATUS_SUCCESS);
    }
    ULONG current = 0;
    const ULONG node = EndpointTypeNode(rig, topology, &current);
    ASSERT_NE(node, ~0u);
    // The other type (a type set earlier is stored for the headset and comes back at its start).
    const bool toHeadphones = current != kEndpointHeadphone;
    // The set must change the type, because asking for the current one would not show a rename.
    ULONG type = toHeadphones ? kEndpointHeadphone : kEndpointSpeaker;
    // The unplug falls between finding the node and setting it, so the request arrives on a handle
    // that was good when it was opened.
    if (unplugged) {
      ASSERT_EQ(rig.Unplug(), STATUS_SUCCESS);
    }
    // The get used the endpoint-type property set, but the set goes through the audio set's
    // device-specific property, addressed to the same node.
    const KSP_NODE set{{KSPROPSETID_Audio, KSPROPERTY_AUDIO_DEV_SPECIFIC, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY},
                       node, 0};
    const NTSTATUS status = Property(rig, topology, set, &type);
    const std::vector<std::u16string> after = SubdeviceNames(rig.Fdo());
    if (unplugged) {
      EXPECT_FALSE(NT_SUCCESS(status));
      EXPECT_EQ(after, std::vector<std::u16string>{topologyName}) << "no wave filter came back";
      // The topology handle is still open, so the final removal has not happened and the adapter
      // is still there to refuse the request.
      EXPECT_EQ(rig.pnp.State(rig.Pdo()), kos::DeviceState::SurpriseRemoved);
    } else {
      EXPECT_EQ(status, STATUS_SUCCESS);
      const std::u16string renamed = toHeadphones ? u"HPOut00Wave" : u"SPKOut00Wave";
      EXPECT_NE(std::find(after.begin(), after.end(), renamed), after.end()) << "reinstalled, renamed";
    }
    kprocess::CAttach attach(rig.client);
    EXPECT_EQ(rig.io.CloseHandle(topology), STATUS_SUCCESS);
  }
}

// ---- the endpoint type bound -------------------------------------------------------------------------

// An engine of a fixed endpoint type that records what the start does with it.
class CTypedEngine : public StreamEngine {
 public:
  // Starts without an adapter, since the overrides below answer without one.
  explicit CTypedEngine(ULONG type) : StreamEngine(nullptr, 1), m_Type(type) {}
  ULONG GetEndpointType() override { return m_Type; }
  // Copies the name, because the caller's buffer is reused for other engines.
  NTSTATUS SetName(const WCHAR* name) override {
    named = name;
    return STATUS_SUCCESS;
  }
  NTSTATUS SetMiniportCreator(PFNCREATEWAVEMINIPORT, REFCLSID) override { return STATUS_SUCCESS; }
  NTSTATUS SetTopology(PPORT, PUNKNOWN) override { return STATUS_SUCCESS; }
  // Counts instead of registering a filter, so a test can tell an install that was skipped from
  // one that was made.
  NTSTATUS Install(PDEVICE_OBJECT, PIRP, PUNKNOWN) override {
    ++installs;
    return STATUS_SUCCESS;
  }
  std::u16string named;
  ULONG installs = 0;

 private:
  ULONG m_Type;
};

// Types inside the name table are named from their counter and installed; a type beyond it fails
// that engine's install before the counters or the name table are read.
TEST_F(DriverEntryTest, AnEndpointTypeOutsideTheNameTableIsNotInstalled) {
  // Covers the last valid type, the two values just past the table, and the largest ULONG, which
  // would slip through a check that adds to the type before comparing.
  struct Case {
    ULONG type;
    NTSTATUS status;
    const char16_t* name;
  } cases[] = {{kEndpointTypeCount - 1, STATUS_SUCCESS, nullptr},
               {kEndpointTypeCount, STATUS_INVALID_PARAMETER, u""},
               {kEndpointTypeCount + 1, STATUS_INVALID_PARAMETER, u""},
               {0xFFFFFFFF, STATUS_INVALID_PARAMETER, u""}};
  // A started adapter gives InstallEngine a real extension and hardware object. The engine under
  // test is then added by hand.
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  ADAPTER_EXTENSION* extension = GetAdapterExtension(rig->Fdo());
  for (const Case& c : cases) {
    // A copy of the whole extension, so that a rejected type can be shown to have changed no
    // counter or other field.
    const ADAPTER_EXTENSION before = *extension;
    CTypedEngine engine(c.type);
    WCHAR name[51] = {};
    EXPECT_EQ(InstallEngine(rig->Fdo(), nullptr, rig->Hal(), &engine, name, nullptr, nullptr), c.status) << c.type;
    if (NT_SUCCESS(c.status)) {
      EXPECT_EQ(engine.installs, 1u);
      EXPECT_EQ(engine.named, std::u16string(name));
      // The counter is read only in this branch, because a rejected type would index past the end
      // of the array.
      EXPECT_EQ(extension->RenderNameCounters[c.type], before.RenderNameCounters[c.type] + 1);
    } else {
      EXPECT_EQ(engine.installs, 0u) << c.type;
      // An empty name means that SetName was not called, so the type was rejected before any name
      // was formed.
      EXPECT_EQ(engine.named, c.name) << c.type;
      EXPECT_EQ(std::memcmp(extension, &before, sizeof before), 0) << c.type << ": the extension is untouched";
    }
  }
}

// ---- every step of add-device and start failed in turn -------------------------------------------

struct StepCase {
  // One failure to inject and its outcome: arm sets it up, status is what the start returns, and
  // after is the state in which the device ends.
  const char* step;
  std::function<void(CAdapterRig&)> arm;
  NTSTATUS status;
  kos::DeviceState after;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.step; }

// Inherits the fixture's TearDown, so a failure that was armed but not used up is cleared before
// the next row.
class FailedStep : public DriverEntryTest, public testing::WithParamInterface<StepCase> {};

TEST_P(FailedStep, EndsWithNothingLeftAfterTheRemoval) {
  const StepCase& c = GetParam();
  auto rig = RigFor(Model("stereo"));
  // The driver is loaded before the failure is armed, so the failure hits add-device or start and
  // is not used up by the driver entry.
  ASSERT_EQ(rig->pnp.LoadDriver(CAdapterRig::kService, DriverEntry), STATUS_SUCCESS);
  c.arm(*rig);
  EXPECT_EQ(rig->Start(), c.status);
  EXPECT_EQ(rig->pnp.State(rig->Pdo()), c.after);
  // The driver object heads the list of its devices, so null means that none is left.
  EXPECT_EQ(rig->pnp.Driver()->DeviceObject, nullptr) << "the adapter device is deleted";
  EXPECT_EQ(rig->Pdo()->AttachedDevice, nullptr) << "and detached";
  EXPECT_EQ(EnabledInterfaces(GUID_DVENUM_PRIVATE_INTERFACE), 0u);
  EXPECT_EQ(EnabledInterfaces(asio::kInterfaceClass), 0u);
  // The leak check after the test finds every block, object and thread the start made gone.
}

// Pool tags pick out one allocation to fail, so other allocations made during the start still
// succeed.
constexpr ULONG kAdapterTag = MakeTag("PcCr");
constexpr ULONG kNameTag = MakeTag("Temp");
// Removed is expected where add-device succeeded and the start failed. Absent is expected where
// add-device itself failed and the device never got a driver stack.
const auto kRemoved = kos::DeviceState::Removed;
const auto kAbsent = kos::DeviceState::Absent;

// The first three rows fail add-device, the rest the start. Both interface registrations have to
// fail, hence the count of 2, because one alone is tolerated. The failed topology filter shows up
// as STATUS_NO_SUCH_DEVICE: the error comes from the engines, which need the topology, and not
// from the registration.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStep,
    testing::Values(
        StepCase{"adapter device not created",
                 [](CAdapterRig&) { kio::FailNext(kio::Call::CreateDevice, STATUS_INSUFFICIENT_RESOURCES); },
                 STATUS_INSUFFICIENT_RESOURCES, kAbsent},
        StepCase{"adapter device not attached",
                 [](CAdapterRig&) { kio::FailNext(kio::Call::AttachDevice, STATUS_UNSUCCESSFUL); }, STATUS_UNSUCCESSFUL,
                 kAbsent},
        StepCase{"neither interface registered",
                 [](CAdapterRig&) { kio::FailNext(kio::Call::RegisterInterface, STATUS_INSUFFICIENT_RESOURCES, 2); },
                 STATUS_INSUFFICIENT_RESOURCES, kAbsent},
        StepCase{"port-class version 10", [](CAdapterRig&) { kportcls::SetVersion(kVersionWin2K_UAAQFE - 1); },
                 STATUS_UNSUCCESSFUL, kRemoved},
        StepCase{"no version interface",
                 [](CAdapterRig&) { kportcls::SetVersion(kVersionWinServer2003_UAAQFE, false); }, STATUS_UNSUCCESSFUL,
                 kRemoved},
        StepCase{"no port for the version",
                 [](CAdapterRig&) { kportcls::FailNext(kportcls::Call::NewPort, STATUS_INSUFFICIENT_RESOURCES); },
                 STATUS_INSUFFICIENT_RESOURCES, kRemoved},
        StepCase{"no memory for the adapter", [](CAdapterRig&) { kpool::FailTag(kAdapterTag, 1); },
                 STATUS_INSUFFICIENT_RESOURCES, kRemoved},
        StepCase{"adapter initialisation",
                 [](CAdapterRig& rig) {
                   // In a descriptor request the type sits in the high byte of the value and the
                   // index in the low byte, so this fails the read of the device descriptor alone.
                   rig.headset->FailRequests({URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE, USB_REQUEST_GET_DESCRIPTOR,
                                              USB_DEVICE_DESCRIPTOR_TYPE << 8});
                 },
                 STATUS_UNSUCCESSFUL, kRemoved},
        StepCase{"power registration",
                 [](CAdapterRig&) {
                   kportcls::FailNext(kportcls::Call::RegisterAdapterPowerManagement, STATUS_INSUFFICIENT_RESOURCES);
                 },
                 STATUS_INSUFFICIENT_RESOURCES, kRemoved},
        StepCase{"name buffer", [](CAdapterRig&) { kpool::FailTag(kNameTag, 1); }, STATUS_INSUFFICIENT_RESOURCES,
                 kRemoved},
        StepCase{"topology filter (the engines then find no topology)",
                 [](CAdapterRig&) { kportcls::FailNext(kportcls::Call::RegisterSubdevice, STATUS_UNSUCCESSFUL); },
                 STATUS_NO_SUCH_DEVICE, kRemoved},
        StepCase{"a wave filter's connection",
                 [](CAdapterRig&) { kportcls::FailNext(kportcls::Call::RegisterConnection, STATUS_UNSUCCESSFUL); },
                 STATUS_UNSUCCESSFUL, kRemoved},
        StepCase{"entities (the status thread)", [](CAdapterRig&) { kthread::FailCreation(STATUS_INSUFFICIENT_RESOURCES); },
                 STATUS_INSUFFICIENT_RESOURCES, kRemoved},
        StepCase{"enumeration interface enabled",
                 [](CAdapterRig&) { kio::FailNext(kio::Call::SetInterfaceState, STATUS_UNSUCCESSFUL); },
                 STATUS_UNSUCCESSFUL, kRemoved}));

TEST_F(DriverEntryTest, AFailedEnumerationRegistrationLeavesTheDeviceWorkingWithoutIt) {
  auto rig = RigFor(Model("stereo"));
  ASSERT_EQ(rig->pnp.LoadDriver(CAdapterRig::kService, DriverEntry), STATUS_SUCCESS);
  // Without a count only the next registration fails. That is the enumeration interface, as the
  // one left over below shows.
  kio::FailNext(kio::Call::RegisterInterface, STATUS_INSUFFICIENT_RESOURCES);
  ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
  const std::vector<kdevinterface::Interface> registered = kdevinterface::Registered(rig->Pdo());
  // Checked with ASSERT because the next line reads the first element.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].interfaceClass, asio::kInterfaceClass);
  EXPECT_EQ(EnabledInterfaces(GUID_DVENUM_PRIVATE_INTERFACE), 0u) << "only a registered interface is enabled";
}

}  // namespace
