// The skinned popup menu: its callout and placement as data, hover and glow on the clock, clicks and
// the reports in their order (sub-menus included), item rules, and open/close cycles that leave no
// windows or drawing objects behind.

#include "ControlFixture.h"
#include "Strips.h"
#include "gdiplus/control.h"
#include "skin/ScreenMetrics.h"
#include "skin/SkinMenu.h"
#include "skin/SkinToolTip.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace {

using Polygon = std::array<POINT, 8>;

std::string Text(const Polygon& p) {
  std::string out;
  for (const POINT& q : p) out += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
  return out;
}

TEST(MenuCallout, ThePolygonForEachAlignAndTheNotchHeldOnItsEdge) {
  struct Case {
    int align, w, h, m, shift;
    const char* polygon;
  };
  const Case cases[] = {
      {kMenuAlignRight, 100, 60, 6, 0, "(6,0)(99,0)(99,59)(6,59)(6,24)(0,18)(6,12)(6,0)"},
      {kMenuAlignRight, 100, 60, 6, -20, "(6,0)(99,0)(99,59)(6,59)(6,44)(0,38)(6,32)(6,0)"},
      {kMenuAlignRight, 100, 20, 6, 0, "(6,0)(99,0)(99,19)(6,19)(6,12)(0,6)(6,0)(6,0)"},
      {kMenuAlignAbove, 100, 60, 6, 0, "(0,0)(99,0)(99,54)(24,54)(18,59)(12,54)(0,54)(0,0)"},
      {kMenuAlignAbove, 100, 60, 6, -30, "(0,0)(99,0)(99,54)(54,54)(48,59)(42,54)(0,54)(0,0)"},
      {kMenuAlignAbove, 100, 60, 6, 50, "(0,0)(99,0)(99,54)(12,54)(6,59)(0,54)(0,54)(0,0)"},
      {kMenuAlignAbove, 100, 60, 6, -500, "(0,0)(99,0)(99,54)(88,54)(82,59)(76,54)(0,54)(0,0)"},
      {kMenuAlignBelow, 20, 60, 6, 0, "(0,59)(19,59)(19,6)(12,6)(6,-1)(0,6)(0,6)(0,59)"},
      {kMenuAlignBelow, 100, 60, 6, 0, "(0,59)(99,59)(99,6)(24,6)(18,-1)(12,6)(0,6)(0,59)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(MenuCalloutPolygon(c.align, c.w, c.h, c.m, c.shift)), c.polygon)
        << "align " << c.align << " shift " << c.shift;
}

class MenuTest : public ControlTest {
 protected:
  // A menu of: Alpha (id 11), a separator, Beta (checked, id 12), Gamma (disabled, id 13), More (a
  // sub-menu of Inner (id 21) and Other (id 22)).
  CxSkinMenu* MakeMenu(bool withSubMenu = true) {
    auto* menu = new CxSkinMenu();
    IxSkinObject* object = menu;
    object->SetOwner(window->dialog);
    menu->SetName(u"Main");
    menu->SetMaxWidth(160);
    menu->SetItemMargin(4, 6, 4, 6);
    menu->SetBackgroundMargin(6, 0, 0, 6);
    menu->SetBackgroundImage(Skin(testskin::kMenuBackgroundFile));
    menu->m_pEventSink = menuHandler = new RecordingHandler(u"Menu");
    AddItem(menu, u"Alpha", 11, 0);
    AddItem(menu, u"", 0, kMenuItemSeparator);
    AddItem(menu, u"Beta", 12, kMenuItemChecked);
    AddItem(menu, u"Gamma", 13, kMenuItemDisabled);
    if (withSubMenu) {
      CxSkinMenuItem* more = AddItem(menu, u"More", 14, 0);
      auto* sub = new CxSkinMenu();
      static_cast<IxSkinObject*>(sub)->SetOwner(menu);
      sub->SetName(u"Sub");
      sub->SetMaxWidth(120);
      sub->SetItemMargin(8, 4, 4, 4);
      sub->SetBackgroundMargin(6, 0, 0, 0);
      sub->SetBackgroundImage(Skin(testskin::kMenuBackgroundFile));
      AddItem(sub, u"Inner", 21, 0);
      AddItem(sub, u"Other", 22, 0);
      EXPECT_TRUE(static_cast<IxSkinObject*>(sub)->Create());
      more->SetSubMenu(sub);
    }
    EXPECT_TRUE(object->Create());
    return menu;
  }
  CxSkinMenuItem* AddItem(CxSkinMenu* menu, const std::u16string& text, int id, int flags) {
    auto* item = new CxSkinMenuItem();
    static_cast<IxSkinObject*>(item)->SetID(id);
    item->SetName(text.empty() ? u"Separator" : text);
    item->SetText(text);
    item->SetFlags(flags);
    item->SetHeight(22);
    item->SetEffect(kMenuEffectGlow);
    item->SetTextColor(0, 0xFFE8ECF0);
    item->SetTextColor(1, 0xFFFFFFFF);
    item->SetSeparatorImage(Skin(testskin::kMenuSeparatorFile));
    item->SetCheckImage(Skin(testskin::kMenuCheckFile));
    item->SetSubMenuImage(Skin(testskin::kMenuArrowFile));
    menu->AddItem(item);
    return item;
  }
  // The screen point of item i's middle.
  POINT ItemPoint(CxSkinMenu* menu, int index) {
    RECT r;
    static_cast<IxSkinMenuItem*>(menu->GetItem(index))->GetItemRect(&r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    menu->CWnd::ClientToScreen(&p);
    return p;
  }
  std::vector<std::string> MenuCalls() { return std::exchange(menuHandler->calls, {}); }
  RECT WindowRect(CxSkinMenu* menu) {
    RECT r;
    ::GetWindowRect(menu->m_hWnd, &r);
    return r;
  }

  RecordingHandler* menuHandler = nullptr;  // owned by the menu
};

TEST_F(MenuTest, AnEmptyMenuDoesNotShow) {
  auto* menu = new CxSkinMenu();
  static_cast<IxSkinObject*>(menu)->SetOwner(window->dialog);
  EXPECT_FALSE(menu->TrackPopup(100, 100));
  EXPECT_TRUE(menu->m_hWnd == nullptr || !menu->IsWindowVisible());
  delete menu;
}

TEST_F(MenuTest, LayoutAndPlacementAgainstTheWorkArea) {
  Show();
  wwin::SetWorkArea(RECT{0, 0, 800, 600});
  struct Case {
    bool dynamic;  // the width follows the texts (else every item is as wide as the maximum)
    int align;
    POINT at, offset;
    POINT topLeft;  // where the window goes
    int shift;      // how far the notch moved along its edge
  };
  CxSkinMenu* menu = MakeMenu(false);
  menu->Layout();
  const SIZE narrow = menu->LayoutSize();
  EXPECT_LT(narrow.cx, 160 + 8) << "short items make a dynamic menu narrower";
  EXPECT_GT(narrow.cx, 24 + 8);
  menu->SetDynamicWidth(FALSE);
  menu->Layout();
  const SIZE size = menu->LayoutSize();
  EXPECT_EQ(size.cy, 6 + 22 + 4 + 22 + 22 + 6) << "items and margins; the separator as high as its image";
  EXPECT_EQ(size.cx, 160 + 8) << "every item as wide as the maximum";
  // Unpushed, the notch's tip (the margin plus the notch's offset from the corner) lies on the point;
  // a push by the work area's edge moves the menu, and the notch back toward the point as far as the
  // menu's far end allows.
  constexpr int kTip = 6 + kMenuNotch;
  const Case cases[] = {
      {false, kMenuAlignRight, {100, 100}, {0, 0}, {100, 100 - kTip}, 0},
      {false, kMenuAlignRight, {100, 100}, {5, -7}, {105, 93 - kTip}, 0},
      {false, kMenuAlignRight, {100, 590}, {0, 0}, {100, 600 - size.cy}, -(590 - kTip + size.cy - 600)},
      {false, kMenuAlignAbove, {300, 400}, {0, 0}, {300 - kTip, 400 - size.cy}, 0},
      {false, kMenuAlignAbove, {780, 400}, {0, 0}, {800 - size.cx, 400 - size.cy}, -(780 - kTip + size.cx - 800)},
      {false, kMenuAlignBelow, {-30, 50}, {0, 0}, {0, 50}, 30 + kTip},
      {false, kMenuAlignBelow, {300, 50}, {0, 10}, {300 - kTip, 60}, 0},
      {true, kMenuAlignBelow, {790, 50}, {0, 0}, {800 - narrow.cx, 50}, -(790 - kTip + narrow.cx - 800)},
      {true, kMenuAlignAbove, {-12, 300}, {4, 0}, {0, 300 - narrow.cy}, 8 + kTip},
      {true, kMenuAlignRight, {700, 580}, {0, 0}, {700, 600 - narrow.cy}, -(580 - kTip + narrow.cy - 600)},
  };
  struct DpiBack {  // the tests after this one run at 96 DPI
    ~DpiBack() {
      wgdi::SetDpi(96);
      ScreenMetrics().ScreenDpi = 96;
    }
  } dpiBack;
  // At 144 DPI the markup hands the items their font heights scaled by 96 / DPI: the text keeps its
  // pixel size, so the menu lays out and lands where it does at 96 DPI.
  for (const int dpi : {96, 144}) {
    wgdi::SetDpi(dpi);
    ScreenMetrics().ScreenDpi = dpi;
    for (int i = 0; i < menu->ItemCount(); ++i)
      for (int state : {0, 1}) static_cast<IxSkinMenuItem*>(menu->GetItem(i))->SetFontHeight(state, 9 * 96 / dpi);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << dpi << " DPI, align " << c.align << " at " << c.at.x << "," << c.at.y);
      menu->SetDynamicWidth(c.dynamic ? TRUE : FALSE);
      menu->SetTrackingAlign(c.align);
      menu->SetTrackingOffset(c.offset.x, c.offset.y);
      ASSERT_TRUE(menu->TrackPopup(c.at.x, c.at.y));
      const SIZE expected = c.dynamic ? narrow : size;
      const RECT r = WindowRect(menu);
      EXPECT_EQ(r.left, c.topLeft.x);
      EXPECT_EQ(r.top, c.topLeft.y);
      EXPECT_EQ(r.right - r.left, expected.cx);
      EXPECT_EQ(r.bottom - r.top, expected.cy);
      EXPECT_EQ(Text(menu->Callout()), Text(MenuCalloutPolygon(c.align, expected.cx, expected.cy, 6, c.shift)));
      // The tip on the point, along the notch's edge, unless the far end stopped it.
      const POINT tip = MenuNotchTip(menu->Callout(), c.align);
      const POINT aimed{c.at.x + c.offset.x, c.at.y + c.offset.y};
      const bool right = c.align == kMenuAlignRight;
      const int along = right ? r.top + tip.y - aimed.y : r.left + tip.x - aimed.x;
      const int room = (right ? expected.cy : expected.cx) - 2 * 6 - kMenuNotch;
      if (kMenuNotch - c.shift <= room && kMenuNotch - c.shift >= 0) {
        EXPECT_EQ(along, 0);
      }
      menu->CWnd::ShowWindow(SW_HIDE);
    }
  }
  // A height given unscaled at 144 DPI is measured half as large again: the dynamic menu widens by
  // half its widest text (the title column, the gap and the margins stay).
  for (int i = 0; i < menu->ItemCount(); ++i)
    for (int state : {0, 1}) static_cast<IxSkinMenuItem*>(menu->GetItem(i))->SetFontHeight(state, 9);
  menu->SetDynamicWidth(TRUE);
  menu->Layout();
  constexpr int kFixedPart = 24 + 10 + 4 + 4;
  EXPECT_NEAR(menu->LayoutSize().cx - kFixedPart, (narrow.cx - kFixedPart) * 3 / 2, 3);
  EXPECT_EQ(menu->LayoutSize().cy, narrow.cy) << "item heights are pixels";
  delete menu;
}

TEST_F(MenuTest, HoverGlowsUpOverTenTicksAndAClickReportsTheItem) {
  Show();
  CxSkinMenu* menu = MakeMenu();
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  EXPECT_EQ(MenuCalls(), std::vector<std::string>{"OnShow Main 1"});
  input.Move(ItemPoint(menu, 0));
  EXPECT_EQ(menu->HoveredIndex(), 0);
  EXPECT_EQ(menu->GlowStep(), 0);
  uitest::Advance(50, 50);
  EXPECT_EQ(menu->GlowStep(), 1);
  uitest::Advance(450, 50);
  EXPECT_EQ(menu->GlowStep(), 10);
  uitest::Advance(200, 50);
  EXPECT_EQ(menu->GlowStep(), 10) << "the timer stopped at the tenth step";
  input.Move(ItemPoint(menu, 2));
  EXPECT_EQ(menu->HoveredIndex(), 2);
  EXPECT_EQ(menu->GlowStep(), 0) << "a new item glows up from the start";
  input.Move(ItemPoint(menu, 3));
  EXPECT_EQ(menu->HoveredIndex(), 2) << "a disabled item is never hovered";
  input.Click(ItemPoint(menu, 3));
  EXPECT_TRUE(menu->IsWindowVisible()) << "nor chosen";
  input.Click(ItemPoint(menu, 2));
  EXPECT_FALSE(menu->IsWindowVisible());
  EXPECT_EQ(MenuCalls(), (std::vector<std::string>{"OnShow Main 0", "OnSelect Main 12 Beta"}));
  delete menu;
}

TEST_F(MenuTest, ASubMenuReportsToItsParentsHandlerFirstThenTheParent) {
  Show();
  CxSkinMenu* menu = MakeMenu();
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  input.Move(ItemPoint(menu, 4));
  CxSkinMenu* sub = menu->OpenSubMenu();
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->IsWindowVisible());
  RECT item;
  static_cast<IxSkinMenuItem*>(menu->GetItem(4))->GetItemRect(&item);
  POINT edge{item.right, (item.top + item.bottom) / 2};
  menu->CWnd::ClientToScreen(&edge);
  EXPECT_EQ(WindowRect(sub).left, edge.x) << "opened beside its item";
  EXPECT_TRUE(menu->IsWindowVisible()) << "the parent stays while its sub-menu is open";
  input.Click(ItemPoint(sub, 1));
  EXPECT_FALSE(sub->IsWindowVisible());
  EXPECT_FALSE(menu->IsWindowVisible());
  EXPECT_EQ(MenuCalls(), (std::vector<std::string>{"OnShow Main 1", "OnShow Sub 1", "OnShow Sub 0", "OnSelect Sub 22 Other",
                                                   "OnShow Main 0", "OnSelect Main 0 "}));
  // Hidden without a click: nothing chosen.
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  menu->CWnd::ShowWindow(SW_HIDE);
  EXPECT_EQ(MenuCalls(), (std::vector<std::string>{"OnShow Main 1", "OnShow Main 0", "OnSelect Main 0 "}));
  // A click on the item that holds the sub-menu chooses that item.
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  input.Click(ItemPoint(menu, 4));
  const std::vector<std::string> calls = MenuCalls();
  EXPECT_EQ(calls, (std::vector<std::string>{"OnShow Main 1", "OnShow Sub 1", "OnShow Sub 0", "OnSelect Sub 0 ",
                                             "OnShow Main 0", "OnSelect Main 14 More"}))
      << "the press closes the sub-menu only; the release chooses";
  EXPECT_FALSE(menu->IsWindowVisible());
  delete menu;  // the handler is released once, by the menu that holds it
}

TEST_F(MenuTest, ItemRules) {
  CxSkinMenu* menu = MakeMenu(false);
  auto* beta = static_cast<CxSkinMenuItem*>(menu->GetItem(2));
  menu->EnableItem(u"Beta", FALSE);
  EXPECT_EQ(beta->Flags(), kMenuItemDisabled) << "the check mark goes with the other bits";
  menu->EnableItem(u"Beta", TRUE);
  EXPECT_EQ(beta->Flags(), 0);
  CxSkinMenuItem* bare = AddItem(menu, u"", 0, kMenuItemSeparator);
  bare->SetFlags(kMenuItemSeparator);
  CxSkinMenuItem fresh;
  fresh.SetFlags(kMenuItemSeparator);
  EXPECT_EQ(fresh.GetHeight(), 0) << "a separator without an image";
  fresh.SetID(5);
  EXPECT_EQ(fresh.GetID(), 0);
  EXPECT_EQ(fresh.GetText(), u"");
  EXPECT_EQ(menu->GetItem(99), nullptr);
  menu->RemoveItem(99);
  menu->SetMaxWidth(1 << 30);
  menu->Layout();
  EXPECT_LE(menu->LayoutSize().cx, kMaxWindowSide);
  bool thrown = false;
  try {
    bare->SetIconImage(u"C:\\Skin\\missing.png");
  } catch (CxSkinControlsException* e) {
    thrown = true;
    EXPECT_EQ(e->Message(), u"LoadImage: failed to load C:\\Skin\\missing.png");
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  delete menu;
}

TEST_F(MenuTest, RemovingTheHoveredItemWhileShownForgetsIt) {
  Show();
  CxSkinMenu* menu = MakeMenu(false);
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  input.Move(ItemPoint(menu, 2));
  ASSERT_EQ(menu->HoveredIndex(), 2);
  menu->RemoveItem(2);
  EXPECT_EQ(menu->HoveredIndex(), -1);
  uitest::Advance(200, 50);  // no glow tick reaches the gap
  menu->CLayerWnd::Invalidate(TRUE);
  delete menu;
}

// One rule sizes every menu: as wide as its widest item (at least the maximum width when the width is
// not dynamic), so that no item is cut, within the work area; only a text longer than the work area
// holds is cut, and its tip holds the whole text.
TEST_F(MenuTest, AMenuIsAsWideAsItsWidestItemWithinTheWorkArea) {
  Show();
  CxSkinMenu* menu = MakeMenu(false);
  constexpr const char16_t* kLong = u"A rather long item text that the maximum width cannot hold";
  AddItem(menu, kLong, 30, 0);
  int widest = 0;
  for (int i = 0; i < menu->ItemCount(); ++i) widest = std::max(widest, menu->GetItem(i)->Measure(nullptr));
  ASSERT_GT(widest, 160) << "the long item is wider than the maximum";
  constexpr int kMargins = 4 + 4;
  struct Case {
    bool dynamic;
    int maxWidth, workRight;
    int width;         // the menu's
    bool longIsCut;
  };
  const Case cases[] = {
      {true, 160, 800, widest + kMargins, false},
      {false, 160, 800, widest + kMargins, false},
      {false, widest + 40, 800, widest + 40 + kMargins, false},
      {true, 160, 200, 200, true},   // no wider than the work area
      {false, 160, 200, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dynamic " << c.dynamic << ", maximum " << c.maxWidth << ", work area to " << c.workRight);
    wwin::SetWorkArea(RECT{0, 0, c.workRight, 600});
    menu->SetDynamicWidth(c.dynamic ? TRUE : FALSE);
    menu->SetMaxWidth(c.maxWidth);
    ASSERT_TRUE(menu->TrackPopup(20, 60));
    uitest::Pump();
    const RECT r = WindowRect(menu);
    EXPECT_EQ(r.right - r.left, c.width);
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, c.workRight);
    for (int i = 0; i < menu->ItemCount(); ++i) {
      auto* item = static_cast<CxSkinMenuItem*>(menu->GetItem(i));
      const RECT text = item->TextRect(FALSE);
      const bool cut = text.right - text.left < item->TextWidth(FALSE);
      EXPECT_EQ(cut, c.longIsCut && i == 4) << wtext::ToUtf8(item->GetText());
      EXPECT_EQ(item->IsTextCut() != FALSE, cut) << wtext::ToUtf8(item->GetText());
    }
    const auto& tools = menu->GetToolTip()->Tools();
    ASSERT_EQ(tools.size(), c.longIsCut ? 1u : 0u);
    if (c.longIsCut) {
      EXPECT_EQ(tools[0]->text, kLong);
    }
    menu->CWnd::ShowWindow(SW_HIDE);
  }
  delete menu;
}

// A menu that opens right of its point and has no room there opens left of it: its right edge, the
// notch's tip, at the point, the callout mirrored and the items' margins with it; where neither side
// has room it is held in the work area. Above or below its point it moves along the edge as before.
TEST_F(MenuTest, AMenuWithoutRoomRightOfItsPointOpensLeftOfIt) {
  Show();
  wwin::SetWorkArea(RECT{0, 0, 800, 600});
  CxSkinMenu* menu = MakeMenu(false);
  menu->SetItemMargin(10, 6, 4, 6);
  menu->Layout();
  const SIZE size = menu->LayoutSize();
  struct Case {
    POINT at;
    int left;          // the window's
    bool opensLeft;
    RECT content;      // the items' area in the window
  };
  const Case cases[] = {
      {{300, 100}, 300, false, {10, 6, size.cx - 4, size.cy - 6}},
      {{800 - size.cx, 100}, 800 - size.cx, false, {10, 6, size.cx - 4, size.cy - 6}},
      {{801 - size.cx, 100}, 801 - 2 * size.cx, true, {4, 6, size.cx - 10, size.cy - 6}},
      {{790, 100}, 790 - size.cx, true, {4, 6, size.cx - 10, size.cy - 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "at " << c.at.x);
    ASSERT_TRUE(menu->TrackPopup(c.at.x, c.at.y));
    const RECT r = WindowRect(menu);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top + MenuNotchTip(menu->Callout(), c.opensLeft ? kMenuAlignLeft : kMenuAlignRight).y, c.at.y)
        << "the notch points at the point";
    EXPECT_EQ(menu->OpensLeft(), c.opensLeft);
    EXPECT_EQ(Text(menu->Callout()),
              Text(MenuCalloutPolygon(c.opensLeft ? kMenuAlignLeft : kMenuAlignRight, size.cx, size.cy, 6, 0)));
    const RECT content = menu->ContentRect();
    EXPECT_EQ(content.left, c.content.left);
    EXPECT_EQ(content.right, c.content.right);
    RECT first;
    static_cast<IxSkinMenuItem*>(menu->GetItem(0))->GetItemRect(&first);
    EXPECT_EQ(first.left, c.content.left) << "the items follow the margins";
    menu->CWnd::ShowWindow(SW_HIDE);
  }
  // The mirrored callout: the notch on the right edge, its tip at the window's last column.
  EXPECT_EQ(Text(MenuCalloutPolygon(kMenuAlignLeft, 100, 60, 6, 0)), "(93,0)(0,0)(0,59)(93,59)(93,24)(99,18)(93,12)(93,0)");
  // No room on either side: held in the work area.
  wwin::SetWorkArea(RECT{0, 0, size.cx + 20, 600});
  ASSERT_TRUE(menu->TrackPopup(size.cx / 2, 100));
  const RECT r = WindowRect(menu);
  EXPECT_EQ(r.left, 0);
  EXPECT_TRUE(menu->OpensLeft());
  // Below its point a menu still moves along its edge, its notch with it.
  menu->CWnd::ShowWindow(SW_HIDE);
  wwin::SetWorkArea(RECT{0, 0, 800, 600});
  menu->SetTrackingAlign(kMenuAlignBelow);
  ASSERT_TRUE(menu->TrackPopup(790, 100));
  EXPECT_EQ(WindowRect(menu).right, 800);
  EXPECT_FALSE(menu->OpensLeft());
  delete menu;
}

// An item with a sub-menu keeps its text clear of the arrow, and the widest such item widens the menu
// by the arrow.
TEST_F(MenuTest, AnItemsTextStopsBeforeItsSubMenuArrow) {
  Show();
  CxSkinMenu* menu = MakeMenu(true);
  auto* more = static_cast<CxSkinMenuItem*>(menu->GetItem(4));
  ASSERT_NE(more->GetSubMenu(), nullptr);
  more->SetText(u"More than any other item holds");
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  uitest::Pump();
  RECT item;
  more->GetItemRect(&item);
  const RECT text = more->TextRect(FALSE);
  constexpr int arrow = 8;  // the test skins' menu_arrow.png
  EXPECT_EQ(text.right, item.right - arrow);
  EXPECT_GE(text.right - text.left, more->TextWidth(FALSE));
  EXPECT_FALSE(more->IsTextCut());
  delete menu;
}

TEST_F(MenuTest, OpenCloseCyclesLeaveNoWindowsOrDrawingObjects) {
  Show();
  CxSkinMenu* menu = MakeMenu();
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  menu->CWnd::ShowWindow(SW_HIDE);
  const long windows = wwin::LiveWindows();
  std::vector<long> objects;
  for (int k = 0; k < static_cast<int>(wgdi::Kind::Count); ++k) objects.push_back(wgdi::Live(wgdi::Kind(k)));
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(menu->TrackPopup(60 + cycle * 10, 60));
    input.Move(ItemPoint(menu, 4));
    uitest::Advance(100, 50);
    input.Move(ItemPoint(menu, 0));
    menu->CWnd::ShowWindow(SW_HIDE);
  }
  EXPECT_EQ(wwin::LiveWindows(), windows);
  for (int k = 0; k < static_cast<int>(wgdi::Kind::Count); ++k)
    EXPECT_EQ(wgdi::Live(wgdi::Kind(k)), objects[static_cast<std::size_t>(k)]) << wgdi::KindName(wgdi::Kind(k));
  delete menu;
}

TEST_F(MenuTest, ReferenceStrip) {
  Show();
  CxSkinMenu* menu = MakeMenu();
  auto* item = static_cast<CxSkinMenuItem*>(menu->GetItem(0));
  item->SetContentImage(0, Skin(testskin::kMenuContentFile));
  item->SetContentImage(1, Skin(testskin::kMenuContentOverFile));
  ASSERT_TRUE(menu->TrackPopup(60, 60));
  std::vector<wgdi::Picture> shots{uitest::CaptureFrame(menu->m_hWnd)};
  input.Move(ItemPoint(menu, 0));
  uitest::Advance(500, 50);  // the glow at its full ten steps
  shots.push_back(uitest::CaptureFrame(menu->m_hWnd));
  input.Move(ItemPoint(menu, 4));
  ASSERT_NE(menu->OpenSubMenu(), nullptr);
  shots.push_back(uitest::CaptureFrame(menu->m_hWnd));
  shots.push_back(uitest::CaptureFrame(menu->OpenSubMenu()->m_hWnd));
  menu->CWnd::ShowWindow(SW_HIDE);
  for (int align : {kMenuAlignAbove, kMenuAlignBelow}) {
    menu->SetTrackingAlign(align);
    ASSERT_TRUE(menu->TrackPopup(200, 200));
    shots.push_back(uitest::CaptureFrame(menu->m_hWnd));
    menu->CWnd::ShowWindow(SW_HIDE);
  }
  strips::Expect(shots, "menu");
  delete menu;
}

}  // namespace
