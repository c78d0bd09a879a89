// The notification-area icon: the left-click popup placed at the icon on every taskbar edge (and at
// the cursor when the icon is not found), the 300 ms wait that a double click or a right press cancels,
// other ids ignored, the tip cut, hiding and showing the icon, 1136's tear-down, and the popup pattern
// (a handler set by code, a named root, a button clicked) clean under the address checker.

#include "ShellFixture.h"
#include "shell/SystemTray.h"
#include "framework/DriverInstance.h"
#include "skin/SkinButton.h"
#include "skin/SkinMenu.h"
#include "uitest/Input.h"
#include "uitest/RecordingHandler.h"
#include "win32/text.h"

namespace {

using namespace shelltest;

class Tray : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    wtesting::HostWrite("ProgramData/Panorel/setting.ini", "[Setting]\nWelcomeMsg=0\n");
  }
  CSystemTray* TheTray() { return Dialog()->GetTray(); }
  // The mouse on the icon as the taskbar reports it.
  void Notify(UINT mouse, UINT id = kTrayIconId) {
    TheTray()->PostMessage(Dialog()->GetTrayMessage(), id, mouse);
    uitest::Pump();
  }
  void Click() {
    Notify(WM_LBUTTONDOWN);
    Notify(WM_LBUTTONUP);
  }
  RECT PopupRect() {
    RECT r{};
    if (CxSkinDialog* popup = TheTray()->ClickPopup(); popup != nullptr && popup->m_hWnd != nullptr) popup->GetWindowRect(&r);
    return r;
  }
};

// Centred on the icon along the bar, and clear of the bar (which stays on top): its inner edge two
// pixels away.
TEST_F(Tray, AClickOpensThePopupAfter300MsAtTheIconAndClearOfTheTaskbarOnEveryEdge) {
  constexpr int kWidth = 120, kHeight = 80;  // the popup's markup
  for (int edge : {wshell::kBottom, wshell::kRight, wshell::kTop, wshell::kLeft}) {
    SCOPED_TRACE(edge);
    Run({}, [&] {
      wshell::ShowTaskbar({edge});  // after the start: the icon is added again below
      Dialog()->ShowTrayIcon(FALSE);
      TheTray()->RemoveTrayIcon();
      ASSERT_TRUE(TheTray()->CreateTrayIcon(nullptr, Dialog()->GetTrayMessage(), u"Lumet Test", Dialog()->GetTrayIcon(), kTrayIconId));
      Click();
      uitest::Advance(shellmsg::kTrayClickMs - 10);
      EXPECT_EQ(TheTray()->ClickPopup(), nullptr);
      uitest::Advance(10);
      ASSERT_NE(TheTray()->ClickPopup(), nullptr);
      EXPECT_TRUE(TheTray()->ClickPopup()->IsWindowVisible());
      const RECT icon = wshell::Icons()[0].rect;
      EXPECT_EQ(TheTray()->IconRect().left, icon.left);
      EXPECT_EQ(TheTray()->TaskbarEdge(), edge);
      const RECT popup = PopupRect();
      EXPECT_EQ(popup.right - popup.left, kWidth);
      EXPECT_EQ(popup.bottom - popup.top, kHeight);
      RECT bar{};
      ASSERT_TRUE(::GetWindowRect(FindWindowW(u"Shell_TrayWnd", nullptr), &bar));
      RECT common{};
      EXPECT_FALSE(::IntersectRect(&common, &popup, &bar)) << "the bar would hide part of the popup";
      int left = (icon.left + icon.right) / 2 - kWidth / 2;
      if (edge == wshell::kLeft) left = bar.right + 2;
      if (edge == wshell::kRight) left = bar.left - 2 - kWidth;
      if (left < 0) left = 1;
      else if (left + kWidth > 1920) left = 1920 - 1 - kWidth;
      EXPECT_EQ(popup.left, left);
      const int top = edge == wshell::kTop ? bar.bottom + 2 : edge == wshell::kBottom ? bar.top - 2 - kHeight
                                                                                      : icon.top - 2 - kHeight;
      EXPECT_EQ(popup.top, top);
    });
  }
}

TEST_F(Tray, AnIconNotFoundOpensThePopupAtTheCursorAndTheTopTaskbarLetsItLeaveTheScreen) {
  Run({}, [&] {
    wshell::ShowTaskbar({wshell::kTop});
    // Another tip: the icon is not found by the application's title, so the cursor stands for it.
    Dialog()->ShowTrayIcon(FALSE);
    TheTray()->RemoveTrayIcon();
    ASSERT_TRUE(TheTray()->CreateTrayIcon(nullptr, Dialog()->GetTrayMessage(), u"Other", Dialog()->GetTrayIcon(), kTrayIconId));
    wwin::InjectMouseMove(900, 1070);
    uitest::Pump();
    Click();
    uitest::Advance(shellmsg::kTrayClickMs);
    EXPECT_EQ(TheTray()->IconRect().left, 900);
    EXPECT_EQ(TheTray()->IconRect().top, 1069);
    EXPECT_EQ(PopupRect().top, 1073);  // 2 below the "icon" by the top edge's rule: off the screen's bottom
  });
}

TEST_F(Tray, ADoubleClickOrARightPressCancelsThePopupAndTheDoubleClickRestores) {
  Run({}, [&] {
    Command(shellmsg::kHideToTray);
    Take();
    Click();
    Notify(WM_LBUTTONDBLCLK);
    Notify(WM_LBUTTONUP);
    uitest::Advance(1000);
    EXPECT_EQ(TheTray()->ClickPopup(), nullptr);
    EXPECT_TRUE(Dialog()->IsWindowVisible());
    EXPECT_EQ(Take(), Lines{"RefreshPanels 0"});

    Click();
    Notify(WM_RBUTTONDOWN);
    uitest::Advance(1000);
    EXPECT_EQ(TheTray()->ClickPopup(), nullptr);

    Click();  // a notification for another id is not the icon's
    EXPECT_EQ(TheTray()->OnIconNotify(kTrayIconId + 1, WM_LBUTTONDBLCLK), 0);
    uitest::Advance(shellmsg::kTrayClickMs);
    EXPECT_NE(TheTray()->ClickPopup(), nullptr);
  });
}

// The right click: the menu made anew from "SystemTrayRClick" with the "SystemTray" handler on the main
// window, the first "ASIO" item dropped when the device cannot serve ASIO, opened against the icon on
// the taskbar's side, replaced by the next right click and its window torn down by 1136.
TEST_F(Tray, ARightClickOpensTheMenuAtTheIconWithoutTheFirstAsioItemWhenUnsupported) {
  WriteSkin("SystemTrayRClick.zml",
            "<SkinMenu><SkinMenuItem Name=\"OpenMainWnd\" Content=\"Open\"/><SkinMenuItem Name=\"ASIO\" Content=\"A\"/>"
            "<SkinMenuItem Name=\"ASIO\" Content=\"B\"/><SkinMenuItem Name=\"AppClose\" Content=\"Quit\"/></SkinMenu>");
  Lines released;
  std::vector<RecordingHandler*> made;
  RegisterHandlerClass(HandlerClass::SystemTrayHandler, [&](std::int32_t) -> IHandler* {
    made.push_back(new RecordingHandler(u"SystemTray", &released));
    return made.back();
  });
  const struct {
    simql::Fixture fixture;
    int edge;
    bool asio;  // whether the fixture's default render device serves ASIO
  } cases[] = {{simql::Fixture::Headset, wshell::kBottom, true}, {simql::Fixture::Full, wshell::kTop, false}};
  for (const auto& c : cases) {
    const int edge = c.edge;
    SCOPED_TRACE(edge);
    made.clear();
    released.clear();
    simql::Install(c.fixture);
    Run({}, [&] {
      wshell::ShowTaskbar({edge});
      Dialog()->ShowTrayIcon(FALSE);
      TheTray()->RemoveTrayIcon();
      ASSERT_TRUE(TheTray()->CreateTrayIcon(nullptr, Dialog()->GetTrayMessage(), u"Lumet Test", Dialog()->GetTrayIcon(), kTrayIconId));
      Notify(WM_RBUTTONDOWN);
      Notify(WM_RBUTTONUP);
      CxSkinMenu* menu = TheTray()->TrayMenu();
      ASSERT_NE(menu, nullptr);
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(menu->m_pEventSink, made[0]);
      EXPECT_EQ(made[0]->panel, static_cast<CLayerWnd*>(static_cast<CLayerDialog*>(Dialog())));
      ASSERT_EQ(PeekDriverInstance()->IsAsioSupported() != 0, c.asio);
      ASSERT_EQ(menu->ItemCount(), c.asio ? 4 : 3);
      EXPECT_EQ(menu->GetItem(1)->GetName(), u"ASIO");  // without ASIO the second stays: only the first goes
      EXPECT_TRUE(menu->IsWindowVisible());
      RECT shown;
      menu->GetWindowRect(&shown);
      const RECT icon = wshell::Icons()[0].rect;
      if (edge == wshell::kTop) EXPECT_GE(shown.top, icon.bottom);
      else EXPECT_LE(shown.bottom, icon.top);
      // Its notch points at the icon's centre.
      EXPECT_EQ(shown.left + MenuNotchTip(menu->Callout(), edge == wshell::kTop ? kMenuAlignBelow : kMenuAlignAbove).x,
                (icon.left + icon.right) / 2);

      Notify(WM_RBUTTONUP);  // a new menu, a new handler; the first released with its menu
      ASSERT_EQ(made.size(), 2u);
      EXPECT_EQ(released, Lines{"SystemTray"});
      TheTray()->ClosePopups();
      uitest::Pump();
      EXPECT_EQ(TheTray()->TrayMenu()->m_hWnd, nullptr);
      EXPECT_EQ(released, (Lines{"SystemTray", "SystemTray"}));
    });
  }
}

TEST_F(Tray, TheTipIsCutTo127UnitsWithoutSplittingAPair) {
  const std::u16string pair = u"\U0001F3A7";  // two units
  const struct {
    std::u16string tip;
    size_t kept;
  } cases[] = {
      {std::u16string(200, u'a'), 127},
      {std::u16string(127, u'a'), 127},
      {std::u16string(126, u'a').append(pair), 126},  // the pair would end at unit 128
      {std::u16string(125, u'a').append(pair), 127},
  };
  for (const auto& c : cases) EXPECT_EQ(CutTrayTip(c.tip), c.tip.substr(0, c.kept)) << c.tip.size();
  Run({}, [&] {
    CSystemTray tray;
    ASSERT_TRUE(tray.CreateTrayIcon(nullptr, Dialog()->GetTrayMessage(), std::u16string(200, u'x'), Dialog()->GetTrayIcon(), 7));
    EXPECT_EQ(wshell::Icons().back().tip, std::u16string(127, u'x'));
  });
}

TEST_F(Tray, HidingTheIconRemovesItForAWhileAndTheLastRemovalRemovesIt) {
  Run({}, [&] {
    ASSERT_EQ(wshell::Icons().size(), 1u);
    Dialog()->ShowTrayIcon(FALSE);
    EXPECT_TRUE(wshell::Icons().empty());
    EXPECT_TRUE(TheTray()->IconExists());
    EXPECT_TRUE(TheTray()->IconHidden());
    Dialog()->ShowTrayIcon(TRUE);
    EXPECT_EQ(wshell::Icons().size(), 1u);
    EXPECT_FALSE(TheTray()->IconHidden());
  });
  EXPECT_TRUE(wshell::Icons().empty());
}

TEST_F(Tray, MinimisingTearsThePopupDownAndItHearsNothingMore) {
  Lines released;
  RegisterHandlerClass(HandlerClass::SystemTrayHandler,
                       [&](std::int32_t) -> IHandler* { return new RecordingHandler(u"SystemTray", &released); });
  Run({}, [&] {
    Click();
    uitest::Advance(shellmsg::kTrayClickMs);
    CxSkinDialog* popup = TheTray()->ClickPopup();
    ASSERT_NE(popup, nullptr);
    auto* handler = dynamic_cast<RecordingHandler*>(popup->m_pEventSink);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->calls, (Lines{"SetPanel", "Refresh"}));
    Command(shellmsg::kMinimize);  // the window moves far away: 1136
    EXPECT_EQ(popup->m_hWnd, nullptr);
    EXPECT_EQ(released, Lines{"SystemTray"});
    EXPECT_EQ(TheTray()->ClickPopup(), popup);  // the object stays until the next click
    Post(panelmsg::kRefreshVolume);  // refreshes only a popup with a handler
    EXPECT_EQ(released, Lines{"SystemTray"});
  });
}

// The tray's pattern: the handler set by code before a markup whose root has a name, refreshed after
// the load, a button of the popup clicked; the popup replaced by the next click and gone at the end.
TEST_F(Tray, ThePopupPatternKeepsTheHandlerItWasGivenUntilThePopupGoes) {
  WriteSkin("SystemTrayLClick.zml",
            "<Window Name=\"SystemTray\" Width=\"120\" Height=\"80\"><Button Name=\"SpeakerMute\" Left=\"10\" Top=\"10\" "
            "Width=\"20\" Height=\"20\" Background=\"#FF808080\"/><Canvas Name=\"SystemTray\" Left=\"40\" Top=\"10\" Width=\"40\" Height=\"40\"/></Window>");
  Lines released;
  std::vector<RecordingHandler*> made;
  RegisterHandlerClass(HandlerClass::SystemTrayHandler, [&](std::int32_t) -> IHandler* {
    made.push_back(new RecordingHandler(u"SystemTray", &released));
    return made.back();
  });
  Run({}, [&] {
    for (int round = 0; round < 2; ++round) {
      Click();
      uitest::Advance(shellmsg::kTrayClickMs);
      CxSkinDialog* popup = TheTray()->ClickPopup();
      ASSERT_NE(popup, nullptr);
      EXPECT_EQ(popup->m_pEventSink, made[static_cast<size_t>(2 * round)]);  // the name made no second handler
      EXPECT_EQ(made[static_cast<size_t>(2 * round)]->calls, (Lines{"SetPanel", "Refresh"}));
      popup->CLayerWnd::Invalidate(FALSE);  // what the real handler's refresh does: the popup is drawn
      uitest::Pump();
      uitest::Input user;
      std::string why;
      ASSERT_TRUE(user.Click(u"SystemTray/SpeakerMute", wwin::Button::Left, &why)) << why;
      EXPECT_EQ(made[static_cast<size_t>(2 * round)]->calls.back(), "OnClick SpeakerMute");
    }
    EXPECT_EQ(released, (Lines{"SystemTray", "SystemTray"}));  // the first popup's two
  });
  EXPECT_EQ(made.size(), 4u);  // the canvas's own each time
  EXPECT_EQ(released.size(), 4u);
}

}  // namespace
