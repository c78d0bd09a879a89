// The one rule of what shown panels show: a refresh's reads are what a panel shows; after a write to one
// of those keys (taken or refused, by whoever) or a change of one of those values, settling refreshes
// the panel, and nothing else.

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
  simql::FailKey(u"Enable_EQ_GFX", simql::kErrInjected);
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

// Another program's change of a shown value is found whatever the panel's own checks look at; a panel
// that is not shown (hidden, or put away out of its window) is not refreshed.
TEST_F(ShownValues, AnOutsideChangeOfAShownValueRefreshesOnlyShownPanels) {
  Write(u"Enable_EQ_GFX", 0);
  SwitchHandler* shownHandler = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  SwitchHandler* hidden = AddHandler(u"HeadPhoneEQHandler", u"Enable_EQ_GFX");
  hidden->GetPanel()->SetVisible(FALSE, FALSE);
  shown::TakeWrites();

  SetOutside(u"Enable_EQ_GFX", u"1");
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_TRUE(Ticked(shownHandler));
  EXPECT_EQ(hidden->refreshes, 0);

  CLayerWnd* panel = shownHandler->GetPanel();
  panel->GetParent()->RemoveChild(panel);
  SetOutside(u"Enable_EQ_GFX", u"0");
  EXPECT_EQ(shown::Settle(), 0);
  window_->dialog->AddChild(panel);
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_FALSE(Ticked(shownHandler));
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
  EXPECT_TRUE(Ticked(eq));

  SetOutside(u"Enable_EQ_GFX", u"0");
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_FALSE(Ticked(eq));
}

// A slider being dragged is not moved under the pointer: its panel waits until the gesture ends, with
// the writes kept; the change check then settles it.
TEST_F(ShownValues, APanelHoldingTheMouseIsSettledAfterTheGesture) {
  SwitchHandler* eq = AddHandler(u"SpeakerEQHandler", u"Enable_EQ_GFX");
  shown::TakeWrites();
  CLayerWnd* root = eq->GetPanel()->GetRoot();
  root->SetCaptureLayer(eq->FindControl(u"Box"));

  Write(u"Enable_EQ_GFX", 1);
  EXPECT_EQ(shown::Settle(), 0);
  EXPECT_TRUE(shown::HasDeferred());
  EXPECT_FALSE(Ticked(eq));

  root->SetCaptureLayer(nullptr);
  EXPECT_EQ(shown::Settle(), 1);
  EXPECT_FALSE(shown::HasDeferred());
  EXPECT_TRUE(Ticked(eq));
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

}  // namespace shown_test
