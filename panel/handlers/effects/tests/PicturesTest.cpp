// The effect panels as the user sees them, against stored pictures: a panel in use, a panel with its
// effect off (greyed) and a stereo-only panel on a six-channel output (its warning).

#include "EffectRig.h"

namespace effects_test::pictures {

constexpr std::int32_t kHeadPhone = kEndpointHeadPhone;

class Pictures : public EffectRig {
 public:
  void ExpectPicture(const char* reference) {
    uitest::Pump();
    const std::string path = std::string(CORVANE_EFFECT_REFERENCES) + "/" + reference + ".png";
    const uitest::Comparison c = uitest::CompareWithReference(Frame(), path, uitest::Tolerance::Text);
    EXPECT_TRUE(c.same) << c.message;
  }
};

TEST_F(Pictures, DolbyPanelInUseGreyedAndWarning) {
  Set(kHeadPhone, u"Enable_DHDVS_LFX", u"1");
  Set(kHeadPhone, u"DHDVS_USEDH", u"1");
  Set(kHeadPhone, u"DH_Mode", u"1");
  Open(u"HeadPhoneDolbyHPVS");
  ExpectPicture("dolby-default");
  Set(kHeadPhone, u"Enable_DHDVS_LFX", u"0");
  Reread();
  ExpectPicture("dolby-greyed");
  Set(kHeadPhone, u"DevChannelNumControl", u"6");
  Reread();
  ExpectPicture("dolby-warning");
}

}  // namespace effects_test::pictures
