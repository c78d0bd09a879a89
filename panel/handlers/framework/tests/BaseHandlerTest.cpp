// The handler base over a small window: control searches, the main handler found at the root, the
// requests posted to the window, the warning view, translations and the caret tick.

#include <atomic>
#include <thread>

#include "HandlerFixture.h"
#include "app/UIDialog.h"
#include "framework/HandlerMessages.h"
#include "skin/SkinButton.h"
#include "skin/SkinMenu.h"
#include "skin/SkinTextBox.h"
#include "uitest/Input.h"
#include "uitest/Pump.h"
#include "host_files.h"
#include "skin/SkinStatic.h"
#include "uitest/RecordingHandler.h"
#include "win32/sync.h"
#include "win32/window.h"

namespace base_handler_test {

// The messages of one kind queued for the window, taken off the queue: their wParams.
std::vector<WPARAM> Posted(HWND window, UINT message) {
  std::vector<WPARAM> found;
  MSG msg{};
  while (PeekMessageW(&msg, window, message, message, PM_REMOVE)) found.push_back(msg.wParam);
  return found;
}

class BaseHandler : public HandlerWindow {
 protected:
  // Under the root: the handler's panel and, beside it, a control of its own.
  //   Panel (handler)
  //     Play 11, a plain layer 12 holding "Hidden" 17, Inner 13 { Twin 14, Deep 13 }, Twin 16
  //   Outside 18
  void SetUp() override {
    HandlerWindow::SetUp();
    handler_ = new BareHandler(u"HeadPhoneEQHandler");
    panel_ = AddPanel(nullptr, u"Panel", handler_, 10);
    Add<CxSkinButton>(panel_, u"Play", 11);
    auto* plain = new CLayerWnd();
    const RECT r{0, 0, 10, 10};
    plain->Create(&r, panel_, 12);
    auto* hidden = new CxSkinStatic();
    hidden->SetName(u"Hidden");
    hidden->Create(&r, plain, 17);
    auto* inner = Add<CxSkinPanel>(panel_, u"Inner", 13);
    Add<CxSkinStatic>(inner, u"Twin", 14);
    Add<CxSkinStatic>(inner, u"Deep", 13);
    Add<CxSkinStatic>(panel_, u"Twin", 16);
    Add<CxSkinStatic>(nullptr, u"Outside", 18);
  }
  HWND Window() const { return window_->dialog->m_hWnd; }

  BareHandler* handler_ = nullptr;  // owned by its panel
  CxSkinPanel* panel_ = nullptr;
};

TEST_F(BaseHandler, ControlsAreFoundByNameAndByIdBelowThePanelInPreOrder) {
  struct ByName {
    const char16_t* name;
    int id;  // of the control found, 0: none
  };
  const ByName byName[] = {
      {u"Play", 11},  {u"Deep", 13},    {u"Twin", 14},   {u"Inner", 13}, {u"twin", 0},
      {u"Hidden", 0}, {u"Outside", 0}, {u"Panel", 0},   {u"", 0},
  };
  for (const ByName& c : byName) {
    CxSkinCtrl* found = handler_->FindControl(c.name);
    EXPECT_EQ(found != nullptr ? found->GetID() : 0, c.id) << wtext::ToUtf8(c.name);
  }
  struct ById {
    int id;
    const char16_t* name;
  };
  const ById byId[] = {{11, u"Play"}, {13, u"Deep"}, {14, u"Twin"}, {16, u"Twin"},
                       {12, u""},     {17, u""},     {10, u""},     {18, u""},  {99, u""}};
  for (const ById& c : byId) EXPECT_EQ(handler_->GetControlNameById(c.id), c.name) << c.id;

  BareHandler lonely;
  EXPECT_EQ(lonely.FindControl(u"Play"), nullptr);
  EXPECT_EQ(lonely.GetControlNameById(11), u"");
}

// A handler whose enabled answer is its own.
class Gatekeeper : public BareHandler {
 public:
  BOOL IsControlEnabled(const std::u16string& name) override { return name != u"Play"; }
};

TEST_F(BaseHandler, TheMainHandlerIsTheRootsSinkOnlyWhenItIsOne) {
  EXPECT_EQ(handler_->GetMainHandler(), static_cast<IMainHandler*>(main_));
  EXPECT_EQ(main_->GetMainHandler(), static_cast<IMainHandler*>(main_));
  BareHandler lonely;
  EXPECT_EQ(lonely.GetMainHandler(), nullptr);

  // A popup's root holds a handler that is no main handler.
  uitest::SkinWindow popup(100, 100);
  popup.dialog->m_pEventSink = new RecordingHandler(u"SystemTray");
  auto* gate = new Gatekeeper();
  auto* panel = popup.Add<CxSkinPanel>(nullptr, 1, {});
  panel->m_pEventSink = gate;
  gate->SetPanel(panel);
  EXPECT_EQ(gate->GetMainHandler(), nullptr);
}

TEST_F(BaseHandler, EnabledStateFollowsTheHandlersAnswer) {
  auto* gate = new Gatekeeper();
  auto* panel = AddPanel(nullptr, u"Gated", gate, 20);
  auto* play = Add<CxSkinButton>(panel, u"Play", 21);
  auto* stop = Add<CxSkinButton>(panel, u"Stop", 22);
  stop->CLayerWnd::Enable(FALSE);
  gate->UpdateControlEnabled(u"Play", 0);
  gate->UpdateControlEnabled(u"Stop", 0);
  gate->UpdateControlEnabled(u"Missing", 0);
  EXPECT_FALSE(play->IsEnabled());
  EXPECT_TRUE(stop->IsEnabled());
}

TEST_F(BaseHandler, RequestsArePostedToThePanelsWindowWithTheEndpointKind) {
  handler_->RequestSettingPanel();
  EXPECT_EQ(Posted(Window(), panelmsg::kShowEndpointSetting), std::vector<WPARAM>{7});
  const std::int32_t current = driver_->EndpointKindFromPrefix(driver_->GetCurrentDeviceName());
  ASSERT_NE(current, 0);
  handler_->RequestSurroundPanel();
  EXPECT_EQ(Posted(Window(), panelmsg::kShowEndpointSurround), std::vector<WPARAM>{static_cast<WPARAM>(current)});

  BareHandler lonely(u"SpeakerEQHandler");
  lonely.RequestSettingPanel();
  lonely.RequestSurroundPanel();
  EXPECT_TRUE(Posted(Window(), panelmsg::kShowEndpointSetting).empty());
  EXPECT_TRUE(Posted(Window(), panelmsg::kShowEndpointSurround).empty());
}

TEST_F(BaseHandler, MainContentAndWarningShowOneOrTheOther) {
  auto* mainContent = Add<CxSkinPanel>(panel_, u"MainContent", 30);
  auto* grey = Add<CxSkinPanel>(panel_, u"GreyMainContent", 31);
  auto* warning = Add<CxSkinStatic>(panel_, u"WarningContent", 32);
  handler_->ShowMainContent(0);
  EXPECT_FALSE(mainContent->IsVisible());
  EXPECT_TRUE(warning->IsVisible());
  handler_->ShowMainContent(1);
  EXPECT_TRUE(mainContent->IsVisible());
  EXPECT_FALSE(warning->IsVisible());
  handler_->ShowWarning(1);
  EXPECT_FALSE(grey->IsEnabled());
  EXPECT_TRUE(warning->IsVisible());
  EXPECT_TRUE(mainContent->IsVisible());
  handler_->ShowWarning(0);
  EXPECT_TRUE(grey->IsEnabled());
  EXPECT_FALSE(warning->IsVisible());

  BareHandler lonely;  // no controls at all: nothing to do
  lonely.ShowMainContent(0);
  lonely.ShowWarning(1);
}

TEST_F(BaseHandler, TextsTranslateBothWaysAndTooltipsOnlyToTexts) {
  app_->LoadLanguage(u"en-US");
  app_->SetLanguageText(u"ml_Title", u"Equaliser");
  app_->SetLanguageText(u"ml_Play", u"Play it");
  app_->SetLanguageText(u"ml_Tip", u"Plays a sound");
  auto* title = Add<CxSkinStatic>(panel_, u"Title", 40);
  title->SetText(u"ml_Title");
  auto* fixed = Add<CxSkinStatic>(panel_, u"Fixed", 41);
  fixed->SetText(u"ml_Title");
  fixed->m_bTranslatable = FALSE;
  CxSkinCtrl* inner = handler_->FindControl(u"Inner");
  auto* deep = handler_->FindControl(u"Deep");
  deep->SetText(u"ml_Play");
  auto* button = handler_->FindControlAs<CxSkinButton>(u"Play");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(handler_->FindControlAs<CxSkinButton>(u"Deep"), nullptr);
  button->m_strContentText = u"ml_Play";
  button->SetTooltipKey(u"ml_Tip");
  auto* unknown = Add<CxSkinStatic>(panel_, u"Unknown", 42);
  unknown->SetText(u"ml_None");

  CBaseHandler::TranslateControlTexts(panel_, 1);
  EXPECT_EQ(title->Text(), u"Equaliser");
  EXPECT_EQ(fixed->Text(), u"ml_Title");
  EXPECT_EQ(deep->Text(), u"Play it");
  EXPECT_EQ(button->m_strContentText, u"Play it");
  EXPECT_EQ(button->GetToolTipText(), u"Plays a sound");
  EXPECT_EQ(unknown->Text(), u"ml_None");  // an empty translation changes nothing
  EXPECT_EQ(inner->Text(), u"");

  button->SetTooltip(u"set by hand");
  CBaseHandler::TranslateControlTexts(panel_, 0);
  EXPECT_EQ(title->Text(), u"ml_Title");
  EXPECT_EQ(deep->Text(), u"ml_Play");
  EXPECT_EQ(button->m_strContentText, u"ml_Play");
  EXPECT_EQ(button->GetToolTipText(), u"set by hand");

  EXPECT_EQ(CBaseHandler::TranslateText(u"ml_Title", 1), u"Equaliser");
  EXPECT_EQ(CBaseHandler::TranslateText(u"Equaliser", 0), u"ml_Title");
  EXPECT_EQ(CBaseHandler::TranslateText(u"ml_None", 1), u"");
}

// Two keys that share a text in one language: each control goes back to the key it was loaded with,
// not to the first key with its text, and a text measured at creation is measured again. A text set
// since (no longer its key's) goes back through the text itself.
TEST_F(BaseHandler, ALanguageChangeTranslatesFromTheKeyEachControlWasLoadedWith) {
  app_->LoadLanguage(u"en-US");
  app_->SetLanguageText(u"ml_A_Output", u"Output");
  app_->SetLanguageText(u"ml_B_Output", u"Output");
  app_->SetLanguageText(u"ml_C_Rate", u"Rate");
  struct Label {
    const char16_t* key;
    CxSkinStatic* control;
  };
  Label labels[] = {{u"ml_A_Output", nullptr}, {u"ml_B_Output", nullptr}, {u"ml_C_Rate", nullptr}};
  int id = 50;
  for (Label& label : labels) {
    label.control = Add<CxSkinStatic>(panel_, label.key, id++);
    label.control->SetText(app_->GetLanguageText(label.key));
    label.control->m_strTextKey = label.key;
    label.control->MeasureText();
  }
  CxSkinStatic* retexted = labels[2].control;
  retexted->SetText(u"Output");  // a handler's text: the loaded key no longer holds it
  const LONG measured = labels[1].control->m_sizeText.cx;

  CBaseHandler::TranslateControlTexts(panel_, 0);
  EXPECT_EQ(labels[0].control->Text(), u"ml_A_Output");
  EXPECT_EQ(labels[1].control->Text(), u"ml_B_Output");
  EXPECT_EQ(retexted->Text(), u"ml_A_Output");
  app_->SetLanguageText(u"ml_A_Output", u"Salida");
  app_->SetLanguageText(u"ml_B_Output", u"Reproducción en los altavoces");
  CBaseHandler::TranslateControlTexts(panel_, 1);
  EXPECT_EQ(labels[0].control->Text(), u"Salida");
  EXPECT_EQ(labels[1].control->Text(), u"Reproducción en los altavoces");
  EXPECT_EQ(retexted->Text(), u"Salida");
  EXPECT_GT(labels[1].control->m_sizeText.cx, 2 * measured) << "drawn at the new text's width";
}

// A static that counts its redraws.
struct CountingStatic : CxSkinStatic {
  std::atomic<int> redraws{0};
  void Redraw(BOOL) override { ++redraws; }
};

// Ticks of a caret timer on the multimedia-timer thread, while this thread builds and destroys a panel
// beside the box: each tick queues its box's name and posts the handler's work to the window, nothing
// else (the tree is not walked off the window's thread); the work, run on this thread, redraws each
// queued box once and skips a name that is not there.
TEST_F(BaseHandler, ACaretTickOnTheTimerThreadOnlyQueuesItsBoxForTheWindowsThread) {
  auto* box = Add<CountingStatic>(panel_, u"Box", 50);
  struct Ticks {
    BareHandler* handler;
    std::atomic<int> posted{0};
    std::atomic<bool> onUiThread{false};
    DWORD uiThread = GetCurrentThreadId();
  } ticks{handler_};
  const UINT timer = timeSetEvent(
      10, 0,
      [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* t = reinterpret_cast<Ticks*>(user);
        if (GetCurrentThreadId() == t->uiThread) t->onUiThread = true;
        t->posted += t->handler->OnCaretTimer(u"Box");
        t->posted += t->handler->OnCaretTimer(u"Caret");
      },
      reinterpret_cast<DWORD_PTR>(&ticks), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  ASSERT_NE(timer, 0u);
  constexpr int kTicks = 20;
  std::atomic<bool> done{false};
  std::thread clock([&] {
    for (int i = 0; i < kTicks; ++i) sysclock::AdvanceMs(10);
    done = true;
  });
  while (!done) {
    auto* churn = Add<CxSkinPanel>(panel_, u"Churn", 60);
    Add<CxSkinStatic>(churn, u"Inside", 61);
    churn->DestroyChildren();
    delete churn;
  }
  clock.join();
  timeKillEvent(timer);
  EXPECT_EQ(ticks.posted, 2 * kTicks);
  EXPECT_FALSE(ticks.onUiThread);
  EXPECT_EQ(box->redraws, 0);
  const auto handler = reinterpret_cast<WPARAM>(static_cast<IHandler*>(handler_));
  EXPECT_EQ(Posted(Window(), WM_HANDLER_WORK), std::vector<WPARAM>(2 * kTicks, handler));
  MSG other{};
  EXPECT_FALSE(PeekMessageW(&other, Window(), 0, 0, PM_REMOVE)) << other.message;

  handler_->RunQueuedWork();
  EXPECT_EQ(box->redraws, 1);
  handler_->RunQueuedWork();
  EXPECT_EQ(box->redraws, 1);
  BareHandler lonely;
  EXPECT_FALSE(lonely.OnCaretTimer(u"Box"));
}

// ---- the text-box menu ---------------------------------------------------------------------------

// A handler that records the text boxes' focus-lost reports and, when asked, stops its work in one
// (which drops the menu that is hiding at that moment).
class MenuHandler : public BareHandler {
 public:
  MenuHandler() : BareHandler(u"MenuHandler") {}
  std::vector<std::string> lost;
  bool stopOnKillFocus = false;
  BOOL OnKillFocus(const std::u16string& name, const std::u16string& text) override {
    lost.push_back(wtext::ToUtf8(name + u" " + text));
    if (stopOnKillFocus) StopWork();
    return TRUE;
  }
};

// A window with a panel holding an edit box "Box", and a small text-box menu of our own in the skin
// folder (items named as the commands), loaded through the application's markup controller.
class TextBoxMenu : public HandlerWindow {
 protected:
  void SetUp() override {
    HandlerWindow::SetUp();
    const std::string skin = "Program Files/Varko/Lumet/Skin/Panorel/";
    wtesting::HostWrite(skin + "DesignDictResource.zml", "<ResourceDictionary.MergedDictionaries />");
    std::string items;
    for (const char* name : {"TextBox_Cut", "TextBox_Copy", "TextBox_Paste", "TextBox_Delete"})
      items += std::string("<SkinMenuItem Name=\"") + name + "\" Content=\"" + name + "\" Height=\"20\" />";
    items += "<SkinMenuItem Name=\"Separator\" Flags=\"Separator\" Height=\"6\" />";
    items += "<SkinMenuItem Name=\"TextBox_SelectAll\" Content=\"All\" Height=\"20\" />";
    wtesting::HostWrite(skin + "MenuTextBox.zml", "<SkinMenu MaxWidth=\"120\" DynamicWidth=\"False\">" + items + "</SkinMenu>");
    app_->SetZmlController(CreateZmlController());
    handler_ = new MenuHandler();
    panel_ = window_->Add<CxSkinPanel>(nullptr, 10, {[](CxSkinPanel& p) { p.SetName(u"Panel"); },
                                                    [](CxSkinPanel& p) { p.SetWidth(400); },
                                                    [](CxSkinPanel& p) { p.SetHeight(300); }});
    panel_->m_pEventSink = handler_;
    handler_->SetPanel(panel_);
    box_ = window_->Add<CxSkinTextBox>(panel_, 11, {[](CxSkinTextBox& b) { b.SetName(u"Box"); },
                                                   [](CxSkinTextBox& b) { b.SetLeft(30); },
                                                   [](CxSkinTextBox& b) { b.SetTop(40); },
                                                   [](CxSkinTextBox& b) { b.SetWidth(120); },
                                                   [](CxSkinTextBox& b) { b.SetHeight(22); }});
    box_->SetText(u"hello", FALSE);
    window_->Show();
    uitest::Pump();
  }
  // A right click on the box, 5 pixels into it: the box asks its handler for the menu.
  void RightClickBox(POINT inside = POINT{5, 5}) {
    uitest::Input().Click(window_->ScreenPoint(box_, inside), wwin::Button::Right);
  }
  // Each item's name and whether it can be chosen.
  static std::vector<std::string> Items(CxSkinMenu* menu) {
    std::vector<std::string> items;
    for (int i = 0; i < menu->ItemCount(); ++i) {
      auto* item = static_cast<CxSkinMenuItem*>(menu->GetItem(i));
      items.push_back(wtext::ToUtf8(item->GetName()) + ((item->Flags() & kMenuItemDisabled) != 0 ? " off" : ""));
    }
    return items;
  }

  MenuHandler* handler_ = nullptr;  // owned by its panel
  CxSkinPanel* panel_ = nullptr;
  CxSkinTextBox* box_ = nullptr;
};

// Opened twice: the first menu's window is gone before the second shows, at the box's click point;
// with an empty clipboard and no selection paste, cut and copy are off, delete and select-all as the
// markup has them.
TEST_F(TextBoxMenu, OpensAtTheBoxWithItsItemStatesAndReplacesAnOpenMenu) {
  RightClickBox(POINT{100, 10});
  CxSkinMenu* first = handler_->GetTextBoxMenu();
  ASSERT_NE(first, nullptr);
  const HWND firstWindow = first->m_hWnd;
  EXPECT_TRUE(IsWindowVisible(firstWindow));
  EXPECT_EQ(first->MenuName(), u"Box");
  EXPECT_EQ(handler_->GetMenuTextBoxName(), u"Box");
  EXPECT_EQ(Items(first), (std::vector<std::string>{"TextBox_Cut off", "TextBox_Copy off", "TextBox_Paste off",
                                                    "TextBox_Delete", "Separator", "TextBox_SelectAll"}));
  const POINT at = window_->ScreenPoint(box_, POINT{100, 10});  // where the box was clicked
  RECT placed{};
  GetWindowRect(firstWindow, &placed);
  const POINT tip = MenuNotchTip(first->Callout(), kMenuAlignRight);  // the notch points there
  EXPECT_EQ(placed.left + tip.x, at.x);
  EXPECT_EQ(placed.top + tip.y, at.y);

  RightClickBox();  // beside the menu: the window taken back hides the first menu, then the second opens
  EXPECT_FALSE(IsWindow(firstWindow));
  ASSERT_NE(handler_->GetTextBoxMenu(), nullptr);
  EXPECT_NE(handler_->GetTextBoxMenu()->m_hWnd, firstWindow);

  // With a selection, cut and copy can be chosen.
  handler_->StopWork();
  box_->ExecuteCommand(u"TextBox_SelectAll");
  RightClickBox();
  EXPECT_EQ(Items(handler_->GetTextBoxMenu()),
            (std::vector<std::string>{"TextBox_Cut", "TextBox_Copy", "TextBox_Paste off", "TextBox_Delete",
                                      "Separator", "TextBox_SelectAll"}));
  const HWND second = handler_->GetTextBoxMenu()->m_hWnd;
  handler_->StopWork();
  EXPECT_EQ(handler_->GetTextBoxMenu(), nullptr);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_FALSE(handler_->OnContextMenu(u"NoSuchBox"));
  uitest::Pump();
}

// The choice of another menu is ignored; this menu's command runs on the box once (the name is
// cleared); an item that is no command does nothing; nothing chosen ends the box's editing.
TEST_F(TextBoxMenu, AChoiceRunsItsCommandOnTheBoxOfThisMenuOnly) {
  struct Case {
    const char16_t* menu;
    int id;
    const char16_t* item;
    bool selected;  // the box's whole text selected afterwards
    std::vector<std::string> lost;
  };
  const Case cases[] = {
      {u"OtherMenu", 6, u"TextBox_SelectAll", false, {}},
      {u"Box", 6, u"TextBox_SelectAll", true, {}},
      {u"Box", 5, u"Separator", false, {}},
      {u"Box", 0, u"", false, {"Box hello"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(wtext::ToUtf8(std::u16string(c.menu) + u" " + c.item));
    box_->MoveCaret(0);
    RightClickBox();
    ASSERT_NE(handler_->GetTextBoxMenu(), nullptr);
    handler_->lost.clear();
    handler_->OnSelect(c.menu, c.id, c.item);
    EXPECT_EQ(box_->HasSelection() != 0, c.selected);
    EXPECT_EQ(handler_->lost, c.lost);
    EXPECT_EQ(handler_->GetMenuTextBoxName().empty(), std::u16string(c.menu) == u"Box");
    handler_->OnSelect(u"Box", 6, u"TextBox_SelectAll");  // a second report finds no box name
    if (std::u16string(c.menu) == u"Box") {
      EXPECT_EQ(box_->HasSelection() != 0, c.selected);
    }
    handler_->StopWork();  // the menu goes without reporting
    EXPECT_EQ(handler_->lost, c.lost);
  }
  uitest::Pump();
}

// A click on an item hides the menu and runs the item's command on the box.
TEST_F(TextBoxMenu, AClickOnAnItemRunsItsCommand) {
  RightClickBox();
  CxSkinMenu* menu = handler_->GetTextBoxMenu();
  ASSERT_NE(menu, nullptr);
  RECT item{};
  menu->GetItem(5)->GetItemRect(&item);
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  menu->CWnd::ClientToScreen(&at);
  uitest::Input().Click(at);
  EXPECT_FALSE(menu->IsWindowVisible());
  EXPECT_TRUE(box_->HasSelection());
  EXPECT_TRUE(handler_->GetMenuTextBoxName().empty());
  EXPECT_TRUE(handler_->lost.empty());
}

// The menu hides when the window is activated again: nothing chosen, the box ends its editing, and a
// handler that stops its work in that report drops the menu that is still hiding.
TEST_F(TextBoxMenu, AHandlerMayDropTheMenuFromTheReportOfItsHiding) {
  RightClickBox();
  handler_->stopOnKillFocus = true;
  const HWND menu = handler_->GetTextBoxMenu()->m_hWnd;
  ::SetActiveWindow(window_->dialog->m_hWnd);
  uitest::Pump();
  EXPECT_EQ(handler_->lost, std::vector<std::string>{"Box hello"});
  EXPECT_EQ(handler_->GetTextBoxMenu(), nullptr);
  EXPECT_FALSE(IsWindow(menu));
}

}  // namespace base_handler_test
