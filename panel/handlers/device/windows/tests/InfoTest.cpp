// The information dialog, its detail window and its legal window: "Information.info" line by line,
// the module rows and their scrolling, the version texts, the logos for what a machine offers and
// their places, the links, and the buttons that open and end the windows.

#include "WindowsTestKit.h"
#include "skin/SkinPanel.h"
#include "win32/system.h"
#include "windows/InfoHandler.h"

namespace {

using namespace windowstest;
namespace f = simql::feature;

using Strings = std::vector<std::u16string>;

TEST(InformationFile, EachModuleLineGivesNameVersionAndDateInTheirColumns) {
  const std::string longLine = "<Module Name=\"Long\" Version=\"9\" ModifiedDate=\"9\" " + std::string(250, 'x') + "\n";
  struct Case {
    const char* name;
    std::string bytes;
    Strings modules;
  };
  const Case cases[] = {
      {"a whole module", "<Module Name=\"Lumet.exe\" Version=\"1.0.0.0\" ModifiedDate=\"2024-06-03\" />\n",
       {u"Lumet.exe", u"1.0.0.0", u"2024-06-03"}},
      // A missing field is empty, so the next module keeps its columns.
      {"name only, then a module", "<Module Name=\"A\" />\r\n<Module Name=\"B\" Version=\"2\" ModifiedDate=\"d\" />\r\n",
       {u"A", u"", u"", u"B", u"2", u"d"}},
      {"no version", "<Module Name=\"A\" ModifiedDate=\"2024\" />", {u"A", u"", u"2024"}},
      {"a longer key ending in the marker", "<Module Name=\"A\" FileVersion=\"3\" Build=\"4\"/>\n", {u"A", u"3", u""}},
      {"a name without its closing quote", "<Module Name=\"Broken\n<Module Name=\"Next\" />\n", {u"Next", u"", u""}},
      {"text before the marker", "    <Module Name=\"Indented\" Version=\"1\" ModifiedDate=\"2\" />\n",
       {u"Indented", u"1", u"2"}},
      // 13 bytes with the line feed: too short to hold a module, the next line still counts.
      {"a 13-byte line", "<Module Name\"\n<Module Name=\"After\" />\n", {u"After", u"", u""}},
      // The first 255 bytes of a longer line are read as a line, then the reading ends.
      {"a 300-byte line", "<Module Name=\"Before\" />\n" + longLine + "<Module Name=\"Never\" />\n",
       {u"Before", u"", u"", u"Long", u"9", u"9"}},
      {"a marker cut by the 255-byte limit", std::string(240, ' ') + "<Module Name=\"Late\" />\n", {}},
      {"a zero byte ends the line's text", std::string("<Module Name=\"Z\" \0 Version=\"1\" />\n", 35), {u"Z", u"", u""}},
      {"UTF-8", "<Module Name=\"M\xC3\xB6" "dul\" Version=\"\xE2\x82\xAC\" ModifiedDate=\"\" />\n", {u"Mödul", u"€", u""}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    Strings modules;
    AppendInformationModules(c.bytes, &modules);
    EXPECT_EQ(modules, c.modules) << c.name;
  }
}

class Info : public WindowsTest {
 protected:
  void Machine(const std::vector<simql::EndpointSpec>& endpoints) {
    simql::Install(simql::Fixture::Empty);
    for (simql::EndpointSpec spec : endpoints) {
      spec.defaultRoles = 0x7;
      simql::Arrive(spec);
    }
    simql::WaitForEvents();
    simbtn::Install();
    GetDriverInstance()->EnumerateDevices();
    OpenMainWindow(false);
  }
  static simql::EndpointSpec Speaker(std::int32_t word0, std::int32_t word2 = 0) {
    simql::EndpointSpec spec;
    spec.kind = kEndpointSpeaker;
    spec.name = u"Speakers (Test)";
    spec.deviceId = u"test\\speaker";
    spec.words[0] = word0;
    spec.words[2] = word2;
    return spec;
  }
  static simql::EndpointSpec Microphone(std::int32_t word0) {
    simql::EndpointSpec spec;
    spec.kind = kEndpointMicIn;
    spec.flow = quenlink::kFlowCapture;
    spec.name = u"Microphone (Test)";
    spec.deviceId = u"test\\mic";
    spec.words[0] = word0;
    return spec;
  }
  // The shown logos with their places in the logo canvas.
  std::vector<std::string> PlacedLogos() {
    std::vector<std::string> placed;
    for (const InfoLogoRow& row : InfoLogoTable) {
      CxSkinCtrl* logo = Control(std::u16string(u"DialogInfo/") + row.control);
      if (logo == nullptr || !logo->IsVisible()) continue;
      RECT r;
      logo->GetRect(&r);
      placed.push_back(Narrow(row.control) + " " + std::to_string(r.left) + "," + std::to_string(r.top));
    }
    return placed;
  }
  static void WriteInformation(const std::string& bytes) {
    fs::remove(Host("Information.info"));
    WriteHost("Information.info", bytes);
  }
  std::u16string TextOf(const std::u16string& path) {
    CxSkinCtrl* control = Control(path);
    return control != nullptr ? control->Text() : u"(missing)";
  }
};

TEST_F(Info, TheDialogShowsTheVersionsOfTheDevice) {
  CDriverInstance* driver = Enumerated(simql::Fixture::Headset);
  driver->RestoreAllEffects();  // its worker reads the DirectX text
  driver->WaitForDirectXWorker();
  OpenMainWindow(false);
  Open(u"DialogInfo");
  const std::pair<const char16_t*, const char16_t*> texts[] = {
      {u"DialogInfo/AudioCodec", u"Corvane USB Audio"}, {u"DialogInfo/DriverVer", u"6.2.21.7"},
      {u"DialogInfo/FirmwareVer", u"1.07"},             {u"DialogInfo/DirectXVer", u"DirectX 12"},
      {u"DialogInfo/CPLVer", u"1.0.0.0"}};
  for (const auto& [path, text] : texts) EXPECT_EQ(TextOf(path), text) << Narrow(path);
  // The headset offers ASIO: its legal notice and logo.
  EXPECT_TRUE(Control(u"DialogInfo/BtnLegal")->IsVisible());
  EXPECT_EQ(InfoLogoTable[25].shown, 1);
}

TEST_F(Info, LogosStandForTheFeaturesOfTheMachineInLinesOfFive) {
  struct Case {
    const char* name;
    std::vector<simql::EndpointSpec> endpoints;
    std::vector<std::string> placed;
  };
  const Case cases[] = {
      // The five speaker features of a group: its one logo, centred on the bottom line.
      {"Domira",
       {Speaker(f::kVirtual | f::kEnvironment | f::kEqualizer | f::kBassManagement | f::kSvn)},
       {"LogoDomira 168,68"}},
      // The microphone's AEC, BF and ENC give their group logo; noise reduction keeps its own.
      {"Nerith",
       {Speaker(0), Microphone(f::kEchoCancellation | f::kBeamForming | f::kNoiseCancellation | f::kNoiseReduction)},
       {"LogoNerith 126,68", "LogoNerithNR 210,68"}},
      // Seven logos: five on the second line from the bottom, two below, both from (420 - 5 x 84) / 2.
      {"seven",
       {Speaker(f::kEnvironment | f::kEqualizer | f::kSmartVolume | f::kDynamicBass | f::kChannelCopy),
        Microphone(f::kNoiseReduction | f::kEchoCancellation)},
       {"LogoDomiraEM 0,38", "LogoDomiraEQ 84,38", "LogoDynamicBass 168,38", "LogoSmartVolume 252,38",
        "LogoNerithNR 336,38", "LogoNerithAEC 0,68", "LogoAmbiora 84,68"}},
      {"none", {Speaker(0)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine(c.endpoints);
    Open(u"DialogInfo");
    EXPECT_EQ(PlacedLogos(), c.placed);
    // Without ASIO: no legal notice and never the ASIO logo.
    EXPECT_FALSE(Control(u"DialogInfo/BtnLegal")->IsVisible());
    EXPECT_EQ(InfoLogoTable[25].shown, 0);
    Restart();
  }
}

TEST_F(Info, TheLogosOfAMachineThatIsGoneAreNotKept) {
  Machine({Speaker(f::kVirtual | f::kEnvironment | f::kEqualizer | f::kBassManagement | f::kSvn)});
  Open(u"DialogInfo");
  EXPECT_EQ(InfoLogoTable[0].shown, 1);
  Restart();
  Machine({Speaker(f::kEqualizer)});
  Open(u"DialogInfo");
  EXPECT_EQ(InfoLogoTable[0].shown, 0);
  EXPECT_EQ(PlacedLogos(), std::vector<std::string>{"LogoDomiraEQ 168,68"});
}

TEST_F(Info, TheDetailWindowListsTheModulesOnceAndPagesThem) {
  Enumerated(simql::Fixture::Headset);
  OpenMainWindow(false);
  // Two modules, the first without a version: 2 x 16 - 176 (the list's height), nothing to scroll.
  WriteInformation("<Module Name=\"One.dll\" ModifiedDate=\"2024-01-01\" />\n"
                   "<Module Name=\"Two.dll\" Version=\"2.0\" ModifiedDate=\"2024-02-02\" />\n");
  CUIDialog* window = Open(u"DialogInfo_DetailWindow");
  const auto rows = [this] {
    std::vector<std::string> texts;
    for (const char16_t* name : {u"item", u"itemVer", u"itemDate", u"item#1", u"itemVer#1", u"itemDate#1", u"item#2"})
      texts.push_back(Narrow(TextOf(std::u16string(u"DialogInfo_DetailWindow/") + name)));
    return texts;
  };
  const std::vector<std::string> expected = {"One.dll", "", "2024-01-01", "Two.dll", "2.0", "2024-02-02", "(missing)"};
  EXPECT_EQ(rows(), expected);
  RECT first, second;
  Control(u"DialogInfo_DetailWindow/itemVer")->GetRect(&first);
  Control(u"DialogInfo_DetailWindow/itemVer#1")->GetRect(&second);
  EXPECT_EQ(second.top - first.top, 16);
  auto* list = Control<IxSkinPanel>(u"DialogInfo_DetailWindow/PanelDetailList");
  EXPECT_EQ(list->GetScrollSize(TRUE), 0);
  EXPECT_FALSE(Control(u"DialogInfo_DetailWindow/ArrowDown")->IsEnabled(FALSE));
  EXPECT_FALSE(Control(u"DialogInfo_DetailWindow/ArrowUp")->IsEnabled(FALSE));
  // A second Refresh shows the file once.
  window->GetHandler()->Refresh();
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(dynamic_cast<CInfoHandler*>(window->GetHandler())->Modules().size(), 6u);

  // The program's own list: ten modules, all shown in the list that fills the window.
  fs::remove(Host("Information.info"));
  fs::create_symlink(kImage / "Information.info", Host("Information.info"));
  window->GetHandler()->Refresh();
  EXPECT_EQ(TextOf(u"DialogInfo_DetailWindow/item#9"), u"Language pack");
  EXPECT_EQ(list->GetScrollSize(TRUE), 0);
  EXPECT_FALSE(Control(u"DialogInfo_DetailWindow/ArrowDown")->IsEnabled(FALSE));

  // A longer list pages by the eleven rows it shows: 25 x 16 - 176 to scroll, a page of 176.
  std::string modules;
  for (int i = 0; i < 25; ++i)
    modules += "<Module Name=\"Part" + std::to_string(i) + ".dll\" Version=\"1.0\" ModifiedDate=\"2024-01-01\" />\n";
  WriteInformation(modules);
  window->GetHandler()->Refresh();
  EXPECT_EQ(list->GetScrollSize(TRUE), 25 * 16 - 176);
  ASSERT_TRUE(Click(u"DialogInfo_DetailWindow/ArrowDown"));
  EXPECT_EQ(list->GetScrollPos(TRUE), 176);
  EXPECT_TRUE(Control(u"DialogInfo_DetailWindow/ArrowDown")->IsEnabled(FALSE));
  ASSERT_TRUE(Click(u"DialogInfo_DetailWindow/ArrowDown"));
  EXPECT_EQ(list->GetScrollPos(TRUE), 25 * 16 - 176);
  EXPECT_FALSE(Control(u"DialogInfo_DetailWindow/ArrowDown")->IsEnabled(FALSE));
  EXPECT_TRUE(Control(u"DialogInfo_DetailWindow/ArrowUp")->IsEnabled(FALSE));
  // The position is kept over a Refresh.
  window->GetHandler()->Refresh();
  EXPECT_EQ(list->GetScrollPos(TRUE), 25 * 16 - 176);
  ASSERT_TRUE(Click(u"DialogInfo_DetailWindow/ArrowUp"));
  ASSERT_TRUE(Click(u"DialogInfo_DetailWindow/ArrowUp"));
  EXPECT_EQ(list->GetScrollPos(TRUE), 0);
}

TEST_F(Info, WithoutAModuleListTheTemplatesKeepTheirTexts) {
  Enumerated(simql::Fixture::Headset);
  OpenMainWindow(false);
  fs::remove(Host("Information.info"));
  Open(u"DialogInfo_DetailWindow");
  EXPECT_EQ(TextOf(u"DialogInfo_DetailWindow/item"), u"No module list was found.");
  EXPECT_EQ(TextOf(u"DialogInfo_DetailWindow/item#1"), u"(missing)");
}

TEST_F(Info, OnlyWebLinksAreOpened) {
  Enumerated(simql::Fixture::Headset);
  OpenMainWindow(false);
  Open(u"DialogInfo");
  const std::pair<const char16_t*, std::size_t> links[] = {
      {u"https://www.varko-audio.example/lumet", 1}, {u"http://example.com", 1}, {u"calc.exe", 0}, {u"", 0},
      {u"file:///etc/passwd", 0}};
  for (const auto& [tag, opened] : links) {
    Control(u"DialogInfo/BtnUrl")->SetTag(tag);
    const std::size_t before = wsys::ShellCalls().size();
    ASSERT_TRUE(Click(u"DialogInfo/BtnUrl"));
    const std::vector<wsys::ShellCall> calls = wsys::ShellCalls();
    ASSERT_EQ(calls.size() - before, opened) << Narrow(tag);
    if (opened == 1) {
      EXPECT_EQ(calls.back().verb, u"open");
      EXPECT_EQ(calls.back().file, tag);
      EXPECT_EQ(calls.back().show, SW_SHOWNORMAL);
    }
  }
}

TEST_F(Info, TheButtonsOpenTheDetailAndLegalWindowsAndEndTheDialog) {
  Enumerated(simql::Fixture::Headset);
  OpenMainWindow(false);
  std::vector<std::string> opened;
  app_->SetDialogRunner([&](int templateId, HWND, const std::u16string& path) {
    opened.push_back(std::to_string(templateId) + " " + Narrow(path));
    return IDOK;
  });
  const INT_PTR result = RunModal(u"DialogInfo", {
      [&] {
        Click(u"DialogInfo/BtnDetail");
        EXPECT_EQ(opened, std::vector<std::string>{"201 C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\DialogInfo_DetailWindow.zml"});
        // The legal window runs modally over the dialog with a handler of its own; its buttons end it.
        Steps({[&] {
                 EXPECT_EQ(TextOf(u"DialogInfo_Legal/BtnClose"), u"OK");
                 Click(u"DialogInfo_Legal/BtnClose");
               },
               [&] { Click(u"DialogInfo/BtnClose"); }});
        Click(u"DialogInfo/BtnLegal");
      },
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(RunModal(u"DialogInfo", {[&] { Click(u"DialogInfo/BtnExit"); }}), IDCANCEL);
}

}  // namespace
