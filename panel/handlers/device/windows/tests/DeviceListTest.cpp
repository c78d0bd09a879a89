// The device list in a main window on the simulated machines: which icon panels show and how they
// stack, scroll and centre, the default-device clicks with what reaches the library and the main
// handler, the marks, the tooltips, and the jack menus.

#include <algorithm>
#include <set>

#include "WindowsTestKit.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinMenu.h"
#include "skin/SkinPanel.h"
#include "skin/SkinToolTip.h"

namespace {

using namespace windowstest;

constexpr int kPitch = 68;       // the icon panels' distance in the markup
constexpr int kListHeight = 340;  // "PanelDeviceIconList": five panels, its page
constexpr int kMarkMargin = 0;    // an icon panel's height below its default mark

class DeviceList : public WindowsTest {
 protected:
  CUIDialog* Start(simql::Fixture fixture) {
    driver_ = Enumerated(fixture);
    CUIDialog* window = OpenMainWindow();  // the list's first Refresh comes with its markup
    main_->Take();
    return window;
  }
  CPanelDeviceListHandler* List() {
    CxSkinCtrl* panel = Control(u"PanelDeviceList");
    return panel != nullptr ? dynamic_cast<CPanelDeviceListHandler*>(panel->m_pEventSink) : nullptr;
  }
  RECT RectOf(const std::u16string& name) {
    RECT r{};
    if (CxSkinCtrl* c = Control(name)) c->GetRect(&r);
    return r;
  }
  bool Checked(const std::u16string& name) {
    auto* button = Control<CxSkinButton>(name);
    return button != nullptr && button->GetCheck() != 0;
  }
  std::vector<std::string> CheckedOf(const std::array<const char16_t*, kDeviceListSize>& names) {
    std::vector<std::string> checked;
    for (const char16_t* name : names)
      if (Checked(name)) checked.push_back(Narrow(name));
    return checked;
  }
  // The library's property writes since the last ClearLog: "key [args] value".
  static std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1) writes.push_back(Narrow(entry.key) + " [" + Narrow(entry.args) + "] " + Narrow(entry.value));
    return writes;
  }
  static long ListenStarts() {
    long calls = 0;
    for (const simql::LogEntry& entry : simql::Log()) calls += entry.exportName == "RunListen2Device" ? 1 : 0;
    return calls;
  }
  static std::int32_t NumberOf(std::int32_t kind) {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.kind == kind) return endpoint.number;
    return 0;
  }
  IxSkinPanel* IconList() { return Control<IxSkinPanel>(u"PanelDeviceIconList"); }
  bool Enabled(const std::u16string& name) { return Control(name) != nullptr && Control(name)->IsEnabled(FALSE); }
  bool Shown(const std::u16string& name) { return Control(name) != nullptr && Control(name)->IsVisible(); }

  CDriverInstance* driver_ = nullptr;
};

TEST_F(DeviceList, ActiveEndpointsShowEnabledPresentOnesDisabledAndMissingOnesHidden) {
  Start(simql::Fixture::Full);
  // Two more states the library can report, on two of the card's inputs.
  simql::SetState(NumberOf(kEndpointLineIn), 3);
  simql::SetState(NumberOf(kEndpointDesktopMic), quenlink::kStateNotPresent);
  driver_->EnumerateDevices();
  List()->Refresh();
  std::set<std::int32_t> seen;
  for (int i = 0; i < kDeviceListSize; ++i) {
    const std::int32_t state = driver_->GetEndpointState(DeviceListEndpointNames[i]);
    seen.insert(state);
    const bool listed = state == 1 || state == 2 || state == 3 || state == 4 || state == 8;
    SCOPED_TRACE(Narrow(DeviceListEndpointNames[i]) + " in state " + std::to_string(state));
    EXPECT_EQ(Shown(DeviceListPanelNames[i]), listed);
    if (listed) {
      EXPECT_EQ(Enabled(DeviceListPanelNames[i]), state == 1);
    }
  }
  EXPECT_EQ(seen, (std::set<std::int32_t>{0, 1, 2, 3, 4, 8}));
}

TEST_F(DeviceList, PanelsStackOnePitchApartCentredWhenTheyFitScrolledWhenNot) {
  struct Case {
    simql::Fixture fixture;
    std::vector<std::pair<const char16_t*, int>> tops;  // shown icon panels and their tops
    int scrollSize;
  };
  const Case cases[] = {
      // Two panels fit the 340-pixel list: centred, (340 - 2 x 68) / 2 = 102 from its top.
      {simql::Fixture::Headset, {{u"PanelHeadPhone", 102}, {u"PanelMicIn", 102 + kPitch}}, 0},
      // Ten listed endpoints do not: from the top, and the list scrolls by 680 - 340 - 0.
      {simql::Fixture::Full,
       {{u"PanelSpeaker", 0}, {u"PanelSpeakerQuarter", kPitch}, {u"PanelStereoMixer", 9 * kPitch}},
       10 * kPitch - kListHeight - kMarkMargin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(simql::FixtureName(c.fixture));
    Start(c.fixture);
    EXPECT_EQ(DeviceListPanelPitch(), kPitch);
    for (const auto& [name, top] : c.tops) {
      EXPECT_TRUE(Shown(name)) << Narrow(name);
      EXPECT_EQ(RectOf(name).top, top) << Narrow(name);
    }
    EXPECT_EQ(IconList()->GetScrollSize(TRUE), c.scrollSize);
    EXPECT_EQ(IconList()->GetScrollPos(TRUE), 0);
    const bool scrolls = c.scrollSize > 0;
    EXPECT_EQ(Shown(u"ScrollUp"), scrolls);
    EXPECT_EQ(Shown(u"ScrollDown"), scrolls);
    if (scrolls) {
      EXPECT_FALSE(Enabled(u"ScrollUp"));
      EXPECT_TRUE(Enabled(u"ScrollDown"));
    }
    Restart();
  }
}

TEST_F(DeviceList, TheArrowsPageTheListAndAreDisabledAtEitherEnd) {
  Start(simql::Fixture::Full);
  const int end = IconList()->GetScrollSize(TRUE);
  // A page shorter than the list's five panels, so that paging stops between the ends.
  constexpr int kPage = 3 * kPitch;
  IconList()->SetPageSize(kPage, TRUE);
  struct Step {
    const char16_t* arrow;
    int position;
    bool upEnabled, downEnabled;
  };
  const Step steps[] = {
      {u"ScrollDown", kPage, true, true},
      {u"ScrollDown", end, true, false},
      {u"ScrollUp", end - kPage, true, true},
      {u"ScrollUp", 0, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Narrow(step.arrow) + " to " + std::to_string(step.position));
    if (!Click(step.arrow)) return;
    EXPECT_EQ(IconList()->GetScrollPos(TRUE), step.position);
    EXPECT_EQ(Enabled(u"ScrollUp"), step.upEnabled);
    EXPECT_EQ(Enabled(u"ScrollDown"), step.downEnabled);
    EXPECT_EQ(main_->Take(), std::vector<std::string>{"RefreshAll"});
  }
  // The pitch was measured once; a later layout keeps it.
  RECT moved = RectOf(u"PanelSpeakerQuarter");
  List()->Refresh();
  EXPECT_EQ(DeviceListPanelPitch(), kPitch);
  EXPECT_EQ(RectOf(u"PanelSpeakerQuarter").top - RectOf(u"PanelSpeaker").top, kPitch);
  (void)moved;
}

TEST_F(DeviceList, AClickMakesTheEndpointTheDefaultDeviceAndShowsItsVolumePanel) {
  struct Case {
    const char16_t* clicked;
    const char16_t* otherRadio;
    const char* panel;
    const char* written;  // the default-device write: the role's selector and the endpoint
    long listenStarts;
  };
  const Case cases[] = {
      // A playback endpoint: monitoring of the inputs is restored (the microphone's is on).
      {u"DefaultSpeakers", u"MenuSpeakers", "SpeakerVol", "Speaker", 1},
      // A recording endpoint: no monitoring restore.
      {u"MenuLineIn", u"DefaultLineIn", "LineInVol", "LineIn", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.clicked));
    Start(simql::Fixture::Full);
    app_->GetSettings()->MicInListenToDevice = 1;
    // The speakers are the default playback device of this machine: the headphone becomes it first.
    ASSERT_TRUE(Click(u"DefaultHeadPhone"));
    if (std::u16string(c.clicked) == u"MenuLineIn") {
      ASSERT_TRUE(Click(u"ScrollDown"));  // into view
    }
    main_->Take();
    simql::ClearLog();
    ASSERT_TRUE(Click(c.clicked));
    EXPECT_TRUE(Checked(c.clicked));
    EXPECT_TRUE(Checked(c.otherRadio));
    EXPECT_EQ(main_->Take(), (std::vector<std::string>{std::string("ShowDevicePanel ") + c.panel + " 0", "RefreshAll"}));
    std::vector<std::string> defaults;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1 && entry.key == u"DefaultDeviceControl") {
        for (const simql::EndpointInfo& endpoint : simql::Endpoints())
          if (endpoint.number == entry.device) defaults.push_back(Narrow(EndpointKindName(endpoint.kind)));
      }
    EXPECT_FALSE(defaults.empty());
    for (const std::string& endpoint : defaults) EXPECT_EQ(endpoint, c.written);
    EXPECT_EQ(ListenStarts(), c.listenStarts);
    Restart();
  }
}

// The marks show the defaults the device keeps, right after the click as when the list is shown anew:
// a default-device write the device refused leaves the mark on the old default whichever of the
// endpoint's radios was clicked (the tile still selects its panel); a write it took for the role the
// list reads moves the mark, whatever it answered for communications.
TEST_F(DeviceList, TheDefaultMarksShowTheDefaultsTheDeviceKeeps) {
  struct Case {
    const char* what;
    const char16_t* clicked;
    int refusedCall;  // of the click's two writes: 0 both, 2 the second (communications)
    const char* render;  // the default render endpoint afterwards
    const char* marked;
  };
  const Case cases[] = {
      {"refused, its mark clicked", u"DefaultHeadPhone", 0, "Speaker", "DefaultSpeakers"},
      {"refused, its tile clicked", u"MenuHeadPhone", 0, "Speaker", "DefaultSpeakers"},
      {"taken but for communications", u"DefaultHeadPhone", 2, "HeadPhone", "DefaultHeadPhone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(simql::Fixture::Full);
    simql::FailKey(u"DefaultDeviceControl",
                   simql::KeyFault{simql::kErrInjected, simql::Access::Writes, 0, c.refusedCall});
    ASSERT_TRUE(Click(c.clicked));
    const std::vector<std::string> marks{c.marked, "DefaultMicIn"};
    EXPECT_EQ(CheckedOf(DeviceListDefaultNames), marks);
    EXPECT_EQ(CheckedOf(DeviceListMenuNames), std::vector<std::string>{"MenuHeadPhone"});
    EXPECT_EQ(Narrow(driver_->GetDefaultRenderName()), c.render);
    // Shown anew, from the defaults the device reports.
    simql::WaitForEvents();
    driver_->RefreshDefaultDevices();
    List()->Refresh();
    EXPECT_EQ(CheckedOf(DeviceListDefaultNames), marks);
    EXPECT_EQ(Narrow(driver_->GetDefaultRenderName()), c.render);
    Restart();
  }
}

TEST_F(DeviceList, OneRenderAndOneCaptureMarkShowTheDefaultDevices) {
  Start(simql::Fixture::Full);
  EXPECT_EQ(CheckedOf(DeviceListDefaultNames), (std::vector<std::string>{"DefaultSpeakers", "DefaultMicIn"}));
  // Another program makes the headphone the default playback device.
  simql::SetDefault(NumberOf(kEndpointHeadPhone), quenlink::kRoleConsole);
  simql::SetDefault(NumberOf(kEndpointHeadPhone), quenlink::kRoleMultimedia);
  driver_->RefreshDefaultDevices();
  List()->ShowDefaultMarks(TRUE);
  EXPECT_EQ(CheckedOf(DeviceListDefaultNames), (std::vector<std::string>{"DefaultHeadPhone", "DefaultMicIn"}));
  // Without a recording device every capture mark is cleared.
  for (const simql::EndpointInfo& endpoint : simql::Endpoints())
    if (endpoint.flow == quenlink::kFlowCapture) simql::Remove(endpoint.number);
  driver_->EnumerateDevices();
  List()->ShowDefaultMarks(TRUE);
  EXPECT_EQ(CheckedOf(DeviceListDefaultNames), (std::vector<std::string>{"DefaultHeadPhone"}));
}

TEST_F(DeviceList, TheCurrentDevicesTileIsSelected) {
  Start(simql::Fixture::Full);
  for (const char16_t* panel : {u"LineInVol", u"HeadPhoneVol"}) {
    ASSERT_NE(driver_->SelectCurrentDevice(panel), 0);
    List()->SelectCurrentDevice();
    const std::string endpoint = Narrow(driver_->GetCurrentDeviceName());
    EXPECT_EQ(CheckedOf(DeviceListMenuNames), std::vector<std::string>{"Menu" + endpoint});
  }
}

TEST_F(DeviceList, VisibleCaptionsGainTheDeviceNameOnceInTheirTooltips) {
  Start(simql::Fixture::Headset);
  const std::u16string device = app_->GetSettings()->GetAudioDevice();
  ASSERT_FALSE(device.empty());
  const auto tip = [this](const std::u16string& panel) -> std::u16string {
    CLayerWnd* caption = Control(panel)->GetFirstChild();
    for (const auto& tool : static_cast<CxSkinDialog*>(AfxGetApp()->m_pMainWnd)->GetToolTip()->Tools())
      if (tool->layer == caption) return tool->text;
    return u"(no tool)";
  };
  auto* micCaption = dynamic_cast<CxSkinCtrl*>(Control(u"PanelMicIn")->GetFirstChild());
  // A text with a parenthesis stays as it is.
  micCaption->SetTooltip(u"Microphone (front)");
  micCaption->UpdateToolTipText(u"Microphone (front)");
  List()->UpdateCaptions();
  List()->UpdateCaptions();
  EXPECT_EQ(tip(u"PanelHeadPhone"), u"Headphones(" + device + u")");
  EXPECT_EQ(tip(u"PanelMicIn"), u"Microphone (front)");
  EXPECT_EQ(tip(u"PanelSpeaker"), u"Speakers");  // hidden on the headset
}

// ---- jack menus ------------------------------------------------------------------------------------

class JackMenu : public DeviceList {
 protected:
  std::vector<std::string> Items() {
    std::vector<std::string> names;
    CxSkinMenu* menu = List()->GetJackMenu();
    for (int i = 0; menu != nullptr && menu->GetItem(i) != nullptr; ++i) names.push_back(Narrow(menu->GetItem(i)->GetName()));
    return names;
  }
  bool MenuShown() {
    CxSkinMenu* menu = List()->GetJackMenu();
    return menu != nullptr && menu->m_hWnd != nullptr && menu->IsWindowVisible();
  }
  int IndexOf(const std::string& item) {
    const std::vector<std::string> items = Items();
    return static_cast<int>(std::find(items.begin(), items.end(), item) - items.begin());
  }
};

// The headset's headphone keeps its volume, format, channel, equalizer, environment, channel-copy and
// headphone-virtualizer items; the other makers' surround and the microphone features are gone, the
// two effects-program items stay. The main window's tooltips are
// off while the menu shows.
TEST_F(JackMenu, ARightOrDoubleClickOpensTheEndpointsMenuWithoutWhatItLacks) {
  const std::vector<std::string> headphone = {"HeadPhoneVol", "HeadPhoneSamplingRate", "HeadPhoneSetting",
                                              "HeadPhoneEQ", "HeadPhoneHWEQ", "HeadPhoneEM", "HeadPhoneAmbiora",
                                              "HeadPhoneDolbyHPV2",
                                              "NahimicAudioEffects", "NahimicMicEffects"};
  for (const bool doubleClick : {false, true}) {
    SCOPED_TRACE(doubleClick ? "double click" : "right click");
    Start(simql::Fixture::Headset);
    std::string why;
    if (doubleClick) {
      EXPECT_TRUE(input.DoubleClick(u"MenuHeadPhone", &why)) << why;
    } else {
      ASSERT_TRUE(Click(u"MenuHeadPhone", wwin::Button::Right));
    }
    ASSERT_TRUE(MenuShown());
    EXPECT_EQ(List()->GetJackMenu()->MenuName(), u"MenuHeadPhone");
    EXPECT_EQ(Items(), headphone);
    const std::vector<std::string> calls = main_->Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "EnableTooltips 0"), calls.end());
    Restart();
  }
}

// The chosen item's panel through the main handler, also when showing it closes the menu from inside
// the menu's own call: the menu and its handler are deleted once that call is over (the address
// sanitizer watches), and the next opening works.
TEST_F(JackMenu, AChosenItemShowsItsPanelAndMayCloseTheMenuUnderItsOwnCall) {
  struct Case {
    const char* item;
    bool closesPopups;
  };
  const Case cases[] = {{"HeadPhoneEQ", false}, {"HeadPhoneVol", true}, {"NahimicAudioEffects", true}};
  Start(simql::Fixture::Headset);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(Click(u"MenuHeadPhone", wwin::Button::Right));
    ASSERT_TRUE(MenuShown());
    main_->closePopupsOnShow = c.closesPopups;
    main_->Take();
    const HWND window = List()->GetJackMenu()->m_hWnd;
    std::string why;
    ASSERT_TRUE(input.ChooseMenuItem(u"MenuHeadPhone", IndexOf(c.item), &why)) << why;
    uitest::Pump();
    const std::vector<std::string> calls = main_->Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::string("ShowDevicePanel ") + c.item + " 0"), calls.end());
    EXPECT_EQ(List()->GetJackMenu() == nullptr, c.closesPopups);
    EXPECT_EQ(::IsWindow(window) == FALSE, c.closesPopups);  // a closed menu is gone, a dismissed one kept
    EXPECT_FALSE(MenuShown());
  }
  main_->closePopupsOnShow = false;
}

// Opening another menu closes the first; a close from outside and one with nothing open are quiet;
// a menu whose markup is missing is not shown.
TEST_F(JackMenu, OneMenuAtATimeAndAMissingMarkupShowsNothing) {
  Start(simql::Fixture::Full);
  ASSERT_TRUE(Click(u"MenuSpeakers", wwin::Button::Right));
  CxSkinMenu* first = List()->GetJackMenu();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(Click(u"MenuHeadPhone", wwin::Button::Right));
  EXPECT_NE(List()->GetJackMenu(), nullptr);
  EXPECT_EQ(List()->GetJackMenu()->MenuName(), u"MenuHeadPhone");
  List()->CloseJackMenu();
  EXPECT_EQ(List()->GetJackMenu(), nullptr);
  List()->CloseJackMenu();
  fs::remove(Host("Skin/Panorel/MenuSpeakers.zml"));
  ASSERT_TRUE(Click(u"MenuSpeakers", wwin::Button::Right));
  EXPECT_EQ(List()->GetJackMenu(), nullptr);
  // Other controls open nothing.
  EXPECT_FALSE(List()->OnRClick(u"DefaultSpeakers"));
  EXPECT_EQ(List()->GetJackMenu(), nullptr);
}

// On a machine whose every endpoint is active and offers every feature, every item a jack menu offers leads to a device
// panel the skin has: its markup file in the skin folder and a row of the handler factory. So the rear
// speakers offer no sampling rate (the factory makes no handler for it) and the display output no
// equaliser (the skin has no such panel), while their panels that exist stay.
TEST_F(JackMenu, EveryItemOfferedLeadsToAPanelTheSkinHas) {
  simql::Install(simql::Fixture::Full);
  std::string state = simql::StateText();
  const auto replaceLines = [&state](const std::string& field, const std::string& line) {
    for (std::size_t at = state.find("\n" + field); at != std::string::npos; at = state.find("\n" + field, at + 1))
      state.replace(at + 1, state.find('\n', at + 1) - at - 1, line);
  };
  replaceLines("words ", "words -1 -1 -1");
  replaceLines("state ", "state 1");
  std::string error;
  ASSERT_TRUE(simql::InstallFromStateText(state, &error)) << error;
  simbtn::Install();
  driver_ = GetDriverInstance();
  driver_->EnumerateDevices();
  OpenMainWindow();

  std::set<std::string> offered;
  for (const char16_t* menu : DeviceListMenuNames) {
    SCOPED_TRACE(Narrow(menu));
    EXPECT_TRUE(List()->OnRClick(menu));
    for (const std::string& item : Items()) {
      offered.insert(item);
      if (item == "NahimicAudioEffects" || item == "NahimicMicEffects") continue;
      EXPECT_TRUE(fs::exists(kImage / "Skin" / "Panorel" / ("apo" + item + ".zml"))) << item << " has no markup";
      EXPECT_TRUE(HasHandlerRow(wtext::FromUtf8(item))) << item << " has no handler";
    }
  }
  for (const char* item : {"SpeakerQuarterSamplingRate", "HDMIEQ"}) EXPECT_EQ(offered.count(item), 0u) << item;
  for (const char* item : {"SpeakerQuarterVol", "SpeakerQuarterEQ", "HDMIVol", "HDMISamplingRate", "SpeakerSamplingRate"})
    EXPECT_EQ(offered.count(item), 1u) << item;
}

}  // namespace
