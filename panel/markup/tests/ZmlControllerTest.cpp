// The controller: ids, loads into dialogs and elements, embeds (loops, depth, names, hosts), handlers,
// and what a load that fails or throws leaves behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "skin/ScreenMetrics.h"
#include "skin/SkinButton.h"
#include "skin/SkinDialog.h"
#include "skin/SkinPanel.h"
#include "uitest/Builder.h"
#include "ZmlTestKit.h"

namespace {

using Lines = std::vector<std::string>;
using zmltest::WriteSkinFile;

// A design dictionary that merges nothing is still enough for the controller to accept loads.
// Without the file every load fails, as the last test of this file shows.
constexpr const char* kEmptyDictionary = "<ResourceDictionary.MergedDictionaries />";

// LoadWindow and LoadInto take a full path with its extension, which this builds. An Embed inside
// markup gives a name relative to the skin folder and without ".zml".
std::u16string SkinFile(const std::u16string& name) { return zmltest::kSkin + name; }

// The names of a layer's children that are controls, in order.
Lines ChildNames(CLayerWnd* layer) {
  // Children that are not CxSkinCtrl are skipped, so a position in this list equals a child index
  // only while every child of the layer is a control.
  Lines names;
  for (int i = 0; i < layer->GetChildCount(); ++i)
    if (auto* control = dynamic_cast<CxSkinCtrl*>(layer->GetChild(i))) names.push_back(zmltest::Narrow(control->GetName()));
  return names;
}

// Gives null when the child at that index is no CxSkinCtrl. Callers use the result unchecked, so
// check the names or the count first, as most tests here do with ChildNames.
CxSkinCtrl* Child(CLayerWnd* layer, int index) { return dynamic_cast<CxSkinCtrl*>(layer->GetChild(index)); }

class ZmlControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The dictionary has to be on disk before the controller is created, because the controller
    // looks for it then and not at the first load.
    WriteSkinFile(kDesignDictionary, kEmptyDictionary);
    controller = CreateZmlController();
    ASSERT_NE(controller, nullptr);
    window = std::make_unique<uitest::SkinWindow>(0, 0);
  }
  void TearDown() override {
    // The window goes while the controller, the handlers and the texts are still alive. Its
    // controls and handlers may report to those as they are destroyed.
    window.reset();
    controller->Release();
  }

  // Each call overwrites Window.zml and loads it into the same dialog. The controls of an earlier
  // load stay there, which the test with two handler names relies on. The result is 1 for a load
  // that worked and 0 for one that failed.
  int LoadWindow(const std::string& text) {
    WriteSkinFile(u"Window.zml", text);
    return controller->LoadWindow(SkinFile(u"Window.zml"), window->dialog, nullptr);
  }
  CLayerWnd* Root() { return static_cast<CLayerDialog*>(window->dialog); }

  zmltest::Texts texts;
  zmltest::LogCatcher log;
  std::unique_ptr<zmltest::Handlers> handlers;  // outlives the window, whose handlers it counts
  // Counted by the controller itself: TearDown ends it with Release, not delete.
  IZmlController* controller = nullptr;
  std::unique_ptr<uitest::SkinWindow> window;
};

// The counter is shared by the whole process and the first expectation comes without a reset, so
// the test needs a counter that is still at its start.
TEST(ZmlControlIds, StartAt10001AndWrapFrom60001To30001) {
  EXPECT_EQ(NextControlId(), 10001u);
  EXPECT_EQ(NextControlId(), 10002u);
  // Runs through the ids from 10003 on. 60001 is itself still handed out, and only the call after
  // it wraps. The wrap goes to 30001, so the ids from 10001 to 30000 do not come round again
  // without a reset.
  unsigned id = 0;
  while (id != 60001u) id = NextControlId();
  EXPECT_EQ(NextControlId(), 30001u);
  ResetControlIds();
  EXPECT_EQ(NextControlId(), 10001u);
}

TEST_F(ZmlControllerTest, AWindowFileFillsTheDialogAndLeavesNoElementBehind) {
  // Has to exist before the load, since handlers are made while the Name attributes are being
  // read.
  handlers = std::make_unique<zmltest::Handlers>();
  // The nested Window and the unknown tag are in the middle and at the end on purpose: neither may
  // add a control, stop the load or change its result of 1. "Lost" must vanish together with the
  // nested Window around it.
  ASSERT_EQ(LoadWindow("<Window Name=\"Main\" Width=\"200\" Height=\"120\" CornerRadius=\"8\">\n"
                       "  <Button Name=\"B1\"/>\n"
                       "  <Window Name=\"Nested\"><Button Name=\"Lost\"/></Window>\n"
                       "  <Panel Name=\"P\"><TextBlock Name=\"T\"/></Panel>\n"
                       "  <Canvas Name=\"C\"/><Image Name=\"I\"/><CheckBox Name=\"K\"/><RadioButton Name=\"R\"/>\n"
                       "  <Shape Name=\"S\"/><NoSuchTag Name=\"Unknown\"/>\n"
                       "</Window>\n"),
            1);
  // Elements are only scaffolding for a load. The controls they made now belong to the dialog, and
  // a count above zero would mean an element was leaked.
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
  EXPECT_EQ(ChildNames(Root()), (Lines{"B1", "P", "C", "I", "K", "R", "S"}));
  EXPECT_EQ(Child(Root(), 0)->GetID(), 10001);
  EXPECT_EQ(ChildNames(Child(Root(), 1)), Lines{"T"});
  // Panel and Canvas are two tags for one kind of control, so both must come out as CxSkinPanel.
  EXPECT_TRUE(Child(Root(), 1)->IsKindOf(RUNTIME_CLASS(CxSkinPanel)));
  EXPECT_TRUE(Child(Root(), 2)->IsKindOf(RUNTIME_CLASS(CxSkinPanel)));
  // The window's handler, then one per named panel; the window's frame is built at the end.
  ASSERT_EQ(handlers->made.size(), 3u);
  EXPECT_EQ(handlers->made[0]->GetName(), u"Main");
  // A window's own handler is told its panel but gets no Refresh from LoadWindow, whereas LoadInto
  // ends with one.
  EXPECT_EQ(handlers->made[0]->calls, Lines{"SetPanel"});
  EXPECT_EQ(window->dialog->WindowSize().cx, 200);
  EXPECT_EQ(window->dialog->WindowSize().cy, 120);
}

// No handler factory is set up here, so "Main" names the window and nothing more. The size in the
// markup is read, yet the window keeps the 0 it was built with, because the frame is built only
// for a window with a handler.
TEST_F(ZmlControllerTest, AWindowWithoutAHandlerGetsNoFrame) {
  ASSERT_EQ(LoadWindow("<Window Name=\"Main\" Width=\"200\" Height=\"120\"><Button /></Window>"), 1);
  EXPECT_EQ(window->dialog->m_pEventSink, nullptr);
  EXPECT_EQ(window->dialog->GetName(), u"Main");
  EXPECT_EQ(window->dialog->WindowSize().cx, 0);
}

TEST_F(ZmlControllerTest, ANameOnAHostWhoseHandlerWasSetByCodeOnlyNamesTheWindow) {
  handlers = std::make_unique<zmltest::Handlers>();
  Lines released;
  // Allocated with new and then left to the dialog, which deletes it when the window goes. The
  // handler writes its name to "released" at that moment.
  auto* host = new RecordingHandler(u"Host", &released);
  window->dialog->m_pEventSink = host;
  // Loads twice so that the count below can tell a message given once from one given at each load.
  for (int load = 0; load < 2; ++load) ASSERT_EQ(LoadWindow("<Window Name=\"Popup\"><Button Name=\"B\"/></Window>"), 1);
  EXPECT_TRUE(handlers->made.empty());  // no second handler
  EXPECT_EQ(window->dialog->m_pEventSink, host);
  EXPECT_EQ(window->dialog->GetName(), u"Popup");
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                          [](const std::string& l) { return l.find("\"Popup\" names a control") != std::string::npos; }),
            1);  // once
  window.reset();
  EXPECT_EQ(released, Lines{"Host"});
}

// A second "Name" replaces a handler the first made: controls report to the new one from then on,
// and the first stays alive until the window goes, after the window's controls.
TEST_F(ZmlControllerTest, AHandlerANameMadeIsParkedWhenAnotherNameReplacesIt) {
  handlers = std::make_unique<zmltest::Handlers>();
  ASSERT_EQ(LoadWindow("<Window Name=\"First\" Width=\"100\" Height=\"60\"><Button Name=\"B\" Width=\"40\" Height=\"20\"/></Window>"), 1);
  // This window is empty, so the only control in the dialog is still the button of the first load.
  // That lets the test see an existing control being moved to the new handler.
  ASSERT_EQ(LoadWindow("<Window Name=\"Second\"/>"), 1);
  ASSERT_EQ(handlers->made.size(), 2u);
  EXPECT_EQ(window->dialog->m_pEventSink, handlers->made[1]);
  EXPECT_TRUE(handlers->released.empty());  // parked
  auto* button = dynamic_cast<CxSkinButton*>(Child(Root(), 0));
  ASSERT_NE(button, nullptr);
  // The cast picks the listener part of the handler. A handler has several base classes, and
  // pointers to different bases of one object need not hold the same address.
  EXPECT_EQ(button->Listener(), static_cast<IxSkinButtonListener*>(handlers->made[1]));
  window.reset();
  // The handler in use goes first and the parked one after it, the reverse of the order in which
  // they were made.
  EXPECT_EQ(handlers->released, (Lines{"Second", "First"}));
}

// Whoever watches windows hears a window opened from its markup and closed with its end code.
TEST_F(ZmlControllerTest, AWindowLoadedFromMarkupIsOpenUntilItsWindowGoes) {
  // Writes both events as text into one list, so a single comparison checks the names, the result
  // and the order.
  struct Watcher : IWindowObserver {
    Lines seen;
    void OnWindowOpened(CxSkinDialog& d) override { seen.push_back("open " + zmltest::Narrow(d.GetDisplayName())); }
    void OnWindowClosed(CxSkinDialog& d, int result) override {
      seen.push_back("close " + zmltest::Narrow(d.GetDisplayName()) + " " + std::to_string(result));
    }
  } watcher;
  // The observer is a global pointer to a local object. It must be taken back before the test
  // returns, but only after the window is gone, or the close would not be heard.
  SetWindowObserver(&watcher);
  ASSERT_EQ(LoadWindow("<Window Width=\"10\" Height=\"10\"/>"), 1);
  // The markup gives no Name, so the window goes by its file name without the extension, and that
  // is also the name the observer hears.
  EXPECT_EQ(window->dialog->GetMarkupName(), u"Window");
  EXPECT_EQ(LoadWindow("<Window"), 0);  // a failed load opens nothing
  window->dialog->EndDialog(7);
  window.reset();
  SetWindowObserver(nullptr);
  EXPECT_EQ(watcher.seen, (Lines{"open Window", "close Window 7"}));
}

TEST_F(ZmlControllerTest, LoadIntoPlacesTheRootAtTheRectangleAndRefreshesItsHandlerOnceAtTheEnd) {
  // Refresh must come after every child exists: the handler notes how many the panel has then.
  struct Counting : RecordingHandler {
    using RecordingHandler::RecordingHandler;
    // Reads the child count at the time of the call. A Refresh sent too early would show up as a
    // number below 3.
    void Refresh() override { calls.push_back("Refresh with " + std::to_string(panel->GetChildCount()) + " children"); }
  };
  std::vector<Counting*> made;
  // The factory holds a reference to the local list, so it may only run while this test does. The
  // handlers belong to the panels they are given to; the list just looks at them.
  SetZmlHandlerFactory([&](const std::u16string& name) -> IHandler* {
    made.push_back(new Counting(name));
    return made.back();
  });
  WriteSkinFile(u"Inner.zml", "<Canvas Name=\"Inner\" Left=\"5\" Top=\"6\"><Button /><TextBlock /><Shape /></Canvas>");
  IZmlObject* host = CreateZmlWindow(window->dialog);
  // The root's own Left and Top are added to the corner of the rectangle, giving 10 + 5 = 15 and
  // 20 + 6 = 26. The size is that of the rectangle, 110 - 10 = 100 by 70 - 20 = 50.
  IxSkinObject* control = controller->LoadInto(SkinFile(u"Inner.zml"), host, RECT{10, 20, 110, 70});
  // Only the wrapper element goes. The dialog and the control just loaded into it stay, and the
  // checks below use both.
  host->Destroy();
  ASSERT_NE(control, nullptr);
  auto* panel = dynamic_cast<CxSkinPanel*>(control);
  ASSERT_NE(panel, nullptr);
  RECT r;
  panel->GetRect(&r);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 50);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->calls, (Lines{"SetPanel", "Refresh with 3 children"}));
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

TEST_F(ZmlControllerTest, EmbedsLoadTheirFileAtTheirRectangleVisibleOrHidden) {
  WriteSkinFile(u"Parts\\Header.zml", "<Canvas Name=\"Header\" Left=\"2\"><Button Name=\"HB\"/></Canvas>");
  // The absent file and the Embed without a name each add nothing, and the load still counts as a
  // success. The second Header shows that one file may be embedded twice side by side, which is no
  // loop.
  ASSERT_EQ(LoadWindow("<Window><Button Name=\"Before\"/>"
                       "<Embed Name=\"Parts\\Header\" Left=\"10\" Top=\"20\" Width=\"99999\" Height=\"30\"/>"
                       "<Embed Name=\"Parts\\Header\" Visibility=\"Hidden\"/>"
                       "<Embed Name=\"Absent\"/><Embed />"
                       "<Button Name=\"After\"/></Window>"),
            1);
  ASSERT_EQ(ChildNames(Root()), (Lines{"Before", "Header", "Header", "After"}));
  RECT r;
  Child(Root(), 1)->GetRect(&r);
  // The embed's Left of 10 plus the 2 of the Header canvas itself.
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, kMaxZmlSide);
  EXPECT_TRUE(Child(Root(), 1)->IsVisible());
  EXPECT_FALSE(Child(Root(), 2)->IsVisible());
  EXPECT_EQ(ChildNames(Child(Root(), 1)), Lines{"HB"});
}

TEST_F(ZmlControllerTest, AnEmbedThatEmbedsItselfOrLoopsStaysEmpty) {
  // The embed spells its own file in lower case. A comparison that minded case would miss the
  // loop.
  WriteSkinFile(u"Self.zml", "<Canvas Name=\"Self\"><Embed Name=\"self\"/></Canvas>");
  WriteSkinFile(u"A.zml", "<Canvas Name=\"A\"><Embed Name=\"B\"/></Canvas>");
  WriteSkinFile(u"B.zml", "<Canvas Name=\"B\"><Embed Name=\"A\"/></Canvas>");
  ASSERT_EQ(LoadWindow("<Window><Embed Name=\"Self\"/><Embed Name=\"A\"/></Window>"), 1);
  ASSERT_EQ(ChildNames(Root()), (Lines{"Self", "A"}));
  EXPECT_EQ(Child(Root(), 0)->GetChildCount(), 0);
  ASSERT_EQ(ChildNames(Child(Root(), 1)), Lines{"B"});
  // Window, A and B load. The A inside B is refused because A is still being loaded, so B stays
  // without children.
  EXPECT_EQ(Child(Child(Root(), 1), 0)->GetChildCount(), 0);
  EXPECT_TRUE(log.Has("self.zml: embeds itself"));  // names are compared as the file layer does, case ignored
  EXPECT_TRUE(log.Has("A.zml: embeds itself"));
}

TEST_F(ZmlControllerTest, LoadsNestDeeperThanEightFail) {
  // Each file embeds the next, L1 to L10, so the chain is longer than the limit and the limit is
  // what ends it, not an absent file.
  for (int i = 1; i <= 10; ++i)
    WriteSkinFile(wtext::FromUtf8("L" + std::to_string(i) + ".zml"),
                  "<Canvas Name=\"L" + std::to_string(i) + "\"><Embed Name=\"L" + std::to_string(i + 1) + "\"/></Canvas>");
  ASSERT_EQ(LoadWindow("<Window><Embed Name=\"L1\"/></Window>"), 1);  // the window's own load is the first
  int depth = 0;
  // Follows the single child of each layer. The window's load is the first and L1 to L7 are the
  // second to eighth, so seven layers hang below the root and L8 would be the ninth load.
  for (CLayerWnd* layer = Root(); layer->GetChildCount() > 0; layer = layer->GetChild(0)) ++depth;
  EXPECT_EQ(depth, kMaxNestedLoads - 1);
  EXPECT_TRUE(log.Has("L8.zml: embeds nested more than 8 deep"));
}

TEST_F(ZmlControllerTest, EmbedNamesThatLeaveTheSkinFolderAreRefused) {
  // The part exists, so an empty window means the name was refused and not that the file could not
  // be found.
  WriteSkinFile(u"Part.zml", "<Canvas Name=\"Part\"/>");
  for (const char* name : {"..\\Skin\\Part", "Sub\\..\\Part", ".\\Part", "C:\\Skin\\Part", "\\Skin\\Part", "Sub\\\\Part"}) {
    // Cleared for each name, so that a message left by the name before cannot satisfy the check.
    log.lines.clear();
    ASSERT_EQ(LoadWindow(std::string("<Window><Embed Name=\"") + name + "\"/></Window>"), 1);
    EXPECT_EQ(Root()->GetChildCount(), 0) << name;
    EXPECT_TRUE(log.Has("an embed names no file of the skin folder")) << name;
  }
}

TEST_F(ZmlControllerTest, ChildrenOfAnElementWithoutAControlAreRefused) {
  // No file answers to "Nothing", so that Embed has no control to put "Orphan" in. The button
  // after it must still load, and the element of the refused child must not stay alive.
  ASSERT_EQ(LoadWindow("<Window><Embed Name=\"Nothing\"><Button Name=\"Orphan\"/></Embed><Button Name=\"Kept\"/></Window>"), 1);
  EXPECT_EQ(ChildNames(Root()), Lines{"Kept"});
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

// A handler that notes the rectangles it is given.
struct Noting : RecordingHandler {
  using RecordingHandler::RecordingHandler;
  // Writes the four edges, not a position and a size: Left 1, Top 2, Width 30, Height 40 reads as
  // "1,2,31,42".
  void Note(const std::string& what, const RECT& r) {
    calls.push_back(what + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
                    "," + std::to_string(r.bottom));
  }
};
// The main window's handler, which shows device panels, and a panel's, which fills the profile list.
struct DeviceHost : Noting, IDevicePanelHost {
  using Noting::Noting;
  void ShowInitialDevicePanel(IxSkinObject*, const RECT& r) override { Note("device panel", r); }
};
struct ProfileHost : Noting, IProfileListHost {
  using Noting::Noting;
  void FillProfileList(IxSkinObject*, const RECT& r) override { Note("profile list", r); }
};

TEST_F(ZmlControllerTest, TheTwoHandlerAreasGoToTheHostsAboveTheEmbed) {
  std::vector<Noting*> made;
  // Null means no handler for that name. "Device" and "Other" get none, so a search that starts at
  // them has to go on upwards.
  SetZmlHandlerFactory([&](const std::u16string& name) -> IHandler* {
    if (name == u"MainWindow") made.push_back(new DeviceHost(name));
    else if (name == u"Profiles") made.push_back(new ProfileHost(name));
    else return nullptr;
    return made.back();
  });
  // FrameContent sits in "Device", which has no handler, and so reaches MainWindow above it. The
  // first profile list finds its host on the panel around it. The one in "Other" meets only
  // MainWindow, which is no profile host, and is dropped quietly.
  ASSERT_EQ(LoadWindow("<Window Name=\"MainWindow\">"
                       "<Canvas Name=\"Device\"><Embed Name=\"FrameContent\" Left=\"1\" Top=\"2\" Width=\"30\" Height=\"40\"/></Canvas>"
                       "<Canvas Name=\"Profiles\"><Embed Name=\"PanelProfileListContent\" Width=\"5\" Height=\"6\"/></Canvas>"
                       "<Canvas Name=\"Other\"><Embed Name=\"PanelProfileListContent\"/></Canvas>"
                       "</Window>"),
            1);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]->calls, (Lines{"SetPanel", "device panel 1,2,31,42"}));
  EXPECT_EQ(made[1]->calls, (Lines{"SetPanel", "profile list 0,0,5,6"}));  // "Other" finds no profile host
}

TEST_F(ZmlControllerTest, AControlExceptionUndoesTheLoadThatRaisedIt) {
  // At 10 DPI a font size of 100 points becomes 960, which the control refuses by throwing.
  handlers = std::make_unique<zmltest::Handlers>();
  // Here the exception comes when the root and a first child already exist; in BadRoot it comes
  // from the root's own attributes. Both must leave the dialog as empty as before.
  WriteSkinFile(u"Bad.zml", "<Canvas Name=\"Bad\"><Button Name=\"B\"/><TextBlock FontSize=\"100\"/></Canvas>");
  WriteSkinFile(u"BadRoot.zml", "<Canvas Name=\"BadRoot\" FontSize=\"100\"><Button /></Canvas>");
  ScreenMetrics().ScreenDpi = 10;
  IZmlObject* host = CreateZmlWindow(window->dialog);
  for (const char16_t* file : {u"Bad.zml", u"BadRoot.zml"}) {
    EXPECT_EQ(controller->LoadInto(SkinFile(file), host, RECT{0, 0, 50, 50}), nullptr);
    EXPECT_EQ(Root()->GetChildCount(), 0);
    EXPECT_NE(zmltest::Narrow(controller->GetLastError()).find("font size"), std::string::npos)
        << zmltest::Narrow(controller->GetLastError());
  }
  host->Destroy();
  // Both roots had already been given a handler, since Name stands before FontSize, and undoing
  // the load has to release it with the panel.
  EXPECT_EQ(handlers->released, (Lines{"Bad", "BadRoot"}));

  // An embed's failure leaves that embed empty; the window around it loads.
  EXPECT_EQ(LoadWindow("<Window><Button Name=\"A\"/><Embed Name=\"Bad\"/><Button Name=\"Z\"/></Window>"), 1);
  EXPECT_EQ(ChildNames(Root()), (Lines{"A", "Z"}));
  // In the window's own file it ends that load with 0.
  EXPECT_EQ(LoadWindow("<Window><Button Name=\"Q\"/><TextBlock FontSize=\"100\"/><Button Name=\"Never\"/></Window>"), 0);
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
  EXPECT_TRUE(log.Has("Window.zml"));
}

// Does not use the fixture, whose SetUp writes the dictionary. The skin folder must hold no such
// file when the controller is created.
TEST(ZmlControllerDictionaries, WithoutTheDesignDictionaryTheControllerSaysSoAndEveryLoadFails) {
  zmltest::Texts texts;
  zmltest::LogCatcher log;
  IZmlController* controller = CreateZmlController();
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(log.Has("DesignDictResource.zml"));
  // A valid window file, so the failures below can only come from the dictionary.
  zmltest::WriteSkinFile(u"W.zml", "<Window />");
  uitest::SkinWindow window(10, 10);
  EXPECT_EQ(controller->LoadWindow(SkinFile(u"W.zml"), window.dialog, nullptr), 0);
  IZmlObject* host = CreateZmlWindow(window.dialog);
  EXPECT_EQ(controller->LoadInto(SkinFile(u"W.zml"), host, RECT{}), nullptr);
  host->Destroy();
  controller->Release();
}

}  // namespace
