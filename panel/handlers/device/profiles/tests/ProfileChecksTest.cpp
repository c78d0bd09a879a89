/*
 * Feeds markup to the two profile checks and compares the verdict and the refusal text with a
 * table. Settings markup is written to a file, loaded as a tree and checked from its root, whereas
 * an item file is checked by its path, so that reading and parsing errors are part of the verdict.
 * A row without a reason has to be accepted; any other has to be refused with a text that contains
 * the reason. The last test runs the item check on the files the program ships.
 */
#include <filesystem>

#include "ProfileTestKit.h"
#include "profiles/ProfileChecks.h"

namespace {

using ProfileChecks = ProfileEngineFixture;

// One bad property refuses the whole tree. The rows also fix how a property is read: UIName gives
// the key when Name is empty, keys are case-sensitive, and the key's catalogue type decides which
// values pass. Integers end at the 32-bit limits, so 2147483647 passes and 2147483648 does not.
// Floats have to fit a float, so 3.4e38 passes and 1e40 does not. One leading plus sign is
// allowed, two are not.
TEST_F(ProfileChecks, SettingsTreesPassWholeOrNotAtAll) {
  std::string atLimit, pastLimit;
  // The same key 4096 times: repeats are accepted, and the limit itself still passes.
  for (int i = 0; i < 4096; ++i) atLimit += "<Property Name=\"EQ_Slider1\" Value=\"0\" />";
  // Property 4097 has no attributes and is accepted when alone, so only the count can refuse this
  // tree.
  pastLimit = atLimit + "<Property />";  // counted although the walk ignores it
  const struct {
    std::string body;    // inside <Profile><Endpoint Name="Speakers" DataFlow="Out">
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"<Property Name=\"EQ_Slider1\" Value=\"-12\" ValueType=\"\" ArgsType=\"\" />", nullptr},
      {"<Property Name=\"\" UIName=\"Enable_EQ_GFX\" Value=\"+1\" />", nullptr},
      {"<Property Name=\"DefaultDeviceControl\" Value=\"1\" />", nullptr},
      {"<Property Name=\"DevChannelNumControl\" Value=\"2147483647\" />", nullptr},
      {"<Property Name=\"AGCControl\" Value=\"-2147483648\" />", nullptr},
      {"<Property Name=\"HWEQBassControl\" Value=\"-1.5\" Args=\"0\" />", nullptr},
      {"<Property Name=\"HWEQBassControl\" Value=\"2\" />", nullptr},
      {"<Property Name=\"VolumeControl\" Value=\"3.4e38\" Args=\"-1\" />", nullptr},
      {"<Property Name=\"VolumeControl\" Value=\"+0.500000\" />", nullptr},
      {"<Gadget Colour=\"red\"><Property Name=\"EQ_Slider2\" Value=\"1\" Unknown=\"\" /></Gadget>", nullptr},
      {"<Property />", nullptr},  // no attributes: never acted on
      {atLimit, nullptr},
      {pastLimit, "more than 4096 properties"},
      {"<Property Name=\"FirmwareControl\" Value=\"1\" />", "unknown property key \"FirmwareControl\""},
      {"<Property Value=\"1\" />", "unknown property key \"\""},
      {"<Property Name=\"\" UIName=\"\" Value=\"1\" />", "unknown property key \"\""},
      {"<Property Name=\"enable_eq_gfx\" Value=\"1\" />", "unknown property key"},
      {"<Property Name=\"HWEQBassControl\" Value=\"nan\" />", "value \"nan\" of \"HWEQBassControl\" is not a finite"},
      {"<Property Name=\"HWEQTrebleControl\" Value=\"inf\" />", "not a finite number"},
      {"<Property Name=\"HWEQTrebleControl\" Value=\"1e40\" />", "not a finite number"},
      {"<Property Name=\"VolumeControl\" Value=\"-1e39\" />", "not a finite number"},
      {"<Property Name=\"\" UIName=\"HWEQBassControl\" Value=\"-inf\" />", "not a finite number"},
      {"<Property Name=\"HWEQBassControl\" Value=\"abc\" />", "value \"abc\" of \"HWEQBassControl\" is not a finite"},
      {"<Property Name=\"HWEQBassControl\" Value=\"1.5dB\" />", "not a finite number"},
      {"<Property Name=\"HWEQBassControl\" Value=\"\" />", "not a finite number"},
      {"<Property Name=\"HWEQBassControl\" Value=\"+-1\" />", "not a finite number"},
      // An integer key takes a 32-bit integer alone: no float, no text, nothing the reader would cut.
      {"<Property Name=\"AGCControl\" Value=\"1e40\" />", "value \"1e40\" of \"AGCControl\" is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\"nan\" />", "is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\"inf\" />", "is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\"12ab\" />", "is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\"1.0\" />", "is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\" 1\" />", "is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\"\" />", "is not a 32-bit integer"},
      {"<Property Name=\"EQ_Slider1\" Value=\"++1\" />", "is not a 32-bit integer"},
      {"<Property Name=\"DevChannelNumControl\" Value=\"2147483648\" />", "is not a 32-bit integer"},
      {"<Property Name=\"DefaultDeviceControl\" Value=\"one\" />", "is not a 32-bit integer"},
  };
  int index = 0;
  for (const auto& c : cases) {
    // Cut because the body at the limit is 4096 times 40 characters, 163840 in all, and would
    // flood a failure message.
    SCOPED_TRACE(c.body.substr(0, 80));
    // The running number gives each row a file of its own, 0.profile, 1.profile and so on, so no
    // row can load what an earlier one wrote.
    const std::u16string path = u"C:\\P\\" + wtext::FromUtf8(std::to_string(index++)) + u".profile";
    Write(path, "<Profile><Endpoint Name=\"Speakers\" DataFlow=\"Out\">" + c.body + "</Endpoint></Profile>");
    LoadedTree tree(path);
    // The markup has to load first; otherwise a refusal could come from the parser and not from
    // the check under test.
    ASSERT_NE(tree.root, nullptr);
    std::u16string reason;
    EXPECT_EQ(CheckProfileTree(tree.root, &reason), c.reason == nullptr);
    if (c.reason != nullptr) {
      // A part of the text is enough, so a row can name just the piece that matters, such as "not
      // a finite number", without the key and value around it.
      EXPECT_NE(Narrow(reason).find(c.reason), std::string::npos) << Narrow(reason);
    }
  }
}

// An item may hold one childless RadioButton with known attributes, a plain style name and images
// inside the skin folder. Image paths may be relative or absolute. Four steps up from the skin
// folder end in C:\Program Files, so the "..\..\..\.." row is refused, and so is an image in the
// sibling folder "Other": being under "Skin" is not enough.
TEST_F(ProfileChecks, ItemFilesAreOneRadioButtonOfTheSkin) {
  const std::u16string skin = u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\";
  const struct {
    // The whole content of the item file, unlike the settings rows above, which are wrapped in a
    // profile and an endpoint.
    std::string markup;
    const char* reason;  // nullptr: accepted
  } cases[] = {
      {"<RadioButton Style=\"ProfileItem\" Name=\"Mine\" Image.Content=\"Images\\profile_user.png\" "
       "Tooltip=\"t\" Tooltip.Check=\"t\" Left=\"1\" />",
       nullptr},
      {"<RadioButton Image.Check.Normal=\"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\Images\\a.png\" />", nullptr},
      {"<RadioButton />", nullptr},
      {"<Button Name=\"AddProfile\" />", "the root element is <Button>, not <RadioButton>"},
      {"<RadioButton><Button Name=\"ScrollLeft\" /></RadioButton>", "the item holds child elements"},
      {"<RadioButton><RadioButton /></RadioButton>", "the item holds child elements"},
      {"<RadioButton OnClick=\"x\" />", "<RadioButton> knows no attribute OnClick"},
      {"<RadioButton Image.Content=\"..\\..\\..\\..\\ProgramData\\Panorel\\setting.ini\" />", "lies outside the skin"},
      {"<RadioButton Image.Uncheck.Normal=\"C:\\Windows\\a.png\" />", "lies outside the skin"},
      {"<RadioButton Image.Normal=\"C:\\Program Files\\Varko\\Lumet\\Skin\\Other\\a.png\" />", "lies outside"},
      {"<RadioButton Style=\"..\\ProfileItem\" />", "style \"..\\ProfileItem\" is not a name of the skin"},
      {"<RadioButton Style=\"Dict\\X\" />", "is not a name of the skin"},
      {"", "Mine.zml"},              // empty
      {"<RadioButton", "Mine.zml"},  // does not parse: the reader's message names the file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markup);
    // Each row overwrites the same file. Its name matters: the last two rows look for "Mine.zml"
    // in the reason.
    const std::u16string path = u"C:\\ProgramData\\Panorel\\Profile\\Speaker\\Mine.zml";
    Write(path, c.markup);
    std::u16string reason;
    EXPECT_EQ(CheckProfileItemFile(path, skin, &reason), c.reason == nullptr);
    if (c.reason != nullptr) {
      EXPECT_NE(Narrow(reason).find(c.reason), std::string::npos) << Narrow(reason);
    }
  }
  std::u16string reason;
  // A file that does not exist is refused like a malformed one; the text of the reason is left
  // open here.
  EXPECT_FALSE(CheckProfileItemFile(u"C:\\Nowhere\\Gone.zml", skin, &reason));
}

// The item files the program ships pass the check the panel makes before it loads one.
TEST(ShippedProfiles, ItemFilesPassTheCheck) {
  const std::filesystem::path image(CORVANE_PROGRAM_IMAGE);
  // Makes the shipped folder visible as C:\profile, so that C:\profile\default\Game.zml reads
  // profile/default/Game.zml of the program image. The call throws if the link cannot be made, for
  // example because the name is already taken.
  std::filesystem::create_directory_symlink(image / "profile", std::filesystem::path(wfile::Root()) / "profile");
  int checked = 0;
  for (const char16_t* item : {u"UserDefineFormwork.zml", u"UserDefine.zml", u"default\\Game.zml",
                               u"default\\Movie.zml", u"default\\Music.zml"}) {
    std::u16string reason;
    // The skin path is only the base that image paths are measured against; this test puts no
    // images there.
    EXPECT_TRUE(CheckProfileItemFile(std::u16string(u"C:\\profile\\") + item, u"C:\\Skin\\Panorel\\", &reason))
        << Narrow(item) << ": " << Narrow(reason);
    // Counts the files gone through, so a change to the list above needs the expected 5 changed
    // with it.
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

}  // namespace
