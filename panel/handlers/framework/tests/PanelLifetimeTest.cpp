// The lifetime rule of panel trees: a tree whose handler runs a modal loop from its listener is not
// destroyed while that loop runs; its owner's disposer keeps it, hidden, and destroys it once the loop
// has ended and the owner's posted work has come back. The address sanitizer watches the listener
// going on in its handler after the loop.

#include "HandlerFixture.h"
#include "framework/PanelLifetime.h"
#include "skin/SkinButton.h"
#include "win32/system.h"

namespace panel_lifetime_test {

using Lines = std::vector<std::string>;

// A handler whose click shows a message box and, once the box has closed, looks at its panel again.
class BoxHandler : public BareHandler {
 public:
  BoxHandler(std::u16string name, Lines* log) : BareHandler(name), log_(log) {}
  ~BoxHandler() override { log_->push_back(Narrow(m_Name) + " released"); }
  BOOL OnClick(const std::u16string&) override {
    ShowMessageBox(u"Out of range", u"Lumet", MB_OK);
    log_->push_back(Narrow(m_Name) + " after the box, its button " + (FindControl(u"Button") != nullptr ? "found" : "lost"));
    return TRUE;
  }

 private:
  Lines* log_;
};

class PanelLifetime : public HandlerWindow {
 protected:
  // Under the root, a panel tree of two handlers: the panel's own and the one of a panel inside it,
  // each with a button.
  void SetUp() override {
    HandlerWindow::SetUp();
    BuildTree();
  }
  void BuildTree() {
    outer_ = new BoxHandler(u"Outer", &log_);
    inner_ = new BoxHandler(u"Inner", &log_);
    tree_ = AddPanel(nullptr, u"Panel", outer_);
    Add<CxSkinButton>(tree_, u"Button");
    CxSkinPanel* inside = AddPanel(tree_, u"Inside", inner_);
    Add<CxSkinButton>(inside, u"Button");
  }
  void TearDown() override {
    disposer_.reset();
    HandlerWindow::TearDown();
  }
  // The tree taken out of the window and given to the disposer, as an owner replacing a panel does.
  void Dispose() {
    static_cast<CLayerDialog*>(window_->dialog)->RemoveChild(tree_);
    disposer_->Dispose(tree_);
  }

  Lines log_;
  int wakes_ = 0;
  std::unique_ptr<CPanelDisposer> disposer_ = std::make_unique<CPanelDisposer>([this] { ++wakes_; });
  BoxHandler* outer_ = nullptr;  // owned by their panels
  BoxHandler* inner_ = nullptr;
  CxSkinPanel* tree_ = nullptr;
};

// Whichever handler of the tree runs the box, the tree asked to go meanwhile stays (hidden, kept) until
// the box has closed and its owner reaps; the handler goes on in a live panel after the box.
TEST_F(PanelLifetime, ATreeWhoseHandlerRunsAModalLoopGoesOnlyAfterTheLoop) {
  struct Case {
    const char* clicked;
    Lines afterTheBox;
  };
  const Case cases[] = {{"Outer", {"Outer after the box, its button found"}},
                        {"Inner", {"Inner after the box, its button found"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clicked);
    if (tree_ == nullptr) BuildTree();
    BoxHandler* clicked = std::string(c.clicked) == "Outer" ? outer_ : inner_;
    int wakesInTheLoop = -1;
    app_->SetDialogRunner([&](int, HWND, const std::u16string&) {
      Dispose();  // the device went while the box was open
      EXPECT_TRUE(IsTreeInModalLoop(tree_));
      disposer_->Reap();  // work that came back during the loop keeps the tree
      EXPECT_EQ(disposer_->Kept(), 1u);
      wakesInTheLoop = wakes_;
      return IDOK;
    });
    clicked->OnClick(u"Button");
    EXPECT_EQ(wakesInTheLoop, 0);
    EXPECT_EQ(wakes_, 1);  // at the loop's end
    EXPECT_EQ(log_, c.afterTheBox);
    EXPECT_TRUE(CLayerWnd::IsLive(tree_));
    EXPECT_FALSE(tree_->IsVisible());
    EXPECT_FALSE(IsTreeInModalLoop(tree_));

    log_.clear();
    disposer_->Reap();
    EXPECT_EQ(disposer_->Kept(), 0u);
    EXPECT_EQ(log_, (Lines{"Inner released", "Outer released"}));
    tree_ = nullptr;
    log_.clear();
    wakes_ = 0;
  }
}

// Without a loop of its own the tree goes at once; the loop of a handler of another tree keeps it not.
TEST_F(PanelLifetime, ATreeWithoutALoopOfItsOwnGoesAtOnce) {
  auto* other = new BoxHandler(u"Other", &log_);
  Add<CxSkinButton>(AddPanel(nullptr, u"OtherPanel", other), u"Button");
  app_->SetDialogRunner([&](int, HWND, const std::u16string&) {
    Dispose();
    EXPECT_EQ(log_, (Lines{"Inner released", "Outer released"}));
    return IDOK;
  });
  other->OnClick(u"Button");
  EXPECT_EQ(disposer_->Kept(), 0u);
  EXPECT_EQ(wakes_, 0);
  EXPECT_EQ(log_, (Lines{"Inner released", "Outer released", "Other after the box, its button found"}));
}

// An owner that goes while it keeps a tree destroys it.
TEST_F(PanelLifetime, TheDisposerDestroysWhatItStillKeepsWhenItGoes) {
  app_->SetDialogRunner([&](int, HWND, const std::u16string&) {
    Dispose();
    return IDOK;
  });
  outer_->OnClick(u"Button");
  log_.clear();
  disposer_.reset();
  EXPECT_EQ(log_, (Lines{"Inner released", "Outer released"}));
}

// An owner that goes while a loop of a tree it keeps still runs leaves the tree to that loop: the
// handler goes on after the box in a live panel, and the tree goes once its loop has ended, at the next
// loop's start.
TEST_F(PanelLifetime, AnOwnerThatGoesDuringTheLoopLeavesItsTreeToTheLoop) {
  auto* other = new BoxHandler(u"Other", &log_);
  Add<CxSkinButton>(AddPanel(nullptr, u"OtherPanel", other), u"Button");
  app_->SetDialogRunner([&](int, HWND, const std::u16string&) {
    Dispose();
    disposer_.reset();  // the owner goes while the box still runs
    EXPECT_TRUE(CLayerWnd::IsLive(tree_));
    EXPECT_TRUE(log_.empty());
    return IDOK;
  });
  outer_->OnClick(u"Button");
  EXPECT_EQ(log_, Lines{"Outer after the box, its button found"});
  EXPECT_TRUE(CLayerWnd::IsLive(tree_));

  log_.clear();
  app_->SetDialogRunner([&](int, HWND, const std::u16string&) { return IDOK; });
  other->OnClick(u"Button");
  EXPECT_EQ(log_, (Lines{"Inner released", "Outer released", "Other after the box, its button found"}));
}

// Work that waits for the modal loops (the quit) runs at the end of the last one, not of an inner one,
// and at once when none runs.
TEST_F(PanelLifetime, WorkWaitingForTheLoopsRunsWhenTheLastHasEnded) {
  EXPECT_FALSE(IsModalLoopRunning());
  int ran = 0;
  AfterModalLoops([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  int depth = 0;
  app_->SetDialogRunner([&](int, HWND, const std::u16string&) {
    EXPECT_TRUE(IsModalLoopRunning());
    if (depth++ == 0) {
      AfterModalLoops([&] { ++ran; });
      inner_->OnClick(u"Button");  // a box inside the box
      EXPECT_EQ(ran, 1);           // the inner loop's end is not the last
    }
    return IDOK;
  });
  outer_->OnClick(u"Button");
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(IsModalLoopRunning());
}

}  // namespace panel_lifetime_test
