/*
 * Builds a skinned window of sliders, repeat buttons and combo boxes, then puts it into the states
 * that need a pointer or keys. Build makes the window, hooks a counting handler to its dialog and
 * adds the controls from setter lists joined with the kit's operator, so it has to run before the
 * other public methods. The half slider and the last combo box are kept as members because
 * ShowStates aims its input at them. Clicks on the repeat buttons come back through the handler,
 * which finds the counter label by name, so the names given here are part of the logic.
 */
#include "ListsWindow.h"

#include "GalleryKit.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinRepeatButton.h"
#include "skin/SkinSlider.h"
#include "skin/SkinStatic.h"
#include "uitest/Find.h"
#include "uitest/Pump.h"

using namespace gallery;

namespace {

constexpr int kSliderWidth = 150;
constexpr int kComboWidth = 150;
// Eight items of 20 pixels make 160, more than the list's height of 110, so the list has to
// scroll. The long text is the one cut at the list's width; it stands right after the preselected
// item, and ShowStates steps over it.
constexpr const char16_t* kRates[] = {u"32 kHz", u"44.1 kHz", u"48 kHz", u"Follow the system mixer's default rate",
                                      u"88.2 kHz", u"96 kHz", u"176.4 kHz", u"192 kHz"};

}  // namespace

// Counts the repeat buttons' clicks into the counter label, and logs every call.
class ListsWindow::CountingHandler : public RecordingHandler {
 public:
  CountingHandler() : RecordingHandler(u"Lists") {}
  // The base class records the call first, so its log line comes before the label changes, and its
  // answer is passed on as it is. Clicks up, up, down give 1, 2, 1; a first click down gives -1.
  BOOL OnClick(const std::u16string& name) override {
    const BOOL answer = RecordingHandler::OnClick(name);
    count_ += name == u"RepeatUp" ? 1 : name == u"RepeatDown" ? -1 : 0;
    // The path joins the dialog's name and the label's name, both set in this file, so renaming
    // either one means changing it here. If no label comes back, the count still moves and only
    // the display is skipped.
    if (auto* label = dynamic_cast<CxSkinStatic*>(uitest::FindControl(u"Lists/Counter"))) {
      const std::string count = std::to_string(count_);
      // Digits and the minus sign are ASCII, so widening each char to one UTF-16 unit is exact.
      label->SetText(u"Count: " + std::u16string(count.begin(), count.end()));
      label->Redraw(FALSE);
    }
    return answer;
  }

 private:
  int count_ = 0;
};

bool ListsWindow::Build(const std::function<void(const std::string&)>& log) {
  window_ = std::make_unique<uitest::SkinWindow>(kListsWidth, kListsHeight, SkinFile(testskin::kDialogBackgroundFile));
  window_->dialog->m_nCornerRadius = kCornerRadius;
  window_->dialog->SetName(u"Lists");
  window_->dialog->SetWindowText(u"Sliders and lists");
  auto* handler = new CountingHandler();
  // The log is attached before the handler becomes the sink and before any control exists, so
  // calls heard during building can reach it too.
  handler->echo = log;
  window_->dialog->m_pEventSink = handler;
  window_->Add<CxSkinStatic>(nullptr, 1, Title(u"Sliders and lists"));
  AddSliders();
  AddRepeatButtons();
  AddComboBoxes();
  // Failures gather in the window's list while the controls are added, so one test at the end
  // covers them together.
  return window_->errors.empty();
}

void ListsWindow::AddCaption(int left, int top, const std::u16string& text) {
  window_->Add<CxSkinStatic>(nullptr, 1, Caption(left, top, text));
}

// Joins three lists in order: the place, the looks of the orientation, and what both orientations
// share. The bar, its fill and the normal thumb differ between the two; the over, down and
// disabled thumbs are the same files. A horizontal slider is 150 by 20, a vertical one 20 by 120.
CxSkinSlider* ListsWindow::AddSlider(const std::u16string& name, int left, int top, float pos, bool vertical) {
  Setters<CxSkinSlider> looks =
      vertical ? Setters<CxSkinSlider>{[](CxSkinSlider& s) { s.SetOrientation(kSliderVertical); },
                                       [](CxSkinSlider& s) { s.SetBarImage(SkinFile(testskin::kSliderBarVFile)); },
                                       [](CxSkinSlider& s) { s.SetBarFillImage(SkinFile(testskin::kSliderFillVFile)); },
                                       [](CxSkinSlider& s) { s.SetThumbImage(SkinFile(testskin::kThumbVerticalFile)); }}
               : Setters<CxSkinSlider>{[](CxSkinSlider& s) { s.SetBarImage(SkinFile(testskin::kSliderBarHFile)); },
                                       [](CxSkinSlider& s) { s.SetBarFillImage(SkinFile(testskin::kSliderFillHFile)); },
                                       [](CxSkinSlider& s) { s.SetThumbImage(SkinFile(testskin::kThumbNormalFile)); }};
  return window_->Add<CxSkinSlider>(
      nullptr, 60,
      (vertical ? Place<CxSkinSlider>(left, top, 20, 120) : Place<CxSkinSlider>(left, top, kSliderWidth, 20)) + looks +
          Setters<CxSkinSlider>{[=](CxSkinSlider& s) { s.SetName(name); },
                                [](CxSkinSlider& s) { s.SetThumbOverImage(SkinFile(testskin::kThumbOverFile)); },
                                [](CxSkinSlider& s) { s.SetThumbDownImage(SkinFile(testskin::kThumbDownFile)); },
                                [](CxSkinSlider& s) { s.SetThumbDisableImage(SkinFile(testskin::kThumbDisableFile)); },
                                [=](CxSkinSlider& s) { s.m_fPos = pos; }});
}

// The columns start at 20, 190 and 360, each 150 wide, so the last one ends at 510 and leaves room
// for the vertical slider from 522 to 542. That one runs from 50 down to 170, beside both rows.
void ListsWindow::AddSliders() {
  AddCaption(20, 46, u"SLIDERS: 0, 50 AND 100 %");
  AddSlider(u"Empty", 20, 66, 0);
  // At 50 % the thumb lies in the middle of the bar, so the centre of this control is also a point
  // on its thumb, which ShowStates relies on.
  half_ = AddSlider(u"Half", 190, 66, 50);
  half_->ShowValueTip(TRUE);
  half_->SetSmallChange(5);
  AddSlider(u"Full", 360, 66, 100);
  AddSlider(u"Vertical", 522, 50, 70, true);
  AddCaption(20, 96, u"PROGRESS, DISABLED, GREYED");
  CxSkinSlider* progress = AddSlider(u"Progress", 20, 116, 35);
  progress->SetType(kSliderTypeProgress);
  // Disabled and Greyed stand at the same position, 60, and differ in one thing: only the first
  // gets a bar image for the disabled state.
  CxSkinSlider* disabled = AddSlider(u"Disabled", 190, 116, 60);
  disabled->SetBarDisableImage(SkinFile(testskin::kSliderBarDisableFile));
  disabled->Enable(FALSE);
  AddSlider(u"Greyed", 360, 116, 60)->Enable(FALSE);
}

void ListsWindow::AddRepeatButtons() {
  AddCaption(20, 150, u"REPEAT BUTTONS");
  // One list serves both arrows, and the direction picks the skin files. The setters hold copies
  // of the name and the direction.
  const auto arrow = [&](const std::u16string& name, int left, bool up) {
    window_->Add<CxSkinRepeatButton>(
        nullptr, 70,
        Place<CxSkinRepeatButton>(left, 170, 28, 22) +
            Setters<CxSkinRepeatButton>{
                [=](CxSkinRepeatButton& b) { b.SetName(name); },
                [=](CxSkinRepeatButton& b) { b.SetNormalSkin(SkinFile(up ? testskin::kArrowUpNormalFile : testskin::kArrowDownNormalFile)); },
                [=](CxSkinRepeatButton& b) { b.SetOverSkin(SkinFile(up ? testskin::kArrowUpOverFile : testskin::kArrowDownOverFile)); },
                [=](CxSkinRepeatButton& b) { b.SetDownSkin(SkinFile(up ? testskin::kArrowUpDownFile : testskin::kArrowDownDownFile)); },
                [=](CxSkinRepeatButton& b) {
                  b.SetDisableSkin(SkinFile(up ? testskin::kArrowUpDisableFile : testskin::kArrowDownDisableFile));
                }});
  };
  // These are the names CountingHandler compares; under another name a click would be logged but
  // not counted.
  arrow(u"RepeatUp", 20, true);
  arrow(u"RepeatDown", 54, false);
  // The first text has to agree with the handler's starting count of 0, as the handler writes the
  // label only after a click.
  window_->Add<CxSkinStatic>(nullptr, 71, Place<CxSkinStatic>(92, 170, 100, 22) +
                                              Setters<CxSkinStatic>{[](CxSkinStatic& s) { s.SetName(u"Counter"); },
                                                                    [](CxSkinStatic& s) { s.SetText(u"Count: 0"); },
                                                                    [](CxSkinStatic& s) { s.SetTextHAlign(0); },
                                                                    [](CxSkinStatic& s) { s.SetForeground(kTextColour); }});
}

// The drop button starts at 150 - 24 = 126 and is 16 wide, which leaves 8 pixels at the right; 4
// above and 4 below centre it in the height of 24. The list's margin adds the bottom strip so that
// the items keep clear of it. For item images, colours and fonts, index 0 is the normal look and 1
// the selected one.
CxSkinComboBox* ListsWindow::AddComboBox(const std::u16string& name, int left, int top) {
  CxSkinComboBox* combo = window_->Add<CxSkinComboBox>(
      nullptr, 80,
      Place<CxSkinComboBox>(left, top, kComboWidth, 24) +
          Setters<CxSkinComboBox>{
              [=](CxSkinComboBox& c) { c.SetName(name); },
              [](CxSkinComboBox& c) { c.SetLabelBkImage(SkinFile(testskin::kComboLabelFile)); },
              [](CxSkinComboBox& c) { c.SetLabelRect(10, 0, 108, 24); }, [](CxSkinComboBox& c) { c.SetTextColor(kTextColour); },
              [](CxSkinComboBox& c) { c.SetFontSize(9); },
              [](CxSkinComboBox& c) { c.SetDropButtonLeft(kComboWidth - 24); }, [](CxSkinComboBox& c) { c.SetDropButtonTop(4); },
              [](CxSkinComboBox& c) { c.SetDropButtonWidth(16); }, [](CxSkinComboBox& c) { c.SetDropButtonHeight(16); },
              [](CxSkinComboBox& c) { c.SetDropButtonNormalImage(SkinFile(testskin::kDropNormalFile)); },
              [](CxSkinComboBox& c) { c.SetDropButtonSelectedImage(SkinFile(testskin::kDropSelectedFile)); },
              [](CxSkinComboBox& c) { c.SetDropButtonOverImage(SkinFile(testskin::kDropOverFile)); },
              [](CxSkinComboBox& c) { c.SetDropButtonDisableImage(SkinFile(testskin::kDropDisableFile)); },
              [](CxSkinComboBox& c) { c.SetDropListHeight(110); }, [](CxSkinComboBox& c) { c.SetItemHeight(20); },
              [](CxSkinComboBox& c) { c.SetDropListBkImage(SkinFile(testskin::kDropListBackgroundFile)); },
              [](CxSkinComboBox& c) { c.SetDropListBottomHeight(testskin::kBottomStrip); },
              [](CxSkinComboBox& c) { c.SetDropListMargin(15, 2, 4, 2 + testskin::kBottomStrip); },
              [](CxSkinComboBox& c) { c.SetDropListDynamicWidth(FALSE); },
              [](CxSkinComboBox& c) { c.SetItemImage(0, SkinFile(testskin::kItemNormalFile)); },
              [](CxSkinComboBox& c) { c.SetItemImage(1, SkinFile(testskin::kItemSelectedFile)); },
              [](CxSkinComboBox& c) { c.SetItemTextColor(0, kTextColour); }, [](CxSkinComboBox& c) { c.SetItemTextColor(1, 0xFFFFFFFF); },
              [](CxSkinComboBox& c) { c.SetItemFontSize(0, 9); }, [](CxSkinComboBox& c) { c.SetItemFontSize(1, 9); },
              [](CxSkinComboBox& c) { c.SetScrollBkImage(SkinFile(testskin::kScrollBackgroundFile)); },
              [](CxSkinComboBox& c) { c.SetScrollThumbImage(SkinFile(testskin::kScrollThumbFile)); },
              [](CxSkinComboBox& c) { c.SetScrollButtonImage(SkinFile(testskin::kArrowUpNormalFile), TRUE, 0); },
              [](CxSkinComboBox& c) { c.SetScrollButtonImage(SkinFile(testskin::kArrowUpOverFile), TRUE, 1); },
              [](CxSkinComboBox& c) { c.SetScrollButtonImage(SkinFile(testskin::kArrowDownNormalFile), FALSE, 0); },
              [](CxSkinComboBox& c) { c.SetScrollButtonImage(SkinFile(testskin::kArrowDownOverFile), FALSE, 1); }});
  for (const char16_t* rate : kRates) combo->AddString(rate);
  // Index 2 is 48 kHz; it is set after the loop because it refers to the strings just added.
  combo->SetCurSel(2, FALSE);
  return combo;
}

void ListsWindow::AddComboBoxes() {
  AddCaption(20, 200, u"COMBO BOXES: CLOSED, DISABLED, OPEN");
  AddComboBox(u"Rate", 20, 220);
  AddComboBox(u"Locked", 190, 220)->Enable(FALSE, FALSE);
  open_ = AddComboBox(u"Format", 360, 220);
}

void ListsWindow::Show() { window_->Show(); }

void ListsWindow::MoveTo(int left, int top) {
  // SWP_NOSIZE and SWP_NOZORDER make Windows ignore the zero size and the null window, so only the
  // position changes. Naming CWnd calls its own version, past any override in the dialog's class.
  window_->dialog->CWnd::SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The input goes to screen points, so the window has to be in its final place and shown before
// this runs.
void ListsWindow::ShowStates(uitest::Input& input) {
  // The list opens with its selection in view, the keys move the highlight two items down (past the
  // item cut at the list's width); the pointer resting on the thumb shows the value tip for a second.
  input.Click(uitest::ScreenPointOf(open_, POINT{40, 12}));
  // The highlight goes from index 2 over the long item at 3 to 88.2 kHz at 4. The keys follow the
  // click because they need the open list.
  for (int i = 0; i < 2; ++i) input.Key(VK_DOWN);
  input.Move(uitest::ScreenCentreOf(half_));
}
