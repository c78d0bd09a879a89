// A level or choice the device refuses never stays on a device panel: once the refused write settles
// the slider, dB box or list shows what the device keeps, as the panel's refresh shows it.

#include <cstdio>
#include <functional>

#include "DevicePanelFixture.h"

namespace refused_writes_test {

class RefusedWrites : public DevicePanel {
 public:
  struct Row {
    const char* what;
    std::vector<simql::EndpointSpec> machine;
    const char16_t* panel;
    const char16_t* refused;  // the key the device refuses
    std::function<void(RefusedWrites&)> action;
    std::vector<std::string> looks;  // "<control> pos|text|sel <what it shows>"
  };

  void Run(const Row& row) {
    SCOPED_TRACE(row.what);
    Machine(row.machine);
    ASSERT_NE(Show(row.panel), nullptr);
    simql::FailKey(row.refused, simql::KeyFault{simql::kErrInjected, simql::Access::Writes});
    row.action(*this);
    EXPECT_NE(Writes(), std::vector<std::string>{});
    for (const std::string& look : row.looks) EXPECT_EQ(Look(look.substr(0, look.find(' '))), look);
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }

  // What a slider, dB box or list shows.
  std::string Look(const std::string& name) const {
    CxSkinCtrl* control = Control(wtext::FromUtf8(name));
    if (auto* list = dynamic_cast<CxSkinComboBox*>(control)) return name + " sel " + std::to_string(list->GetCurSel());
    if (auto* slider = dynamic_cast<CxSkinSlider*>(control)) {
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(slider->GetPos()));
      return name + " pos " + text;
    }
    if (auto* box = dynamic_cast<IxSkinTextBox*>(control)) return name + " text " + Narrow(box->GetText());
    return name + " missing";
  }

  // The list's item chosen with the mouse.
  static std::function<void(RefusedWrites&)> Chooses(const char16_t* name, int index) {
    return [name, index](RefusedWrites& rig) {
      std::string why;
      ASSERT_TRUE(rig.input_.Choose(name, index, &why)) << why;
    };
  }
  // The slider dragged there: it moves, then reports the position.
  static std::function<void(RefusedWrites&)> Drags(const char16_t* name, float position) {
    return [name, position](RefusedWrites& rig) {
      rig.Control<CxSkinSlider>(name)->SetPos(position, FALSE);
      rig.handler_->OnValueChanged(name, position, TRUE);
    };
  }
  // The dB box typed into and Enter pressed: it shows the text, then reports it.
  static std::function<void(RefusedWrites&)> Types(const char16_t* name, const char16_t* text) {
    return [name, text](RefusedWrites& rig) {
      rig.Control<IxSkinTextBox>(name)->SetText(text, FALSE);
      rig.handler_->OnEnter(name, text);
    };
  }
};

TEST_F(RefusedWrites, TheControlShowsWhatTheDeviceKeeps) {
  const simql::EndpointSpec headset = simql::FixtureEndpoints(simql::Fixture::Headset)[0];
  simql::EndpointSpec amplified = headset;
  amplified.presets = {{u"HPAmplifierControl", 0, u"6"}};
  const std::vector<simql::EndpointSpec> full = simql::FixtureEndpoints(simql::Fixture::Full);
  const Row rows[] = {
      {"the headphone amplifier's gain", {amplified}, u"HeadPhoneSetting", u"HPAmplifierControl",
       Chooses(u"Amplifier", 5), {"Amplifier sel 3"}},
      // The balance lock is on: the partner's write is refused too.
      {"the headphone's left level dragged", {headset}, u"HeadPhoneVol", u"VolumeScalarControl",
       Drags(u"LeftChannel", 90), {"LeftChannel pos 75", "LdB text -15.00", "RightChannel pos 75", "RdB text -15.00"}},
      {"the headphone's left level typed", {headset}, u"HeadPhoneVol", u"VolumeControl", Types(u"LdB", u"-30"),
       {"LdB text -15.00", "LeftChannel pos 75", "RdB text -15.00", "RightChannel pos 75"}},
      {"the speakers' master level dragged", full, u"SpeakerVol", u"VolumeScalarControl", Drags(u"MasterVol", 30),
       {"MasterVol pos 75", "MasterdB text -15.00"}},
  };
  for (const Row& row : rows) Run(row);
}

// A locked pair moves only with its channel: when the device refuses the level of the channel the user
// moved (the first write of the gesture; it would take every later one), the partner is not written and
// both show what the device keeps.
TEST_F(RefusedWrites, ALockedPartnerFollowsOnlyALevelTheDeviceTook) {
  struct Case {
    const char* what;
    simql::Fixture machine;
    const char16_t* panel;
    std::function<void(RefusedWrites&)> action;
    std::vector<std::string> writes;
    std::vector<std::string> looks;
  };
  const Case cases[] = {
      {"the headphone's left level dragged", simql::Fixture::Headset, u"HeadPhoneVol", Drags(u"LeftChannel", 90),
       {"VolumeScalarControl channel=0 0.900000 refused"},
       {"LeftChannel pos 75", "LdB text -15.00", "RightChannel pos 75", "RdB text -15.00"}},
      {"the microphone's right level typed", simql::Fixture::Headset, u"MicInVol", Types(u"RdB", u"-17"),
       {"VolumeControl channel=1 -17.000000 refused"},
       {"RdB text -15.00", "RightChannel pos 75", "LdB text -15.00", "LeftChannel pos 75"}},
      {"the speakers' front left level dragged", simql::Fixture::Full, u"SpeakerVol", Drags(u"FrontLeft", 90),
       {"VolumeScalarControl channel=0 0.900000 refused", "VolumeScalarControl channel=-1 0.750000"},
       {"FrontLeft pos 75", "FrontRight pos 75", "RFdB text -15.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Machine(c.machine);
    ASSERT_NE(Show(c.panel), nullptr);
    const std::u16string balance = c.panel == std::u16string(u"SpeakerVol") ? u"FrontBalance" : u"Balance";
    if (!Checked(balance)) Click(balance);
    ASSERT_TRUE(Checked(balance));
    Writes();
    simql::RefuseWrites(simql::WriteRefusal::OnlyFirst);
    c.action(*this);
    EXPECT_EQ(Writes(), c.writes);
    for (const std::string& look : c.looks) EXPECT_EQ(Look(look.substr(0, look.find(' '))), look);
    simql::RefuseWrites(simql::WriteRefusal::None);
    window_.reset();
    driver_->Release();
    simbtn::Reset();
  }
}

}  // namespace refused_writes_test
