/*
 * Checks the file side of profiles: turning item paths into settings paths and keys, listing item
 * files, walking a settings tree, naming endpoints, and writing settings and item files. The path
 * and endpoint tests are plain functions of their arguments, while the others use the engine
 * fixture and its scratch file tree. An item is a .zml file and its settings lie beside it in a
 * .profile of the same base name, which ties the enumeration to both writers. Expected texts are
 * mostly compared byte for byte, so a change in attribute order or spacing shows up here.
 */
#include <filesystem>
#include <fstream>

#include "ProfileTestKit.h"
#include "profiles/ProfileFiles.h"

namespace {

TEST(ProfileNames, PathsAndKeys) {
  const struct {
    // A user key joins the last folder and the base name, so "HeadPhone\Game.zml" gives
    // "HeadPhone_Game". A default key is the base name with a star and does not depend on the
    // folder.
    std::u16string path, dataPath, base, folder, userKey, defaultKey;
  } cases[] = {
      {u"C:\\Data\\Profile\\HeadPhone\\Game.zml", u"C:\\Data\\Profile\\HeadPhone\\Game.profile", u"Game",
       u"C:\\Data\\Profile\\HeadPhone\\", u"HeadPhone_Game", u"Game*"},
      {u"C:\\x\\My.Game.zml", u"C:\\x\\My.Game.profile", u"My.Game", u"C:\\x\\", u"x_My.Game", u"My.Game*"},
      // The only "." lies in a folder name: the settings path cuts there; no base, no key.
      {u"C:\\v1.2\\Game", u"C:\\v1.profile", u"", u"C:\\v1.2\\", u"", u""},
      {u"C:\\Profile\\Game", u"", u"", u"C:\\Profile\\", u"", u""},       // no "." at all
      {u"Game.zml", u"Game.profile", u"", u"", u"", u""},                 // no "\"
      {u"\\Game.zml", u"\\Game.profile", u"Game", u"\\", u"", u"Game*"},  // its folder holds no "\"
      {u"", u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(ProfileDataPath(c.path), c.dataPath);
    EXPECT_EQ(FileBaseName(c.path), c.base);
    EXPECT_EQ(FolderOfPath(c.path), c.folder);
    EXPECT_EQ(ProfileKeyFromPath(c.path, 0), c.userKey);
    EXPECT_EQ(ProfileKeyFromPath(c.path, 1), c.defaultKey);
    // Works from the base name alone, so a path without one gives just ".profile".
    EXPECT_EQ(ProfileDataFileName(c.path), c.base + u".profile");
  }
  EXPECT_EQ(JoinProfileKey(u"Speaker", u"B"), u"Speaker_B");
}

using ProfileFolder = ProfileEngineFixture;

TEST_F(ProfileFolder, EnumerationKeepsTheListAndFindsPairsInTheFixedOrder) {
  const std::u16string folder = u"C:\\P\\";
  for (const char16_t* name : {u"b.zml", u"b.profile", u"A.zml", u"A.profile", u"C.zml", u"T.zml", u"T.profile"})
    Write(folder + name, "<RadioButton />");
  // A name the file layer could never have made: its key would look like a default profile's.
  std::ofstream(std::filesystem::path(wfile::Root()) / "P" / "Evil*.zml") << "x";
  // Both halves of the pair exist, so only the star in the name can keep this item out of the
  // list.
  std::ofstream(std::filesystem::path(wfile::Root()) / "P" / "Evil*.profile") << "x";

  std::vector<std::u16string> paths = {u"first", u"second"};
  const std::vector<std::u16string> exclusions = {folder + u"T.zml"};
  // The result is the length the list had before the call, which is the index of the first new
  // entry, and not the number added: two entries were there and two more follow. T.zml has its
  // settings file and is left out only by the exclusion list.
  EXPECT_EQ(EnumProfileFiles(paths, exclusions, folder + u"*.zml", 1), 2u);
  EXPECT_EQ(paths, (std::vector<std::u16string>{u"first", u"second", folder + u"A.zml", folder + u"b.zml"}));
  // With 0 the settings file is not required, so A, b and C are appended and 4 entries become 7. A
  // and b are now listed twice, as earlier entries are not compared.
  EXPECT_EQ(EnumProfileFiles(paths, exclusions, folder + u"*.zml", 0), 4u);
  EXPECT_EQ(paths.size(), 7u);  // C.zml without its settings file too
  // C comes after b, so the order ignores case; by character code the capital C would come first.
  EXPECT_EQ(paths[6], folder + u"C.zml");
  // A folder that does not exist adds nothing and leaves the list as it was.
  EXPECT_EQ(EnumProfileFiles(paths, {}, u"C:\\Nowhere\\*.zml", 1), 7u);
  EXPECT_EQ(paths.size(), 7u);
}

// Records what the walk acts on.
class WalkRecorder : public IProfileTreeVisitor {
 public:
  void OnEndpointName(const std::u16string& value) override { events.push_back("endpoint " + Narrow(value)); }
  // Copies the state into text at once, because the walk goes on changing the same state object
  // after this call returns.
  void OnProperty(const ProfileWalkState& s) override {
    events.push_back("property " + Narrow(s.Key()) + "=" + Narrow(s.Value()) + " on " + Narrow(s.EndpointName()) + "/" +
                     Narrow(s.DataFlow()) + " args " + Narrow(s.Args()));
  }
  std::vector<std::string> events;
};

// An endpoint stays in force until the next Endpoint element, even past its own closing tag, which
// is why "Nested" is still reported on Speakers.
TEST_F(ProfileFolder, TheWalkKeepsEndpointsForTheirSubtreeAndActsOnEachPropertyOnce) {
  const std::u16string path = u"C:\\P\\walk.profile";
  Write(path,
        "<Profile Name=\"x\">\n"
        "  <Property Name=\"Before\" Value=\"1\" />\n"  // no endpoint yet
        "  <Endpoint Name=\"Speakers\" DataFlow=\"Out\" Extra=\"y\">\n"
        "    <ApoEffect Name=\"SpeakerEQ\">\n"
        "      <Property UIName=\"Ui\" Value=\"2\" Odd=\"z\" Args=\"3\" />\n"  // acted on after its last attribute
        "      <Property />\n"                                                 // no attributes: ignored
        "      <Property Name=\"Outer\" Value=\"4\"><Property Value=\"5\" /></Property>\n"
        "    </ApoEffect>\n"
        "  </Endpoint>\n"
        "  <Group><Property Name=\"Nested\" Value=\"6\" /></Group>\n"  // still below the last endpoint
        "  <Endpoint Name=\"Headphone\"><Property Name=\"Last\" Value=\"7\" /></Endpoint>\n"
        "</Profile>\n");
  LoadedTree tree(path);
  ASSERT_NE(tree.root, nullptr);
  WalkRecorder recorder;
  // Starts empty, so a property met before any endpoint is reported with no name and no flow.
  ProfileWalkState state;
  VisitProfileTree(tree.root, state, recorder);
  // UIName serves as the key when there is no Name, and unknown attributes and ApoEffect elements
  // give no event. Attributes are cleared once a property has been acted on, so the inner one has
  // a value but no key.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{
                                 "property Before=1 on / args ", "endpoint Speakers",
                                 "property Ui=2 on Speakers/Out args 3", "property Outer=4 on Speakers/Out args ",
                                 "property =5 on Speakers/Out args ",  // the outer one's attributes are gone
                                 "property Nested=6 on Speakers/Out args ", "endpoint Headphone",
                                 "property Last=7 on Headphone/ args ",  // the new endpoint has no flow
                             }));
}

// The exact lookup compares case and flow and returns its third argument when no row fits, as
// "headphone" gives -1. The lookup by contained name yields a single bit: "SpeakersQuarter" is
// 512, not 1 and not 513.
TEST(ProfileEndpointRows, ExactMatchesAndNamesInside) {
  EXPECT_EQ(ExactProfileEndpointKind(u"SPDIF", u"Out", 0), 4);
  EXPECT_EQ(ExactProfileEndpointKind(u"SPDIF", u"In", 0), 104);
  EXPECT_EQ(ExactProfileEndpointKind(u"Headphone", u"In", 0), 0);
  EXPECT_EQ(ExactProfileEndpointKind(u"headphone", u"Out", -1), -1);
  EXPECT_EQ(ProfileEndpointBitsOfName(u"Headphone"), 2);
  EXPECT_EQ(ProfileEndpointBitsOfName(u"SpeakersQuarter"), 512);
  EXPECT_EQ(ProfileEndpointBitsOfName(u"DesktopMic"), 16);  // "Mic" comes first: the MicIn bit
  EXPECT_EQ(ProfileEndpointBitsOfName(u"HDMI"), 1);         // a kind without a bit counts as Speaker
  EXPECT_EQ(ProfileEndpointBitsOfName(u"Nothing"), 0);
}

using ProfileWriter = ProfileEngineFixture;

TEST_F(ProfileWriter, TheDefaultRenderEndpointsValuesWithoutLevels) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  // Set to 0.5 so the file shows how floats are written: with six decimals, as "0.500000".
  ASSERT_TRUE(simql::ExternalChange(Number(kEndpointHeadPhone), u"HWEQBassControl", 0, u"0.5"));
  simql::FailKey(u"HWEQTrebleControl", simql::kErrInjected);  // a value that cannot be read is left out
  const std::u16string path = u"C:\\P\\Saved.profile";
  MakeSureDirectoryPathExists("C:\\P\\");
  ASSERT_EQ(SaveProfile(path, *driver), 1);
  std::string text;
  ASSERT_TRUE(wfile::ReadWholeFile(path.c_str(), 1 << 20, &text));
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  // Only the default render endpoint is saved, under the settings file's spelling "Headphone",
  // while the effect name further down uses the driver's "HeadPhone".
  EXPECT_EQ(count("<Endpoint "), 1u);
  EXPECT_EQ(count("<Endpoint Name=\"Headphone\" DataFlow=\"Out\">"), 1u);
  for (const char* level : {"VolumeControl", "MuteControl", "__Balance"}) EXPECT_EQ(count(level), 0u) << level;
  EXPECT_EQ(count("<Property Name=\"HWEQBassControl\" Value=\"0.500000\" UIName=\"\" ValueType=\"\" Args=\"0\" "
                  "ArgsType=\"\" />"),
            1u);
  EXPECT_EQ(count("HWEQTrebleControl"), 0u);
  EXPECT_EQ(count("<ApoEffect Name=\"HeadPhoneHWEQ\">"), 1u);
  EXPECT_EQ(count("<Property Name=\"EQ_Slider1\" Value=\"0\" UIName=\"\" ValueType=\"\" Args=\"\" ArgsType=\"\" />"),
            1u);
  // rfind from position 0 tests that the text begins with this line. The profile's name is
  // "UserDefine" whatever the file is called, here Saved.profile.
  EXPECT_EQ(text.rfind("<Profile Name=\"UserDefine\">\n", 0), 0u) << text.substr(0, 40);
}

// A profile that would hold no setting is never written, and an older file of the name stays as it was:
// of a default render endpoint that is not there (unplugged, yet the default), or one whose values
// cannot be read at all.
TEST_F(ProfileWriter, AProfileWithoutASettingIsNotWritten) {
  const struct {
    const char* name;
    void (*make)(CDriverInstance& driver);
  } cases[] = {
      {"the default unplugged", [](CDriverInstance& driver) { UnplugAsDefault(driver, kEndpointHeadPhone); }},
      {"no value readable",
       [](CDriverInstance&) { simql::FailExport(quenlink::kPropertyControl, simql::kErrInjected); }},
  };
  const std::u16string path = u"C:\\P\\Trip.profile";
  MakeSureDirectoryPathExists("C:\\P\\");
  const std::string older = "<Profile Name=\"UserDefine\" />\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
    c.make(*driver);
    // The default name is still there in both cases, so the refusal comes from having no values to
    // save and not from a missing endpoint name.
    ASSERT_EQ(driver->GetDefaultRenderName(), u"HeadPhone");
    // Written afresh for each case, so the comparison below shows that SaveProfile did not even
    // empty the file before giving up.
    WriteProfileFile(path, older);
    EXPECT_EQ(SaveProfile(path, *driver), 0);
    std::string text;
    ASSERT_TRUE(wfile::ReadWholeFile(path.c_str(), 1 << 20, &text));
    EXPECT_EQ(text, older);
    // The driver is released before the library is reset, and the reset clears the first case's
    // unplugged default and any injected failure before the next machine is set up.
    driver->Release();  // a machine of its own for each case
    simbtn::Reset();
    simql::Reset();
  }
}

}  // namespace

namespace {

using ProfileItemWriter = ProfileEngineFixture;

// The template's own Tooltip is replaced in place, the other attributes are added behind it, and
// the self-closed element is written with an end tag.
TEST_F(ProfileItemWriter, ANewItemIsTheTemplateNamedTitledAndDescribed) {
  const std::u16string folder = std::u16string(kProgram) + u"profile\\";
  // The folder already ends in a backslash, so the path holds "\/"; the template written below
  // with the backslash alone is still found through it.
  EXPECT_EQ(ProfileTemplatePath(folder), folder + u"/UserDefineFormwork.zml");
  const std::u16string item = kUserSpeaker + u"Quiet.zml";
  // Has to come before the template is written, as it covers the failure: the result is 0 and no
  // item file is left behind.
  EXPECT_EQ(SaveProfileItem(folder, item, u"Quiet", u""), 0);  // no template: nothing written
  EXPECT_EQ(GetFileAttributesW(item.c_str()), INVALID_FILE_ATTRIBUTES);
  Write(folder + u"UserDefineFormwork.zml", "<RadioButton Style=\"ProfileItem\" Tooltip=\"x\" />");
  MakeSureDirectoryPathExists(WideToAnsi(kUserSpeaker.c_str()).get());
  // An empty description falls back to the item's name. Otherwise the text goes into both tooltip
  // attributes with "&" and quotes escaped, as a raw quote would end the attribute early.
  const struct {
    const char16_t* description;
    const char* text;
  } cases[] = {
      {u"",
       "<RadioButton Style=\"ProfileItem\" Tooltip=\"Quiet\" Name=\"Quiet\" Text=\"Quiet\" Tooltip.Check=\"Quiet\" "
       ">\n</RadioButton>\n"},
      {u"Night & \"low\"",
       "<RadioButton Style=\"ProfileItem\" Tooltip=\"Night &amp; &quot;low&quot;\" Name=\"Quiet\" Text=\"Quiet\" "
       "Tooltip.Check=\"Night &amp; &quot;low&quot;\" >\n</RadioButton>\n"},
  };
  for (const auto& c : cases) {
    // The second case saves over the first one's file, so an existing item is replaced in full.
    ASSERT_EQ(SaveProfileItem(folder, item, u"Quiet", c.description), 1);
    std::string text;
    ASSERT_TRUE(wfile::ReadWholeFile(item.c_str(), 4096, &text));
    EXPECT_EQ(text, c.text);
  }
}

}  // namespace
