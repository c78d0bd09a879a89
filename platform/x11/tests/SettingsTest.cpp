// The desktop's drag threshold: the one a settings manager publishes (XSETTINGS, Net/DndDragThreshold),
// else 8 pixels, given to the window layer when the presenter opens and whenever the manager changes
// it, starts or ends; and the reading of the settings property, whose lengths and counts are checked
// before they are used.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "SettingsManager.h"
#include "state.h"

namespace {

using namespace x11test;

constexpr const char* kThreshold = "Net/DndDragThreshold";

// The layer's threshold: SM_CXDRAG is the drag rectangle, twice it, centred on the press.
int LayerThreshold() { return GetSystemMetrics(SM_CXDRAG) / 2; }

std::vector<unsigned char> WithThreshold(std::int32_t pixels, std::uint32_t serial, bool mostFirst = false) {
  return SettingsProperty({{"Net/ThemeName", 0, "Adwaita"}, {kThreshold, pixels}, {"Net/CursorBlink", 1}}, serial,
                          mostFirst);
}

class X11Settings : public X11Desktop {
 protected:
  void TearDown() override {
    settings_.Stop();
    X11Desktop::TearDown();
  }
  // Pumps until the layer's threshold is `pixels`.
  bool ThresholdBecomes(int pixels) {
    return PumpUntil([&] { return LayerThreshold() == pixels; });
  }

  SettingsManager settings_;
};

// A settings manager that runs before the program opens.
class X11SettingsAtStart : public X11Settings {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(X11Settings::StartDesktop());
    std::string error;
    ASSERT_TRUE(settings_.Start(display_, WithThreshold(12, 1), &error)) << error;
  }
};

TEST_F(X11Settings, TheDragThresholdIsTheSettingsManagersWhileOneRunsElseEightPixels) {
  EXPECT_EQ(LayerThreshold(), 8) << "no settings manager: the desktop's 8 pixels";
  std::string error;
  ASSERT_TRUE(settings_.Start(display_, WithThreshold(12, 1), &error)) << error;
  EXPECT_TRUE(ThresholdBecomes(12)) << "a manager that starts while the program runs";
  struct Step {
    const char* name;
    std::vector<unsigned char> property;
    int threshold;
  };
  std::vector<unsigned char> cut = WithThreshold(20, 6);
  cut.resize(cut.size() - 2);
  const Step steps[] = {
      {"changed", WithThreshold(5, 2), 5},
      {"no threshold among the settings", SettingsProperty({{"Net/CursorBlink", 0}}, 3), 8},
      {"most significant byte first", WithThreshold(3, 4, true), 3},
      {"below one pixel", WithThreshold(0, 5), 8},
      {"back", WithThreshold(16, 6), 16},
      {"a property cut short", cut, 8},
      {"after it, a sound one", WithThreshold(4, 7), 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    settings_.Publish(step.property);
    EXPECT_TRUE(ThresholdBecomes(step.threshold)) << LayerThreshold();
  }
  settings_.Stop();
  EXPECT_TRUE(ThresholdBecomes(8)) << "the manager ended";
  ASSERT_TRUE(settings_.Start(display_, WithThreshold(6, 1), &error)) << error;
  EXPECT_TRUE(ThresholdBecomes(6)) << "another one started";
}

TEST_F(X11SettingsAtStart, AManagerRunningWhenTheProgramOpensGivesItsThresholdAtOnceUntilThePresenterCloses) {
  EXPECT_EQ(LayerThreshold(), 12);
  wwin::SetPresenter(nullptr);
  presenter_.reset();
  EXPECT_EQ(LayerThreshold(), wwin::Parameters{}.dragThreshold) << "the layer's own once the desktop is gone";
}

// The property as the protocol lays it out, little-endian, from raw pieces: a setting of any type.
std::vector<unsigned char> Raw(std::uint32_t count, const std::vector<std::vector<unsigned char>>& settings) {
  std::vector<unsigned char> out{0, 0, 0, 0, 1, 0, 0, 0};
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(count >> shift));
  for (const auto& setting : settings) out.insert(out.end(), setting.begin(), setting.end());
  return out;
}

// A setting's head: type, name "ab" (padded), the serial of its last change.
std::vector<unsigned char> Head(unsigned char type) { return {type, 0, 2, 0, 'a', 'b', 0, 0, 1, 0, 0, 0}; }

std::vector<unsigned char> Join(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(XSettingsProperty, AnIntegerIsReadOnlyFromAPropertyThatHoldsWhatItsLengthsAndCountsSay) {
  const std::vector<unsigned char> sound = WithThreshold(11, 9);
  const std::vector<unsigned char> threshold = SettingsProperty({{kThreshold, 11}}, 1);
  const std::vector<unsigned char> afterThem(threshold.begin() + 12, threshold.end());  // the setting alone
  const std::vector<unsigned char> colour = Join(Head(2), {1, 0, 2, 0, 3, 0, 4, 0});
  const std::vector<unsigned char> text = Join(Head(1), {3, 0, 0, 0, 'x', 'y', 'z', 0});
  struct Case {
    const char* name;
    std::vector<unsigned char> property;
    std::optional<int> value;
  };
  std::vector<unsigned char> cutName = threshold;
  cutName.resize(16);
  const Case cases[] = {
      {"between a string and another integer", sound, 11},
      {"most significant byte first", WithThreshold(-3, 2, true), -3},
      {"after a colour and a string", Raw(3, {colour, text, afterThem}), 11},
      {"a string of that name", SettingsProperty({{kThreshold, 0, "11"}}, 1), std::nullopt},
      {"not among them", SettingsProperty({{"Net/DoubleClickTime", 400}}, 1), std::nullopt},
      {"no settings", Raw(0, {}), std::nullopt},
      {"empty", {}, std::nullopt},
      {"a byte order of neither kind", Join({2}, std::vector<unsigned char>(sound.begin() + 1, sound.end())),
       std::nullopt},
      {"cut in its head", std::vector<unsigned char>(sound.begin(), sound.begin() + 10), std::nullopt},
      {"cut in the name", cutName, std::nullopt},
      {"cut in the value", std::vector<unsigned char>(threshold.begin(), threshold.end() - 1), std::nullopt},
      {"more settings counted than held", Raw(2, {afterThem}), std::nullopt},
      {"as many as 4 Gi counted", Raw(0xFFFFFFFFu, {afterThem}), std::nullopt},
      {"a string longer than the property", Raw(2, {Join(Head(1), {0xF0, 0xFF, 0xFF, 0xFF}), afterThem}),
       std::nullopt},
      {"a name longer than the property", Raw(1, {{0, 0, 0xFF, 0xFF, 'N', 'e', 't', '/'}}), std::nullopt},
      {"a type the protocol lacks", Raw(2, {Join(Head(7), {0, 0, 0, 0}), afterThem}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wx11::IntegerSetting(c.property, kThreshold), c.value);
  }
}

}  // namespace
