// The combo box and its drop list: the item operations, the opening geometry, the click rule, choosing
// by click, keys and focus loss, scrolling, the tooltip of a cut item, and what a handler may do from
// its selection report.

#include <functional>

#include "ControlFixture.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinToolTip.h"

namespace {

using ComboSetters = std::vector<uitest::SkinWindow::Setter<CxSkinComboBox>>;

// A handler that runs `onSelChange` after recording the call.
class ActingHandler : public RecordingHandler {
 public:
  using RecordingHandler::RecordingHandler;
  std::function<void()> onSelChange;
  void OnSelChange(const std::u16string& name, int index) override {
    RecordingHandler::OnSelChange(name, index);
    if (onSelChange) onSelChange();
  }
};

class ComboBoxTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    acting = new ActingHandler(u"Dialog");
    window->dialog->m_pEventSink = acting;
    handler->Release();
    handler = acting;
    window->dialog->m_bDraggable = FALSE;  // a click on the background only takes the focus
  }
  // "Rate" at (40, 20), 120 x 24: label from x 6 to 96, drop button at (100, 4) 16 x 16; the list
  // 120 x at most 100, items 20 high, margins 4, scroll parts; then the items.
  CxSkinComboBox* Make(const std::vector<std::u16string>& items, const ComboSetters& more = {}) {
    ComboSetters setters = {
        [](CxSkinComboBox& c) { c.SetName(u"Rate"); },
        [](CxSkinComboBox& c) { c.SetLeft(40); },
        [](CxSkinComboBox& c) { c.SetTop(20); },
        [](CxSkinComboBox& c) { c.SetWidth(120); },
        [](CxSkinComboBox& c) { c.SetHeight(24); },
        [](CxSkinComboBox& c) { c.SetLabelBkImage(Skin(testskin::kComboLabelFile)); },
        [](CxSkinComboBox& c) { c.SetLabelRect(6, 0, 90, 24); },
        [](CxSkinComboBox& c) { c.SetDropButtonLeft(100); },
        [](CxSkinComboBox& c) { c.SetDropButtonTop(4); },
        [](CxSkinComboBox& c) { c.SetDropButtonWidth(16); },
        [](CxSkinComboBox& c) { c.SetDropButtonHeight(16); },
        [](CxSkinComboBox& c) { c.SetDropButtonNormalImage(Skin(testskin::kDropNormalFile)); },
        [](CxSkinComboBox& c) { c.SetDropButtonSelectedImage(Skin(testskin::kDropSelectedFile)); },
        [](CxSkinComboBox& c) { c.SetDropButtonOverImage(Skin(testskin::kDropOverFile)); },
        [](CxSkinComboBox& c) { c.SetDropListWidth(120); },
        [](CxSkinComboBox& c) { c.SetDropListHeight(100); },
        [](CxSkinComboBox& c) { c.SetItemHeight(20); },
        [](CxSkinComboBox& c) { c.SetDropListMargin(4, 4, 4, 4); },
        [](CxSkinComboBox& c) { c.SetItemImage(0, Skin(testskin::kItemNormalFile)); },
        [](CxSkinComboBox& c) { c.SetItemImage(1, Skin(testskin::kItemSelectedFile)); },
        [](CxSkinComboBox& c) { c.SetItemTextColor(0, 0xFFE6EDF3); },
        [](CxSkinComboBox& c) { c.SetItemTextColor(1, 0xFFFFFFFF); },
        [](CxSkinComboBox& c) { c.SetScrollBkImage(Skin(testskin::kScrollBackgroundFile)); },
        [](CxSkinComboBox& c) { c.SetScrollThumbImage(Skin(testskin::kScrollThumbFile)); },
        [](CxSkinComboBox& c) { c.SetScrollButtonImage(Skin(testskin::kArrowUpNormalFile), TRUE, 0); },
        [](CxSkinComboBox& c) { c.SetScrollButtonImage(Skin(testskin::kArrowDownNormalFile), FALSE, 0); },
    };
    setters.insert(setters.end(), more.begin(), more.end());
    CxSkinComboBox* combo = window->Add<CxSkinComboBox>(nullptr, 8, setters);
    for (const std::u16string& item : items) combo->AddString(item);
    return combo;
  }
  static std::vector<std::u16string> Items(int count) {
    std::vector<std::u16string> items;
    for (int i = 0; i < count; ++i) items.push_back(u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    return items;
  }
  POINT Label(CxSkinComboBox* c) { return window->ScreenPoint(c, POINT{30, 12}); }
  POINT DropButton(CxSkinComboBox* c) { return window->ScreenPoint(c, POINT{108, 12}); }
  POINT Elsewhere() { return window->ScreenPoint(window->dialog, POINT{280, 170}); }
  RECT ListWindow(CxSkinComboBox* c) {
    RECT r;
    c->GetDropList()->CWnd::GetWindowRect(&r);
    return r;
  }
  // The screen point at the middle of item `index` as the list shows it now.
  POINT ItemPoint(CxSkinComboBox* c, int index) {
    const RECT w = ListWindow(c);
    const RECT r = c->GetDropList()->Item(index)->Rect();
    return POINT{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
  }
  void Open(CxSkinComboBox* c) {
    input.Click(Label(c));
    ASSERT_TRUE(c->IsListOpen());
  }

  ActingHandler* acting = nullptr;
};

TEST_F(ComboBoxTest, ItemOperationsKeepSelectionLabelAndTooltipInStep) {
  CxSkinComboBox* c = Make({u"44.1 kHz", u"48 kHz", u"96 kHz"});
  Show();
  CxSkinToolTip* tip = window->dialog->GetToolTip();
  ASSERT_TRUE(tip->HasTool(c));
  EXPECT_EQ(c->SetCurSel(1, TRUE), 1);
  EXPECT_EQ(c->LabelText(), u"48 kHz");
  EXPECT_EQ(tip->Tools()[0]->text, u"48 kHz");
  EXPECT_EQ(c->DeleteString(0), 2);  // a lower item: the selection follows its item
  EXPECT_EQ(c->GetCurSel(), 0);
  EXPECT_EQ(c->LabelText(), u"48 kHz");
  EXPECT_EQ(c->SetCurSel(5, TRUE), -1);  // no such item: nothing changes
  EXPECT_EQ(c->GetCurSel(), 0);
  EXPECT_EQ(c->SetCurSel(-1, TRUE), -1);  // no selection, the label stays
  EXPECT_EQ(c->GetCurSel(), -1);
  EXPECT_EQ(c->LabelText(), u"48 kHz");
  c->SetCurSel(0, FALSE);
  c->ShowNoItem(TRUE);  // no item, no label, no tooltip; the items stay
  EXPECT_EQ(c->GetCurSel(), -1);
  EXPECT_EQ(c->LabelText(), u"");
  EXPECT_EQ(tip->Tools()[0]->text, u"");
  EXPECT_EQ(c->GetCount(), 2);
  c->SetCurSel(1, FALSE);
  EXPECT_EQ(c->DeleteString(1), 1);  // the selected item: selection and label cleared
  EXPECT_EQ(c->GetCurSel(), -1);
  EXPECT_EQ(c->LabelText(), u"");
  EXPECT_EQ(tip->Tools()[0]->text, u"");
  EXPECT_EQ(c->DeleteString(1), -1);
  EXPECT_EQ(c->SetItemName(0, u"Rate48"), 0);
  EXPECT_EQ(c->GetItemName(0), u"Rate48");
  EXPECT_EQ(c->SetItemData(0, 48000), 0);
  EXPECT_EQ(c->GetItemData(0), 48000);
  EXPECT_EQ(c->SetItemName(4, u"x"), -1);
  EXPECT_EQ(c->GetItemName(4), u"");
  EXPECT_EQ(c->GetItemData(-2), -1);
  std::u16string text = u"untouched";
  c->GetItemText(9, text);
  EXPECT_EQ(text, u"untouched");
  c->GetItemText(0, text);
  EXPECT_EQ(text, u"48 kHz");
  c->SetCurSel(0, FALSE);
  c->ResetContent();
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(c->GetCurSel(), -1);
  EXPECT_EQ(c->LabelText(), u"");
  EXPECT_EQ(Calls(), std::vector<std::string>{});  // none of this reaches the handler
}

TEST_F(ComboBoxTest, OpensBelowTheComboBoxSizedByItsItems) {
  struct Case {
    const char* name;
    std::vector<std::u16string> items;
    ComboSetters setters;
    int height;  // expected; -1: as measured
    bool widthFollowsContent;
  };
  const std::vector<Case> cases = {
      {"ten items: the largest height", Items(10), {}, 100, false},
      {"two items: their height and the margins", Items(2), {}, 48, false},
      {"no items: three items high", {}, {}, 68, false},
      {"a text wider than twice the width", {u"A very long rate name that no popup of this width should follow at all"},
       {[](CxSkinComboBox& c) { c.SetDropListWidth(100); }}, 28, false},
      {"a text between the width and twice it", {u"Rate of ninety-six thousand"},
       {[](CxSkinComboBox& c) { c.SetDropListWidth(100); }}, 28, true},
      {"dynamic width off", {u"Rate of ninety-six thousand"},
       {[](CxSkinComboBox& c) { c.SetDropListWidth(100); }, [](CxSkinComboBox& c) { c.SetDropListDynamicWidth(FALSE); }}, 28,
       false},
  };
  for (const Case& c : cases) {
    CxSkinComboBox* combo = Make(c.items, c.setters);
    Show();
    const SIZE content = combo->GetDropList()->MeasureContent();
    Open(combo);
    const RECT r = ListWindow(combo);
    const POINT below = window->ScreenPoint(combo, POINT{0, 24});
    EXPECT_EQ(r.left, below.x) << c.name;
    EXPECT_EQ(r.top, below.y) << c.name;
    EXPECT_EQ(r.bottom - r.top, c.height) << c.name;
    const int dropWidth = combo->DropListWidth();
    if (c.widthFollowsContent) {
      EXPECT_GT(content.cx, dropWidth) << c.name;
      EXPECT_EQ(r.right - r.left, content.cx) << c.name;
    } else {
      EXPECT_EQ(r.right - r.left, dropWidth) << c.name;
    }
    input.Key(VK_ESCAPE);
    window->dialog->RemoveChild(combo);
    delete combo;
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(ComboBoxTest, AClickOpensAClosedListAndClosesAnOpenOneNeverBoth) {
  CxSkinComboBox* c = Make(Items(3));
  Show();
  struct Case {
    const char* name;
    bool openFirst;
    bool onButton;
    bool openAfter;
  };
  const Case cases[] = {{"label, closed", false, false, true},
                        {"drop button, closed", false, true, true},
                        {"label, open", true, false, false},
                        {"drop button, open", true, true, false}};
  for (const Case& k : cases) {
    if (k.openFirst) Open(c);
    EXPECT_EQ(c->DropButton()->GetCheck(), k.openFirst) << k.name;
    uitest::Advance(600);  // no double click
    input.Click(k.onButton ? DropButton(c) : Label(c));
    EXPECT_EQ(c->IsListOpen() != FALSE, k.openAfter) << k.name;
    EXPECT_EQ(c->DropButton()->GetCheck() != FALSE, k.openAfter) << k.name;
    EXPECT_FALSE(c->ReopenGuard()) << k.name;
    if (c->IsListOpen()) input.Key(VK_ESCAPE);
    uitest::Advance(600);
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// The press that closes the open list, released away from the combo box, still ends the guard that
// keeps it from reopening at once: the next click opens the list.
TEST_F(ComboBoxTest, APressThatClosedTheListReleasedElsewhereLeavesTheNextClickOpening) {
  CxSkinComboBox* c = Make(Items(3));
  Show();
  for (const bool onButton : {false, true}) {
    SCOPED_TRACE(onButton ? "drop button" : "label");
    Open(c);
    uitest::Advance(600);
    input.Move(onButton ? DropButton(c) : Label(c));
    input.Press();
    EXPECT_FALSE(c->IsListOpen());
    input.Move(Elsewhere());
    input.Release();
    EXPECT_FALSE(c->IsListOpen());
    EXPECT_FALSE(c->ReopenGuard());
    uitest::Advance(600);
    input.Click(Label(c));
    EXPECT_TRUE(c->IsListOpen());
    if (c->IsListOpen()) input.Key(VK_ESCAPE);
    uitest::Advance(600);
  }
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(ComboBoxTest, AChoiceByClickEnterOrNothingReachesTheHandlerOnce) {
  CxSkinComboBox* c = Make(Items(4));
  Show();
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> expected;
    int selection;
  };
  const std::vector<Case> cases = {
      {"click on an item", [&] { input.Click(ItemPoint(c, 2)); }, {"OnSelChange Rate 2"}, 2},
      {"Enter after two Down keys", [&] { input.Key(VK_DOWN); input.Key(VK_DOWN); input.Key(VK_RETURN); },
       {"OnSelChange Rate 1"}, 1},  // from no item to the first, then the second
      {"Escape", [&] { input.Key(VK_DOWN); input.Key(VK_ESCAPE); }, {}, 0},
      {"focus loss", [&] { input.Click(Elsewhere()); }, {}, 0},
      {"another program activated", [&] {
         wwin::InjectForeignActivation();
         uitest::Pump();
       }, {}, 0},
  };
  c->SetCurSel(-1, FALSE);
  for (const Case& k : cases) {
    uitest::Advance(600);
    Open(c);
    k.act();
    EXPECT_FALSE(c->IsListOpen()) << k.name;
    EXPECT_EQ(Calls(), k.expected) << k.name;
    if (k.expected.size() == 1) {
      EXPECT_EQ(c->GetCurSel(), k.selection) << k.name;
      std::u16string text;
      c->GetItemText(k.selection, text);
      EXPECT_EQ(c->LabelText(), text) << k.name;
    }
    c->SetCurSel(-1, FALSE);
  }
  // An empty list shows three rows of nothing: a release there closes it without a choice, one in
  // the margin does not close it.
  CxSkinComboBox* empty = Make({}, {[](CxSkinComboBox& x) { x.SetTop(80); }});
  Open(empty);
  const RECT w = ListWindow(empty);
  input.Click(POINT{w.left + 2, w.top + 2});
  EXPECT_TRUE(empty->IsListOpen());
  input.Click(POINT{w.left + 30, w.top + 30});
  EXPECT_FALSE(empty->IsListOpen());
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(ComboBoxTest, ListScrollsToTheSelectionAndWithKeysWheelAndButtons) {
  CxSkinComboBox* c = Make(Items(5), {[](CxSkinComboBox& x) { x.SetDropListHeight(68); }});  // list 60 high
  Show();
  c->SetCurSel(4, FALSE);
  Open(c);
  CxSkinDropList* list = c->GetDropList();
  EXPECT_EQ(list->ListRect().bottom - list->ListRect().top, 60);
  EXPECT_EQ(list->ScrollOffset(), 40);
  ASSERT_NE(list->ScrollBar(), nullptr);
  EXPECT_EQ(list->ScrollBar()->GetMax(), 40);
  EXPECT_EQ(list->ScrollBar()->GetPos(), 0.0f);
  input.Key(VK_DOWN);  // on the last item: nothing moves
  EXPECT_EQ(list->FocusIndex(), 4);
  for (int i = 0; i < 4; ++i) input.Key(VK_UP);
  EXPECT_EQ(list->FocusIndex(), 0);
  EXPECT_EQ(list->ScrollOffset(), 0);
  EXPECT_EQ(list->ScrollBar()->GetPos(), 40.0f);
  input.Key(VK_UP);  // on the first: nothing moves
  EXPECT_EQ(list->FocusIndex(), 0);
  const RECT w = ListWindow(c);
  input.Wheel(POINT{w.left + 30, w.top + 30}, -120);
  EXPECT_EQ(list->ScrollOffset(), 20);
  input.Wheel(POINT{w.left + 30, w.top + 30}, -360);  // only the sign counts
  EXPECT_EQ(list->ScrollOffset(), 40);
  CxSkinRepeatButton* up = list->ScrollButton(TRUE);
  ASSERT_NE(up, nullptr);
  RECT b;
  up->GetRectInRoot(&b);
  input.Click(POINT{w.left + (b.left + b.right) / 2, w.top + (b.top + b.bottom) / 2});
  EXPECT_EQ(list->ScrollOffset(), 20);
  EXPECT_TRUE(c->IsListOpen());  // a release on a scroll part does not close the list
  EXPECT_EQ(list->GetFocusLayer(), nullptr) << "the list takes the keys itself: its parts take no focus";
  input.Key(VK_ESCAPE);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(ComboBoxTest, ACutItemShowsItsTextAsATooltipAndLaterFontsLeaveItemsAsTheyWere) {
  CxSkinComboBox* c = Make({u"Short", u"A rather long item text that does not fit"});
  c->SetItemFontSize(0, 20);  // after the first item: the items keep their fonts
  EXPECT_EQ(c->GetDropList()->Item(0)->looks[0].font->GetSize(), 10.0f);
  Show();
  Open(c);
  const CDropListItem* cut = c->GetDropList()->Item(1);
  EXPECT_TRUE(cut->truncated);
  EXPECT_FALSE(c->GetDropList()->Item(0)->truncated);
  input.Move(ItemPoint(c, 1));
  uitest::Advance(500);
  CToolTipCtrl& tip = c->GetDropList()->ToolTip();
  EXPECT_TRUE(tip.IsShown());
  EXPECT_EQ(tip.ShownText(), u"A rather long item text that does not fit");
  input.Move(ItemPoint(c, 0));
  EXPECT_FALSE(tip.IsShown());
  input.Key(VK_ESCAPE);
}

TEST_F(ComboBoxTest, HandlersMayResetOrDestroyTheComboBoxFromTheirReport) {
  CxSkinComboBox* c = Make(Items(3));
  Show();
  acting->onSelChange = [&] { c->ResetContent(); };
  Open(c);
  input.Click(ItemPoint(c, 1));
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSelChange Rate 1"});
  EXPECT_EQ(c->GetCount(), 0);
  EXPECT_EQ(c->LabelText(), u"");
  for (const auto& item : Items(3)) c->AddString(item);
  acting->onSelChange = [&] {
    window->dialog->RemoveChild(c);
    delete c;  // a handler rebuilding its panel from the report
  };
  uitest::Advance(600);
  Open(c);
  input.Key(VK_DOWN);
  input.Key(VK_RETURN);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSelChange Rate 0"});
  acting->onSelChange = nullptr;
}

TEST_F(ComboBoxTest, BadCloseReportsDeletedItemsAndOddGeometryChangeNothingUnsafely) {
  // Without scroll images the list has no scroll bar, and the keys still scroll.
  CxSkinComboBox* bare = Make(Items(8), {[](CxSkinComboBox& x) { x.SetTop(60); }});
  CxSkinDropList* list = bare->GetDropList();
  auto* plain = new CxSkinComboBox();
  IxSkinObject* object = plain;
  object->SetOwner(window->dialog);
  plain->SetItemHeight(-5);  // held to 0
  EXPECT_EQ(plain->GetDropList()->GetItemHeight(), 0);
  plain->SetDropListHeight(40);
  plain->SetItemFontName(0, u"");  // no face: the items take the controls' default one
  plain->SetItemFontSize(1, 0);    // no size: the selected look takes the default size
  plain->AddString(u"Only");
  EXPECT_EQ(plain->GetDropList()->Item(0)->looks[0].font->FamilyName(), DefaultFontName());
  EXPECT_EQ(plain->GetDropList()->Item(0)->looks[1].font->GetSize(), 10.0f);
  object->Create();  // width 0 and no images at all
  Show();
  static_cast<IxSkinButtonListener*>(plain)->OnClick(u"");  // as its drop button reports a click
  EXPECT_TRUE(plain->IsListOpen());
  EXPECT_EQ(ListWindow(plain).right - ListWindow(plain).left, 0);
  input.Key(VK_ESCAPE);
  EXPECT_FALSE(plain->IsListOpen());

  // A close report naming no item does nothing.
  bare->SetCurSel(1, FALSE);
  static_cast<IxSkinComboBoxListener*>(bare)->OnSelChange(u"", 8);
  EXPECT_EQ(bare->LabelText(), u"Item B");
  EXPECT_EQ(Calls(), std::vector<std::string>{});

  // Items deleted while the list is open: the focus follows, an Enter on nothing chooses nothing.
  uitest::Advance(600);
  input.Click(window->ScreenPoint(bare, POINT{30, 12}));
  ASSERT_TRUE(bare->IsListOpen());
  for (int i = 0; i < 6; ++i) input.Key(VK_DOWN);
  EXPECT_EQ(list->FocusIndex(), 7);
  EXPECT_GT(list->ScrollOffset(), 0);
  for (int i = 7; i >= 2; --i) bare->DeleteString(i);
  EXPECT_EQ(list->FocusIndex(), 1);
  EXPECT_EQ(list->ScrollOffset(), 0);
  input.Key(VK_RETURN);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnSelChange Rate 1"});
}

TEST_F(ComboBoxTest, SettersThrowTheirMessages) {
  CxSkinComboBox* c = Make({});
  const auto message = [](const std::function<void()>& act) -> std::u16string {
    try {
      act();
    } catch (CxSkinControlsException* e) {
      std::u16string m = e->Message();
      e->Delete();
      return m;
    }
    return u"";
  };
  const std::u16string missing = u"C:\\Skin\\none.png";
  EXPECT_EQ(message([&] { c->SetDropButtonNormalImage(u""); }), u"Drop Buttom Normal: Empty");
  EXPECT_EQ(message([&] { c->SetLabelBkImage(missing); }), u"SetLabelBkImage: failed to load C:\\Skin\\none.png");
  EXPECT_EQ(message([&] { c->SetLabelBkImage(u""); }), u"SetLabelBkImage: failed to load ");
  EXPECT_EQ(message([&] { c->SetDropListBkImage(missing); }), u"DropList background: failed to load C:\\Skin\\none.png");
  EXPECT_EQ(message([&] { c->SetItemImage(1, missing); }), u"DropList ItemNormal: failed to load C:\\Skin\\none.png");
  EXPECT_EQ(message([&] { c->SetScrollBkImage(missing); }), u"Scroll background: failed to load C:\\Skin\\none.png");
  EXPECT_EQ(message([&] { c->SetScrollThumbImage(missing); }), u"Scroll Block: failed to load C:\\Skin\\none.png");
  EXPECT_EQ(message([&] { c->SetItemImage(0, u""); }), u"");  // an empty item image changes nothing
  c->SetDropListHeight(0);
  c->SetDropListBkImage(Skin(testskin::kDropListBackgroundFile));
  EXPECT_EQ(c->DropListHeight(), 80);  // taken from the image when none was set
}

}  // namespace
