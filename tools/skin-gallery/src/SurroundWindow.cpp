/*
 * Builds a skinned window with edit boxes, three menu buttons and five speaker panels, and plays
 * the input that brings out their dragged, turned and open states. A click on a menu button
 * reaches the handler, which logs it and has OpenMenu place the matching menu beside the button.
 * ShowStates drags two speakers, then opens the menus one by one and stores a picture of each,
 * because a menu is gone once the next one opens. Build comes first, and the window has to be in
 * place and shown before ShowStates runs.
 */
#include "SurroundWindow.h"

#include "GalleryKit.h"
#include "skin/PanelVirtualSpeaker.h"
#include "skin/SkinButton.h"
#include "skin/SkinMenu.h"
#include "skin/SkinStatic.h"
#include "skin/SkinTextBox.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"

using namespace gallery;

namespace {

// Edit boxes: a column on the left.
constexpr int kBoxLeft = 20;
constexpr int kBoxWidth = 170;
constexpr int kBoxHeight = 24;
constexpr int kBoxTop = 66;
constexpr int kBoxStep = 30;
constexpr Gdiplus::ARGB kBoxDisabledText = 0xFF8A9096;
constexpr int kSelectedCharacters = 5;  // the long box's last word, "level"
// Menus: three buttons between the boxes and the speakers, room around them for the menus.
constexpr int kMenusLeft = 210;
constexpr int kButtonWidth = 64;
constexpr int kMenuMaxWidth = 160;
constexpr int kNotchDepth = 6;  // the background margin on the notch's side
constexpr int kMenuItemHeight = 22;
constexpr int kMenuGap = 2;     // between a button and the notch's tip
// Steps times period is the length of a whole glow; ShowStates moves the clock by this much so
// that a hovered item is captured in its final look.
constexpr int kGlowMs = kMenuGlowSteps * static_cast<int>(kMenuGlowPeriodMs);
// Speaker panels: 220 x 220, so that the test room's rings lie at radius 0.38 and 1.0.
constexpr int kSpeakersLeft = 570;
constexpr int kSpeakersTop = 72;
constexpr int kSpeakerSide = 220;
// This and the next constant are speaker numbers, in the order of the tables below: entry 1 is
// Front left and entry 6 is Side right.
constexpr int kFrontLeft = 1;
constexpr int kSideRight = 6;

struct MenuItemShown {
  const char16_t* text;
  int id;
  int flags;
};
constexpr MenuItemShown kMenuItems[] = {{u"Flat", 11, 0},
                                        {u"", 0, kMenuItemSeparator},
                                        {u"Game", 12, kMenuItemChecked},
                                        {u"Movie", 13, kMenuItemDisabled},
                                        {u"More", 14, 0}};
// This is the position in kMenuItems, not the id 14, and the separator counts: Flat 0, separator
// 1, Game 2, Movie 3, More 4. MakeMenu hangs the sub-menu on this position and ShowStates hovers
// it, so an item put in above More has to raise it.
constexpr int kMoreItem = 4;
constexpr MenuItemShown kSubMenuItems[] = {{u"Hall", 21, 0}, {u"Club", 22, 0}};

// The three speaker tables run in parallel: entry i of each describes speaker i. AddSpeakerPanel
// reads them all up to speaker::kCount, so they need that many entries in the same order.
const char* const kSpeakerFiles[] = {testskin::kSpeakerCFile,  testskin::kSpeakerLFile,  testskin::kSpeakerLbFile,
                                     testskin::kSpeakerLsFile, testskin::kSpeakerRFile,  testskin::kSpeakerRbFile,
                                     testskin::kSpeakerRsFile, testskin::kSpeakerSwFile};
const char* const kSpeakerDisabledFiles[] = {
    testskin::kSpeakerCDisableFile,  testskin::kSpeakerLDisableFile, testskin::kSpeakerLbDisableFile,
    testskin::kSpeakerLsDisableFile, testskin::kSpeakerRDisableFile, testskin::kSpeakerRbDisableFile,
    testskin::kSpeakerRsDisableFile, testskin::kSpeakerSwDisableFile};
const char16_t* const kSpeakerNames[] = {u"Centre",     u"Front left", u"Rear left",  u"Side left",
                                         u"Front right", u"Rear right", u"Side right", u"Subwoofer"};

// The screen point of item i's middle.
POINT ItemPoint(CxSkinMenu* menu, int index) {
  RECT r;
  // The item's rectangle is in the menu's client coordinates and the pointer moves in screen
  // coordinates, hence the conversion below. The menu must have its window by then. Edges at 22
  // and 44 give 33.
  menu->GetItem(index)->GetItemRect(&r);
  POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  menu->CWnd::ClientToScreen(&p);
  return p;
}

}  // namespace

// Logs every call; a click on a menu button opens its menu. The caret's ticks come on the timer's
// thread and are not logged (the log belongs to the window's thread; nothing needs them here).
class SurroundWindow::Handler : public RecordingHandler {
 public:
  // The owner is borrowed and used on each click, so the SurroundWindow has to stay at its address
  // for as long as the dialog can send calls.
  explicit Handler(SurroundWindow* owner) : RecordingHandler(u"Surround"), owner_(owner) {}
  // Recording comes first, so the click stands in the log before any call that opening the menu
  // causes. Each click is passed on, since OpenMenu does nothing for a name that is not a menu
  // button's.
  BOOL OnClick(const std::u16string& name) override {
    const BOOL answer = RecordingHandler::OnClick(name);
    owner_->OpenMenu(name);
    return answer;
  }
  BOOL OnCaretTimer(const std::u16string&) override { return TRUE; }

 private:
  SurroundWindow* owner_;
};

SurroundWindow::SurroundWindow() = default;
// Defaulted in this file because CxSkinMenu is a complete type here, which the smart pointers in
// menus_ need to delete their menus.
SurroundWindow::~SurroundWindow() = default;

// The order matters: MakeMenu uses both the dialog as owner and handler_ as listener, so the
// window and the handler have to exist before AddMenus.
bool SurroundWindow::Build(const std::function<void(const std::string&)>& log) {
  window_ = std::make_unique<uitest::SkinWindow>(kSurroundWidth, kSurroundHeight, SkinFile(testskin::kDialogBackgroundFile));
  window_->dialog->m_nCornerRadius = kCornerRadius;
  window_->dialog->SetName(u"Surround");
  window_->dialog->SetWindowText(u"Text, menus and speakers");
  handler_ = new Handler(this);
  handler_->echo = log;
  window_->dialog->m_pEventSink = handler_;
  window_->Add<CxSkinStatic>(nullptr, 1, Title(u"Text, menus and speakers"));
  AddTextBoxes();
  AddMenus();
  AddSpeakers();
  // ShowStates and ShowFocusedBox use these pointers without a test, so a control that was not
  // made has to fail the build here. A menu that could not be created shows up in the error list
  // instead.
  bool made = long_ != nullptr && dragged_ != nullptr && turned_ != nullptr;
  for (const MenuButton& b : buttons_) made = made && b.button != nullptr;
  return made && window_->errors.empty();
}

void SurroundWindow::AddCaption(int left, int top, const std::u16string& text) {
  window_->Add<CxSkinStatic>(nullptr, 1, Caption(left, top, text));
}

// ---- edit boxes ----------------------------------------------------------------------------------------

CxSkinTextBox* SurroundWindow::AddTextBox(const std::u16string& name, int top, const std::u16string& text, int align,
                                          Gdiplus::ARGB colour) {
  return window_->Add<CxSkinTextBox>(
      nullptr, 90,
      Place<CxSkinTextBox>(kBoxLeft, top, kBoxWidth, kBoxHeight) +
          Setters<CxSkinTextBox>{[=](CxSkinTextBox& b) { b.SetName(name); },
                                 [](CxSkinTextBox& b) { b.SetBackgroundImage(SkinFile(testskin::kTextBoxBackgroundFile)); },
                                 [=](CxSkinTextBox& b) { b.SetForeground(colour); },
                                 [](CxSkinTextBox& b) { b.SetDisabledForeground(kBoxDisabledText); },
                                 [=](CxSkinTextBox& b) { b.SetTextHAlign(align); },
                                 [=](CxSkinTextBox& b) {
                                   // The Hint box gets no text of its own, as a hint is for an
                                   // empty box. The other boxes go through the CxSkinCtrl version
                                   // by name, past any override in the text box's class.
                                   if (name == u"Hint") b.SetInputHintText(text);
                                   else b.CxSkinCtrl::SetText(text);
                                 }});
}

void SurroundWindow::AddTextBoxes() {
  AddCaption(kBoxLeft, 46, u"EDIT BOXES");
  // Each call moves the top before using it, so the boxes stand at 66, 96, 126, 156, 186 and 216,
  // and a new box in between pushes the later ones down.
  int top = kBoxTop;
  AddTextBox(u"Hint", top, u"Enter a profile name", 0, kBoxDisabledText);
  AddTextBox(u"Name", top += kBoxStep, u"Studio monitor");
  long_ = AddTextBox(u"Long", top += kBoxStep, u"Rear speakers follow the front pair at half level");
  if (CxSkinTextBox* disabled = AddTextBox(u"Disabled", top += kBoxStep, u"Disabled")) disabled->Enable(FALSE, FALSE);
  AddTextBox(u"Centre", top += kBoxStep, u"Centre", 1);
  AddTextBox(u"Far", top += kBoxStep, u"Far", 2);
}

// The text of the box has 49 characters, so End puts the caret at 49 and five steps back bring it
// to 44. With the anchor still at 49, the word "level" is selected.
void SurroundWindow::ShowFocusedBox() {
  long_->SetFocus();                      // what a press on the box does first
  long_->HandleKey(WM_KEYDOWN, VK_END);   // End: the caret to the end, the text scrolled with it
  for (int i = 0; i < kSelectedCharacters; ++i)
    long_->MoveCaret(long_->Caret() - 1);  // Shift+Left: the caret moves, the anchor stays
  long_->ResetCaretBlink();
  long_->Redraw(FALSE);
}

// ---- menus ---------------------------------------------------------------------------------------------

CxSkinMenu* SurroundWindow::MakeMenu(const std::u16string& align, CxSkinMenu* parent) {
  // Without a parent this builds a main menu and, through one call to itself, its sub-menu; with a
  // parent it builds the short list and goes no deeper. The caller receives a plain pointer:
  // AddMenus puts a main menu into menus_, and a sub-menu is handed to its item.
  auto* menu = new CxSkinMenu();
  IxSkinObject* object = menu;
  // The cast gives both branches one type, as a menu and a dialog have only the interface in
  // common here.
  object->SetOwner(parent != nullptr ? static_cast<IxSkinObject*>(parent) : window_->dialog);
  const std::u16string name = (parent != nullptr ? u"More" : u"Menu") + align;  // "MenuBelow", "MoreBelow"
  menu->SetName(name);
  menu->SetMaxWidth(kMenuMaxWidth);
  menu->SetItemMargin(4, 6, 4, 6);
  menu->SetBackgroundMargin(kNotchDepth, 0, 0, kNotchDepth);
  menu->SetBackgroundImage(SkinFile(testskin::kMenuBackgroundFile));
  if (parent == nullptr) menu->SetDirectListener(handler_);  // a sub-menu asks its parent
  const auto add = [&](const MenuItemShown& shown) {
    auto* item = new CxSkinMenuItem();
    static_cast<IxSkinObject*>(item)->SetID(shown.id);
    // The separator has an empty text, so it gets a name of its own to be told by.
    item->SetName(*shown.text != u'\0' ? shown.text : u"Separator");
    item->SetText(shown.text);
    item->SetFlags(shown.flags);
    item->SetHeight(kMenuItemHeight);
    item->SetEffect(kMenuEffectGlow);
    item->SetTextColor(0, 0xFFE8ECF0);
    item->SetTextColor(1, 0xFFFFFFFF);
    item->SetSeparatorImage(SkinFile(testskin::kMenuSeparatorFile));
    item->SetCheckImage(SkinFile(testskin::kMenuCheckFile));
    item->SetSubMenuImage(SkinFile(testskin::kMenuArrowFile));
    menu->AddItem(item);
    return item;
  };
  if (parent != nullptr) {
    for (const MenuItemShown& shown : kSubMenuItems) add(shown);
  } else {
    for (const MenuItemShown& shown : kMenuItems) add(shown);
    // The cast holds because add puts nothing but CxSkinMenuItem objects into the menu. Only Flat
    // gets content images, one for the normal and one for the hovered look.
    auto* first = static_cast<CxSkinMenuItem*>(menu->GetItem(0));
    first->SetContentImage(0, SkinFile(testskin::kMenuContentFile));
    first->SetContentImage(1, SkinFile(testskin::kMenuContentOverFile));
    // The inner call finishes first, so the sub-menu has been through Create before its parent
    // has.
    static_cast<CxSkinMenuItem*>(menu->GetItem(kMoreItem))->SetSubMenu(MakeMenu(align, menu));
  }
  // A failure is noted under the menu's name, such as "menu MoreBelow", and the menu is still
  // returned; Build turns the note into false.
  if (!object->Create()) window_->errors.push_back(u"menu " + name);
  return menu;
}

void SurroundWindow::AddMenus() {
  AddCaption(kMenusLeft, 46, u"MENUS");
  struct Shown {
    const char16_t* name;
    const char16_t* text;
    POINT at;
    int align;
  };
  // Each button with room for its menu: right of the first, below the second (its sub-menu opening
  // to the right), above the third.
  const Shown shown[] = {{u"Right", u"Right", {kMenusLeft, 66}, kMenuAlignRight},
                         {u"Below", u"Below", {kMenusLeft + 170, 66}, kMenuAlignBelow},
                         {u"Above", u"Above", {kMenusLeft, kSurroundHeight - 38}, kMenuAlignAbove}};
  // The name ties three things together: Below gives the button OpenBelow and the menus MenuBelow
  // and MoreBelow. The setters refer to the entry rather than copy it, so they have to run before
  // this function returns.
  for (const Shown& s : shown) {
    auto* button = window_->Add<CxSkinButton>(
        nullptr, 91,
        Place<CxSkinButton>(s.at.x, s.at.y, kButtonWidth, kBoxHeight) + ButtonSkins<CxSkinButton>() +
            Setters<CxSkinButton>{[&](CxSkinButton& b) { b.SetName(std::u16string(u"Open") + s.name); },
                                  [&](CxSkinButton& b) { b.SetText(s.text); }});
    menus_.emplace_back(MakeMenu(s.name, nullptr));
    // The entry borrows the menu that menus_ owns. The pointer stays valid when menus_ grows,
    // because growing moves the smart pointers and not the menus.
    buttons_.push_back(MenuButton{button, menus_.back().get(), s.align});
  }
}

// Works out the screen point for the notch from the button's corner and size. With a corner at
// (380, 66) and a button of 64 by 24, a menu below goes to (412, 92) and one above to (412, 64); a
// menu at the right goes to (446, 78).
void SurroundWindow::OpenMenu(const std::u16string& button) {
  for (const MenuButton& b : buttons_) {
    if (b.button->GetName() != button) continue;
    RECT r;
    // This rectangle is used for its width and height only; the position comes from the screen
    // point below.
    b.button->GetRectInRoot(&r);
    const POINT corner = window_->ScreenPoint(b.button, POINT{0, 0});
    const int w = r.right - r.left, h = r.bottom - r.top;
    // The notch points at the button's middle, from below, above or its right.
    POINT at{corner.x + w / 2, corner.y + h + kMenuGap};
    if (b.align == kMenuAlignAbove) at.y = corner.y - kMenuGap;
    if (b.align == kMenuAlignRight) at = POINT{corner.x + w + kMenuGap, corner.y + h / 2};
    b.menu->SetTrackingAlign(b.align);
    // ShowStates hovers and captures the menu right after the click, so this call has to return
    // while the menu is still open.
    b.menu->TrackPopup(at.x, at.y);
  }
}

// Place and picture are taken together while the menu is open, so that the picture can later be
// laid over the desktop where the menu stood.
void SurroundWindow::Capture(CxSkinMenu* menu) {
  Shot shot;
  ::GetWindowRect(menu->m_hWnd, &shot.rect);
  shot.picture = uitest::CaptureFrame(menu->m_hWnd);
  shots_.push_back(std::move(shot));
}

// ---- speakers ------------------------------------------------------------------------------------------

CPanelVirtualSpeaker* SurroundWindow::AddSpeakerPanel(const std::u16string& name, int left, bool disabledBackground) {
  return window_->Add<CPanelVirtualSpeaker>(
      nullptr, 92,
      Place<CPanelVirtualSpeaker>(left, kSpeakersTop, kSpeakerSide, kSpeakerSide) +
          Setters<CPanelVirtualSpeaker>{
              [=](CPanelVirtualSpeaker& p) { p.SetName(name); },
              [](CPanelVirtualSpeaker& p) { p.SetBackgroundImage(SkinFile(testskin::kSpeakerRoomFile)); },
              [=](CPanelVirtualSpeaker& p) {
                // Without this image a disabled panel has only its normal room to draw from;
                // Greyed and Disabled differ in just this.
                if (disabledBackground) p.SetBackgroundDisabledImage(SkinFile(testskin::kSpeakerRoomDisableFile));
              },
              [](CPanelVirtualSpeaker& p) {
                // The head is not one of the speakers counted by speaker::kCount, so it is set
                // apart from the loop.
                p.SetItemImage(speaker::kHead, SkinFile(testskin::kSpeakerHeadFile));
                p.SetItemDisabledImage(speaker::kHead, SkinFile(testskin::kSpeakerHeadDisableFile));
                p.SetItemTooltip(speaker::kHead, u"Listener");
                for (int i = 0; i < speaker::kCount; ++i) {
                  p.SetItemImage(i, SkinFile(kSpeakerFiles[i]));
                  p.SetItemDisabledImage(i, SkinFile(kSpeakerDisabledFiles[i]));
                  p.SetItemTooltip(i, kSpeakerNames[i]);
                }
              }});
}

void SurroundWindow::AddSpeakers() {
  struct Shown {
    const char16_t* name;
    const char16_t* caption;
    bool enabled;
    bool disabledBackground;
  };
  // The order is fixed by the code after the loop, which takes entry 1 as the dragged panel and
  // entry 2 as the turned one. The panels touch, starting at 570, 790, 1010, 1230 and 1450, and
  // the last ends at 1670.
  const Shown shown[] = {{u"Speakers", u"SPEAKERS: DEFAULT", true, true},
                         {u"Dragged", u"A SPEAKER DRAGGED", true, true},
                         {u"Turned", u"MODE 3: ALL TURNED BY 45\u00B0", true, true},
                         {u"Greyed", u"DISABLED", false, false},
                         {u"Disabled", u"DISABLED BACKGROUND", false, true}};
  std::vector<CPanelVirtualSpeaker*> panels;
  int left = kSpeakersLeft;
  for (const Shown& s : shown) {
    AddCaption(left + 10, 46, s.caption);
    panels.push_back(AddSpeakerPanel(s.name, left, s.disabledBackground));
    if (panels.back() != nullptr && !s.enabled) panels.back()->Enable(FALSE, FALSE);
    left += kSpeakerSide;
  }
  dragged_ = panels[1];
  turned_ = panels[2];
  if (turned_ != nullptr) turned_->SetMode(speaker::kRotateAll);
}

// ---- showing -------------------------------------------------------------------------------------------

void SurroundWindow::Show() { window_->Show(); }

void SurroundWindow::MoveTo(int left, int top) {
  window_->dialog->CWnd::SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SurroundWindow::ShowStates(uitest::Input& input) {
  // Takes a speaker at its present centre and drops it at a point given in the panel's own
  // coordinates. The press must come after the first move, or it would land where the pointer was
  // before.
  const auto drag = [&](CPanelVirtualSpeaker* panel, int index, POINT to) {
    input.Move(window_->ScreenPoint(panel, panel->Speaker(index)->GetCentre()));
    input.Press();
    input.Move(window_->ScreenPoint(panel, to));
    input.Release();
  };
  // The target is (150, 130), about 45 pixels from the panel's middle at (110, 110).
  drag(dragged_, kSideRight, POINT{kSpeakerSide / 2 + 40, kSpeakerSide / 2 + 20});  // nearer the listener
  // The target (110, 40) lies straight above the middle. As this panel is in the mode that turns
  // all speakers, the one drag swings the others by the same 45 degrees.
  drag(turned_, kFrontLeft, POINT{kSpeakerSide / 2, 40});  // from -45 degrees to straight ahead
  // Emptied first, so that a second run does not add its menus to those of the run before.
  shots_.clear();
  for (const MenuButton& b : buttons_) {
    input.Click(window_->ScreenPoint(b.button));  // closes the menu before by activating the window
    // Each menu shows something different: above, Flat is hovered with its content image; below,
    // More is hovered and opens the sub-menu; at the right, -1 means that the pointer stays on the
    // button.
    const int hovered = b.align == kMenuAlignAbove ? 0 : b.align == kMenuAlignBelow ? kMoreItem : -1;
    if (hovered >= 0) {
      input.Move(ItemPoint(b.menu, hovered));  // "More" opens its sub-menu
      uitest::Advance(kGlowMs);
    }
    Capture(b.menu);
    // The sub-menu is stored after its parent, so it lies on top when the pictures are drawn in
    // order. A null means that none is open.
    if (CxSkinMenu* sub = b.menu->OpenSubMenu()) Capture(sub);
  }
}
