// The main window's switches (smart volume, GX, noise cancellation), their change test, and the rules of
// the brand spatialiser, channel copy and "GFSControl".

#include "MainWindowFixture.h"
#include "win32/system.h"

namespace switches_test {

using namespace maintest;

class Switches : public MainWindowTest {
 protected:
  CxSkinButton* Button(const std::u16string& name) const { return Control<CxSkinButton>(name); }
  // Another device becomes the default output, as another program would make it.
  void DefaultOutput(std::int32_t kind) {
    for (std::int32_t role : {quenlink::kRoleConsole, quenlink::kRoleMultimedia}) simql::SetDefault(Number(kind), role);
    simql::WaitForEvents();
    driver_->RefreshDefaultDevices();
  }
};

// Smart volume shows only on an output offering "SVN", GX only on one offering "EX"; a switch offered
// but unreadable is shown unchecked, and nothing is written over what the device keeps.
TEST_F(Switches, SmartVolumeAndGXShowOnlyWhereTheDefaultOutputOffersThem) {
  struct Case {
    std::int32_t output;
    bool smartVolume, gx;
  };
  const Case cases[] = {{kEndpointSPDIFOut, true, false}, {kEndpointHeadPhone, false, true}, {kEndpointSpeaker, false, true}};
  for (const Case& c : cases) {
    DefaultOutput(c.output);
    main_->RefreshSmartVolAndGX(1);
    EXPECT_EQ(Button(u"EnableSmartVol")->IsVisible() != 0, c.smartVolume) << c.output;
    EXPECT_EQ(Button(u"EnableGX")->IsVisible() != 0, c.gx) << c.output;
  }
  Outside(kEndpointSpeaker, u"EXControl", u"1");
  main_->RefreshSmartVolAndGX(1);
  EXPECT_TRUE(Button(u"EnableGX")->GetCheck());
  simql::FailKey(u"EXControl", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  simql::ClearLog();
  main_->RefreshSmartVolAndGX(1);
  EXPECT_EQ(Writes(), Lines{});
  EXPECT_FALSE(Button(u"EnableGX")->GetCheck());
  simql::ClearKeyFaults(u"EXControl");
  main_->RefreshSmartVolAndGX(1);
  EXPECT_TRUE(Button(u"EnableGX")->GetCheck());
}

// The noise cancellation is always offered: the window's refresh shows what the default capture keeps,
// also after another program switched it.
TEST_F(Switches, TheNoiseCancellationShowsWhatTheCaptureKeeps) {
  for (const char16_t* value : {u"1", u"0"}) {
    Outside(kEndpointMicIn, u"Enable_ENC_LFX", value);
    main_->Refresh();
    EXPECT_EQ(Button(u"EnableENC")->GetCheck() != 0, value == std::u16string(u"1"));
  }
  EXPECT_EQ(Writes(), Lines{});
}

// Each switch toggles what its endpoint holds, shows it and reports "<endpoint>.<key>" (not from the
// device, so the status panel shown does not act on it); the noise cancellation also refreshes the
// device panel and the status panel, and switched on it shows its prompt.
TEST_F(Switches, EachSwitchTogglesItsEndpointShowsItAndReportsIt) {
  std::vector<std::u16string> prompts;
  app_->SetDialogRunner([&](int, HWND, const std::u16string& markup) {
    prompts.push_back(markup.substr(markup.find_last_of(u'\\') + 1));
    return IDCANCEL;
  });
  struct Case {
    const char16_t* button;
    const char* write;   // endpoint and key
    const char* report;
    Lines extra;         // what else happens, after the report
  };
  const Case cases[] = {
      {u"EnableSmartVol", "Speaker Enable_SMART_VOLUME_GFX", "Speaker.Enable_SMART_VOLUME_GFX", {}},
      {u"EnableGX", "Speaker EXControl", "Speaker.EXControl", {}},
      {u"EnableENC", "MicIn Enable_ENC_LFX", "MicIn.Enable_ENC_LFX",
       {"SpeakerVolHandler: Refresh", "PanelStatus: OnPropertyChanged Enable_ENC_LFX"}},
  };
  for (const Case& c : cases) {
    for (const char* value : {"1", "0"}) {
      SCOPED_TRACE(std::string(c.write) + " " + value);
      simql::ClearLog();
      Take();
      main_->OnClick(c.button);
      EXPECT_EQ(Writes(), Lines{std::string(c.write) + " " + value});
      EXPECT_EQ(Button(c.button)->GetCheck() != 0, std::string(value) == "1");
      Lines expected{std::string("report ") + c.report + " 0"};
      expected.insert(expected.end(), c.extra.begin(), c.extra.end());
      EXPECT_EQ(Take(), expected);
    }
  }
  EXPECT_EQ(prompts, std::vector<std::u16string>{u"Dialog_ENCPromptMsg.zml"});
  app_->GetSettings()->ENCPrompt = 0;
  main_->OnClick(u"EnableENC");
  EXPECT_EQ(prompts.size(), 1u);
}

// A write the device refuses shows the button as the endpoint keeps the switch and reports nothing;
// the noise cancellation still refreshes the device and status panels, and its prompt, which follows
// a switch-on, does not show.
TEST_F(Switches, ARefusedWriteShowsWhatTheEndpointKeepsAndReportsNothing) {
  int prompts = 0;
  app_->SetDialogRunner([&prompts](int, HWND, const std::u16string&) {
    ++prompts;
    return IDCANCEL;
  });
  app_->GetSettings()->ENCPrompt = 1;
  for (const char16_t* key : {u"EXControl", u"Enable_ENC_LFX"})
    simql::FailKey(key, simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
  Button(u"EnableGX")->SetCheck(TRUE, FALSE);
  main_->OnClick(u"EnableGX");
  EXPECT_FALSE(Button(u"EnableGX")->GetCheck());
  EXPECT_TRUE(Take().empty());
  Button(u"EnableENC")->SetCheck(TRUE, FALSE);
  main_->OnClick(u"EnableENC");
  EXPECT_FALSE(Button(u"EnableENC")->GetCheck());
  EXPECT_EQ(Take(), (Lines{"SpeakerVolHandler: Refresh", "PanelStatus: OnPropertyChanged Enable_ENC_LFX"}));
  EXPECT_EQ(Writes(), (Lines{"Speaker EXControl refused", "MicIn Enable_ENC_LFX refused"}));
  EXPECT_EQ(prompts, 0);
  // Switched off while on: still on.
  Outside(kEndpointSpeaker, u"EXControl", u"1");
  main_->RefreshSmartVolAndGX(1);
  ASSERT_TRUE(Button(u"EnableGX")->GetCheck());
  main_->OnClick(u"EnableGX");
  EXPECT_EQ(Writes(), Lines{"Speaker EXControl refused"});
  EXPECT_TRUE(Button(u"EnableGX")->GetCheck());
  EXPECT_TRUE(Take().empty());
}

// A switch changed by another program shows at the change check after the library reported it.
TEST_F(Switches, TheChangeCheckShowsASwitchChangedOutside) {
  Outside(kEndpointSpeaker, u"EXControl", u"1");
  EXPECT_FALSE(Button(u"EnableGX")->GetCheck());
  CSettleByMessage::CheckOutsideChange();
  EXPECT_TRUE(Button(u"EnableGX")->GetCheck());
}

// The rules after a device change (masks 128 and 256) on the current device, the speaker. A switch the
// device refuses to turn off stays as it keeps it: nothing that follows the switch is written or
// reported, and the rule of the state it keeps applies.
TEST_F(Switches, DeviceChangesKeepSpatialiserChannelCopyAndGFSConsistent) {
  struct Case {
    const char16_t* channels;
    const char16_t* spatialiser;
    const char16_t* surround;
    const char16_t* copy;
    const char16_t* gfs;
    Lines writes;
    Lines reports;
    const char16_t* refused = nullptr;  // the key the device refuses
  };
  const Case cases[] = {
      // Six channels with the spatialiser on: it and GFS go off, then rule A (copy off: GFS on).
      {u"6", u"1", u"0", u"0", u"1",
       {"Speaker Enable_VELDAN_HPSPK_LFX 0", "Speaker GFSControl 0", "Speaker GFSControl 1"},
       {"report Enable_VELDAN_HPSPK_LFX 1"}},
      {u"2", u"1", u"0", u"1", u"1", {"Speaker GFSControl 0"}, {}},  // rule A, copy on
      {u"2", u"1", u"0", u"0", u"1", {}, {}},                        // rule A, already consistent
      // Stereo without spatialiser or speaker surround: channel copy off with GFS, then rule B.
      {u"2", u"0", u"0", u"1", u"1", {"Speaker Enable_Channel_COPY_LFX 0", "Speaker GFSControl 0"},
       {"report Enable_Channel_COPY_LFX 1"}},
      {u"2", u"0", u"1", u"1", u"1", {"Speaker GFSControl 0"}, {}},  // rule B only
      {u"6", u"0", u"0", u"1", u"1", {"Speaker GFSControl 0"}, {}},
      {u"6", u"0", u"0", u"1", u"0", {}, {}},
      // The spatialiser stays on: rule A (copy off: GFS on).
      {u"6", u"1", u"0", u"0", u"0", {"Speaker Enable_VELDAN_HPSPK_LFX refused", "Speaker GFSControl 1"}, {},
       u"Enable_VELDAN_HPSPK_LFX"},
      // Channel copy stays on: rule B.
      {u"2", u"0", u"0", u"1", u"1", {"Speaker Enable_Channel_COPY_LFX refused", "Speaker GFSControl 0"}, {},
       u"Enable_Channel_COPY_LFX"},
  };
  for (unsigned mask : {128u, 256u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(wtext::ToUtf8(std::u16string(c.channels) + u" " + c.spatialiser + c.surround + c.copy + c.gfs));
      simql::ClearFaults();
      Outside(kEndpointSpeaker, u"DevChannelNumControl", c.channels);
      Outside(kEndpointSpeaker, u"Enable_VELDAN_HPSPK_LFX", c.spatialiser);
      Outside(kEndpointSpeaker, u"Enable_SS_LFX", c.surround);
      Outside(kEndpointSpeaker, u"Enable_Channel_COPY_LFX", c.copy);
      Outside(kEndpointSpeaker, u"GFSControl", c.gfs);
      if (c.refused != nullptr)
        simql::FailKey(c.refused, simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
      simql::ClearLog();
      Take();
      main_->OnDriverEvent(0, mask);
      EXPECT_EQ(Writes(), c.writes);
      Lines reports;
      for (const std::string& line : Take())
        if (line.starts_with("report ")) reports.push_back(line);
      EXPECT_EQ(reports, c.reports);
    }
  }
}

// The window's refresh aligns GFS with channel copy while the spatialiser is on, and switches channel
// copy off on a stereo output without spatialiser or speaker surround, reporting it once the device
// took it.
TEST_F(Switches, TheRefreshAlignsChannelCopyAndGFS) {
  struct Case {
    const char16_t* spatialiser;
    const char16_t* copy;
    const char16_t* gfs;
    Lines writes;
    Lines reports;
    bool refused = false;  // the device refuses channel copy
  };
  const Case cases[] = {
      {u"1", u"1", u"1", {"Speaker GFSControl 0"}, {}},
      {u"1", u"0", u"0", {"Speaker GFSControl 1"}, {}},
      {u"1", u"0", u"1", {}, {}},
      {u"0", u"1", u"0", {"Speaker Enable_Channel_COPY_LFX 0"}, {"report Enable_Channel_COPY_LFX 1"}},
      {u"0", u"1", u"0", {"Speaker Enable_Channel_COPY_LFX refused"}, {}, true},
  };
  Outside(kEndpointSpeaker, u"DevChannelNumControl", u"2");
  for (const Case& c : cases) {
    SCOPED_TRACE(wtext::ToUtf8(std::u16string(c.spatialiser) + c.copy + c.gfs) + (c.refused ? " refused" : ""));
    Outside(kEndpointSpeaker, u"Enable_VELDAN_HPSPK_LFX", c.spatialiser);
    Outside(kEndpointSpeaker, u"Enable_Channel_COPY_LFX", c.copy);
    Outside(kEndpointSpeaker, u"GFSControl", c.gfs);
    if (c.refused)
      simql::FailKey(u"Enable_Channel_COPY_LFX", simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
    simql::ClearLog();
    Take();
    main_->Refresh();
    EXPECT_EQ(Writes(), c.writes);
    Lines reports;
    for (const std::string& line : Take())
      if (line.starts_with("report ")) reports.push_back(line);
    EXPECT_EQ(reports, c.reports);
  }
}

}  // namespace switches_test
