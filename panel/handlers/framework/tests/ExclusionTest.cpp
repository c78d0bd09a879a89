// The effect exclusions against the library's property log and the reports the main handler got.

#include <functional>

#include "HandlerFixture.h"

namespace exclusion_test {

// On the machine with every effect: the speaker has the output effects, the headset's microphone
// noise cancellation.
class Exclusion : public HandlerWindow {
 protected:
  simql::Fixture LibraryFixture() const override { return simql::Fixture::Full; }
  void SetUp() override {
    HandlerWindow::SetUp();
    handler_ = new BareHandler(u"SpeakerVirtualHandler");
    AddPanel(nullptr, u"Panel", handler_);
    Select(u"SpeakerVol");
  }
  // The assertion checks that the device really changed, because the selection's own result is not
  // looked at. It leaves only this function when it fails, with current_ still naming the previous
  // device.
  void Select(const std::u16string& panel) {
    driver_->SelectCurrentDevice(panel);
    ASSERT_EQ(driver_->EndpointKindFromPrefix(driver_->GetCurrentDeviceName()), driver_->EndpointKindFromPrefix(panel));
    const std::vector<DeviceRecord> list = driver_->GetDeviceList();
    current_ = list.at(driver_->GetRoleIndex(DeviceRole::Current)).identity.deviceNumber;
  }
  // The property calls since the last look, on the current device only: "KEY=VALUE" for a write
  // ("KEY refused" when the library refused it), "read KEY" for a read.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const simql::LogEntry& entry : simql::Log()) {
      // Entries with a negative value here are not property calls and are passed over; 0 marks a
      // read and anything above it a write.
      if (entry.set < 0) continue;
      // Every look at the calls thereby also checks that no other device was touched.
      EXPECT_EQ(entry.device, current_) << Narrow(entry.key);
      if (entry.set == 0) calls.push_back("read " + Narrow(entry.key));
      else calls.push_back(Narrow(entry.key) + (entry.result != 0 ? " refused" : "=" + Narrow(entry.value)));
    }
    // Emptying the log is what makes the next call return only what happened since this one.
    simql::ClearLog();
    return calls;
  }

  BareHandler* handler_ = nullptr;
  std::int32_t current_ = 0;
};

// The line the main handler records for one key, such as "OnPropertyChanged Enable_ENC_LFX 1". The
// closing 1 is not the value written, since the reported keys in these tests are written with 0.
std::string Report(const char* key) { return std::string("OnPropertyChanged ") + key + " 1"; }

// Writes to GFSControl appear among the calls but never among the reports. Its value depends on
// the pair: 1 when DHDVS and SURRSENS go off together, 0 in the other operations that write it.
TEST_F(Exclusion, EachOperationWritesAndReportsItsKeysInOrder) {
  struct Case {
    const char* name;
    const char16_t* device;  // the current device's volume panel
    void (CBaseHandler::*operation)();
    std::int32_t speakerSurround;  // "Enable_SS_LFX" on the device first
    std::vector<std::string> calls;
    std::vector<std::string> reports;
  };
  // The two channel copy rows differ only in speaker surround. With it off, the key is read as 0
  // and channel copy is written off and reported; with it on, the operation ends after the read
  // and reports nothing.
  const Case cases[] = {
      {"DisableDHDVSAndHPSPK", u"SpeakerVol", &CBaseHandler::DisableDHDVSAndHPSPK, 0,
       {"Enable_DHDVS_LFX=0", "Enable_VELDAN_HPSPK_LFX=0", "GFSControl=0"},
       {Report("Enable_DHDVS_LFX"), Report("Enable_VELDAN_HPSPK_LFX")}},
      {"DisableSurrSensAndHPSPK", u"SpeakerVol", &CBaseHandler::DisableSurrSensAndHPSPK, 0,
       {"Enable_SURRSENS_LFX=0", "Enable_VELDAN_HPSPK_LFX=0", "GFSControl=0"},
       {Report("Enable_SURRSENS_LFX"), Report("Enable_VELDAN_HPSPK_LFX")}},
      {"DisableDHDVSAndSurrSens", u"SpeakerVol", &CBaseHandler::DisableDHDVSAndSurrSens, 0,
       {"Enable_DHDVS_LFX=0", "Enable_SURRSENS_LFX=0", "GFSControl=1"},
       {Report("Enable_DHDVS_LFX"), Report("Enable_SURRSENS_LFX")}},
      {"DisableGFSAndChannelCopy, speaker surround off", u"SpeakerVol", &CBaseHandler::DisableGFSAndChannelCopy, 0,
       {"GFSControl=0", "read Enable_SS_LFX", "Enable_Channel_COPY_LFX=0"},
       {Report("Enable_Channel_COPY_LFX")}},
      {"DisableGFSAndChannelCopy, speaker surround on", u"SpeakerVol", &CBaseHandler::DisableGFSAndChannelCopy, 1,
       {"GFSControl=0", "read Enable_SS_LFX"},
       {}},
      {"DisablePLIIxAndChannelCopy", u"SpeakerVol", &CBaseHandler::DisablePLIIxAndChannelCopy, 0,
       {"Enable_PLIIX_LFX=0", "Enable_Channel_COPY_LFX=0"},
       {Report("Enable_PLIIX_LFX"), Report("Enable_Channel_COPY_LFX")}},
      {"DisablePLIIxAndNeoPC", u"SpeakerVol", &CBaseHandler::DisablePLIIxAndNeoPC, 0,
       {"Enable_PLIIX_LFX=0", "Enable_NEOPC_LFX=0"},
       {Report("Enable_PLIIX_LFX"), Report("Enable_NEOPC_LFX")}},
      {"DisableNeoPCAndChannelCopy", u"SpeakerVol", &CBaseHandler::DisableNeoPCAndChannelCopy, 0,
       {"Enable_NEOPC_LFX=0", "Enable_Channel_COPY_LFX=0"},
       {Report("Enable_NEOPC_LFX"), Report("Enable_Channel_COPY_LFX")}},
      {"DisableENC", u"MicInVol", &CBaseHandler::DisableENC, 0, {"Enable_ENC_LFX=0"}, {Report("Enable_ENC_LFX")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases name their own device because the last one works on the microphone while the
    // others need the speakers.
    Select(c.device);
    const std::int32_t surround = c.speakerSurround;
    driver_->SetProperty(u"Enable_SS_LFX", &surround, kPropertyInt, 0, nullptr, 0, 0);
    // Selecting the device and setting speaker surround leave traces of their own. The log and the
    // main handler's reports are both emptied so that only the operation's effects are compared.
    simql::ClearLog();
    main_->Take();
    std::invoke(c.operation, *handler_);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(main_->Take(), c.reports);
  }
}

TEST_F(Exclusion, RefusedWritesAndAMissingMainHandlerStopNothing) {
  // The faults are one-sided: the first key fails when written and the second when read, so each
  // check below meets exactly one of them.
  simql::FailKey(u"Enable_VELDAN_HPSPK_LFX", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  simql::FailKey(u"Enable_SS_LFX", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  simql::ClearLog();
  handler_->DisableDHDVSAndHPSPK();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Enable_DHDVS_LFX=0", "Enable_VELDAN_HPSPK_LFX refused",
                                               "GFSControl=0"}));
  // The refused key is reported just like the accepted one, and the GFSControl write after it
  // still takes place. A report therefore tells that a change was attempted, not that the library
  // took it.
  EXPECT_EQ(main_->Take(), (std::vector<std::string>{Report("Enable_DHDVS_LFX"), Report("Enable_VELDAN_HPSPK_LFX")}));

  // A read that fails counts as speaker surround off.
  handler_->DisableGFSAndChannelCopy();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GFSControl=0", "read Enable_SS_LFX", "Enable_Channel_COPY_LFX=0"}));
  EXPECT_EQ(main_->Take(), std::vector<std::string>{Report("Enable_Channel_COPY_LFX")});

  // Without a main handler the keys are still written, and nobody hears of them.
  BareHandler lonely(u"SpeakerSettingHandler");
  // This handler was added to no panel, so it has no main handler to report to, and the fixture's
  // main handler must stay silent as well.
  lonely.DisablePLIIxAndNeoPC();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Enable_PLIIX_LFX=0", "Enable_NEOPC_LFX=0"}));
  EXPECT_TRUE(main_->Take().empty());
}

}  // namespace exclusion_test
