// The format panels: the accepted rates packed into the first places, the current rate and depth,
// the pass-through modes, the bit depth choices and what a click writes and reports.

#include "DevicePanelFixture.h"
#include "panels/SamplingRateHandler.h"

namespace sampling_rate_test {

// The markup's places of the rate canvases, in the order they are captured.
constexpr POINT kPlaces[] = {{20, 38}, {156, 38}, {20, 66}, {156, 66}, {20, 94}, {156, 94}, {20, 122}};
const std::vector<int> kAllRates = {44100, 48000, 88200, 96000, 176400, 192000, 384000};

class SamplingRate : public DevicePanel {
 protected:
  // The card's speakers with the rates, depths and capabilities given.
  static simql::EndpointSpec Speaker(std::vector<std::int32_t> rates, std::vector<std::int32_t> bits = {16, 24}) {
    simql::EndpointSpec speaker = simql::FixtureEndpoints(simql::Fixture::Full)[0];
    speaker.sampleRates = std::move(rates);
    speaker.bitDepths = std::move(bits);
    return speaker;
  }
  // The place index of each shown rate canvas (-1 hidden, -2 shown elsewhere), in rate order.
  std::vector<int> RatePlaces() const {
    std::vector<int> places;
    for (const SamplingRateRow& row : SamplingRateTable) {
      const std::u16string canvas(row.canvas);
      if (!Shown(canvas)) {
        places.push_back(-1);
        continue;
      }
      const POINT at = Corner(canvas);
      int place = -2;
      for (int i = 0; i < 7; ++i)
        if (kPlaces[i].x == at.x && kPlaces[i].y == at.y) place = i;
      places.push_back(place);
    }
    return places;
  }
  // The pictures shown now.
  std::vector<std::string> Pictures() const {
    std::vector<std::string> shown;
    for (const SamplingRateRow& row : SamplingRateTable)
      if (Shown(std::u16string(row.diagram))) shown.push_back(Narrow(row.diagram));
    for (const char16_t* depth : {u"Diagram16Bits", u"Diagram24Bits", u"Diagram32Bits"})
      if (Shown(depth)) shown.push_back(Narrow(depth));
    return shown;
  }
  // The format queries since the log was cleared.
  static std::vector<std::string> Queries() {
    std::vector<std::string> queries;
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.key == u"IsSupportFormat") queries.push_back(Narrow(entry.args));
    return queries;
  }
};

TEST_F(SamplingRate, TheAcceptedRatesFillTheFirstPlacesInRateOrder) {
  Machine({Speaker({44100, 48000, 96000})});
  ASSERT_NE(Show(u"SpeakerSamplingRate"), nullptr);
  EXPECT_EQ(RatePlaces(), (std::vector<int>{0, 1, -1, 2, -1, -1, -1}));
  EXPECT_TRUE(Checked(u"Hz48000"));
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"Diagram48000", "Diagram16Bits"}));
  simql::ClearLog();
  handler_->Refresh();
  EXPECT_EQ(Queries().front(), "8ch 16bit 44100Hz");  // the device's channels and depth
}

// The device's offer changes while the panel lives: a rate it now accepts is shown at its place.
TEST_F(SamplingRate, ARateTheDeviceComesToAcceptIsShownWhereItIsPlaced) {
  Machine({Speaker(kAllRates)});
  simql::FailKey(u"IsSupportFormat", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  ASSERT_NE(Show(u"SpeakerSamplingRate"), nullptr);
  EXPECT_EQ(RatePlaces(), std::vector<int>(7, -1));
  EXPECT_FALSE(Shown(u"DiagramBits"));
  simql::ClearFaults();
  handler_->Refresh();
  EXPECT_EQ(RatePlaces(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Corner(u"Canvas48000").x, kPlaces[1].x);  // packed: the second rate in the second place
}

// A canvas the markup lacked when the places were taken leaves its place unset: no canvas goes there,
// and the rates fill the places that are set.
TEST_F(SamplingRate, ACanvasMissingAtTheStartLeavesItsPlaceEmpty) {
  Machine({Speaker(kAllRates)});
  simql::FailKey(u"IsSupportFormat", simql::KeyFault{simql::kErrInjected, simql::Access::Reads});
  ASSERT_NE(Show(u"SpeakerSamplingRate"), nullptr);  // every canvas hidden where the markup put it
  simql::ClearFaults();
  Control(u"Canvas96000")->SetName(u"Elsewhere");
  CSamplingRateHandler fresh;
  fresh.SetPanel(static_cast<CBaseHandler*>(handler_)->GetPanel());
  fresh.Refresh();
  EXPECT_EQ(RatePlaces(), (std::vector<int>{0, 2, 3, -1, 4, 5, 6}));
  fresh.SetPanel(nullptr);
}

TEST_F(SamplingRate, TheCurrentFormatIsSelectedAndPictured) {
  const struct {
    const char* trace;
    simql::EndpointSpec spec;
    const char16_t* rate;
    std::vector<std::string> radios;  // the checked ones
    std::vector<std::string> pictures;
    bool depthsShown;
  } rows[] = {
      // A rate the panel has no radio for is shown by none, nor by a picture.
      {"32000 Hz: no row", Speaker({32000, 44100}), u"32000", {"BitDepth16"}, {"Diagram16Bits"}, true},
      {"one depth", Speaker({44100, 48000}, {16}), u"44100", {"Hz44100", "BitDepth16"},
       {"Diagram44100", "Diagram16Bits"}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.trace);
    simql::EndpointSpec spec = row.spec;
    spec.presets = {{u"DevSampleRateControl", 0, row.rate}};
    Machine({spec});
    ASSERT_NE(Show(u"SpeakerSamplingRate"), nullptr);
    std::vector<std::string> radios;
    for (const char16_t* radio : {u"Hz44100", u"Hz48000", u"DolbyDigitalLive", u"DTSInteractive", u"BitDepth16",
                                  u"BitDepth24", u"BitDepth32"})
      if (Checked(radio)) radios.push_back(Narrow(radio));
    EXPECT_EQ(radios, row.radios);
    EXPECT_EQ(Pictures(), row.pictures);
    for (const char16_t* depth : {u"Canvas16", u"Canvas24", u"DiagramBits"}) EXPECT_EQ(Shown(depth), row.depthsShown);
    EXPECT_FALSE(Shown(u"Canvas32"));
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }
}

// The digital output offers both pass-through modes: one that is on is selected and the bit depth
// cannot be chosen; DTS Interactive first, and then the Dolby canvas is left as it was.
TEST_F(SamplingRate, APassThroughModeThatIsOnReplacesTheRateAndGreysTheDepth) {
  Machine(simql::Fixture::Full);
  const std::int32_t digital = Number(kEndpointSPDIFOut);
  const struct {
    const char16_t* dolby;
    const char16_t* dts;
    std::string selected;
    bool depthEnabled;
  } rows[] = {
      {u"0", u"0", "Hz48000", true},
      {u"1", u"0", "DolbyDigitalLive", false},
      {u"1", u"1", "DTSInteractive", false},
  };
  ASSERT_NE(Show(u"SPDIFOutSamplingRate"), nullptr);
  EXPECT_TRUE(Shown(u"CanvasDolbyDigitalLive"));
  EXPECT_TRUE(Shown(u"CanvasDTSInteractive"));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selected);
    ASSERT_TRUE(simql::ExternalChange(digital, u"DolbyDigitalLiveControl", 0, row.dolby));
    ASSERT_TRUE(simql::ExternalChange(digital, u"DTSInteractiveControl", 0, row.dts));
    Control(u"CanvasDolbyDigitalLive")->SetVisible(FALSE, FALSE);  // to see whether it is touched
    handler_->Refresh();
    EXPECT_TRUE(Checked(std::u16string(row.selected.begin(), row.selected.end())));
    EXPECT_EQ(Control(u"CanvasBitDepth")->IsEnabled() != 0, row.depthEnabled);
    EXPECT_EQ(Shown(u"CanvasDolbyDigitalLive"), row.selected != "DTSInteractive");
  }
  // The speakers have neither mode.
  ASSERT_NE(Show(u"SpeakerSamplingRate"), nullptr);
  EXPECT_FALSE(Shown(u"CanvasDolbyDigitalLive"));
  EXPECT_FALSE(Shown(u"CanvasDTSInteractive"));
}

// Right after a pass-through choice the panel shows what it shows when it is loaded anew: the mode
// chosen, no rate, and the depths the device offers (16 and 24 bits here) greyed; never a depth it
// does not offer.
TEST_F(SamplingRate, APassThroughChoiceShowsThePanelAsShownAnew) {
  Machine(simql::Fixture::Full);
  const auto look = [this] {
    std::vector<std::string> seen;
    for (const char16_t* radio : {u"Hz44100", u"Hz48000", u"Hz96000", u"DolbyDigitalLive", u"DTSInteractive"})
      if (Checked(radio)) seen.push_back(Narrow(radio) + " chosen");
    for (const char16_t* canvas : {u"Canvas16", u"Canvas24", u"Canvas32", u"DiagramBits"})
      if (Shown(canvas)) seen.push_back(Narrow(canvas) + " shown");
    seen.push_back(Control(u"CanvasBitDepth")->IsEnabled() ? "depths enabled" : "depths greyed");
    return seen;
  };
  for (const char16_t* mode : {u"DolbyDigitalLive", u"DTSInteractive"}) {
    SCOPED_TRACE(Narrow(mode));
    ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSPDIFOut), u"DolbyDigitalLiveControl", 0, u"0"));
    ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSPDIFOut), u"DTSInteractiveControl", 0, u"0"));
    ASSERT_NE(Show(u"SPDIFOutSamplingRate"), nullptr);
    Click(mode);
    const std::vector<std::string> after = look();
    EXPECT_EQ(after, (std::vector<std::string>{Narrow(mode) + " chosen", "Canvas16 shown", "Canvas24 shown",
                                               "DiagramBits shown", "depths greyed"}));
    ASSERT_NE(Show(u"SPDIFOutSamplingRate"), nullptr);
    EXPECT_EQ(look(), after);
  }
}

TEST_F(SamplingRate, ClicksWriteTheFormatAndReportEveryKey) {
  Machine(simql::Fixture::Full);
  ASSERT_NE(Show(u"SpeakerSamplingRate"), nullptr);
  const std::vector<std::string> keys = {"OnPropertyChanged DevSampleRateControl 1",
                                         "OnPropertyChanged DolbyDigitalLiveControl 1",
                                         "OnPropertyChanged DTSInteractiveControl 1"};
  simql::ClearLog();
  // The choice itself asks the depths at the current rate, not the rates (the panel's refresh once the
  // write settles asks them all).
  EXPECT_EQ(handler_->OnClick(u"BitDepth24"), TRUE);
  EXPECT_EQ(Queries().size(), 3u);
  EXPECT_EQ(Writes(), std::vector<std::string>{"DevBitDepthControl 24"});
  std::vector<std::string> reports = {"OnPropertyChanged DevBitDepthControl 0"};
  reports.insert(reports.end(), keys.begin(), keys.end());
  EXPECT_EQ(main_->Take(), reports);
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"Diagram48000", "Diagram24Bits"}));

  Click(u"Hz96000");
  EXPECT_EQ(Writes(), std::vector<std::string>{"DevSampleRateControl 96000"});
  reports = {"OnPropertyChanged DevSampleRateControl 1"};
  reports.insert(reports.end(), keys.begin(), keys.end());
  EXPECT_EQ(main_->Take(), reports);
  EXPECT_EQ(Pictures(), (std::vector<std::string>{"Diagram96000", "Diagram24Bits"}));

  EXPECT_EQ(handler_->OnClick(u"Canvas96000"), FALSE);
  EXPECT_EQ(main_->Take(), std::vector<std::string>{});
  EXPECT_FALSE(CSettleByMessage::ShowsOutsideChange(*handler_));
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointSpeaker), u"DevBitDepthControl", 0, u"32"));
  EXPECT_TRUE(CSettleByMessage::ShowsOutsideChange(*handler_));
}

// An input has no channel-count control: its formats are asked for stereo, not for 0 channels.
TEST_F(SamplingRate, AnInputsFormatsAreAskedForTwoChannels) {
  Machine(simql::Fixture::Headset);
  simql::ClearLog();
  ASSERT_NE(Show(u"MicInSamplingRate"), nullptr);
  EXPECT_EQ(RatePlaces(), (std::vector<int>{0, 1, -1, -1, -1, -1, -1}));
  handler_->Refresh();
  EXPECT_EQ(Queries().front(), "2ch 16bit 44100Hz");
}

}  // namespace sampling_rate_test
