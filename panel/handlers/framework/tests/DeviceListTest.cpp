/*
 * Checks how the driver object turns the endpoints of a simulated audio library into its device
 * list, and how it then answers for names, roles, default devices, channel counts and ASIO
 * identifiers. A test installs a fixture of endpoints, takes the driver, enumerates, and compares
 * the answers with expected tables, the fixture's own data or the simulator's call log. The
 * simulator and the application settings are shared state, so whatever an enumeration has to see
 * must be set before EnumerateDevices runs. Where calls are counted, the log is cleared after the
 * setup so that its calls stay out of the count.
 */
#include "DeviceAccessFixture.h"
#include "host_files.h"

namespace {

using DeviceList = DeviceAccess;

// Roles as letters: C current, R default render, P default capture, O primary render, S primary
// speaker, M microphone, L line in, A aux in.
std::string Roles(CDriverInstance* driver, std::int32_t index) {
  std::string roles;
  // The order of this table fixes the order of the letters in the result, so the expected strings
  // must follow it: a device that is current, default render, primary render and primary speaker
  // gives "CROS", and one without a role gives an empty string.
  const std::pair<char, DeviceRole> letters[] = {
      {'C', DeviceRole::Current},       {'R', DeviceRole::DefaultRender}, {'P', DeviceRole::DefaultCapture},
      {'O', DeviceRole::PrimaryRender}, {'S', DeviceRole::PrimarySpeaker}, {'M', DeviceRole::MicIn},
      {'L', DeviceRole::LineIn},        {'A', DeviceRole::AuxIn}};
  for (const auto& [letter, role] : letters)
    if (driver->GetRoleIndex(role) == index) roles += letter;
  return roles;
}

// The rows stand in list order, with the render endpoints (flow 0) ahead of the capture endpoints
// (flow 1). Endpoints that are not active are listed too, but with no feature letters and no
// roles.
TEST_F(DeviceList, FullFixtureEnumeratesIntoTheExpectedList) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  EXPECT_EQ(driver->IsReady(), 1);
  const struct {
    std::int32_t kind, flow, state;
    const char* flags;  // D Dolby Digital Live, T DTS Interactive, Q surround 7.1, H tone, B boost, G gain control
    const char* roles;
  } expected[] = {
      {1, 0, 1, "QH", "CROS"}, {7, 0, 1, "QH", ""},   {4, 0, 1, "DT", ""},     {9, 0, 8, "", ""},
      {12, 0, 1, "", ""},      {2, 1, 1, "BG", "PM"}, {3, 1, 1, "G", "L"},     {5, 1, 1, "", "A"},
      {8, 1, 2, "", ""},       {10, 1, 1, "B", ""},   {104, 1, 1, "", ""},     {104, 1, 4, "", ""},
      {6, 1, 1, "", ""},
  };
  const auto list = driver->GetDeviceList();
  // Has to stop the test on a mismatch, because the loop below indexes expected and specs by list
  // position.
  ASSERT_EQ(list.size(), std::size(expected));
  // The fixture's raw endpoints are matched by index, so comparing deviceId below also proves that
  // the list keeps the fixture's order.
  const auto specs = simql::FixtureEndpoints(simql::Fixture::Full);
  for (size_t i = 0; i < list.size(); ++i) {
    const DeviceRecord& r = list[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(r.identity.endpointKind, expected[i].kind);
    EXPECT_EQ(r.identity.flow, expected[i].flow);
    EXPECT_EQ(r.identity.state, expected[i].state);
    std::string flags;
    // These pairs are tested in the order D, T, Q, H, B, G, which the flags strings above must
    // follow, as in "QH" or "BG".
    for (auto [on, letter] : {std::pair{r.supportsDolbyDigitalLive, 'D'}, std::pair{r.supportsDTSInteractive, 'T'},
                              std::pair{r.supportsQuavSurround71, 'Q'}, std::pair{r.supportsHWEQ, 'H'},
                              std::pair{r.supportsBoost, 'B'}, std::pair{r.supportsAGC, 'G'}})
      if (on != 0) flags += letter;
    EXPECT_EQ(flags, expected[i].flags);
    EXPECT_EQ(Roles(driver, static_cast<std::int32_t>(i)), expected[i].roles);
    EXPECT_EQ(r.featureWord0, specs[i].words[0]);
    EXPECT_EQ(r.featureWord2, specs[i].words[2]);
    EXPECT_EQ(r.deviceId, specs[i].deviceId);
  }
  EXPECT_EQ(driver->m_HPAmplifierPresent.load(), 1);
  // Of the 13 rows, three have a state other than 1 (kinds 9 and 8 and the second 104), which
  // leaves 10.
  EXPECT_EQ(driver->CountListedActiveDevices(), 10);
  EXPECT_EQ(driver->CountActiveDevices(), 10);
  EXPECT_EQ(app_->GetSettings()->AudioDevice, u"Speakers (Varko HD Audio)");
  EXPECT_EQ(driver->IsAsioSupported(), 0);  // the speakers have no low-latency panel
}

TEST_F(DeviceList, EmptyListAnswersNothingAndNamesAreEmpty) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Empty);
  EXPECT_EQ(driver->IsReady(), 0);
  EXPECT_EQ(driver->GetDeviceListSize(), 0);
  for (const std::u16string& name : {driver->GetCurrentDeviceName(), driver->GetDefaultRenderName(),
                                     driver->GetDefaultCaptureName(), driver->GetPrimaryRenderName(),
                                     driver->GetPrimarySpeakerName()})
    EXPECT_EQ(name, u"");
  EXPECT_EQ(driver->GetEndpointState(u"Speaker"), 0);
  // The panel name is derived from the endpoint name without looking at the list, so it is
  // answered even with no devices; a name that is not known gives an empty string.
  EXPECT_EQ(driver->GetVolumePanelName(u"Speaker"), u"SpeakerVol");
  EXPECT_EQ(driver->GetVolumePanelName(u"Woofer"), u"");
  EXPECT_EQ(driver->GetMaxChannels(1), 0);
  // With no default render device the given kinds come back unchanged.
  EXPECT_EQ(driver->AppendDefaultRenderKind({3}), std::vector<std::int32_t>{3});
  // The nines are markers: a lookup that finds no device must leave the caller's structure as it
  // was.
  DeviceIdentity identity{9, 9, 9, 9};
  driver->GetDeviceIdentity(identity, kEndpointSpeaker);
  EXPECT_EQ(identity.deviceNumber, 9);
}

// The exact lookup takes a bare endpoint name, while the prefix lookup accepts a panel name that
// starts with one. Where several names fit, the longer one wins: "SpeakerQuarterEQ" gives 12 and
// not the 1 of "Speaker", and "SPDIFInRCAVol" gives 11 and not 104. Both are case-sensitive and
// answer -1 when nothing fits.
TEST_F(DeviceList, KindsByNameAndByPrefix) {
  const struct {
    const char16_t* name;
    std::int32_t byName, byPrefix;
  } cases[] = {
      {u"Speaker", 1, 1},           {u"SpeakerQuarterEQ", -1, 12}, {u"SPDIFInRCAVol", -1, 11},
      {u"SPDIFInVol", -1, 104},     {u"HDMIVol", -1, 9},           {u"AuxIn", -1, -1},
      {u"SPDIFIn", 104, 104},       {u"DesktopMic", 10, 10},       {u"speaker", -1, -1},
      {u"", -1, -1},                {u"StereoMixSetting", -1, 8},  {u"HeadPhone", 7, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EndpointKindFromName(c.name), c.byName) << Narrow(c.name);
    EXPECT_EQ(EndpointKindFromPrefix(c.name), c.byPrefix) << Narrow(c.name);
  }
  // Kinds 5 and 6 do occur in the device list, yet they have no name here, which agrees with
  // "AuxIn" giving -1 above.
  for (std::int32_t kind : {5, 6, 0, 13, 103}) EXPECT_EQ(EndpointKindName(kind), u"Unknown");
  EXPECT_EQ(EndpointKindName(104), u"SPDIFIn");
}

TEST_F(DeviceList, PresentButInactiveOnlyForASingleInactiveDevice) {
  for (auto [fixture, inactive] : {std::pair{simql::Fixture::OneInactive, 1}, std::pair{simql::Fixture::Headset, 0}}) {
    CDriverInstance* driver = Start(fixture);
    // The headset fixture has two endpoints. Unplugging both shows that the answer is 0 when more
    // than one device is inactive, not just when one is active.
    if (fixture == simql::Fixture::Headset)
      for (const simql::EndpointInfo& endpoint : simql::Endpoints())
        simql::SetState(endpoint.number, quenlink::kStateUnplugged);
    EXPECT_EQ(driver->IsReady(), 0);
    EXPECT_EQ(driver->IsDevicePresentButInactive(), inactive);
    driver->Release();
  }
}

TEST_F(DeviceList, InactiveEndpointIsListedButNeverCurrent) {
  // The remembered panel name is read during enumeration, so it has to be set first. It points at
  // the unplugged HDMI endpoint to force the fallback.
  app_->GetSettings()->LastAPOName = u"HDMIVol";
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  EXPECT_EQ(driver->GetEndpointState(u"HDMI"), quenlink::kStateUnplugged);
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"Speaker");  // fell back to the default device
  // A 1 means that the selection changed, not that a usable device is current: the name is empty
  // afterwards because HDMI is inactive.
  EXPECT_EQ(driver->SelectCurrentDevice(u"HDMIVol"), 1);
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"");
  EXPECT_EQ(driver->SelectCurrentDevice(u"HeadPhoneEQ"), 1);
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"HeadPhone");
  // Both panel names resolve to the headphone by prefix, so this second choice changes nothing and
  // answers 0.
  EXPECT_EQ(driver->SelectCurrentDevice(u"HeadPhoneVol"), 0);
  EXPECT_EQ(driver->GetVolumePanelName(u"HeadPhone"), u"HeadPhoneVol");
  EXPECT_EQ(driver->SelectCurrentDevice(u"SPDIFInRCAVol"), 0);  // listed as SPDIFIn, so no kind 11
  // A further enumeration reads the remembered name again and drops the selection made above.
  // "MicInENC" resolves to the microphone, so a capture device can be current as well, and the
  // AudioDevice setting follows it.
  app_->GetSettings()->LastAPOName = u"MicInENC";
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"MicIn");
  EXPECT_EQ(app_->GetSettings()->AudioDevice, u"Microphone (Corvane 7.1 Headset)");
}

TEST_F(DeviceList, FeatureAnswersOfSixItemsOrCommaRunsAndProbesThatFail) {
  simql::Install(simql::Fixture::Headset);
  // Six items are one too few: the answer is rejected and neither endpoint gets into the list.
  simql::SetAnswerText(u"GetSupportFeature", u"5,0,0,0,1,0");
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetDeviceListSize(), 0);
  // Empty items between commas are skipped, which leaves the seven items 5, 0, 0, 0, 1, 0, 3. The
  // feature words are the first, fifth and seventh of them: 5, 1 and 3.
  simql::SetAnswerText(u"GetSupportFeature", u",,5,,,0,0,0,,1,0,,3,");
  // A failing probe clears just its own flag. The devices stay listed, and the microphone still
  // reports its boost.
  simql::FailKey(u"AGCControl", 0x4444);
  simql::FailKey(u"IsSupportQuavSurround71", 0x4444);
  driver->EnumerateDevices();
  const auto list = driver->GetDeviceList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].featureWord0, 5);
  EXPECT_EQ(list[0].featureWord1, 1);
  EXPECT_EQ(list[0].featureWord2, 3);
  EXPECT_EQ(list[0].supportsQuavSurround71, 0);
  EXPECT_EQ(list[1].supportsAGC, 0);
  EXPECT_EQ(list[1].supportsBoost, 1);
}

TEST_F(DeviceList, AFailedListKeepsTheOldListAndItsRoles) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  // The fault is set after one successful enumeration, so there is an old list to keep.
  simql::FailExport(quenlink::kCreateDeviceList, 0x4545);
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetDeviceListSize(), 2);
  EXPECT_EQ(driver->GetCurrentDeviceName(), u"HeadPhone");
  EXPECT_EQ(driver->GetDefaultCaptureName(), u"MicIn");
  // This count asks the library again instead of using the kept list, so it drops to 0 while the
  // list still holds two devices.
  EXPECT_EQ(driver->CountActiveDevices(), 0);
}

TEST_F(DeviceList, ADeviceCountBeyondReasonIsNotBelieved) {
  simql::Install(simql::Fixture::Headset);
  simql::OverrideDeviceCount(0xFFFFFFF0u);
  CDriverInstance* driver = GetDriverInstance();
  // Cleared after the driver is obtained, so that the log holds the lookups of the one enumeration
  // below.
  simql::ClearLog();
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetDeviceListSize(), 2);
  long byId = 0;
  for (const simql::LogEntry& entry : simql::Log()) byId += entry.exportName == "GetDeviceById" ? 1 : 0;
  // The huge count is cut to 256 lookups in each of two passes. Lookups past the real endpoints
  // fail without adding entries, so the list still has two.
  EXPECT_EQ(byId, 2 * 256);
}

TEST_F(DeviceList, DefaultDevicesAreWrittenAndRefreshed) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  simql::ClearLog();
  EXPECT_EQ(driver->SetDefaultRender(u"Speaker"), 0);  // already the default: nothing written
  // The microphone is a capture endpoint and "Nowhere" is no endpoint at all; both are turned down
  // before anything is written.
  EXPECT_EQ(driver->SetDefaultRender(u"MicIn"), 0);
  EXPECT_EQ(driver->SetDefaultCapture(u"Nowhere"), 0);
  EXPECT_EQ(CallsOf(u"DefaultDeviceControl"), 0);
  EXPECT_EQ(driver->SetDefaultRender(u"HeadPhone"), 1);
  // One change takes two writes, and together they move all three roles checked below.
  EXPECT_EQ(CallsOf(u"DefaultDeviceControl"), 2);
  EXPECT_EQ(driver->GetDefaultRenderName(), u"HeadPhone");
  const std::int32_t headphone = driver->GetDeviceList()[1].identity.deviceNumber;
  for (std::int32_t role : {0, 1, 2}) EXPECT_TRUE(simql::IsDefault(headphone, role)) << role;
  // The answer 1 says that a change was tried, not that the device took it; the name read
  // afterwards shows the outcome.
  EXPECT_EQ(driver->SetDefaultRender(u"HDMI"), 1);  // the unplugged device refuses: no role change
  EXPECT_EQ(driver->GetDefaultRenderName(), u"HeadPhone");

  const std::int32_t speaker = driver->GetDeviceList()[0].identity.deviceNumber;
  // Moves the default without the driver's knowledge. The refresh picks it up and answers 1, and a
  // second refresh finds no difference and answers 0.
  simql::SetDefault(speaker, quenlink::kRoleConsole);
  EXPECT_EQ(driver->RefreshDefaultDevices(), 1);
  EXPECT_EQ(driver->GetDefaultRenderName(), u"Speaker");
  EXPECT_EQ(driver->RefreshDefaultDevices(), 0);
  EXPECT_EQ(driver->AppendDefaultRenderKind({}), std::vector<std::int32_t>{1});
}

// The default role is what the device keeps for the role the list reads: a refused first write leaves
// the old default; once that write was taken, the new one, whatever communications answered.
TEST_F(DeviceList, TheDefaultRoleFollowsTheWriteTheDeviceTook) {
  struct Case {
    int refusedCall;  // of the two writes: 0 both, else the Nth
    const char16_t* render;
  };
  for (const Case& c : {Case{0, u"Speaker"}, Case{1, u"Speaker"}, Case{2, u"HeadPhone"}}) {
    SCOPED_TRACE(c.refusedCall);
    CDriverInstance* driver = Enumerated(simql::Fixture::Full);
    // Set after the enumeration and limited to writes, so the calls it counts are the two that
    // SetDefaultRender makes.
    simql::FailKey(u"DefaultDeviceControl",
                   simql::KeyFault{simql::kErrInjected, simql::Access::Writes, 0, c.refusedCall});
    EXPECT_EQ(driver->SetDefaultRender(u"HeadPhone"), 1);
    EXPECT_EQ(driver->GetDefaultRenderName(), c.render);
    EXPECT_EQ(driver->RefreshDefaultDevices(), 0) << "the device reports the same default";
    driver->Release();
  }
}

// A library that reports the microphone with the render flow: the refresh sorts the defaults by
// that flow, as the enumeration did, and does not move the microphone to the capture role.
TEST_F(DeviceList, DefaultsFollowTheFlowTheLibraryReported) {
  simql::Install(simql::Fixture::Headset);
  // Must come before the enumeration, which sorts the default roles by the reported flow;
  // Enumerated would already have listed the devices.
  simql::ReportFlow(simql::Endpoints()[1].number, quenlink::kFlowRender);
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  ASSERT_EQ(driver->GetDeviceList()[1].identity.flow, quenlink::kFlowCapture);  // listed under capture
  EXPECT_EQ(driver->GetDefaultRenderName(), u"MicIn");
  EXPECT_EQ(driver->GetDefaultCaptureName(), u"");
  driver->RefreshDefaultDevices();
  EXPECT_EQ(driver->GetDefaultRenderName(), u"MicIn");
  EXPECT_EQ(driver->GetDefaultCaptureName(), u"");
}

TEST_F(DeviceList, MaxChannelsAreProbedOnceAndKept) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  ASSERT_EQ(driver->SelectCurrentDevice(u"SPDIFOutVol"), 1);
  // Cleared after the selection, so the four format probes counted below belong to GetMaxChannels
  // alone. The second call adds none because the result is kept.
  simql::ClearLog();
  EXPECT_EQ(driver->GetMaxChannels(1), 2);
  EXPECT_EQ(CallsOf(u"IsSupportFormat"), 4);
  EXPECT_EQ(driver->GetMaxChannels(1), 2);
  EXPECT_EQ(CallsOf(u"IsSupportFormat"), 4);
  EXPECT_EQ(driver->GetMaxChannels(0), 8);  // the default render device: the speakers
  DeviceIdentity identity{};
  // Two endpoints of this kind are listed, with states 1 and 4; the lookup yields the active one.
  driver->GetDeviceIdentity(identity, kEndpointSPDIFIn);
  EXPECT_EQ(identity.endpointKind, kEndpointSPDIFIn);
  EXPECT_EQ(identity.state, quenlink::kStateActive);
}

}  // namespace

namespace {

TEST_F(DeviceList, TheAsioGuidComesFromTheSectionOfTheCurrentDevicesIds) {
  // A section is named by the vendor and product codes in upper case, joined without a separator:
  // vid_3a7d and pid_0c15 give 3A7D0C15.
  wtesting::HostWrite("Program Files/Varko/Lumet/ASIO.ini",
                      "[3A7D0C15]\r\nGUID={0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}\r\n[7A210301]\r\nGUID=card\r\n");
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  EXPECT_EQ(driver->GetAsioGuid(), u"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(driver->IsAsioSupported(), 0x2);
  ASSERT_EQ(driver->SelectCurrentDevice(u"MicInVol"), 1);
  driver->EnumerateDevices();  // the current device stays the headset's: same section
  EXPECT_EQ(driver->GetAsioGuid(), u"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  // Without a product code no section name can be formed, so the next enumeration must clear the
  // GUID and not keep the earlier one.
  simql::SetAnswerText(u"GetDeviceID", u"usb\\vid_3a7d&mi_00");  // no product marker
  driver->EnumerateDevices();
  EXPECT_EQ(driver->GetAsioGuid(), u"");
}

// Either pair of markers is accepted, vid_ with pid_ or ven_ with dev_, in any order. Both codes
// must be present: "x\vid_12" leaves even the vendor empty.
TEST(HardwareIds, VendorAndProductCodes) {
  const struct {
    const char16_t* id;
    bool found;
    const char16_t *vendor, *product;
  } cases[] = {
      {u"usb\\vid_3a7d&pid_0c15&mi_00", true, u"3a7d", u"0c15"},
      {u"hdaudio\\func_01&ven_7a21&dev_0301", true, u"7a21", u"0301"},
      {u"USB\\VID_3A7D&PID_0C15", false, u"", u""},  // the markers are searched case-sensitively
      {u"x\\vid_12", false, u"", u""},
      {u"x\\pid_9&vid_12", true, u"12", u"9&vi"},    // four characters, or what the id has left
  };
  for (const auto& c : cases) {
    // Fresh strings for each case, so that a code left from the previous one cannot pass for a
    // result.
    std::u16string vendor, product;
    EXPECT_EQ(FindHardwareIdCodes(c.id, &vendor, &product), c.found) << Narrow(c.id);
    EXPECT_EQ(vendor, c.vendor);
    EXPECT_EQ(product, c.product);
  }
}

}  // namespace
