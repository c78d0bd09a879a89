// The one rule of what shown panels show: a refresh's reads are what a panel shows; after a write to one
// of those keys (taken or refused, by whoever) settling refreshes the panel, and nothing else; a change
// of one of those values is found by the change check after the library reported one, and a value that
// could not be read is asked again at every check until it answers. A gesture costs its own writes and
// refreshes, and one settle after it.

#include <thread>

#include "HandlerFixture.h"
#include "framework/PanelLifetime.h"
#include "framework/ShownValues.h"
#include "skin/SkinCheckbox.h"

namespace shown_test {

// A handler whose refresh reads one switch of the speakers and ticks its box by it; it can also write a
// key in its refresh, as a handler's rule does.
class SwitchHandler : public CBaseHandler {
 public:
  SwitchHandler(std::u16string name, std::u16string key) : m_Key(std::move(key)) { m_Name = std::move(name); }

  int refreshes = 0;
  std::u16string writeInRefresh;  // a key written 1 at every refresh ("" none)
  std::function<void()> onRefresh;

 protected:
  void RefreshControls() override {
    ++refreshes;
    if (!writeInRefresh.empty()) {
      std::int32_t on = 1;
      GetDriver()->SetPropertyOfKind(kEndpointSpeaker, writeInRefresh, &on, kPropertyInt, 0, nullptr, 0, 0);
    }
    std::int32_t value = 0;
    void* pointer = &value;
    GetDriver()->GetPropertyOfKind(kEndpointSpeaker, m_Key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, 0);
    if (auto* box = FindControlAs<CxSkinCheckbox>(u"Box")) box->SetCheck(value != 0, FALSE);
    if (onRefresh) onRefresh();
  }

 private:
  std::u16string m_Key;
};

class ShownValues : public HandlerWindow {
 protected:
  simql::Fixture LibraryFixture() const override { return simql::Fixture::Full; }
  void SetUp() override {
    HandlerWindow::SetUp();
    speaker_ = SpeakerNumber();
    simql::ClearFaults();
  }
  void TearDown() override {
    shown::SetSettleRequest(nullptr);
    HandlerWindow::TearDown();
  }

  // A handler of its own panel with a check box "Box", refreshed once.
  SwitchHandler* AddHandler(const std::u16string& name, const std::u16string& key, IxSkinObject* owner = nullptr) {
    auto* handler = new SwitchHandler(name, key);
    CxSkinPanel* panel = AddPanel(owner, name, handler);
    Add<CxSkinCheckbox>(panel, u"Box");
    handler->Refresh();
    handler->refreshes = 0;
    return handler;
  }
  std::int32_t SpeakerNumber() const {
    for (const DeviceRecord& record : driver_->GetDeviceList())
      if (record.identity.endpointKind == kEndpointSpeaker) return record.identity.deviceNumber;
    return -1;
  }
  void Write(const std::u16string& key, std::int32_t value) { WriteInt(driver_, kEndpointSpeaker, key, value); }
  void SetOutside(const std::u16string& key, const char16_t* value) {
    ASSERT_TRUE(simql::ExternalChange(speaker_, key, 0, value));
  }
  // The change check after the library reported another program's change.
  static bool CheckOutside() {
    shown::NoteOutsideChange();
    return shown::ChangeCheck();
  }
  static bool Ticked(SwitchHandler* handler) {
    auto* box = handler->FindControlAs<CxSkinCheckbox>(u"Box");
    return box != nullptr && box->GetCheck() != 0;
  }

  std::int32_t speaker_ = -1;
};

// The check box a press ticked goes back to what the device keeps once the refused write settles; a
// taken write shows as taken; a panel that does not show the key is left alone.
TEST_F(ShownValues, AWriteToAShownKeyRefreshesThePanelsThatShowItWhateverItAnswered) {
  Write(u"Enable_EQ_GFX", 0);
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  SwitchHandler* other = AddHandler(u"SpeakerGraveloHandler", u"Enable_BM_GFX");
  shown::TakeWrites();

  eq->FindControlAs<CxSkinCheckbox>(u"Box")->SetCheck(TRUE, FALSE);  // the press ticked it
  simql::FailKey(u"Enable_EQ_GFX", simql::KeyFault{.code = simql::kErrInjected, .access = simql::Access::Writes});
  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_FALSE(Ticked(eq));
  EXPECT_EQ(other->refreshes, 0);

  simql::ClearFaults();
  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_TRUE(Ticked(eq));
  EXPECT_EQ(shown::Settle(), 0) << "nothing written, nothing changed";
}

// Another program's change of a shown value is found at the change check after the library reported a
// change, whatever the panel's own checks look at; a panel that is not shown (hidden, or put away out of
// its window) is not refreshed.
TEST_F(ShownValues, AnOutsideChangeOfAShownValueRefreshesOnlyShownPanels) {
  Write(u"Enable_EQ_GFX", 0);
  SwitchHandler* shownHandler = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  SwitchHandler* hidden = AddHandler(u"HeadPhoneEQHandler", u"Enable_EQ_GFX");
  hidden->GetPanel()->SetVisible(FALSE, FALSE);
  shown::TakeWrites();

  SetOutside(u"Enable_EQ_GFX", u"1");
  EXPECT_TRUE(CheckOutside());
  EXPECT_EQ(shownHandler->refreshes, 1);
  EXPECT_TRUE(Ticked(shownHandler));
  EXPECT_EQ(hidden->refreshes, 0);

  CLayerWnd* panel = shownHandler->GetPanel();
  panel->GetParent()->RemoveChild(panel);
  SetOutside(u"Enable_EQ_GFX", u"0");
  CheckOutside();
  EXPECT_EQ(shownHandler->refreshes, 1);
  window_->dialog->AddChild(panel);
  CheckOutside();
  EXPECT_EQ(shownHandler->refreshes, 2);
  EXPECT_FALSE(Ticked(shownHandler));
}

// A write settles the panels that show its key and asks nothing else of the device; what another program
// changed is asked again only at the change check, and then only after the library reported a change.
TEST_F(ShownValues, OnlyAReportedChangeHasTheCheckAskEveryShownValueAgain) {
  Write(u"Enable_EQ_GFX", 0);
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  SwitchHandler* bass = AddHandler(u"SpeakerGraveloHandler", u"Enable_BM_GFX");
  shown::TakeWrites();

  long reads = simql::PropertyReads();
  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_EQ(simql::PropertyReads() - reads, 1) << "the refresh of the panel that shows the key, nothing else";

  SetOutside(u"Enable_BM_GFX", u"1");
  reads = simql::PropertyReads();
  EXPECT_FALSE(shown::ChangeCheck());
  EXPECT_EQ(simql::PropertyReads() - reads, 0) << "nothing was reported and every read answered";
  EXPECT_EQ(bass->refreshes, 0);
  EXPECT_TRUE(CheckOutside());
  EXPECT_EQ(simql::PropertyReads() - reads, 3) << "each panel's read asked again, the changed one refreshed";
  EXPECT_EQ(bass->refreshes, 1);
  EXPECT_EQ(eq->refreshes, 1);
  EXPECT_TRUE(Ticked(bass));
}

// A value the device did not answer while the panel was shown is asked again at every change check, with
// no change reported, until it answers; the panel then shows it.
TEST_F(ShownValues, AReadThatFailedIsAskedAgainAtEveryCheckUntilItAnswers) {
  Write(u"Enable_EQ_GFX", 1);
  simql::FailKey(u"Enable_EQ_GFX", simql::KeyFault{.code = simql::kErrInjected, .access = simql::Access::Reads});
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  AddHandler(u"SpeakerGraveloHandler", u"Enable_BM_GFX");
  shown::TakeWrites();
  EXPECT_FALSE(Ticked(eq));

  for (int check = 0; check < 3; ++check) {
    const long reads = simql::PropertyReads();
    EXPECT_FALSE(shown::ChangeCheck());
    EXPECT_EQ(simql::PropertyReads() - reads, 1) << "the failed read alone";
  }
  EXPECT_EQ(eq->refreshes, 0);
  simql::ClearFaults();
  shown::ChangeCheck();
  EXPECT_EQ(eq->refreshes, 1);
  EXPECT_TRUE(Ticked(eq));
  const long reads = simql::PropertyReads();
  shown::ChangeCheck();
  EXPECT_EQ(simql::PropertyReads() - reads, 0) << "answered: no longer asked";
}

// A rule a refresh applies (a write) shows in the other panels of its key, not again in its own, and
// two panels whose refreshes write each other's keys stop after the bounded rounds.
TEST_F(ShownValues, WritesARefreshMakesSettleTheOtherPanelsWithinBoundedRounds) {
  SwitchHandler* rule = AddHandler(u"MainWindow", u"Enable_BM_GFX");
  SwitchHandler* follower = AddHandler(u"SpeakerGraveloHandler", u"Enable_SS_LFX");
  rule->writeInRefresh = u"Enable_SS_LFX";
  shown::TakeWrites();

  Write(u"Enable_BM_GFX", 1);
  EXPECT_EQ(shown::Settle(), 2);
  EXPECT_EQ(rule->refreshes, 1);
  EXPECT_EQ(follower->refreshes, 1);
  EXPECT_TRUE(Ticked(follower));

  follower->writeInRefresh = u"Enable_BM_GFX";
  rule->refreshes = follower->refreshes = 0;
  Write(u"Enable_BM_GFX", 1);
  EXPECT_EQ(shown::Settle(), shown::kMaxPasses);
  EXPECT_TRUE(shown::TakeWrites().empty()) << "the last round's writes are not left to the next settle";
}

// A refresh that puts the device right (it writes a key it read, and shows what it wrote) is not
// taken for a change made elsewhere at the next settle; a change made elsewhere after it still is.
TEST_F(ShownValues, ARefreshThatWritesAKeyItShowsIsNotRefreshedAgainForIt) {
  Write(u"Enable_EQ_GFX", 0);
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  eq->onRefresh = [this, eq] {
    Write(u"Enable_EQ_GFX", 1);
    eq->FindControlAs<CxSkinCheckbox>(u"Box")->SetCheck(TRUE, FALSE);
  };
  eq->Refresh();
  eq->onRefresh = nullptr;
  eq->refreshes = 0;
  EXPECT_EQ(shown::Settle(), 0);
  CheckOutside();
  EXPECT_EQ(eq->refreshes, 0);
  EXPECT_TRUE(Ticked(eq));

  SetOutside(u"Enable_EQ_GFX", u"0");
  CheckOutside();
  EXPECT_EQ(eq->refreshes, 1);
  EXPECT_FALSE(Ticked(eq));
}

// A slider being dragged is not moved under the pointer: its panel is owed its refresh until the gesture
// ends; the first settle after it (the change check, when the gesture wrote nothing more) makes it.
TEST_F(ShownValues, APanelHoldingTheMouseIsSettledAfterTheGesture) {
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  shown::TakeWrites();
  CLayerWnd* root = eq->GetPanel()->GetRoot();
  root->SetCaptureLayer(eq->FindControl(u"Box"));

  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::Settle(), 0);
  EXPECT_FALSE(shown::ChangeCheck());
  EXPECT_TRUE(eq->IsOwedARefresh());
  EXPECT_FALSE(Ticked(eq));

  root->SetCaptureLayer(nullptr);
  shown::ChangeCheck();
  EXPECT_EQ(eq->refreshes, 1);
  EXPECT_FALSE(eq->IsOwedARefresh());
  EXPECT_TRUE(Ticked(eq));
}

// A drag costs what it wrote and the refreshes of the other panels that show its key, step by step as
// the user moves; the dragged panel, what another program changed meanwhile and the change checks of the
// drag's time wait for its end, and are then one settle's reads. Its writes are one entry of one key.
TEST_F(ShownValues, ADragReadsItsOwnRefreshesAndOneSettleAfterIt) {
  constexpr int kMoves = 40;
  SwitchHandler* dragged = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  SwitchHandler* sameKey = AddHandler(u"MainWindow", u"Enable_EQ_GFX");
  SwitchHandler* other = AddHandler(u"SpeakerGraveloHandler", u"Enable_BM_GFX");
  shown::TakeWrites();
  CLayerWnd* root = dragged->GetPanel()->GetRoot();
  root->SetCaptureLayer(dragged->FindControl(u"Box"));

  long reads = simql::PropertyReads();
  for (int move = 1; move <= kMoves; ++move) {
    Write(u"Enable_EQ_GFX", move % 2);
    shown::Settle();
    if (move % 10 == 0) {
      SetOutside(u"Enable_BM_GFX", u"1");
      CheckOutside();
    }
  }
  EXPECT_EQ(simql::PropertyReads() - reads, kMoves) << "one refresh of the other panel of the key a move";
  EXPECT_EQ(sameKey->refreshes, kMoves);
  EXPECT_EQ(dragged->refreshes, 0);
  EXPECT_EQ(other->refreshes, 0);
  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::TakeWrites().size(), 1u);

  root->SetCaptureLayer(nullptr);
  reads = simql::PropertyReads();
  shown::ChangeCheck();
  EXPECT_EQ(dragged->refreshes, 1);
  EXPECT_EQ(other->refreshes, 1) << "another program's change made during the drag";
  EXPECT_EQ(simql::PropertyReads() - reads, 1 + 3 + 1) << "the owed refresh, every read asked again, a refresh";
}

// However many times a key is written before a settle, the settle has one entry of it to look at.
TEST_F(ShownValues, AKeyWrittenOverAndOverIsOneEntry) {
  shown::TakeWrites();
  for (int i = 0; i < 1000; ++i) Write(u"Enable_EQ_GFX", i % 2);
  Write(u"Enable_BM_GFX", 1);
  const shown::Writes writes = shown::TakeWrites();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].key, u"Enable_EQ_GFX");
  EXPECT_EQ(writes[1].sequence - writes[0].sequence, 1u) << "the entry holds the key's last write";
}

// A refresh that replaces another panel (the main window's shows another device panel) leaves the
// settle with a handler gone: it is not called again.
TEST_F(ShownValues, AHandlerARefreshDestroysIsSkipped) {
  SwitchHandler* first = AddHandler(u"MainWindow", u"Enable_EQ_GFX");
  SwitchHandler* second = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  CPanelDisposer disposer([] {});
  first->onRefresh = [this, second, &disposer] {
    CLayerWnd* panel = second->GetPanel();
    window_->dialog->RemoveChild(panel);
    disposer.Dispose(panel);
  };
  shown::TakeWrites();
  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::Settle(), 1);
  first->onRefresh = nullptr;
}

// Writes from several threads ask for one settle until it runs; a write made while settling asks for
// none (the settle takes it in its next round).
TEST_F(ShownValues, ABurstOfWritesAsksForOneSettle) {
  shown::Forget();
  std::atomic<int> asked{0};
  shown::SetSettleRequest([&asked] { ++asked; });
  std::thread writer([this] {
    for (int i = 0; i < 20; ++i) Write(u"Enable_EQ_GFX", i % 2);
  });
  for (int i = 0; i < 20; ++i) Write(u"Enable_BM_GFX", i % 2);
  writer.join();
  EXPECT_EQ(asked.load(), 1);
  shown::Settle();
  Write(u"Enable_EQ_GFX", 0);
  EXPECT_EQ(asked.load(), 2);
}

// No settle asked for is lost: one asked for while nobody could post it (before the main window exists)
// is posted once a window can take it, and one asked for from another thread while a settle ran (its
// request taken by a settle a nested loop ran early) leaves the next write free to ask again.
TEST_F(ShownValues, ASettleAskedForIsNeverLost) {
  shown::SetSettleRequest(nullptr);
  shown::Forget();
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  Write(u"Enable_EQ_GFX", 1);
  Write(u"Enable_EQ_GFX", 0);
  int asked = 0;
  shown::SetSettleRequest([&asked] { ++asked; });
  EXPECT_EQ(asked, 1) << "the writes made before";
  EXPECT_EQ(shown::Settle(), 1);
  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(asked, 2);

  eq->onRefresh = [this, eq] {
    eq->onRefresh = nullptr;
    std::thread([this] { Write(u"Enable_BM_GFX", 1); }).join();
    EXPECT_EQ(shown::Settle(), 0) << "a settle inside a settle leaves it to the running one";
  };
  shown::Settle();
  const int before = asked;
  Write(u"Enable_EQ_GFX", 0);
  EXPECT_EQ(asked, before + 1);
}

}  // namespace shown_test
