// The sample windows rendered from markup against their references and shown on a small X display,
// and the skin checker over the build's skin and over small broken ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "LanguageLint.h"
#include "MenuView.h"
#include "uitest_markup/MarkupWindow.h"
#include "SkinLint.h"
#include "TextLint.h"
#include "uitest_markup/Stage.h"
#include "Xvfb.h"
#include "clock/clock.h"
#include "markup/ZmlObject.h"
#include "skin/SkinComboBox.h"
#include "uitest/Find.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "x11/presenter.h"

// Last: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

struct Rendered {
  wgdi::Picture frame;
  std::string dump;
};

Rendered Render(const char16_t* name) {
  sysclock::SetMode(sysclock::Mode::Manual);
  Stage stage(CORVANE_PROGRAM_IMAGE);
  std::string error;
  EXPECT_TRUE(stage.Ready(&error)) << error;
  MarkupWindow window;
  EXPECT_TRUE(window.Load(name, &error)) << error;
  window.Show();
  return Rendered{window.Frame(), window.Dump()};
}

TEST(SampleWindows, RenderAsTheirReferences) {
  for (const char16_t* name : {u"SampleMain", u"SampleSettings", u"SampleControls", u"SampleSurround"}) {
    const Rendered r = Render(name);
    std::string reference = CORVANE_MARKUP_REFERENCES;
    reference += '/';
    reference.append(name, name + std::char_traits<char16_t>::length(name));
    reference += ".png";
    const uitest::Comparison c = uitest::CompareWithReference(r.frame, reference, uitest::Tolerance::Text);
    EXPECT_TRUE(c.same) << c.message;
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

// The edit boxes' menu, loaded into a skinned menu and opened: five commands and a separator.
TEST(SampleWindows, TheTextBoxMenuRendersAsItsReference) {
  sysclock::SetMode(sysclock::Mode::Manual);
  Stage stage(CORVANE_PROGRAM_IMAGE);
  std::string error;
  ASSERT_TRUE(stage.Ready(&error)) << error;
  {
    MenuView view;
    ASSERT_TRUE(view.Load(u"MenuTextBox", &error)) << error;
    ASSERT_EQ(view.Menu()->ItemCount(), 6);
    ASSERT_TRUE(view.Show(POINT{40, 40}));
    const uitest::Comparison c = uitest::CompareWithReference(
        view.Frame(), std::string(CORVANE_MARKUP_REFERENCES) + "/MenuTextBox.png", uitest::Tolerance::Text);
    EXPECT_TRUE(c.same) << c.message;
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

TEST(SampleWindows, TheEmbeddedCardIsPlacedAndEveryNamedPanelHasItsHandler) {
  const std::string dump = Render(u"SampleMain").dump;
  EXPECT_NE(dump.find("  Panel \"VolumeCard\" (20,84 210x150) sink VolumeCard\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("    CheckBox \"ChkMute\" (12,90 186x24) sink -\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("handler SampleMain: SetPanel\n"), std::string::npos) << dump;
  EXPECT_NE(dump.find("handler VolumeCard: SetPanel Refresh\n"), std::string::npos) << dump;  // an embedded file's root
  EXPECT_NE(dump.find("handler SurroundCard: SetPanel\n"), std::string::npos) << dump;
}

// A window on recording handlers shows its lists as a handler's first refresh would: the first item
// chosen, not an empty label.
TEST(SampleWindows, AListShowsItsFirstItemChosen) {
  sysclock::SetMode(sysclock::Mode::Manual);
  Stage stage(CORVANE_PROGRAM_IMAGE);
  std::string error;
  ASSERT_TRUE(stage.Ready(&error)) << error;
  {
    MarkupWindow window;
    ASSERT_TRUE(window.Load(u"SampleControls", &error)) << error;
    window.Show();
    auto* rates = dynamic_cast<CxSkinComboBox*>(uitest::FindControl(u"SampleControls/ComboRate"));
    ASSERT_NE(rates, nullptr);
    EXPECT_EQ(rates->GetCurSel(), 0);
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

// What `lumet-markup --x11` does, on a display smaller than the window layer's default screen.
TEST(SampleWindows, CentreOnTheScreenOfTheXDisplay) {
  constexpr int kScreenWidth = 1280, kScreenHeight = 800;
  constexpr int kWidth = 480, kHeight = 300;  // SampleMain's size
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(kScreenWidth, kScreenHeight, &error)) << error;
  Display* client = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(client, nullptr);
  {
    auto presenter = wx11::Presenter::Open(server.Display().c_str());
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kScreenWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kScreenHeight);
    wwin::SetPresenter(presenter.get());
    {
      sysclock::SetMode(sysclock::Mode::Manual);
      Stage stage(CORVANE_PROGRAM_IMAGE);
      ASSERT_TRUE(stage.Ready(&error)) << error;
      MarkupWindow window;
      ASSERT_TRUE(window.Load(u"SampleMain", &error)) << error;
      window.Show();
      XSync(client, False);
      const Window shown = presenter->XWindowOf(window.Dialog()->m_hWnd);
      ASSERT_NE(shown, 0u);
      XWindowAttributes a{};
      ASSERT_NE(XGetWindowAttributes(client, shown, &a), 0);
      EXPECT_EQ(a.x, (kScreenWidth - kWidth) / 2);
      EXPECT_EQ(a.y, (kScreenHeight - kHeight) / 2);
      EXPECT_EQ(a.width, kWidth);
      EXPECT_EQ(a.height, kHeight);
    }
    uitest::Pump();
    wwin::SetPresenter(nullptr);
  }
  XCloseDisplay(client);
}

TEST(SkinLint, TheBuildsSkinIsWhole) {
  Stage stage(CORVANE_PROGRAM_IMAGE);
  std::string error;
  ASSERT_TRUE(stage.Ready(&error)) << error;
  std::vector<std::string> warnings;
  EXPECT_EQ(LintSkin(stage.HostSkinFolder(), stage.App(), &warnings), std::vector<std::string>{});
  EXPECT_EQ(warnings, std::vector<std::string>{});
  EXPECT_EQ(LintProfileItems(std::string(CORVANE_PROGRAM_IMAGE) + "/profile", stage.App()), std::vector<std::string>{});
  EXPECT_EQ(LintLanguages(std::string(CORVANE_PROGRAM_IMAGE) + "/lang"), std::vector<std::string>{});
}

// A skin root of its own: the given files over one good dictionary and one image.
class BrokenSkin {
 public:
  BrokenSkin() : root_(fs::temp_directory_path() / ("lumet-lint-" + std::to_string(::getpid()))) {
    fs::create_directories(root_ / "Skin" / "Panorel" / "Images");
    fs::create_directories(root_ / "lang" / "en-US");
    Write("lang/en-US/common.xaml",
          "<ResourceDictionary><sys:String x:Key=\"LanguageName\">en-US</sys:String>"
          "<sys:String x:Key=\"ml_Known\">Known</sys:String></ResourceDictionary>");
    Write("Skin/Panorel/DesignDictResource.zml",
          "<ResourceDictionary.MergedDictionaries><D Source=\"Styles.zml\" /></ResourceDictionary.MergedDictionaries>");
    Write("Skin/Panorel/Styles.zml",
          "<ButtonStyles><Setter Property=\"Width\" Value=\"9\" /><Style Key=\"Big\"><Setter Property=\"Height\" Value=\"9\" /></Style></ButtonStyles>");
    fs::copy_file(fs::path(CORVANE_PROGRAM_IMAGE) / "Skin" / "Panorel" / "Images" / "icon_play.png",
                  root_ / "Skin" / "Panorel" / "Images" / "play.png");
  }
  ~BrokenSkin() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void Write(const std::string& relative, const std::string& text) { std::ofstream(root_ / relative) << text; }
  std::string Root() const { return root_.string(); }
  std::vector<std::string> Lint(std::vector<std::string>* warnings = nullptr) {
    Stage stage(root_.string());
    std::string error;
    EXPECT_TRUE(stage.Ready(&error)) << error;
    return LintSkin(stage.HostSkinFolder(), stage.App(), warnings);
  }
  std::vector<std::string> LintProfiles() {
    Stage stage(root_.string());
    std::string error;
    EXPECT_TRUE(stage.Ready(&error)) << error;
    return LintProfileItems((root_ / "profile").string(), stage.App());
  }

 private:
  fs::path root_;
};

TEST(SkinLint, ReportsWhatWouldGoWrongInThePanel) {
  struct Case {
    const char* markup;
    const char* problem;  // empty: none
  };
  const Case cases[] = {
      {"<Window><Button Style=\"Big\" Width=\"80\" Text=\"ml_Known\" Image.Normal=\"Images\\play.png\" /></Window>", ""},
      {"<Window><Button Widht=\"3\" /></Window>", "<Button> knows no attribute Widht"},
      {"<Window><Button Image.Normal=\"Images\\none.png\" /></Window>", "no image Images\\none.png"},
      {"<Window><Button Image.Normal=\"..\\Panorel\\Images\\play.png\" /></Window>", "no image"},
      {"<Window><TextBlock Text=\"ml_Unknown\" /></Window>", "no en-US text for ml_Unknown"},
      {"<Window><Speaker /></Window>", "<Speaker> makes no element here"},
      {"<Window><Canvas><Window /></Canvas></Window>", "<Window> makes no element here"},
      {"<Window><CheckBox Style=\"Big\" /></Window>", "<CheckBox> no style Big"},
      {"<Window><Embed Name=\"Nowhere\" /></Window>", "no markup file Nowhere.zml"},
      {"<Window><Embed Name=\"FrameContent\"><Button /></Embed></Window>", "<Embed> takes no child elements"},
      {"<Window><Button/></Window>", "Test.zml"},  // '<Button/>' opens an element: the file does not parse
      {"<Canvas Title=\"x\" />", "<Canvas> knows no attribute Title"},
  };
  for (const Case& c : cases) {
    BrokenSkin skin;
    skin.Write("Skin/Panorel/Test.zml", c.markup);
    const std::vector<std::string> problems = skin.Lint();
    if (*c.problem == 0) {
      EXPECT_TRUE(problems.empty()) << c.markup << "\n" << (problems.empty() ? "" : problems[0]);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << c.markup << "\n" << (problems.empty() ? "" : problems[0]);
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
  }
}

TEST(SkinLint, ChecksProfileItemsWithTheSkinsStylesAndImages) {
  BrokenSkin skin;
  fs::create_directories(fs::path(skin.Root()) / "profile" / "default");
  skin.Write("profile/default/Good.zml", "<RadioButton Image.Content=\"Images\\play.png\" Tooltip=\"ml_Known\" />");
  skin.Write("profile/default/Bad.zml", "<RadioButton Style=\"Big\" />");
  EXPECT_EQ(skin.LintProfiles(), std::vector<std::string>{"profile\\default\\Bad.zml: <RadioButton> no style Big for this kind"});
}

TEST(SkinLint, ChecksTheDictionariesToo) {
  BrokenSkin skin;
  skin.Write("Skin/Panorel/DesignDictResource.zml",
             "<ResourceDictionary.MergedDictionaries><D Source=\"Styles.zml\" /><D Source=\"Gone.zml\" />"
             "<D Source=\"..\\Panorel\\Styles.zml\" /></ResourceDictionary.MergedDictionaries>");
  skin.Write("Skin/Panorel/Styles.zml",
             "<ButtonStyles><Setter Property=\"GroupName\" Value=\"g\" /><Setter Value=\"1\" Property=\"Width\" />"
             "<Setter Property=\"Image.Normal\" Value=\"Images\\gone.png\" /></ButtonStyles>");
  const std::vector<std::string> problems = skin.Lint();
  const std::vector<std::string> expected = {
      "Styles.zml: setter GroupName: no kind this dictionary serves knows it",
      "Styles.zml: a setter needs Property then Value",
      "Styles.zml: <ButtonStyles> Image.Normal: no image Images\\gone.png in the skin folder",
      "DesignDictResource.zml: dictionary Gone.zml cannot be read",
      "DesignDictResource.zml: dictionary ..\\Panorel\\Styles.zml cannot be read",
  };
  EXPECT_EQ(problems, expected);
}

TEST(SkinLint, EveryLanguageHasTheReferenceTexts) {
  BrokenSkin skin;
  const std::string head = "<ResourceDictionary><sys:String x:Key=\"LanguageName\">";
  skin.Write("lang/en-US/more.xaml", "<ResourceDictionary><sys:String x:Key=\"ml_More\">More</sys:String></ResourceDictionary>");
  for (const char* culture : {"de-DE", "fr-FR", "ja-JP"}) fs::create_directories(fs::path(skin.Root()) / "lang" / culture);
  // Whole.
  skin.Write("lang/ja-JP/common.xaml", head + "ja-JP</sys:String><sys:String x:Key=\"ml_Known\">既知</sys:String></ResourceDictionary>");
  skin.Write("lang/ja-JP/more.xaml", "<ResourceDictionary><sys:String x:Key=\"ml_More\">もっと</sys:String></ResourceDictionary>");
  // A text missing, one empty, a key of its own, a key of two files, a file missing and one too many.
  skin.Write("lang/de-DE/common.xaml", head + "de-DE</sys:String><sys:String x:Key=\"ml_Knwon\">Bekannt</sys:String></ResourceDictionary>");
  skin.Write("lang/de-DE/extra.xaml", "<ResourceDictionary><sys:String x:Key=\"ml_Knwon\">Bekannt</sys:String></ResourceDictionary>");
  skin.Write("lang/fr-FR/common.xaml", head + " </sys:String><sys:String x:Key=\"ml_Known\">Connu</sys:String></ResourceDictionary>");
  skin.Write("lang/fr-FR/more.xaml", "<ResourceDictionary><sys:String x:Key=\"ml_More\">Plus</sys:Strin></ResourceDictionary>");
  const std::vector<std::string> expected = {
      "de-DE/extra.xaml: ml_Knwon is also in common.xaml",
      "de-DE/extra.xaml: a file en-US lacks",
      "de-DE/common.xaml: no text for ml_Known",
      "de-DE/common.xaml: ml_Knwon is not a key of en-US",
      "de-DE/more.xaml: missing",
      "fr-FR/common.xaml: LanguageName is empty",
  };
  std::vector<std::string> problems = LintLanguages(skin.Root() + "/lang");
  const auto unparsed = std::find_if(problems.begin(), problems.end(),
                                     [](const std::string& line) { return line.rfind("fr-FR/more.xaml: ", 0) == 0; });
  ASSERT_NE(unparsed, problems.end()) << ::testing::PrintToString(problems);  // the file does not parse
  problems.erase(unparsed);
  EXPECT_EQ(problems, expected);
}

// The skin of the text checks: a heading style, a logo style for plates, English texts and a longer
// German one.
void WriteTextSkin(BrokenSkin& skin) {
  skin.Write("Skin/Panorel/DesignDictResource.zml",
             "<ResourceDictionary.MergedDictionaries><D Source=\"Styles.zml\" /><D Source=\"Texts.zml\" />"
             "<D Source=\"Plates.zml\" /></ResourceDictionary.MergedDictionaries>");
  skin.Write("Skin/Panorel/Texts.zml",
             "<TextBlockStyles><Setter Property=\"Foreground\" Value=\"#FFEEEEEE\" /><Setter Property=\"Height\" Value=\"18\" />"
             "<Setter Property=\"Text.HorizontalAlignment\" Value=\"Left\" />"
             "<Style Key=\"Heading\"><Setter Property=\"FontWeight\" Value=\"Bold\" /></Style>"
             "<Style Key=\"Caption\"><Setter Property=\"FontSize\" Value=\"8\" /></Style></TextBlockStyles>");
  skin.Write("Skin/Panorel/Plates.zml",
             "<ImageStyles><Setter Property=\"Foreground\" Value=\"#FFEEEEEE\" /><Style Key=\"Logo\">"
             "<Setter Property=\"Width\" Value=\"60\" /></Style></ImageStyles>");
  skin.Write("lang/en-US/common.xaml",
             "<ResourceDictionary><sys:String x:Key=\"LanguageName\">en-US</sys:String>"
             "<sys:String x:Key=\"ml_Known\">Known</sys:String>"
             "<sys:String x:Key=\"ml_Long\">A heading far longer than its card</sys:String>"
             "<sys:String x:Key=\"ml_DeviceList_Speaker\">Speakers</sys:String></ResourceDictionary>");
  fs::create_directories(fs::path(skin.Root()) / "lang" / "de-DE");
  skin.Write("lang/de-DE/common.xaml",
             "<ResourceDictionary><sys:String x:Key=\"LanguageName\">de-DE</sys:String>"
             "<sys:String x:Key=\"ml_Known\">Bekannt, aber viel zu lang</sys:String>"
             "<sys:String x:Key=\"ml_Long\">Lang</sys:String></ResourceDictionary>");
}

// Each markup as "Test.zml" of the text checks' skin: no problem where the case names none, else one
// problem that holds the case's text.
template <std::size_t N>
void ExpectTextLints(const std::string (&cases)[N][2]) {
  for (const auto& [markup, problem] : cases) {
    BrokenSkin skin;
    WriteTextSkin(skin);
    skin.Write("Skin/Panorel/Test.zml", markup);
    const std::vector<std::string> problems = skin.Lint();
    if (problem.empty()) {
      EXPECT_TRUE(problems.empty()) << markup << "\n" << ::testing::PrintToString(problems);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << markup << "\n" << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find(problem), std::string::npos) << problems[0];
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

// A heading keeps 10 pixels from its card's edges in every language; its card is its container, or
// an earlier sibling that paints under it; a heading on no card has none to fit.
TEST(SkinLint, AHeadingMustFitItsGroupInEveryLanguage) {
  struct Case {
    const char* markup;
    const char* problem;  // empty: none
  };
  const Case cases[] = {
      {"<Window><Canvas Left=\"20\" Width=\"200\" Height=\"60\" Background.Image=\"Images\\play.png\">"
       "<TextBlock Style=\"Heading\" Left=\"10\" Width=\"180\" Text=\"Short\" /></Canvas></Window>", ""},
      {"<Window><Canvas Left=\"20\" Width=\"200\" Height=\"60\" Background.Image=\"Images\\play.png\">"
       "<TextBlock Style=\"Heading\" Left=\"4\" Width=\"180\" Text=\"Short\" /></Canvas></Window>",
       "<TextBlock> at 24,0: the heading does not fit its group <Canvas> at 20,0 (30 to 210 inside its 10-pixel margin): en-US \"Short\" 24 to"},
      {"<Window><Canvas Width=\"120\" Height=\"60\" Background.Image=\"Images\\play.png\">"
       "<TextBlock Style=\"Heading\" Left=\"10\" Width=\"400\" Text=\"ml_Long\" /></Canvas></Window>",
       "(10 to 110 inside its 10-pixel margin): en-US \"A heading far longer than its card\" 10 to"},
      {"<Window><Canvas Width=\"120\" Height=\"60\" Background.Image=\"Images\\play.png\">"
       "<TextBlock Style=\"Heading\" Left=\"10\" Width=\"400\" Text=\"ml_Known\" /></Canvas></Window>",
       "de-DE \"Bekannt, aber viel zu lang\""},
      // The card an earlier sibling paints, under a container that paints none.
      {"<Window><Image Left=\"40\" Width=\"100\" Height=\"60\" Background=\"#FF101010\" /><Canvas Left=\"50\">"
       "<TextBlock Style=\"Heading\" Width=\"400\" Text=\"ml_Long\" /></Canvas></Window>",
       "does not fit its group <Image> at 40,0"},
      {"<Window><Canvas Width=\"40\" Height=\"60\"><TextBlock Style=\"Heading\" Width=\"400\" Text=\"ml_Long\" />"
       "</Canvas></Window>", ""},
      {"<Window><Canvas Width=\"60\" Height=\"60\" Background.Image=\"Images\\play.png\"><TextBlock Left=\"10\" "
       "Text=\"ml_Long\" /></Canvas></Window>", ""},  // not a heading
  };
  for (const Case& c : cases) {
    BrokenSkin skin;
    WriteTextSkin(skin);
    skin.Write("Skin/Panorel/Test.zml", c.markup);
    const std::vector<std::string> problems = skin.Lint();
    if (*c.problem == 0) {
      EXPECT_TRUE(problems.empty()) << c.markup << "\n" << ::testing::PrintToString(problems);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << c.markup << "\n" << ::testing::PrintToString(problems);
    EXPECT_NE(problems[0].find(c.problem), std::string::npos) << problems[0];
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

TEST(SkinLint, ContrastRatiosAreWcags) {
  EXPECT_DOUBLE_EQ(ContrastRatio(0xFF000000, 0xFFFFFFFF), 21.0);
  EXPECT_DOUBLE_EQ(ContrastRatio(0xFF5A6B7C, 0xFF5A6B7C), 1.0);
  EXPECT_NEAR(ContrastRatio(0xFF777777, 0xFFFFFFFF), 4.48, 0.01);  // the grey that just fails on white
  EXPECT_NEAR(ContrastRatio(0xFFFFFFFF, 0x00767676), 4.54, 0.01);  // alpha plays no part
}

// Text against what it is drawn on: its own plate, an earlier sibling under it, its containers; a plate
// that says "off" by being disabled also in the disabled colour (a logo may fade); a text on a plate
// fits it; no text under 8 points.
TEST(SkinLint, TextMustStandOutFromWhatItIsDrawnOnFitItsPlateAndBeLargeEnough) {
  // Under the texts: a dark card (an image painting a colour), or a light one.
  const std::string dark = "<Window><Image Width=\"200\" Height=\"40\" Background=\"#FF101010\" />";
  const std::string light = "<Window><Image Width=\"200\" Height=\"40\" Background=\"#FFF0F0F0\" />";
  const std::string cases[][2] = {
      {dark + "<TextBlock Width=\"200\" Text=\"ml_Known\" /></Window>", ""},
      {light + "<TextBlock Width=\"200\" Text=\"ml_Known\" /></Window>", "on #F0F0F0 has a contrast of 1.0:1"},
      {dark + "<Image Width=\"200\" Height=\"40\" Background=\"#FF303030\" Visibility=\"Hidden\" />"
              "<TextBlock Width=\"200\" Foreground=\"#FF555555\" Text=\"ml_Known\" /></Window>",
       "<TextBlock> at 0,0: text #555555 on #101010 has a contrast of 2.5:1, below 4.5:1"},  // a hidden card is not under it
      {dark + "<TextBlock Width=\"200\" Background=\"#FFFFFFFF\" Foreground=\"#FF777777\" Text=\"ml_Known\" /></Window>",
       "text #777777 on #FFFFFF has a contrast of 4.4:1"},
      {dark + "<Canvas Left=\"20\" Top=\"10\"><TextBlock Width=\"60\" Foreground=\"#FF333333\" /></Canvas></Window>",
       "<TextBlock> at 20,10: text #333333 on #101010"},  // a value a handler fills
      {dark + "<Image Width=\"60\" Height=\"20\" Background=\"#FF202020\" Text=\"ON\" /></Window>", ""},
      {dark + "<Image Width=\"60\" Height=\"20\" Background=\"#FF909090\" Foreground=\"#FF000000\" Text=\"ON\" /></Window>",
       "text #808080 on #434343 (disabled) has a contrast of 2.4:1"},
      {dark + "<Image Style=\"Logo\" Height=\"20\" Background=\"#FF909090\" Foreground=\"#FF000000\" Text=\"ON\" /></Window>",
       ""},  // a logo may fade
      {dark + "<Image Width=\"30\" Height=\"20\" Background=\"#FF202020\" Text=\"A longer name\" /></Window>",
       "<Image> at 0,0: the text does not fit its plate of 30 pixels: en-US \"A longer name\""},
      {dark + "<TextBlock Width=\"200\" FontSize=\"6\" Text=\"ml_Known\" /></Window>",
       "<TextBlock> at 0,0: text of 6 points is smaller than 8"},
  };
  ExpectTextLints(cases);
}

// A text of a set width that does not wrap (a device's name, a title, a caption) is cut at that width:
// it must fit it in every language. So must a switch's text the room beside its box, and a button's
// the room its padding leaves.
TEST(SkinLint, TextsMustFitTheRoomTheirControlsGiveThemInEveryLanguage) {
  const std::string dark = "<Window><Image Width=\"300\" Height=\"60\" Background=\"#FF101010\" />";
  const std::string cases[][2] = {
      {dark + "<TextBlock Width=\"200\" Text=\"ml_Known\" /></Window>", ""},
      {dark + "<TextBlock Left=\"20\" Width=\"72\" Text=\"ml_Known\" /></Window>",
       "<TextBlock> at 20,0: the text does not fit its width of 72 pixels: de-DE \"Bekannt, aber viel zu lang\""},
      {dark + "<TextBlock Width=\"72\" Height=\"40\" TextWrapping=\"Wrap\" Text=\"ml_Known\" /></Window>", ""},
      {dark + "<TextBlock Text=\"ml_Known\" /></Window>", ""},  // as wide as its text
      {dark + "<TextBlock Width=\"12\" Text=\"5.1\" /></Window>", "the text does not fit its width of 12 pixels: en-US \"5.1\""},
      // A switch: its box (14 pixels) at the left, two pixels in, the text beside it.
      {dark + "<CheckBox Width=\"60\" Height=\"20\" Foreground=\"#FFEEEEEE\" Image.Uncheck.Normal=\"Images\\play.png\" "
              "Text=\"Known\" /></Window>",
       ""},
      {dark + "<CheckBox Width=\"60\" Height=\"20\" Foreground=\"#FFEEEEEE\" Image.Uncheck.Normal=\"Images\\play.png\" "
              "Image.Placement=\"Left\" Text=\"Known\" /></Window>",
       "<CheckBox> at 0,0: the text does not fit its plate of 40 pixels: en-US \"Known\""},
      {dark + "<Button Width=\"60\" Height=\"20\" Foreground=\"#FFEEEEEE\" Background=\"#FF202020\" Padding=\"20,0\" "
              "Text=\"Known\" /></Window>",
       "the text does not fit its plate of 20 pixels"},
      // A list shows its chosen item in its label: the markup's items and the texts its handler fills it
      // with (the terminal list's) must fit there.
      {dark + "<ComboBox Width=\"300\" Height=\"26\" Label.Width=\"280\"><ComboBoxItem Name=\"A\" Content=\"ml_Known\" />"
              "</ComboBox></Window>",
       ""},
      {dark + "<ComboBox Width=\"300\" Height=\"26\" Label.Width=\"80\"><ComboBoxItem Name=\"A\" Content=\"ml_Known\" />"
              "<ComboBoxItem Name=\"B\" Content=\"Short\" /></ComboBox></Window>",
       "<ComboBox> at 0,0: an item does not fit its label of 80 pixels: de-DE \"Bekannt, aber viel zu lang\""},
      {dark + "<ComboBox Name=\"OutputTerminalTypeControl\" Width=\"300\" Height=\"26\" Label.Width=\"30\" /></Window>",
       "<ComboBox OutputTerminalTypeControl> at 0,0: an item does not fit its label of 30 pixels: en-US \"Speakers\""},
  };
  ExpectTextLints(cases);
}

// Headings side by side are one row of one size; a caption goes with the control a handler shows and
// hides with one: the caption that names that control must be the one hidden with it.
TEST(SkinLint, ARowOfHeadingsHasOneSizeAndACaptionGoesWithItsControl) {
  const std::string card = "<Window><Image Width=\"400\" Height=\"320\" Background=\"#FF101010\" />";
  const std::string list = "<ComboBox Name=\"OutputTerminalTypeControl\" Left=\"22\" Top=\"278\" Width=\"160\" Height=\"26\" />";
  const std::string cases[][2] = {
      {card + "<TextBlock Style=\"Heading\" Left=\"10\" Top=\"7\" Width=\"80\" FontSize=\"8\" Text=\"Master\" />"
              "<TextBlock Style=\"Heading\" Left=\"110\" Top=\"8\" Width=\"80\" FontSize=\"8\" Text=\"Front\" /></Window>",
       ""},
      {card + "<TextBlock Style=\"Heading\" Left=\"10\" Top=\"7\" Width=\"80\" FontSize=\"9\" Text=\"Master\" />"
              "<TextBlock Style=\"Heading\" Left=\"110\" Top=\"8\" Width=\"80\" FontSize=\"8\" Text=\"Front\" /></Window>",
       "<TextBlock> at 110,8: a heading of 8 points in the row of <TextBlock> at 10,7 of 9 points: one size in a row"},
      {card + "<TextBlock Style=\"Heading\" Left=\"10\" Top=\"7\" Width=\"80\" FontSize=\"9\" Text=\"Master\" />"
              "<TextBlock Style=\"Heading\" Left=\"10\" Top=\"60\" Width=\"80\" FontSize=\"8\" Text=\"Front\" /></Window>",
       ""},  // another row
      {card + "<TextBlock Style=\"Caption\" Name=\"OutputTerminalTB\" Left=\"22\" Top=\"260\" Width=\"230\" Text=\"Output\" />" +
           list + "</Window>",
       ""},
      {card + "<TextBlock Style=\"Caption\" Left=\"22\" Top=\"260\" Width=\"230\" Text=\"Output\" />" + list + "</Window>",
       "<TextBlock> at 22,260: the caption of <ComboBox OutputTerminalTypeControl> at 22,278 is not hidden with it: its "
       "handler hides the caption \"OutputTerminalTB\" with it"},
      {card + "<TextBlock Style=\"Caption\" Left=\"22\" Top=\"200\" Width=\"230\" Text=\"Output\" />" + list + "</Window>",
       ""},  // too far above to name the list
  };
  ExpectTextLints(cases);
}

// A menu is as wide as its widest item in every language, so a text the skin's maximum width cannot
// hold widens it; only where the menu would be wider than the work area is a text cut.
TEST(SkinLint, AMenusItemsMustFitItsRoomInEveryLanguage) {
  const std::string menu = "<SkinMenu MaxWidth=\"60\" DynamicWidth=\"X\"><SkinMenuItem Name=\"First\" Content=\"ml_Known\" />"
                           "<SkinMenuItem Name=\"Line\" Flags=\"Separator\" /><SkinMenuItem Name=\"Last\" Content=\"Plain\" /></SkinMenu>";
  struct Case {
    const char* dynamic;
    int workRight;
    const char* problem;  // empty: none
  };
  const Case cases[] = {
      {"True", 1920, ""},
      {"False", 1920, ""},
      {"True", 160,
       "Test.zml: <SkinMenuItem First>: the text does not fit the room its menu gives it: de-DE \"Bekannt, aber viel zu lang\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dynamic " << c.dynamic << ", work area to " << c.workRight);
    BrokenSkin skin;
    WriteTextSkin(skin);
    std::string markup = menu;
    markup.replace(markup.find('X'), 1, c.dynamic);
    skin.Write("Skin/Panorel/Test.zml", markup);
    wwin::SetWorkArea(RECT{0, 0, c.workRight, 600});
    const std::vector<std::string> problems = skin.Lint();
    if (*c.problem == 0) {
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

// Texts that stand free side by side in a row (labels, captions, a switch's text) read as one phrase
// when they come too close: 20 pixels apart at least, in every language. A number or a unit beside its
// text, texts in other rows, and texts whose places overlap (alternatives) are left alone.
TEST(SkinLint, TextsSideBySideKeepAGapToReadAsTwo) {
  const std::string dark = "<Window><Image Width=\"400\" Height=\"60\" Background=\"#FF101010\" />";
  const std::string first = "<TextBlock Width=\"100\" Text.HorizontalAlignment=\"Right\" Text=\"Left words\" />";
  const std::string cases[][2] = {
      {dark + first + "<TextBlock Left=\"110\" Width=\"100\" Text=\"Right words\" /></Window>",
       "<TextBlock> at 0,0 and <TextBlock> at 110,0: texts side by side must be 20 pixels apart to read as two: en-US "
       "\"Left words\" ends 10 pixels before \"Right words\""},
      {dark + first + "<TextBlock Left=\"120\" Width=\"100\" Text=\"Right words\" /></Window>", ""},
      {dark + first + "<TextBlock Left=\"110\" Top=\"2\" Width=\"100\" FontSize=\"8\" Text=\"Right words\" /></Window>",
       "ends 10 pixels before"},  // a caption a little lower is in the row
      {dark + first + "<TextBlock Left=\"110\" Top=\"24\" Width=\"100\" Text=\"Right words\" /></Window>", ""},
      {dark + first + "<TextBlock Left=\"60\" Width=\"100\" Text=\"Right words\" /></Window>", ""},
      {dark + first + "<TextBlock Left=\"110\" Width=\"100\" Visibility=\"Hidden\" Text=\"Right words\" /></Window>", ""},
      {dark + "<TextBlock Width=\"100\" Text.HorizontalAlignment=\"Right\" Text=\"-4\" />"
              "<TextBlock Left=\"104\" Width=\"30\" Text=\"dB\" /></Window>",
       ""},
      // A German text that runs up to the next one.
      {dark + "<TextBlock Width=\"190\" Text=\"ml_Known\" /><TextBlock Left=\"190\" Width=\"100\" Text=\"Right words\" /></Window>",
       "de-DE \"Bekannt, aber viel zu lang\" ends"},
      // A switch's text beside its box (2 pixels in, 14 pixels and a gap of 6).
      {dark + "<CheckBox Width=\"100\" Height=\"18\" Foreground=\"#FFEEEEEE\" Image.Uncheck.Normal=\"Images\\play.png\" "
              "Image.Placement=\"Left\" Text.HorizontalAlignment=\"Left\" Text=\"Left words\" />"
              "<TextBlock Left=\"100\" Width=\"100\" Text=\"Right words\" /></Window>",
       "<CheckBox> at 0,0 and <TextBlock> at 100,0: texts side by side must be 20 pixels apart"},
      {dark + first + "<CheckBox Left=\"104\" Width=\"120\" Height=\"18\" Foreground=\"#FFEEEEEE\" "
              "Image.Uncheck.Normal=\"Images\\play.png\" Image.Placement=\"Left\" Text=\"Right words\" /></Window>",
       ""},
  };
  ExpectTextLints(cases);
}

// A check box or radio button carries its words: a label just right of one that has no text of its
// own, in its row, with nothing between, holds its words apart (a press on them would do nothing), and
// the problem names the file's lines of both. A label further off, in another row, past another
// control, or beside a box that carries its own words, is a label of its own.
TEST(SkinLint, ALabelBesideACheckBoxOrRadioButtonHoldsItsWordsApart) {
  const std::string dark = "<Window>\n<Image Width=\"300\" Height=\"60\" Background=\"#FF101010\" />\n";
  const std::string box = "<!-- a <CheckBox> in a comment is no element -->\n<CheckBox Name=\"Mute\" Width=\"20\" Height=\"20\" />\n";
  const std::string cases[][2] = {
      {dark + box + "<TextBlock Left=\"26\" Top=\"1\" Text=\"Known\" /></Window>",
       "Test.zml: line 5: <TextBlock> at 26,1 holds the words of <CheckBox Mute> at 0,0 (line 4) beside it: the check box "
       "must carry them as its Text"},
      {dark + "<RadioButton Name=\"Rear\" Left=\"100\" Top=\"20\" Width=\"16\" Height=\"16\" />"
              "<TextBlock Left=\"118\" Top=\"19\" Text=\"Rear\" /></Window>",
       "<TextBlock> at 118,19 holds the words of <RadioButton Rear> at 100,20 (line 3) beside it: the radio button"},
      // A label its handler fills holds them too.
      {dark + box + "<TextBlock Name=\"Filled\" Left=\"28\" Top=\"1\" Width=\"80\" /></Window>",
       "<TextBlock Filled> at 28,1 holds the words of <CheckBox Mute>"},
      {dark + box + "<TextBlock Left=\"60\" Top=\"1\" Text=\"Known\" /></Window>", ""},
      {dark + box + "<TextBlock Left=\"26\" Top=\"24\" Text=\"Known\" /></Window>", ""},
      {dark + box + "<Image Left=\"22\" Width=\"4\" Height=\"20\" Background=\"#FF202020\" />"
                    "<TextBlock Left=\"28\" Top=\"1\" Text=\"Known\" /></Window>",
       ""},
      // A switch that carries its words, and a caption beside it that names something else.
      {dark + "<CheckBox Width=\"120\" Height=\"20\" Foreground=\"#FFEEEEEE\" Image.Uncheck.Normal=\"Images\\play.png\" "
              "Image.Placement=\"Left\" Text.HorizontalAlignment=\"Left\" Text=\"Known\" />"
              "<TextBlock Left=\"124\" Top=\"1\" Text=\"Level\" /></Window>",
       ""},
  };
  ExpectTextLints(cases);
}

TEST(SkinLint, WarnsOfShapesThatDrawNothing) {
  struct Case {
    const char* markup;
    const char* warning;  // empty: none
  };
  const Case cases[] = {
      {"<Window><Shape Left=\"20\" Top=\"68\" Width=\"440\" Height=\"2\" Fill=\"Gradient\" "
       "Gradient.Stops=\"0,#FF1FA393;1,#002C3845\" /></Window>",
       "Test.zml: <Shape> at 20,68 (440 x 2) draws nothing: a shape draws inside its size less 2 pixels"},
      {"<Canvas><Canvas><Shape Name=\"Line\" Width=\"1\" Height=\"108\" Fill=\"Solid\" Solid.Color=\"#FF34424F\" />"
       "</Canvas></Canvas>",
       "<Shape Line> at , (1 x 108) draws nothing"},
      {"<Window><Shape Width=\"40\" Height=\"40\" Fill=\"Gradient\" Gradient.Stops=\"0,#FF000000\" /></Window>",
       "draws nothing: a gradient needs two stops"},
      {"<Window><Shape Width=\"40\" Height=\"40\" /></Window>", "draws nothing: its colour is transparent"},
      {"<Window><Shape Width=\"3\" Height=\"3\" Fill=\"Solid\" Solid.Color=\"#FF000000\" /></Window>", ""},
      // The size a keyed style gives counts.
      {"<Window><Shape Style=\"Thin\" Width=\"40\" Fill=\"Solid\" Solid.Color=\"#FF000000\" /></Window>",
       "(40 x 2) draws nothing"},
  };
  for (const Case& c : cases) {
    BrokenSkin skin;
    skin.Write("Skin/Panorel/Styles.zml",
               "<ShapeStyles><Style Key=\"Thin\"><Setter Property=\"Height\" Value=\"2\" /></Style></ShapeStyles>");
    skin.Write("Skin/Panorel/Test.zml", c.markup);
    std::vector<std::string> warnings;
    EXPECT_EQ(skin.Lint(&warnings), std::vector<std::string>{}) << c.markup;  // a warning is no problem
    if (*c.warning == 0) {
      EXPECT_TRUE(warnings.empty()) << c.markup << "\n" << (warnings.empty() ? "" : warnings[0]);
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << c.markup;
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
  }
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

}  // namespace
