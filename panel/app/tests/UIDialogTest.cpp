// The markup-backed dialog and the main window's open-dialog host: runs ended by the handler or at
// once, the private redraw messages, SC_CLOSE and CloseOpenDialogs with dialogs open, and coalesced
// messages from this thread and another.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppTestKit.h"
#include "app/OpenDialogHost.h"
#include "clock/clock.h"
#include "markup/ZmlServices.h"
#include "skin/SkinShape.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"
#include "win32/desktop.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

using Lines = std::vector<std::string>;

constexpr UINT kRefreshVolume = 1131;

std::u16string SkinFile(const char16_t* name) {
  return std::u16string(u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\") + name + u".zml";
}

// The main window: an open-dialog host that records the volume refreshes it gets and its cancels.
class TestMain : public COpenDialogHost {
 public:
  TestMain() : COpenDialogHost(IDD_SKIN_DIALOG, nullptr) {}
  int refreshes = 0;
  int cancels = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kRefreshVolume) ++refreshes;
    return COpenDialogHost::WindowProc(message, wParam, lParam);
  }
  void OnCancel() override { ++cancels; }
};

// A recording handler whose StopWork also goes to a log that outlives it.
class StoppingHandler : public RecordingHandler {
 public:
  StoppingHandler(const std::u16string& name, Lines* released, Lines* stops)
      : RecordingHandler(name, released), stops_(stops) {}
  void StopWork() override {
    stops_->push_back(wtext::ToUtf8(GetName()));
    RecordingHandler::StopWork();
  }

 private:
  Lines* stops_;
};

// A handler with work queued for the window's thread, counting how often the window ran it.
struct Worker : RecordingHandler, IHandlerWork {
  using RecordingHandler::RecordingHandler;
  int runs = 0;
  void RunQueuedWork() override { ++runs; }
};

// A control that counts its redraws.
struct CountingShape : CxSkinShape {
  int redraws = 0;
  void Redraw(BOOL) override { ++redraws; }
};

class MarkupDialogs : public testing::Test {
 protected:
  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    apptest::WriteEnglish();
    apptest::WriteEmptySkin();
    for (const char* name : {"First", "Second", "Third"})
      apptest::WriteSkin(std::string(name) + ".zml", "<Window Name=\"" + std::string(name) +
                                                        "\" Width=\"120\" Height=\"80\"><Button Name=\"B\" "
                                                        "Width=\"20\" Height=\"20\"/></Window>");
    apptest::WriteSkin("Anonymous.zml", "<Window Width=\"120\" Height=\"80\"/>");
    SetZmlHandlerFactory([this](const std::u16string& name) -> IHandler* {
      made.push_back(new StoppingHandler(name, &released, &stopped));
      return made.back();
    });
  }
  void TearDown() override {
    wwin::SetIdleHook(nullptr);
    SetZmlHandlerFactory(nullptr);
  }
  // Runs the test inside the application's shell (its markup controller ready), with the main window.
  void InShell(const std::function<void()>& body) {
    app.shell = [&] {
      ASSERT_TRUE(main.Create(IDD_SKIN_DIALOG));
      app.m_pMainWnd = &main;
      body();
      app.m_pMainWnd = nullptr;
      main.DestroyWindow();
    };
    app.InitInstance();
    app.ExitInstance();
  }
  // Each time a modal loop waits, the next step runs (a step may open a dialog of its own).
  void Steps(std::deque<std::function<void()>> steps) {
    steps_ = std::move(steps);
    wwin::SetIdleHook([this] {
      if (steps_.empty()) {
        ADD_FAILURE() << "a modal loop waits with no step left";
        PostQuitMessage(1);
        return;
      }
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    });
  }
  RecordingHandler* Made(const std::string& name) {
    for (RecordingHandler* h : made)
      if (h->GetName() == wtext::FromUtf8(name)) return h;
    return nullptr;
  }

  apptest::TestApp app;
  TestMain main;
  std::vector<RecordingHandler*> made;  // released by their dialogs
  Lines released;
  Lines stopped;  // the handlers whose work was stopped, in order

 private:
  std::deque<std::function<void()>> steps_;
};

TEST_F(MarkupDialogs, ARunEndsAtOnceWithoutMarkupOrHandlerAndHandsItsParametersBack) {
  InShell([&] {
    for (const char16_t* markup : {u"Missing", u"Anonymous"}) {
      CUIDialog dialog(IDD_SKIN_DIALOG, &main);
      dialog.m_strMarkupPath = SkinFile(markup);
      EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
    EXPECT_TRUE(made.empty());

    CUIDialog dialog(IDD_SKIN_DIALOG, &main);
    dialog.m_strMarkupPath = SkinFile(u"First");
    dialog.m_StringList = {u"user.xml"};
    Steps({[&] {
      ASSERT_NE(Made("First"), nullptr);
      EXPECT_EQ(Made("First")->calls, (Lines{"SetPanel", "Refresh"}));
      EXPECT_TRUE(main.IsDialogOpen(u"First"));
      EXPECT_FALSE(main.IsDialogOpen(u""));
      EXPECT_EQ(dialog.GetDialogName(), u"First");
      dialog.SetParam(u"AddingFile", dialog.m_StringList[0]);  // what a handler does
      dialog.EndDialog(IDYES);
    }});
    EXPECT_EQ(dialog.DoModal(), IDYES);
    EXPECT_EQ(dialog.GetParam(u"AddingFile"), u"user.xml");
    EXPECT_EQ(dialog.GetParam(u"Never set"), u"");
    EXPECT_TRUE(main.OpenDialogs().empty());
    EXPECT_EQ(released, Lines{"First"});
  });
}

TEST_F(MarkupDialogs, RedrawRefreshAndWorkMessagesReachOnlyWhatLivesInTheDialogsTree) {
  InShell([&] {
    CUIDialog first(IDD_SKIN_DIALOG, &main), second(IDD_SKIN_DIALOG, &main);
    first.m_strMarkupPath = SkinFile(u"First");
    second.m_strMarkupPath = SkinFile(u"Second");
    ASSERT_TRUE(first.Create(IDD_SKIN_DIALOG, &main));
    ASSERT_TRUE(second.Create(IDD_SKIN_DIALOG, &main));
    uitest::Pump();
    const RECT area{0, 0, 10, 10};
    auto* mine = new CountingShape();
    mine->Create(&area, static_cast<CLayerDialog*>(&first), 1);
    auto* theirs = new CountingShape();
    theirs->Create(&area, static_cast<CLayerDialog*>(&second), 1);
    auto* gone = new CountingShape();
    const auto goneValue = reinterpret_cast<WPARAM>(static_cast<CLayerWnd*>(gone));
    delete gone;
    auto* stranger = new RecordingHandler(u"Stranger");
    auto* worker = new Worker(u"Worker");
    mine->m_pEventSink = worker;  // released with the shape
    auto* strangeWorker = new Worker(u"StrangeWorker");
    for (UINT message : {WM_REDRAW_CHILD_CONTROL, WM_REDRAW_CONTROL})
      for (WPARAM control : {reinterpret_cast<WPARAM>(static_cast<CLayerWnd*>(mine)),
                             reinterpret_cast<WPARAM>(static_cast<CLayerWnd*>(theirs)), goneValue, WPARAM{0}})
        first.PostMessage(message, control, 0);
    first.PostMessage(WM_REFRESH_HANDLER, reinterpret_cast<WPARAM>(static_cast<IHandler*>(stranger)), 0);
    first.PostMessage(WM_REFRESH_HANDLER, reinterpret_cast<WPARAM>(first.GetHandler()), 0);
    first.PostMessage(WM_REFRESH_HANDLER, 0, 0);
    for (IHandler* handler : {static_cast<IHandler*>(worker), static_cast<IHandler*>(strangeWorker), first.GetHandler(),
                              static_cast<IHandler*>(nullptr)})
      first.PostMessage(WM_HANDLER_WORK, reinterpret_cast<WPARAM>(handler), 0);
    uitest::Pump();
    EXPECT_EQ(worker->runs, 1);
    EXPECT_EQ(strangeWorker->runs, 0);
    strangeWorker->Release();
    EXPECT_EQ(mine->redraws, 2);
    EXPECT_EQ(theirs->redraws, 0);
    EXPECT_TRUE(stranger->calls.empty());
    EXPECT_EQ(Made("First")->calls, (Lines{"SetPanel", "Refresh", "Refresh"}));
    stranger->Release();

    // Re-shown in place while visible; a hidden one stays hidden.
    first.CDialog::ShowWindow(SW_SHOW);
    first.RefreshLayeredWindow();
    EXPECT_TRUE(first.IsWindowVisible());
    second.RefreshLayeredWindow();
    EXPECT_FALSE(second.IsWindowVisible());
    first.DestroyWindow();
    second.DestroyWindow();
    EXPECT_TRUE(main.OpenDialogs().empty());
  });
}

// A dialog centred over another whose title row it would cut (its top inside the row) moves below the
// row, as the other's own layers lay it out: its top-most layers (title, logo, buttons) down to where
// its next row starts, or further, onto the other's bottom, where only a thin strip of the other would
// show below it (a second border line); one that leaves the row whole stays centred. A backdrop as tall as the window is
// no title row, and a window without layers has none.
TEST_F(MarkupDialogs, ADialogOverAnotherLeavesTheOthersTitleRowWhole) {
  const std::string title = "<TextBlock Left=\"20\" Top=\"14\" Width=\"200\" Height=\"24\" Text=\"Title\" />"
                            "<Button Left=\"336\" Top=\"14\" Width=\"26\" Height=\"26\" />";
  apptest::WriteSkin("Owner.zml", "<Window Name=\"Owner\" Width=\"380\" Height=\"210\">" + title +
                                      "<Canvas Left=\"20\" Top=\"54\" Width=\"340\" Height=\"140\" /></Window>");
  apptest::WriteSkin("Logo.zml", "<Window Name=\"Logo\" Width=\"380\" Height=\"300\">" + title +
                                     "<Button Left=\"240\" Top=\"12\" Width=\"58\" Height=\"58\" />"
                                     "<Canvas Left=\"20\" Top=\"80\" Width=\"340\" Height=\"200\" /></Window>");
  apptest::WriteSkin("Backdrop.zml", "<Window Name=\"Backdrop\" Width=\"380\" Height=\"210\">"
                                         "<Canvas Width=\"380\" Height=\"210\" />" + title + "</Window>");
  apptest::WriteSkin("Bare.zml", "<Window Name=\"Bare\" Width=\"380\" Height=\"210\"/>");
  apptest::WriteSkin("Snug.zml", "<Window Name=\"Snug\" Width=\"380\" Height=\"228\">" + title +
                                     "<Canvas Left=\"20\" Top=\"54\" Width=\"340\" Height=\"160\" /></Window>");
  apptest::WriteSkin("Box.zml", "<Window Name=\"Box\" Width=\"380\" Height=\"170\"/>");
  apptest::WriteSkin("Small.zml", "<Window Name=\"Small\" Width=\"200\" Height=\"80\"/>");
  const struct {
    const char16_t* owner;
    const char16_t* dialog;
    int top;  // below the owner's top
  } cases[] = {
      {u"Owner", u"Box", 54},                 // the next row's top
      {u"Snug", u"Box", 228 - 170},           // its bottom onto the owner's: no 4-pixel strip below it
      {u"Owner", u"Small", (210 - 80) / 2},   // centred, below the row
      {u"Logo", u"Box", 80},                  // a taller row
      {u"Backdrop", u"Box", 40},              // the title and button's bottom: nothing follows
      {u"Bare", u"Box", (210 - 170) / 2},     // no title row
  };
  InShell([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(wtext::ToUtf8(c.owner) + " under " + wtext::ToUtf8(c.dialog));
      CUIDialog owner(IDD_SKIN_DIALOG, &main);
      owner.m_strMarkupPath = SkinFile(c.owner);
      ASSERT_TRUE(owner.Create(IDD_SKIN_DIALOG, &main));
      owner.CDialog::ShowWindow(SW_SHOW);
      uitest::Pump();
      RECT around{};
      owner.GetWindowRect(&around);
      CUIDialog dialog(IDD_SKIN_DIALOG, &owner);
      dialog.m_strMarkupPath = SkinFile(c.dialog);
      ASSERT_TRUE(dialog.Create(IDD_SKIN_DIALOG, &owner));
      RECT r{};
      dialog.GetWindowRect(&r);
      EXPECT_EQ(r.top - around.top, c.top);
      EXPECT_EQ(r.left - around.left, (around.right - around.left - (r.right - r.left)) / 2);
      dialog.DestroyWindow();
      owner.DestroyWindow();
    }
  });
}

TEST_F(MarkupDialogs, SystemCloseClosesTheLastDialogThenTheNextThenReachesTheMainWindow) {
  InShell([&] {
    CUIDialog first(IDD_SKIN_DIALOG, &main), second(IDD_SKIN_DIALOG, &main);
    first.m_strMarkupPath = SkinFile(u"First");
    second.m_strMarkupPath = SkinFile(u"Second");
    INT_PTR secondResult = 0;
    Steps({
        [&] {  // opened from inside the first one's loop, which then goes on waiting
          secondResult = second.DoModal();
          PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        },
        [&] {
          EXPECT_EQ(main.OpenDialogs(), (std::vector<CUIDialog*>{&first, &second}));
          main.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        },
        [&] {
          EXPECT_EQ(secondResult, IDCANCEL);
          EXPECT_EQ(main.OpenDialogs(), std::vector<CUIDialog*>{&first});
          EXPECT_EQ(Made("First")->calls, (Lines{"SetPanel", "Refresh"}));  // not stopped yet
          main.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        },
    });
    EXPECT_EQ(first.DoModal(), IDCANCEL);
    EXPECT_EQ(stopped, (Lines{"Second", "First"}));
    EXPECT_EQ(released, (Lines{"Second", "First"}));
    EXPECT_EQ(main.cancels, 0);
    main.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // none open: the main window's own cancel
    uitest::Pump();
    EXPECT_EQ(main.cancels, 1);
    EXPECT_TRUE(::IsWindow(main.m_hWnd));
  });
}

// Escape reaches a dialog through the dialog manager as a cancel the handler did not make: the
// handler's work is stopped (a previewed setting undone) before the run ends, once, as when the main
// window closes it.
TEST_F(MarkupDialogs, EscapeStopsTheHandlersWorkOnceBeforeTheRunEnds) {
  InShell([&] {
    CUIDialog dialog(IDD_SKIN_DIALOG, &main);
    dialog.m_strMarkupPath = SkinFile(u"First");
    Steps({[&] { dialog.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(stopped, Lines{"First"});
    EXPECT_EQ(released, Lines{"First"});

    CUIDialog again(IDD_SKIN_DIALOG, &main);
    again.m_strMarkupPath = SkinFile(u"Second");
    Steps({[&] { main.CloseOpenDialogs(); }});
    EXPECT_EQ(again.DoModal(), IDCANCEL);
    EXPECT_EQ(stopped, (Lines{"First", "Second"}));
  });
}

// One dialog closed with the boxes and dialogs over it, last first, as a cancel: the one under it stays
// open and its loop goes on.
TEST_F(MarkupDialogs, ClosingADialogClosesWhatIsOverItAndLeavesWhatIsUnder) {
  InShell([&] {
    CUIDialog first(IDD_SKIN_DIALOG, &main), second(IDD_SKIN_DIALOG, &main), third(IDD_SKIN_DIALOG, &main);
    first.m_strMarkupPath = SkinFile(u"First");
    second.m_strMarkupPath = SkinFile(u"Second");
    third.m_strMarkupPath = SkinFile(u"Third");
    INT_PTR secondResult = 0, thirdResult = 0;
    Steps({
        [&] {  // over the first, whose loop then goes on waiting
          secondResult = second.DoModal();
          PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        },
        [&] {  // over the second
          thirdResult = third.DoModal();
          PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);
        },
        [&] {
          CUIDialog never(IDD_SKIN_DIALOG, &main);
          main.CloseDialogsFrom(&never);  // not open: nothing
          EXPECT_TRUE(stopped.empty());
          main.CloseDialogsFrom(&second);
          EXPECT_EQ(stopped, (Lines{"Third", "Second"}));
        },
        [&] {
          EXPECT_EQ(thirdResult, IDCANCEL);
          EXPECT_EQ(secondResult, IDCANCEL);
          EXPECT_EQ(main.OpenDialogs(), std::vector<CUIDialog*>{&first});
          first.EndDialog(IDYES);
        },
    });
    EXPECT_EQ(first.DoModal(), IDYES);
    EXPECT_EQ(stopped, (Lines{"Third", "Second"}));
    EXPECT_EQ(released, (Lines{"Third", "Second", "First"}));
  });
}

// A modeless dialog that deletes itself once its window is gone.
class SelfDeleting : public CUIDialog {
 public:
  explicit SelfDeleting(CWnd* parent) : CUIDialog(IDD_SKIN_DIALOG, parent) {}
  void PostNcDestroy() override {
    CUIDialog::PostNcDestroy();
    delete this;
  }
};

// A dialog whose cancel also destroys another open dialog.
class ClosingOthers : public CUIDialog {
 public:
  ClosingOthers(CWnd* parent, CUIDialog* other) : CUIDialog(IDD_SKIN_DIALOG, parent), other_(other) {}
  void OnCancel() override {
    other_->DestroyWindow();
    DestroyWindow();
  }

 private:
  CUIDialog* other_;
};

TEST_F(MarkupDialogs, ClosingTheOpenDialogsSkipsOneThatWentWithAnother) {
  InShell([&] {
    auto* first = new SelfDeleting(&main);
    ClosingOthers second(&main, first);
    first->m_strMarkupPath = SkinFile(u"First");
    second.m_strMarkupPath = SkinFile(u"Second");
    ASSERT_TRUE(first->Create(IDD_SKIN_DIALOG, &main));
    ASSERT_TRUE(second.Create(IDD_SKIN_DIALOG, &main));
    uitest::Pump();
    ASSERT_EQ(main.OpenDialogs().size(), 2u);
    main.CloseOpenDialogs();  // the second's cancel destroys (and deletes) the first before its turn
    EXPECT_TRUE(main.OpenDialogs().empty());
    EXPECT_EQ(stopped, Lines{"Second"});
    EXPECT_EQ(released, (Lines{"First", "Second"}));
  });
}

TEST_F(MarkupDialogs, BurstsOfAMessageAreCoalescedOnTheMainWindowsThread) {
  InShell([&] {
    for (int i = 0; i < 3; ++i) main.PostUniqueMessage(kRefreshVolume, 0, 0);
    uitest::Pump();
    EXPECT_EQ(main.refreshes, 1);

    std::thread library([&] {
      for (int i = 0; i < 5; ++i) GetOpenDialogHost()->PostUniqueMessage(kRefreshVolume, 0, 0);
    });
    library.join();
    uitest::Pump();
    EXPECT_EQ(main.refreshes, 2);

    PostQuitMessage(3);  // a quit met while removing copies stays for the loop
    main.PostUniqueMessage(kRefreshVolume, 0, 0);
    MSG quit;
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, WPARAM{3});
    uitest::Pump();
    EXPECT_EQ(main.refreshes, 3);
  });
}

}  // namespace
