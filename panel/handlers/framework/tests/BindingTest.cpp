/*
 * Checks how the device-access object binds its libraries: which exports it can lose, what its
 * calls return when a library is absent, which library a Windows version selects, and what a
 * throwing construction leaves behind. A test first installs the simulated library and its faults,
 * then calls GetDriverInstance, since binding happens while the object is made. The tests that
 * loop release the object at the end of a pass so that the next pass binds afresh under its own
 * conditions.
 */
#include <cstring>
#include <new>
#include <set>

#include "DeviceAccessFixture.h"
#include "win32/module.h"
#include "win32/system.h"

namespace {

using Binding = DeviceAccess;

// The exports without which the panel cannot work.
const std::set<std::string> kRequired = {"VantrelInit", "GetDeviceById", "GetDeviceCount", "CreateDeviceList",
                                         "PropertyControl"};

TEST_F(Binding, EveryExportPresentThenEachMissingInTurn) {
  // The empty name stands for the run with nothing missing; it is not in kRequired, so that run
  // expects IsReady to be 1.
  std::vector<std::string> cases = {""};
  for (const char* name : quenlink::kExportNames) cases.emplace_back(name);
  for (const std::string& missing : cases) {
    SCOPED_TRACE(missing.empty() ? "all present" : missing + " missing");
    simql::Install(simql::Fixture::Headset);
    if (!missing.empty()) simql::MissingExport(missing.c_str());
    CDriverInstance* driver = GetDriverInstance();
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->IsReady(), kRequired.count(missing) != 0 ? 0 : 1);
    const simql::InitInfo init = simql::Initialisation();
    EXPECT_EQ(init.initCalls, 1);
    // Losing VantrelInitWithGUID still gives one initialisation, but without the GUID, so the
    // caller field must then differ from kCallerGuid.
    EXPECT_EQ(init.withGuid, missing != "VantrelInitWithGUID");
    const bool caller = std::memcmp(&init.caller, &CDriverInstance::kCallerGuid, sizeof init.caller) == 0;
    EXPECT_EQ(caller, init.withGuid);
    driver->EnumerateDevices();
    // VantrelInit is required too but is left out here: without it IsReady is 0, yet the two
    // devices are still listed and readable.
    const bool listable = missing != "CreateDeviceList" && missing != "GetDeviceCount" && missing != "GetDeviceById" &&
                          missing != "PropertyControl";
    EXPECT_EQ(driver->GetDeviceListSize(), listable ? 2 : 0);
    EXPECT_EQ(driver->RegisterEventCallback(nullptr), 0);
    // Starts at 1 because a successful read gives 0, so an untouched value can be told from a read
    // one.
    std::int32_t mute = 1;
    EXPECT_EQ(ReadInt(driver, kEndpointHeadPhone, u"MuteControl", &mute), listable ? 0 : kResultMissing);
    EXPECT_EQ(mute, listable ? 0 : 1);
    driver->Release();
    // Without VantrelUnInit the release cannot shut the library down, so it stays initialised in
    // that one case.
    EXPECT_EQ(simql::Initialisation().initialised, missing == "VantrelUnInit");
    simql::Reset();  // shuts a library down that the panel could not
  }
}

TEST_F(Binding, WithoutTheLibraryNothingReachesADevice) {
  simql::Install(simql::Fixture::Headset);
  simql::MissingLibrary(true);
  CDriverInstance* driver = GetDriverInstance();
  EXPECT_EQ(driver->IsReady(), 0);
  EXPECT_EQ(driver->IsDevicePresentButInactive(), 0);
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetDeviceListSize(), 0);
  EXPECT_EQ(driver->CountActiveDevices(), 0);
  // With no device list the lookup fails first and gives kResultNoDevice; the calls below bring
  // their own record, get past that step and give kResultMissing.
  EXPECT_EQ(driver->SetProperty(u"MuteControl", &ticks, kPropertyInt, 0, nullptr, 0, 0), kResultNoDevice);
  DeviceRecord record;
  record.identity = {1, kEndpointHeadPhone, 0, 1};
  std::int32_t value = 5;
  void* pointer = &value;
  EXPECT_EQ(driver->DriverGetProperty(&record, u"MuteControl", &pointer, kPropertyInt, 0, nullptr, 0, 0, 0, 0),
            kResultMissing);
  EXPECT_EQ(driver->DriverSetProperty(&record, u"MuteControl", &value, kPropertyInt, 0, nullptr, 0, 0), kResultMissing);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(driver->GetLastSetTime(), 0u);
  EXPECT_EQ(driver->IsFeatureSupported(u"HeadPhoneVol"), 0);
  EXPECT_EQ(simql::Initialisation().initCalls, 0);
}

TEST_F(Binding, TheVistaOrTheXpPathByTheReportedWindowsVersion) {
  // Versions above 5.2 load the Vista library; the other path is made missing in each row.
  const struct {
    DWORD major, minor;
    bool vistaMissing;
    // Version 5.2 is the boundary: it is not above 5.2, so it is ready with the Vista library
    // missing and not ready with the other one missing.
    int ready;
  } cases[] = {{6, 2, false, 1}, {6, 2, true, 0}, {5, 1, true, 1}, {5, 2, false, 0}, {5, 2, true, 1}};
  for (const auto& c : cases) {
    wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, c.major, c.minor, 2600, u""});
    app_->InitFolders();
    simql::Install(simql::Fixture::Headset);
    simql::MissingLibrary(c.vistaMissing);
    CDriverInstance* driver = GetDriverInstance();
    EXPECT_EQ(driver->IsReady(), c.ready) << c.major << "." << c.minor << (c.vistaMissing ? " without vista" : "");
    driver->Release();
  }
}

TEST_F(Binding, AConstructionThatThrowsMakesNoObjectAndLeavesNoLibraryLoaded) {
  simql::Install(simql::Fixture::Headset);
  simbtn::Install();
  // The throw comes from inside the initialisation call, when the library is already loaded, so
  // the zero live references below show that it was unloaded again.
  simql::SetCallHook(quenlink::kVantrelInitWithGUID, [] { throw std::bad_alloc(); });
  EXPECT_EQ(GetDriverInstance(), nullptr);
  EXPECT_EQ(PeekDriverInstance(), nullptr);
  EXPECT_EQ(wmod::LiveReferences(), 0);
  simql::ClearFaults();
  CDriverInstance* driver = GetDriverInstance();  // the next call makes it
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->IsReady(), 1);
}

TEST_F(Binding, TheButtonLibraryIsBoundWhenPresent) {
  for (bool missing : {false, true}) {
    simql::Install(simql::Fixture::Headset);
    simbtn::Install();
    if (missing) simbtn::MissingLibrary();
    CDriverInstance* driver = GetDriverInstance();
    EXPECT_EQ(driver->IsHidLibraryBound(), !missing);
    // The button library is optional: its absence changes only IsHidLibraryBound, not readiness.
    EXPECT_EQ(driver->IsReady(), 1);
    driver->Release();
  }
}

}  // namespace
