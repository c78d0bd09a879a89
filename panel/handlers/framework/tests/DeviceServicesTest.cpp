// Channel test sounds, monitoring of the capture inputs and the ASIO panel through the device-access
// object.

#include "DeviceAccessFixture.h"
#include "clock/clock.h"

namespace device_services_test {

using DeviceServices = DeviceAccess;

const char16_t* const kCenter = u"C:\\Program Files\\Varko\\Lumet\\sound\\Center.wav";

// Reads the monitoring state from the simulated library and not from the driver, whose own view is
// GetListenIdle; the tests compare the two. A kind without a capture endpoint counts as not
// listening.
bool Listening(std::int32_t kind) {
  for (const simql::EndpointInfo& endpoint : simql::Endpoints())
    if (endpoint.kind == kind && endpoint.flow == quenlink::kFlowCapture) return endpoint.listening;
  return false;
}

TEST_F(DeviceServices, EachChannelPlaysOnItsSpeakerOfTheCurrentDevice) {
  sysclock::SetMode(sysclock::Mode::Manual);
  WriteTestSound("Center.wav", 50);
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  // The channel number is not the bit number: channel 2 gives 0x10 while channel 4 gives 0x4.
  // Numbers outside 0 to 7, here 8 and -1, fall back to the mask of channel 0.
  const struct {
    std::int32_t channel;
    std::uint32_t mask;
  } cases[] = {{0, 0x1}, {1, 0x2}, {2, 0x10}, {3, 0x20}, {4, 0x4},  {5, 0x8},
               {6, 0x200}, {7, 0x400}, {8, 0x1}, {-1, 0x1}};
  for (const auto& c : cases) {
    EXPECT_EQ(driver->PlayChannelSound(kCenter, c.channel), 1) << c.channel;
    EXPECT_EQ(simql::TestSounds().back().speakerMask, c.mask) << c.channel;
    EXPECT_EQ(simql::TestSounds().back().device, simql::Endpoints()[0].number) << c.channel;
  }
  EXPECT_EQ(driver->StopChannelSound(), 1);
  EXPECT_EQ(driver->StopChannelSound(), 0);  // the library has nothing to stop
  // Unlike stopping, closing succeeds even when nothing is playing any more.
  EXPECT_EQ(driver->CloseChannelSound(), 1);
  // A sound the library refuses is not playing.
  EXPECT_EQ(driver->PlayChannelSound(u"C:\\Program Files\\Varko\\Lumet\\sound\\None.wav", 4), 0);
}

TEST_F(DeviceServices, WithoutACurrentDeviceOrTheExportNothingIsHandedOn) {
  WriteTestSound("Center.wav", 50);
  // Each missing export makes its own call answer 0. Without the play export the stop answers 0 as
  // well, since no sound was started, while closing still gives 1. Without any device all three
  // answer 0.
  const struct {
    simql::Fixture fixture;
    const char* missing;
    int played, stopped, closed;
  } cases[] = {{simql::Fixture::Empty, nullptr, 0, 0, 0},
               {simql::Fixture::Headset, quenlink::kPlayTestSound, 0, 0, 1},
               {simql::Fixture::Headset, quenlink::kStopTestSound, 1, 0, 1},
               {simql::Fixture::Headset, quenlink::kCloseTestSound, 1, 1, 0}};
  for (const auto& c : cases) {
    simql::Install(c.fixture);
    // Taken away before the driver is obtained, so the driver starts out with a library that lacks
    // the export.
    if (c.missing != nullptr) simql::MissingExport(c.missing);
    CDriverInstance* driver = GetDriverInstance();
    driver->EnumerateDevices();
    const std::string name = c.missing != nullptr ? c.missing : "no device";
    EXPECT_EQ(driver->PlayChannelSound(kCenter, 4), c.played) << name;
    EXPECT_EQ(driver->StopChannelSound(), c.stopped) << name;
    EXPECT_EQ(driver->CloseChannelSound(), c.closed) << name;
    driver->Release();
  }
}

TEST_F(DeviceServices, SetListenRestartsOrStopsMonitoringOfTheInputOfTheKind) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  // The rows share one driver and build on each other: the second turns off the monitoring that
  // the first turned on, and the third turns it on again.
  const struct {
    std::int32_t kind, on;
    int answer;
    std::int32_t monitored;  // the kind of the endpoint whose listening changes
    bool listening;
  } cases[] = {
      {kEndpointMicIn, 1, 1, kEndpointMicIn, true},
      {kEndpointDesktopMic, 0, 1, kEndpointMicIn, false},  // the desktop microphone stands for the microphone
      {kEndpointDesktopMic, 1, 1, kEndpointMicIn, true},
      {kEndpointLineIn, 1, 1, kEndpointLineIn, true},
      {kEndpointAuxIn, 1, 1, kEndpointAuxIn, true},
      {kEndpointAuxIn, 0, 1, kEndpointAuxIn, false},
      {kEndpointStereoMix, 1, 0, kEndpointStereoMix, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(driver->SetListen(c.kind, c.on), c.answer) << c.kind << ":" << c.on;
    EXPECT_EQ(Listening(c.monitored), c.listening) << c.kind << ":" << c.on;
    // The idle flag is the reverse of listening: 0 while an input is monitored, 1 when it is not.
    // Stereo mix has no such flag and gives the -1 checked after the loop.
    if (c.answer == 1) {
      EXPECT_EQ(driver->GetListenIdle(c.kind), c.listening ? 0 : 1) << c.kind << ":" << c.on;
    }
  }
  EXPECT_EQ(driver->GetListenIdle(kEndpointStereoMix), -1);
}

// SetListen stops a running monitor before it starts it again, and the idle flag decides whether a
// failed stop matters. With flag 1 nothing was running and the start goes ahead; with flag 0 the
// failure is the answer.
TEST_F(DeviceServices, AFailedStopStillStartsMonitoringThatNeverRan) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Full);
  simql::FailExport(quenlink::kStopListen2Device, 0x77);
  EXPECT_EQ(driver->SetListen(kEndpointMicIn, 1), 1);  // flag 1 from the start: started
  EXPECT_TRUE(Listening(kEndpointMicIn));
  EXPECT_EQ(driver->SetListen(kEndpointMicIn, 1), 0);  // flag 0 now: the failed stop answers
  EXPECT_EQ(driver->SetListen(kEndpointMicIn, 0), 0);
  EXPECT_TRUE(Listening(kEndpointMicIn));
  // Without force, a failed stop leaves the flag at 0, so the driver goes on treating the
  // microphone as monitored.
  driver->StopAllListen(0);
  EXPECT_EQ(driver->GetListenIdle(kEndpointMicIn), 0);
  driver->StopAllListen(1);  // forced: every flag 1 whatever the library answered
  EXPECT_EQ(driver->GetListenIdle(kEndpointMicIn), 1);

  // Lifts the stop fault, so that the start is the one call that fails next; a failed start must
  // leave the input idle.
  simql::ClearFaults();
  simql::FailExport(quenlink::kRunListen2Device, 0x78);
  EXPECT_EQ(driver->SetListen(kEndpointLineIn, 1), 0);
  EXPECT_EQ(driver->GetListenIdle(kEndpointLineIn), 1);
  simql::ClearFaults();
  // After the forced call the driver took the microphone for idle although the library had refused
  // to stop it. With the faults gone, the plain call must end the monitoring in the library too.
  driver->StopAllListen(0);
  EXPECT_FALSE(Listening(kEndpointMicIn));
}

TEST_F(DeviceServices, WithoutTheMonitoringExportsSetListenSucceedsWithoutEffect) {
  simql::Install(simql::Fixture::Full);
  simql::MissingExport(quenlink::kRunListen2Device);
  simql::MissingExport(quenlink::kStopListen2Device);
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  EXPECT_EQ(driver->SetListen(kEndpointMicIn, 1), 1);
  EXPECT_FALSE(Listening(kEndpointMicIn));
  // The driver records the input as monitored although the library is not listening, so the flag
  // alone does not prove that sound is passed on.
  EXPECT_EQ(driver->GetListenIdle(kEndpointMicIn), 0);
  driver->Release();
  // The headset has no line input.
  driver = Enumerated(simql::Fixture::Headset);
  // A missing endpoint answers 0, unlike the missing exports above, which answer 1.
  EXPECT_EQ(driver->SetListen(kEndpointLineIn, 1), 0);
}

TEST_F(DeviceServices, MonitoringIsRestoredForEachInputWhoseSettingIsOn) {
  const struct {
    int CSettingFile::*setting;
    std::int32_t kind;
  } cases[] = {{&CSettingFile::MicInListenToDevice, kEndpointMicIn},
               {&CSettingFile::LineInListenToDevice, kEndpointLineIn},
               {&CSettingFile::AuxInListenToDevice, kEndpointAuxIn}};
  for (const auto& c : cases) {
    CSettingFile& settings = *app_->GetSettings();
    // The settings outlive each pass, so all three are reset before the one under test is switched
    // on through the member pointer.
    settings.MicInListenToDevice = settings.LineInListenToDevice = settings.AuxInListenToDevice = 0;
    settings.*c.setting = 1;
    CDriverInstance* driver = Enumerated(simql::Fixture::Full);
    driver->RestoreListenStates();
    // Checks all three inputs, so that restoring one of them by mistake for another is noticed.
    for (std::int32_t kind : {kEndpointMicIn, kEndpointLineIn, kEndpointAuxIn})
      EXPECT_EQ(Listening(kind), kind == c.kind) << c.kind << " " << kind;
    driver->Release();
  }
}

TEST_F(DeviceServices, TheAsioPanelOpensWithThePlainGuidItsSectionHolds) {
  const std::string guid = "4D2F8E61-93B0-4C7A-A5E2-6B1C0F3D9A47";
  // The text is read whether or not it converts, and the panel opens just for the plain
  // 36-character form. The third value has 36 + 150 = 186 characters and is cut to 99, which
  // leaves room for the terminator in 100.
  const struct {
    std::string value;
    size_t readLength;  // of the text read
    bool opens;
  } cases[] = {
      {guid, 36, true},
      {"{" + guid + "}", 38, false},   // the braced form does not convert
      {guid + std::string(150, '0'), 99, false},  // read within its 100 characters
      {"", 0, false},
  };
  for (const auto& c : cases) {
    wtesting::HostWrite("Program Files/Varko/Lumet/ASIO.ini", "[3A7D0C15]\r\nGUID=" + c.value + "\r\n");
    CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
    EXPECT_EQ(driver->GetAsioGuid().size(), c.readLength) << c.value;
    driver->OpenAsioPanel();
    const auto shown = simql::AsioPanelsShown();
    // Must stop the test on a mismatch, since shown[0] is read next. The expected 0 after a pass
    // that opened a panel relies on each fixture starting with an empty record.
    ASSERT_EQ(shown.size(), c.opens ? 1u : 0u) << c.value;
    if (c.opens) {
      // The fields follow the groups of the text: 4D2F8E61 is the first, 4C7A the third, and 47
      // the last byte.
      EXPECT_EQ(shown[0].data1, 0x4D2F8E61u);
      EXPECT_EQ(shown[0].data3, 0x4C7A);
      EXPECT_EQ(shown[0].data4[7], 0x47);
    }
    driver->Release();
  }
  simql::Install(simql::Fixture::Headset);
  // The GUID written next does convert, so it is the missing export that keeps the panel from
  // showing; the call must simply return.
  simql::MissingExport(quenlink::kShowAsioPanel);
  wtesting::HostWrite("Program Files/Varko/Lumet/ASIO.ini", "[3A7D0C15]\r\nGUID=" + guid + "\r\n");
  CDriverInstance* driver = GetDriverInstance();
  driver->EnumerateDevices();
  driver->OpenAsioPanel();
  EXPECT_TRUE(simql::AsioPanelsShown().empty());
}

}  // namespace device_services_test
