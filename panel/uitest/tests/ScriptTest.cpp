// The script kit: controls found by name over the shown windows, and the runner's verbs, errors and
// table.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "clock/clock.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinSlider.h"
#include "skin/SkinStatic.h"
#include "test_skin_colours.h"
#include "uitest/Builder.h"
#include "uitest/Find.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"
#include "uitest/Script.h"

namespace {

std::u16string Skin(const char* file) { return uitest::SkinPath(file); }

// A recording handler that also writes "<its name>: <call>" into a log shared by several windows.
class Logged : public RecordingHandler {
 public:
  Logged(std::u16string name, std::vector<std::string>* log) : RecordingHandler(name), name_(name.begin(), name.end()), log_(log) {}
  BOOL OnClick(const std::u16string& n) override { return Log(RecordingHandler::OnClick(n)); }
  BOOL OnRClick(const std::u16string& n) override { return Log(RecordingHandler::OnRClick(n)); }
  BOOL OnDblClick(const std::u16string& n) override { return Log(RecordingHandler::OnDblClick(n)); }
  void OnSelChange(const std::u16string& n, int index) override {
    RecordingHandler::OnSelChange(n, index);
    Log(TRUE);
  }
  BOOL OnValueChanged(const std::u16string& n, float value, BOOL final) override {
    if (onValueChanged) onValueChanged();
    return Log(RecordingHandler::OnValueChanged(n, value, final));
  }
  std::function<void()> onValueChanged;

 private:
  BOOL Log(BOOL answer) {
    log_->push_back(name_ + ": " + calls.back());
    return answer;
  }
  std::string name_;
  std::vector<std::string>* log_;
};

// What the remover window does with its next WM_APP: a window of the program destroyed from the
// program's own queue, as a posted close or a replaced panel destroys it.
std::function<void()> g_remove;
LRESULT Remover(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP || !g_remove) return DefWindowProcW(window, message, wParam, lParam);
  std::exchange(g_remove, nullptr)();
  return 0;
}

class ScriptKit : public testing::Test {
 protected:
  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    ASSERT_TRUE(uitest::InstallTestSkins());
    back = Window(u"Back", 200);
    front = Window(u"Front", 320);
    backPlay = Button(*back, nullptr, u"Play", 20);
    auto* panel = back->Add<CxSkinPanel>(nullptr, 3, {[](CxSkinPanel& p) { p.SetLeft(100); }, [](CxSkinPanel& p) { p.SetTop(10); },
                                                       [](CxSkinPanel& p) { p.SetWidth(150); }, [](CxSkinPanel& p) { p.SetHeight(60); }});
    inPanel = Button(*back, panel, u"Mute", 10);
    frontPlay = Button(*front, nullptr, u"Play", 20);
    hidden = Button(*front, nullptr, u"Hidden", 120);
    hidden->SetVisible(FALSE, FALSE);
    back->Show();
    front->Show();
    // Side by side: a click on a control of the lower window is not taken by the upper one.
    back->dialog->CWnd::SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    front->dialog->CWnd::SetWindowPos(nullptr, 500, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void TearDown() override {
    front.reset();
    back.reset();
  }
  std::unique_ptr<uitest::SkinWindow> Window(const std::u16string& name, int width) {
    auto w = std::make_unique<uitest::SkinWindow>(width, 120, Skin(testskin::kDialogBackgroundFile));
    w->dialog->SetName(name);
    w->dialog->m_bDraggable = FALSE;
    w->dialog->m_pEventSink = new Logged(name, &log);
    return w;
  }
  CxSkinButton* Button(uitest::SkinWindow& w, IxSkinObject* owner, const std::u16string& name, int left) {
    return w.Add<CxSkinButton>(owner, 2, {[=](CxSkinButton& b) { b.SetName(name); }, [=](CxSkinButton& b) { b.SetLeft(left); },
                                          [](CxSkinButton& b) { b.SetTop(20); },
                                          [](CxSkinButton& b) { b.SetNormalSkin(Skin(testskin::kButtonNormalFile)); }});
  }
  std::vector<std::string> Heard() { return std::exchange(log, {}); }
  // A slider "Volume" (0..200) and a combo box "Rate" of six items on the front window, shown.
  CxSkinSlider* AddSliderAndCombo() {
    auto* slider = front->Add<CxSkinSlider>(nullptr, 4, {[](CxSkinSlider& s) { s.SetName(u"Volume"); }, [](CxSkinSlider& s) { s.SetLeft(20); },
                                                         [](CxSkinSlider& s) { s.SetTop(60); }, [](CxSkinSlider& s) { s.SetWidth(120); },
                                                         [](CxSkinSlider& s) { s.SetHeight(20); }, [](CxSkinSlider& s) { s.SetMax(200); },
                                                         [](CxSkinSlider& s) { s.SetBarImage(Skin(testskin::kSliderBarHFile)); },
                                                         [](CxSkinSlider& s) { s.SetThumbImage(Skin(testskin::kThumbNormalFile)); }});
    auto* combo = front->Add<CxSkinComboBox>(nullptr, 5, {
        [](CxSkinComboBox& c) { c.SetName(u"Rate"); }, [](CxSkinComboBox& c) { c.SetLeft(160); }, [](CxSkinComboBox& c) { c.SetTop(60); },
        [](CxSkinComboBox& c) { c.SetWidth(120); }, [](CxSkinComboBox& c) { c.SetHeight(24); },
        [](CxSkinComboBox& c) { c.SetLabelRect(4, 0, 90, 24); }, [](CxSkinComboBox& c) { c.SetDropListHeight(44); },
        [](CxSkinComboBox& c) { c.SetItemHeight(20); }, [](CxSkinComboBox& c) { c.SetDropListMargin(2, 2, 2, 2); },
        [](CxSkinComboBox& c) { c.SetScrollBkImage(Skin(testskin::kScrollBackgroundFile)); },
        [](CxSkinComboBox& c) { c.SetScrollThumbImage(Skin(testskin::kScrollThumbFile)); }});
    for (const char16_t* item : {u"32 kHz", u"44.1 kHz", u"48 kHz", u"88.2 kHz", u"96 kHz", u"192 kHz"}) combo->AddString(item);
    front->Show();
    return slider;
  }

  std::unique_ptr<uitest::SkinWindow> back, front;
  std::vector<std::string> log;  // what both windows' handlers heard, in order
  CxSkinButton *backPlay = nullptr, *inPanel = nullptr, *frontPlay = nullptr, *hidden = nullptr;
  uitest::Input input;
};

TEST_F(ScriptKit, ControlsAreFoundTopMostWindowFirstInPreOrderOrByWindowName) {
  EXPECT_EQ(uitest::FindControl(u"Play"), frontPlay);
  EXPECT_EQ(uitest::FindControl(u"Back/Play"), backPlay);
  EXPECT_EQ(uitest::FindControl(u"Mute"), inPanel);  // inside a panel of the lower window
  EXPECT_EQ(uitest::FindControl(u"Front/Mute"), nullptr);
  EXPECT_EQ(uitest::FindControl(u"Nowhere/Play"), nullptr);
  EXPECT_EQ(uitest::FindControl(u"Hidden"), hidden);
  EXPECT_EQ(uitest::FindShownControl(u"Hidden").problem, "\"Hidden\" is hidden");
  EXPECT_EQ(uitest::FindShownControl(u"Volume").problem, "no control \"Volume\"");
  front->dialog->CWnd::ShowWindow(SW_HIDE);  // only shown windows are searched
  EXPECT_EQ(uitest::FindControl(u"Play"), backPlay);
}

TEST_F(ScriptKit, VerbsActByNameAndALineThatCannotBeDoneStopsWithItsNumber) {
  uitest::Script script(input);
  int lines = 0;
  script.afterLine = [&] { ++lines; };
  std::string error;
  // A click on the lower window brings it to the top: "Play" is its own from then on.
  EXPECT_TRUE(script.Run("# a comment\n\nclick Play\r\nclick Back/Play\nrclick Mute\nhover Play\nwait 600\ndblclick Play\n"
                         "wait 600\nclick Front/Play\n",
                         &error))
      << error;
  EXPECT_EQ(lines, 8);
  EXPECT_EQ(Heard(), (std::vector<std::string>{"Front: OnClick Play", "Back: OnClick Play", "Back: OnRClick Mute",
                                               "Back: OnClick Play", "Back: OnDblClick Play", "Back: OnClick Play",
                                               "Front: OnClick Play"}));
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"click Play\nclick Volume\nclick Play\n", "2: no control \"Volume\""},
      {"\n\nhover Hidden\n", "3: \"Hidden\" is hidden"},
      {"jump Play\n", "1: no verb \"jump\""},
      {"click\n", "1: \"click\" takes PATH"},
      {"wait soon\n", "1: \"wait\" takes MS (0 to 3600000)"},
      {"key Ctrl+Hyper\n", "1: no key \"Hyper\""},
      {"drag Play 0.5\n", "1: \"Play\" is not a slider"},
      {"drag Play 1.5\n", "1: the fraction must lie in 0..1"},
      {"choose Play 0\n", "1: \"Play\" is not a combo box"},
      {"wheel Play many\n", "1: the notches must be a number from -100 to 100"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(script.Run(c.script, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  Heard();
  // A tool's own form of a verb, falling back to the kit's.
  const uitest::Script::Verb click = script.GetVerb("click");
  script.SetVerb("click", [&](const uitest::ScriptLine& line) -> std::string {
    return line.words.size() == 2 ? "coordinates" : click(line);
  });
  EXPECT_FALSE(script.Run("click 3 4\n", &error));
  EXPECT_EQ(error, "1: coordinates");
  EXPECT_TRUE(script.Run("wait 600\nclick Back/Play\n", &error));
  EXPECT_EQ(Heard(), std::vector<std::string>{"Back: OnClick Play"});
  EXPECT_FALSE(script.GetVerb("none"));
}

// "click PATH WORDS" clicks where a control of the window or control PATH draws those words: a button
// with a text is pressed by them, a label's words are no button.
TEST_F(ScriptKit, AClickOnWordsLandsWhereTheyAreDrawn) {
  auto* say = front->Add<CxSkinButton>(nullptr, 6, {[](CxSkinButton& b) { b.SetName(u"Say"); }, [](CxSkinButton& b) { b.SetLeft(20); },
                                                     [](CxSkinButton& b) { b.SetTop(70); }, [](CxSkinButton& b) { b.SetWidth(200); },
                                                     [](CxSkinButton& b) { b.SetHeight(24); }, [](CxSkinButton& b) { b.SetTextHAlign(2); },
                                                     [](CxSkinButton& b) { b.SetText(u"Say it twice"); }});
  // A label of the same name: the words are looked for in every control of that name.
  front->Add<CxSkinStatic>(nullptr, 7, {[](CxSkinStatic& l) { l.SetName(u"Say"); }, [](CxSkinStatic& l) { l.SetLeft(230); },
                                        [](CxSkinStatic& l) { l.SetTop(70); },
                                        [](CxSkinStatic& l) { l.SetWidth(80); }, [](CxSkinStatic& l) { l.SetText(u"Mute"); }});
  front->Show();
  uitest::Script script(input);
  std::string error;
  EXPECT_TRUE(script.Run("click Front Say it twice\n", &error)) << error;
  const RECT words = say->TextBounds();
  EXPECT_GT(words.left, 100) << "drawn at the right";
  const POINT at = input.Position();
  const POINT from = uitest::ScreenPointOf(say, POINT{words.left, 0}), to = uitest::ScreenPointOf(say, POINT{words.right, 0});
  EXPECT_TRUE(at.x >= from.x && at.x < to.x) << at.x << " not on the words from " << from.x << " to " << to.x;
  EXPECT_TRUE(script.Run("wait 600\nclick Front Mute\nclick Say Mute\n", &error)) << error;
  EXPECT_EQ(Heard(), std::vector<std::string>{"Front: OnClick Say"});
  EXPECT_FALSE(script.Run("click Front Nothing\n", &error));
  EXPECT_EQ(error, "1: \"Front\" shows no \"Nothing\"");
  EXPECT_FALSE(script.Run("click Nowhere Mute\n", &error));
  EXPECT_EQ(error, "1: no control \"Nowhere\"");
}

TEST_F(ScriptKit, KeysByNameWithModifiers) {
  struct Case {
    const char* name;
    UINT key;
  };
  const Case cases[] = {{"Enter", VK_RETURN}, {"Esc", VK_ESCAPE}, {"Down", VK_DOWN}, {"PageUp", VK_PRIOR},
                        {"F5", 0x74},          {"F12", 0x7B},       {"q", 'Q'},          {"7", '7'},
                        {"13", 13},            {"F13", 0},          {"Hyper", 0},        {"0", '0'}};
  for (const Case& c : cases) EXPECT_EQ(uitest::KeyByName(c.name), c.key) << c.name;
  uitest::Script script(input);
  std::string error;
  EXPECT_TRUE(script.Run("key Ctrl+Shift+Tab\nkey Alt+F4\n", &error)) << error;
  EXPECT_FALSE(input.IsDown(VK_CONTROL));
}

TEST_F(ScriptKit, DragAndChooseReachTheValueAndTheItem) {
  CxSkinSlider* slider = AddSliderAndCombo();
  uitest::Script script(input);
  std::string error;
  EXPECT_TRUE(script.Run("drag Volume 0.25\ndrag Volume 1\nchoose Rate 5\nchoose Rate 0\n", &error)) << error;
  const std::vector<std::string> heard = Heard();
  ASSERT_GE(heard.size(), 4u);
  // Each drag: intermediate values, then the final one at the fraction's track point.
  EXPECT_EQ(heard[0].substr(0, 29), "Front: OnValueChanged Volume ");
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Front: OnValueChanged Volume 50.000 1"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "Front: OnValueChanged Volume 200.000 1"), heard.end());
  EXPECT_EQ(heard[heard.size() - 2], "Front: OnSelChange Rate 5");
  EXPECT_EQ(heard.back(), "Front: OnSelChange Rate 0");
  EXPECT_EQ(slider->GetPos(), 200.0f);
  EXPECT_FALSE(script.Run("choose Rate 6\n", &error));
  EXPECT_EQ(error, "1: \"Rate\" has no item 6");
  // Numbered from where a program's runner is in its file.
  EXPECT_FALSE(script.Run("\nchoose Rate 6\n", &error, 40));
  EXPECT_EQ(error, "41: \"Rate\" has no item 6");
}

// The program may destroy the window of a dragged or chosen control while the kit's own input runs
// (a posted close, a panel replaced): the kit finds the control again after each input that can
// run the program's loops, and a control that went away fails the line, the button let go.
TEST_F(ScriptKit, AControlThatGoesAwayDuringADragOrAChooseFailsTheLine) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &Remover;
  cls.lpszClassName = u"ScriptKitRemover";
  RegisterClassExW(&cls);
  HWND remover = CreateWindowExW(0, u"ScriptKitRemover", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(remover, nullptr);
  enum When { kAtTheFirstInput, kAtTheFirstValue };
  struct Case {
    const char* line;
    When when;
    const char* error;
  };
  const Case cases[] = {
      {"drag Volume 0.75\n", kAtTheFirstInput, "1: the control \"Volume\" went away"},
      {"drag Volume 0.75\n", kAtTheFirstValue, "1: the control \"Volume\" went away"},
      {"drag Volume 10 10 100 10\n", kAtTheFirstInput, "1: the control \"Volume\" went away"},
      {"drag Volume 10 10 100 10\n", kAtTheFirstValue, "1: the control \"Volume\" went away"},
      {"choose Rate 5\n", kAtTheFirstInput, "1: the control \"Rate\" went away"},
  };
  for (const Case& c : cases) {
    front = Window(u"Front", 320);
    AddSliderAndCombo();
    g_remove = [this] { front.reset(); };
    const auto post = [remover] { PostMessageW(remover, WM_APP, 0, 0); };
    if (c.when == kAtTheFirstInput) post();
    else static_cast<Logged*>(front->dialog->m_pEventSink)->onValueChanged = post;
    uitest::Script script(input);
    std::string error;
    EXPECT_FALSE(script.Run(c.line, &error)) << c.line << c.when;
    EXPECT_EQ(error, c.error) << c.line << c.when;
    EXPECT_EQ(front, nullptr) << c.line << c.when;
    EXPECT_FALSE(input.IsDown(VK_LBUTTON)) << c.line << c.when;
  }
  g_remove = nullptr;
  DestroyWindow(remover);
}

}  // namespace
