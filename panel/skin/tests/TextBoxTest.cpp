// The edit box as a user drives it: typing, pasting, SetText and input-method results against the
// filters and the maximum length; keys with modifiers; the mouse at each alignment; hint, focus and
// caret ticks on the manual clock; the clipboard's failures; the password mask; what it paints.

#include <cmath>
#include <thread>

#include "ControlFixture.h"
#include "Strips.h"
#include "skin/SkinTextBox.h"
#include "win32/clipboard.h"
#include "win32/sync.h"

namespace {

// Drives an edit box with simulated keys, mouse, clipboard and input-method results, and checks
// its text, caret, anchor, reported events and pixels. A test usually makes a box with MakeBox,
// gives it the focus through Focus, sends input and then compares. Calls() hands over the events
// gathered so far and empties the list, so a bare Calls() marks the point from which events count.
// Clipboard contents outlast a single step, so tests seed a known text before checking that
// nothing was written. Timers advance only with the manual clock, and injected input-method
// results need a Pump() before they arrive.
enum Mode { kPlain, kNumbers, kDigits, kReadOnly };
const char* ModeName(Mode m) {
  // Indexed by the enum's value, so the names must stay in the order of Mode.
  static const char* names[] = {"plain", "numbers", "digits", "read-only"};
  return names[m];
}

// Puts text on the clipboard as another program would: `units` UTF-16 units, terminated or not.
void OfferOnClipboard(const std::u16string& text, bool terminated = true) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // Without the terminator the block holds exactly the text's units, so a reader that looks for a
  // NUL would run past its end.
  const std::size_t units = text.size() + (terminated ? 1 : 0);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units * sizeof(char16_t));
  auto* data = static_cast<char16_t*>(GlobalLock(block));
  std::copy(text.begin(), text.end(), data);
  if (terminated) data[text.size()] = u'\0';
  GlobalUnlock(block);
  // Once this succeeds the clipboard owns the block, which is why it is not freed here.
  ASSERT_NE(SetClipboardData(CF_UNICODETEXT, block), nullptr);
  CloseClipboard();
}

// Returns the markers "<closed>" or "<empty>" when the clipboard cannot be opened or holds no
// Unicode text, so a failed comparison shows which it was. It reads up to a NUL and so suits only
// terminated data.
std::u16string ClipboardText() {
  if (!OpenClipboard(nullptr)) return u"<closed>";
  std::u16string out = u"<empty>";
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    out = static_cast<const char16_t*>(GlobalLock(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

class TextBoxTest : public ControlTest {
 protected:
  // The name "Edit" set here is the one that appears in the expected event strings, so a test with
  // a second box renames that one. At most one of the three restrictions is on, as chosen by
  // `mode`, and kPlain sets none.
  CxSkinTextBox* MakeBox(Mode mode = kPlain, int maxLength = kDefaultMaxLength, const std::u16string& hint = u"",
                         int align = 0, int width = 160, int top = 30) {
    auto* box = window->Add<CxSkinTextBox>(
        nullptr, 9,
        {[](CxSkinTextBox& x) { x.SetName(u"Edit"); }, [](CxSkinTextBox& x) { x.SetLeft(20); },
         [&](CxSkinTextBox& x) { x.SetTop(top); }, [&](CxSkinTextBox& x) { x.SetWidth(width); },
         [](CxSkinTextBox& x) { x.SetHeight(24); }, [&](CxSkinTextBox& x) { x.SetTextHAlign(align); },
         [](CxSkinTextBox& x) { x.SetForeground(0xFF000000); }, [&](CxSkinTextBox& x) { x.SetMaxLength(maxLength); },
         [&](CxSkinTextBox& x) { x.SetInputHintText(hint); },
         [&](CxSkinTextBox& x) {
           x.SetNumberOnly(mode == kNumbers);
           x.SetNatural(mode == kDigits);
           x.SetReadOnly(mode == kReadOnly);
         }});
    EXPECT_NE(box, nullptr);
    return box;
  }
  // Shows the window and clicks into the box (it takes the focus).
  void Focus(CxSkinTextBox* box) {
    Show();
    input.Click(window->ScreenPoint(box));
  }
  // The user replaces the whole text of the focused box (the program's SetText waits while they type).
  void Retype(const std::u16string& text) {
    // Typing replaces the selection, but typing nothing would leave the old text selected and in
    // place, hence Delete for an empty text. The characters still pass the box's filter and
    // maximum.
    input.Key('A', uitest::kControl);
    if (text.empty()) input.Key(VK_DELETE);
    else input.Type(text);
  }
  std::string Text(CxSkinTextBox* box) {
    const std::u16string t = box->GetText();
    // Cuts each UTF-16 unit down to a char, so it is only fit for texts in plain ASCII.
    return std::string(t.begin(), t.end());
  }
};

// ---- input against filters and lengths -----------------------------------------------------------

TEST_F(TextBoxTest, TypedPastedSetAndImeInputFollowTheFiltersAndTheMaximum) {
  struct Case {
    const char* how;  // type, paste, set, ime
    Mode mode;
    int maxLength;
    const char16_t* before;
    const char16_t* input;
    const char* after;
  };
  // The number filter looks at single characters and not at the form of the number, so "..--9"
  // passes while the "e" and "x" of "-1.5e2x" fall out. A typed apostrophe is accepted, a pasted
  // one refuses the whole paste. The control characters' literal is split before "b" because a hex
  // escape would otherwise swallow that letter as a digit.
  const Case cases[] = {
      {"type", kPlain, 100, u"", u"Hi 'there'", "Hi 'there'"},
      {"type", kPlain, 5, u"abcde", u"f", "abcde"},
      {"type", kPlain, 6, u"abcde", u"fg", "abcdef"},
      {"type", kNumbers, 100, u"", u"-1.5e2x", "-1.52"},
      {"type", kNumbers, 100, u"", u"..--9", "..--9"},
      {"type", kDigits, 100, u"", u"-12.3a4", "1234"},
      {"type", kPlain, 100, u"", u"a\x1E\x1F\x7F" u"b", "ab"},
      {"paste", kPlain, 100, u"x", u"yz", "xyz"},
      {"paste", kPlain, 5, u"abcde", u"f", "abcde"},
      {"paste", kPlain, 100, u"", u"tab\there", ""},
      {"paste", kPlain, 100, u"", u"new\nline", ""},
      {"paste", kPlain, 100, u"", u"it's", ""},
      {"paste", kPlain, 100, u"", u"C:\\x", ""},
      {"paste", kNumbers, 100, u"", u"12a", ""},
      {"paste", kDigits, 100, u"", u"-12", ""},
      {"paste", kDigits, 100, u"", u"0042", "0042"},
      {"set", kPlain, 5, u"", u"seven!!", "seven!!"},
      {"set", kNumbers, 100, u"1", u"abc", "1"},
      {"set", kDigits, 100, u"1", u"2.5", "1"},
      {"ime", kPlain, 100, u"ab", u"\u65e5\u672c", "ab\u65e5\u672c"},
      {"ime", kPlain, 4, u"ab", u"cdef", "abcd"},
      {"ime", kPlain, 2, u"ab", u"c", "ab"},
      {"ime", kNumbers, 100, u"1", u"2x", "1"},
      {"ime", kDigits, 100, u"1", u"23", "123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + ModeName(c.mode));
    window = std::make_unique<uitest::SkinWindow>(kWidth, kHeight, Skin(testskin::kDialogBackgroundFile));
    CxSkinTextBox* box = MakeBox(c.mode, c.maxLength);
    // The starting text goes in through SetText, so it has to pass the row's own filter.
    box->SetText(c.before, FALSE);
    Focus(box);
    // The click in Focus may have put the caret anywhere in the text, and the rows expect input at
    // the end.
    input.Key(VK_END);
    const std::string how = c.how;
    if (how == "type") {
      input.Type(c.input);
    } else if (how == "paste") {
      OfferOnClipboard(c.input);
      input.Key('V', uitest::kControl);
    } else if (how == "set") {
      box->SetText(c.input, FALSE);
    } else {
      wwin::InjectImeResult(c.input);
      uitest::Pump();
    }
    const std::u16string after = box->GetText();
    std::u16string expected;
    // Decodes by hand: the lead byte gives the number of further bytes, and each of those adds six
    // bits. For E6 97 A5, `more` is 2 and the lead byte leaves 6; then 0x197, then 0x65E5.
    for (const char* p = c.after; *p != 0;) {  // the expectations are UTF-8
      unsigned char b = static_cast<unsigned char>(*p);
      char32_t cp = b;
      int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      if (more) cp = b & (0x3F >> more);
      ++p;
      while (more-- > 0) cp = (cp << 6) | (static_cast<unsigned char>(*p++) & 0x3F);
      // One unit per character is enough only because the expected texts stay below U+10000.
      expected += static_cast<char16_t>(cp);
    }
    EXPECT_EQ(after, expected);
    EXPECT_LE(box->Caret(), static_cast<int>(after.size()));
    window.reset();
  }
}

// Only the user is shut out: the program's SetText still works. The click and the double click
// leave the caret at 0, copying leaves the clipboard alone, and Enter, focus and caret timer
// report nothing.
TEST_F(TextBoxTest, ReadOnlySwallowsEveryKeyAndIgnoresTheMouse) {
  CxSkinTextBox* box = MakeBox(kReadOnly);
  box->SetText(u"fixed", FALSE);
  Focus(box);
  // A known text on the clipboard makes a copy that should not happen visible.
  OfferOnClipboard(u"old");
  input.Type(u"xyz");
  input.Key(VK_HOME);
  input.Key('A', uitest::kControl);
  input.Key('C', uitest::kControl);
  input.Key(VK_RETURN);
  wwin::InjectImeResult(u"ime");
  uitest::Pump();
  input.DoubleClick(window->ScreenPoint(box));
  EXPECT_EQ(Text(box), "fixed");
  EXPECT_EQ(box->Caret(), 0);
  EXPECT_EQ(ClipboardText(), u"old");
  EXPECT_TRUE(Calls().empty());
}

// ---- keys -----------------------------------------------------------------------------------------

TEST_F(TextBoxTest, KeysMoveSelectAndEditAsAScript) {
  // The anchor is the end of the selection that stays put and the caret the end that moves; when
  // they are equal nothing is selected.
  struct Row {
    UINT key;
    unsigned modifiers;
    int caret, anchor;  // before
    int caretAfter, anchorAfter;
    const char* text;
    const char* events;
  };
  // Some rows are easy to break. A plain Left with a selection moves one step from the caret (2 to
  // 1) and drops the selection, instead of stopping at its edge. Control with an arrow goes to the
  // end of the text, not to the next word. Cut without a selection changes nothing, and a
  // selection works the same whichever end holds the caret.
  const Row rows[] = {
      {VK_LEFT, 0, 3, 3, 2, 2, "abcdef", ""},
      {VK_LEFT, uitest::kShift, 3, 3, 2, 3, "abcdef", ""},
      {VK_LEFT, 0, 2, 3, 1, 1, "abcdef", ""},
      {VK_RIGHT, uitest::kShift, 3, 3, 4, 3, "abcdef", ""},
      {VK_RIGHT, uitest::kControl, 1, 1, 6, 6, "abcdef", ""},
      {VK_LEFT, uitest::kControl | uitest::kShift, 4, 4, 0, 4, "abcdef", ""},
      {VK_HOME, uitest::kShift, 4, 4, 0, 4, "abcdef", ""},
      {VK_END, 0, 1, 1, 6, 6, "abcdef", ""},
      {VK_RIGHT, 0, 6, 6, 6, 6, "abcdef", ""},
      {VK_LEFT, 0, 0, 0, 0, 0, "abcdef", ""},
      {VK_DELETE, 0, 2, 2, 2, 2, "abdef", ""},
      {VK_DELETE, 0, 1, 4, 1, 1, "aef", ""},
      {VK_DELETE, 0, 6, 6, 6, 6, "abcdef", ""},
      {VK_BACK, 0, 3, 3, 2, 2, "abdef", ""},
      {VK_BACK, 0, 0, 0, 0, 0, "abcdef", ""},
      {VK_BACK, 0, 5, 2, 2, 2, "abf", ""},
      {'A', uitest::kControl, 3, 3, 6, 0, "abcdef", ""},
      {'X', uitest::kControl, 1, 3, 1, 1, "adef", ""},
      {'X', uitest::kControl, 2, 2, 2, 2, "abcdef", ""},
      {VK_UP, 0, 2, 2, 2, 2, "abcdef", ""},
      {VK_RETURN, 0, 2, 2, 2, 2, "abcdef", "OnEnter Edit abcdef"},
      {VK_APPS, 0, 2, 2, 2, 2, "abcdef", "OnContextMenu Edit"},
  };
  CxSkinTextBox* box = MakeBox();
  Focus(box);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "key " << r.key << " modifiers " << r.modifiers << " at " << r.caret);
    Retype(u"abcdef");
    input.Key(VK_HOME);
    // The state is reached by keys alone: plain steps to the anchor, then shifted steps to the
    // caret. Only one of the two shifted loops runs; anchor 3 and caret 2 give three plain Rights
    // and one shifted Left.
    for (int i = 0; i < r.anchor; ++i) input.Key(VK_RIGHT);
    for (int i = r.anchor; i < r.caret; ++i) input.Key(VK_RIGHT, uitest::kShift);
    for (int i = r.caret; i < r.anchor; ++i) input.Key(VK_LEFT, uitest::kShift);
    ASSERT_EQ(box->Caret(), r.caret);
    ASSERT_EQ(box->Anchor(), r.anchor);
    // Drops events from the set-up keys, so that what follows belongs to the key under test.
    Calls();
    input.Key(r.key, r.modifiers);
    EXPECT_EQ(box->Caret(), r.caretAfter);
    EXPECT_EQ(box->Anchor(), r.anchorAfter);
    EXPECT_EQ(Text(box), r.text);
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(calls.empty() ? std::string() : calls.front(), r.events);
    EXPECT_LE(calls.size(), 1u);
  }
}

// The zeros are stripped from the report only, and one digit is always left of a text made of
// zeros: "000" reports "0". An empty text reports an empty value, so the expected line ends in a
// space.
TEST_F(TextBoxTest, EnterReportsDigitsWithoutLeadingZerosAndLeavesTheText) {
  const struct {
    const char16_t* text;
    const char* reported;
  } cases[] = {{u"007", "7"}, {u"0", "0"}, {u"000", "0"}, {u"120", "120"}, {u"", ""}};
  CxSkinTextBox* box = MakeBox(kDigits);
  Focus(box);
  for (const auto& c : cases) {
    // Takes effect at once although the box has the focus, because nothing has been typed into it.
    box->SetText(c.text, FALSE);
    Calls();
    input.Key(VK_RETURN);
    EXPECT_EQ(Calls(), std::vector<std::string>{std::string("OnEnter Edit ") + c.reported});
    EXPECT_EQ(box->GetText(), c.text) << "the box keeps what was typed";
  }
}

// A text the program sets while the user types (another program changed the value the box shows) waits
// until the user is done: the Enter report carries what was typed and the program's text shows after
// it, unless the handler set one of its own; Escape, or the focus leaving, shows it too. A box the user
// only clicked into, or whose typing is done, takes a program's text at once.
TEST_F(TextBoxTest, WhatTheUserTypesIsKeptUntilTheyAreDone) {
  enum Done { kEnter, kEnterAndTheHandlerSets, kEscape, kFocusLeaves };
  const struct {
    Done done;
    const char* reported;  // the listener's call once the user is done
    const char* shown;     // the text afterwards
  } cases[] = {
      {kEnter, "OnEnter Edit -25", "-20.00"},
      {kEnterAndTheHandlerSets, "OnEnter Edit -25", "-25.00"},
      {kEscape, "", "-20.00"},
      {kFocusLeaves, "OnKillFocus Edit -25", "-20.00"},
  };
  CxSkinTextBox* box = MakeBox(kNumbers);
  // A second box lower down gives the user somewhere else to click, which is how the focus leaves.
  CxSkinTextBox* other = MakeBox(kNumbers, kDefaultMaxLength, u"", 0, 160, 70);
  other->SetName(u"Other");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown + std::string(" after ") + c.reported);
    box->SetText(u"-10.00", FALSE);
    Focus(box);
    // The focus alone does not hold a text back; only typing does.
    box->SetText(u"-12.00", FALSE);
    EXPECT_EQ(Text(box), "-12.00") << "clicked into, nothing typed: the program's text shows";
    input.Key('A', uitest::kControl);
    input.Type(u"-2");
    // Two program texts arrive in the middle of typing. Only the later one is kept waiting, so
    // -15.00 never shows in any outcome.
    box->SetText(u"-15.00", FALSE);
    box->SetText(u"-20.00", FALSE);
    // Appends to the "-2" typed earlier. Had either program text gone in, the result could not be
    // "-25".
    input.Type(u"5");
    EXPECT_EQ(Text(box), "-25");
    // Sets a text from inside the Enter report, as a real handler would when it formats the value.
    // That text must win over the waiting -20.00. The lambda refers to this round's row, so it is
    // removed before the next round.
    handler->echo = [box, &c](const std::string& line) {
      if (c.done == kEnterAndTheHandlerSets && line.rfind("OnEnter", 0) == 0) box->SetText(u"-25.00", FALSE);
    };
    Calls();
    switch (c.done) {
      case kEnter:
      case kEnterAndTheHandlerSets: input.Key(VK_RETURN); break;
      case kEscape: input.Key(VK_ESCAPE); break;
      case kFocusLeaves: input.Click(window->ScreenPoint(other)); break;
    }
    handler->echo = nullptr;
    std::vector<std::string> calls = Calls();
    // Caret ticks depend on how far the clock ran during the input and are not part of what is
    // compared.
    std::erase_if(calls, [](const std::string& call) { return call.rfind("OnCaretTimer", 0) == 0; });
    EXPECT_EQ(calls, *c.reported != 0 ? std::vector<std::string>{c.reported} : std::vector<std::string>{});
    EXPECT_EQ(Text(box), c.shown);
    // After Enter and Escape the box still has the focus, so this shows that being done with
    // typing is what counts, not leaving the box.
    box->SetText(u"-30.00", FALSE);
    EXPECT_EQ(Text(box), "-30.00") << "done: the program's text shows at once";
    // Moves the focus away so that the next row starts by clicking into an unfocused box.
    input.Click(window->ScreenPoint(other));
  }
}

// ---- clipboard ------------------------------------------------------------------------------------

TEST_F(TextBoxTest, CopyAndPasteThroughTheClipboard) {
  CxSkinTextBox* box = MakeBox(kPlain, 8);
  box->SetText(u"abcdef", FALSE);
  Focus(box);
  // Two shifted steps from the start select "ab", which is copied and is then the selection that
  // the paste replaces.
  input.Key(VK_HOME);
  input.Key(VK_RIGHT, uitest::kShift);
  input.Key(VK_RIGHT, uitest::kShift);
  input.Key('C', uitest::kControl);
  EXPECT_EQ(ClipboardText(), u"ab");
  EXPECT_TRUE(box->CanPaste());
  // Replacing a selection counts what it replaces: 6 - 2 + 4 = 8 fits the maximum of 8.
  OfferOnClipboard(u"WXYZ");
  input.Key('V', uitest::kControl);
  EXPECT_EQ(box->GetText(), u"WXYZcdef");
  EXPECT_EQ(box->Caret(), 4);
  EXPECT_EQ(box->Anchor(), 4);
  // Data of another program without a terminating NUL: only the block's units are read.
  Retype(u"");
  OfferOnClipboard(u"12345", false);
  // Shift+Insert takes the same way in as Control+V.
  input.Key(VK_INSERT, uitest::kShift);
  EXPECT_EQ(box->GetText(), u"12345");
}

// Copy and paste must give up when the clipboard cannot be opened. The whole text is selected
// first, so that a paste that got through would replace "abc" with "zzz", and a copy would leave
// "abc" on the clipboard.
TEST_F(TextBoxTest, AClipboardHeldByAnotherThreadChangesNothing) {
  CxSkinTextBox* box = MakeBox();
  box->SetText(u"abc", FALSE);
  Focus(box);
  OfferOnClipboard(u"zzz");
  input.Key('A', uitest::kControl);
  // Both events are manual-reset and start unsignalled. `opened` tells this thread that the
  // clipboard is really held, and `release` keeps the holder from closing it before the attempts
  // are over.
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    OpenClipboard(nullptr);
    SetEvent(opened);
    WaitForSingleObject(release, INFINITE);
    CloseClipboard();
  });
  // Without this wait the keys could arrive before the other thread has opened the clipboard, and
  // the copy would succeed.
  WaitForSingleObject(opened, INFINITE);
  input.Key('C', uitest::kControl);
  input.Key('V', uitest::kControl);
  EXPECT_FALSE(box->ExecuteCommand(kTextBoxPaste));
  SetEvent(release);
  // The holder must have closed the clipboard before ClipboardText below can open it.
  holder.join();
  CloseHandle(opened);
  CloseHandle(release);
  EXPECT_EQ(box->GetText(), u"abc");
  EXPECT_EQ(ClipboardText(), u"zzz");
}

TEST_F(TextBoxTest, ContextMenuCommands) {
  struct Case {
    const char16_t* command;
    int caret, anchor;
    BOOL result;
    const char* text;
    const char16_t* clipboard;
  };
  // A command returns FALSE when it had nothing to act on or is not known, and then leaves both
  // text and clipboard as they were. Caret 1 with anchor 3 cuts "bc", and copying the same range
  // with the ends swapped gives the same two letters.
  const Case cases[] = {
      {kTextBoxCut, 1, 3, TRUE, "adef", u"bc"},       {kTextBoxCut, 2, 2, FALSE, "abcdef", u"-"},
      {kTextBoxCopy, 3, 1, TRUE, "abcdef", u"bc"},    {kTextBoxCopy, 2, 2, FALSE, "abcdef", u"-"},
      {kTextBoxPaste, 2, 2, TRUE, "ab-cdef", u"-"},   {kTextBoxDelete, 0, 6, TRUE, "", u"-"},
      {kTextBoxDelete, 1, 1, FALSE, "abcdef", u"-"},  {kTextBoxSelectAll, 2, 2, TRUE, "abcdef", u"-"},
      {u"TextBox_Undo", 1, 3, FALSE, "abcdef", u"-"},
  };
  CxSkinTextBox* box = MakeBox();
  Focus(box);
  for (const Case& c : cases) {
    const std::u16string command = c.command;
    SCOPED_TRACE(std::string(command.begin(), command.end()));
    Retype(u"abcdef");
    // The "-" serves twice: it is what the paste row inserts, giving "ab-cdef", and it shows in
    // the other rows whether the clipboard was written.
    OfferOnClipboard(u"-");
    input.Key(VK_HOME);
    for (int i = 0; i < c.anchor; ++i) input.Key(VK_RIGHT);
    for (int i = c.anchor; i < c.caret; ++i) input.Key(VK_RIGHT, uitest::kShift);
    for (int i = c.caret; i < c.anchor; ++i) input.Key(VK_LEFT, uitest::kShift);
    EXPECT_EQ(box->ExecuteCommand(c.command), c.result);
    EXPECT_EQ(Text(box), c.text);
    EXPECT_EQ(ClipboardText(), c.clipboard);
    EXPECT_TRUE(box->IsFocused()) << "every command leaves the focus in the box";
  }
}

// ---- input-method results -------------------------------------------------------------------------

TEST_F(TextBoxTest, ImeResultsAreCappedAndInsertedOnce) {
  CxSkinTextBox* box = MakeBox(kPlain, 1000);
  Focus(box);
  wwin::InjectImeResult(std::u16string(200, u'k'));
  uitest::Pump();
  EXPECT_EQ(box->GetText(), std::u16string(200, u'k')) << "consumed: default processing types nothing again";
  Retype(u"");
  wwin::InjectImeResult(std::u16string(300, u'm'));
  uitest::Pump();
  EXPECT_EQ(box->GetText().size(), static_cast<std::size_t>(kImeResultLimit));
  EXPECT_EQ(box->Caret(), kImeResultLimit);
}

// ---- mouse and alignment --------------------------------------------------------------------------

TEST_F(TextBoxTest, ClicksPlaceTheCaretAtNearCentreAndFarAlignment) {
  for (int align = 0; align < 3; ++align) {
    SCOPED_TRACE(align);
    window = std::make_unique<uitest::SkinWindow>(kWidth, kHeight, Skin(testskin::kDialogBackgroundFile));
    CxSkinTextBox* box = MakeBox(kPlain, 100, u"", align);
    box->SetText(u"WWWW", FALSE);
    Show();
    // Goes over the four characters and the position after the last. A point belongs to the nearer
    // boundary: 0.4 of the way across still gives the character's own index, 0.6 the next one.
    for (int i = 0; i <= 4; ++i) {
      const float x = box->CharToX(i);
      EXPECT_EQ(box->XToChar(x), i);
      if (i < 4) {
        const float next = box->CharToX(i + 1);
        EXPECT_EQ(box->XToChar(x + (next - x) * 0.4f), i) << "left half of a character";
        EXPECT_EQ(box->XToChar(x + (next - x) * 0.6f), i + 1) << "right half";
      }
    }
    const float start = box->CharToX(0);
    const float end = box->CharToX(4);
    const float room = static_cast<float>(box->TextRect().right - box->TextRect().left);
    // The free space is split by alignment: none of it before the text for 0, half for 1, the
    // whole for 2. With 90 pixels free the text starts 0, 45 or 90 pixels after the inset.
    const float expectedStart = kTextBoxInset + (room - (end - start)) * align / 2.0f;
    EXPECT_NEAR(start, expectedStart, 0.01);
    // Points outside the text are held to its first and last positions.
    EXPECT_EQ(box->XToChar(0), 0);
    EXPECT_EQ(box->XToChar(1000), 4);
    // A click between the second and third W, then a drag to the end selects from there.
    const POINT at = window->ScreenPoint(box, POINT{static_cast<LONG>(box->CharToX(2) + 1), 12});
    input.Move(at);
    input.Press();
    input.Move(window->ScreenPoint(box, POINT{static_cast<LONG>(end + 3), 12}));
    input.Release();
    EXPECT_EQ(box->Anchor(), 2);
    EXPECT_EQ(box->Caret(), 4);
    // Lets the double-click time run out, so that the press of the drag is not paired with the
    // first click that follows.
    uitest::Advance(static_cast<int>(GetDoubleClickTime()) + 10);
    // A double click selects the whole of "WWWW" with the caret at its end, although it lands in
    // the middle.
    input.DoubleClick(at);
    EXPECT_EQ(box->Anchor(), 0);
    EXPECT_EQ(box->Caret(), 4);
    window.reset();
  }
}

// The skin's padding keeps a text clear of the box's sides: a near text starts, and clicks find its
// first character, that far inside the border; the caret still reaches the end of a long text inside
// the padded room.
TEST_F(TextBoxTest, APaddedBoxKeepsItsTextClearOfTheSides) {
  const RECT padding{4, 0, 4, 0};
  auto* box = window->Add<CxSkinTextBox>(
      nullptr, 9,
      {[](CxSkinTextBox& x) { x.SetLeft(20); }, [](CxSkinTextBox& x) { x.SetTop(30); },
       [](CxSkinTextBox& x) { x.SetWidth(80); }, [](CxSkinTextBox& x) { x.SetHeight(24); },
       [](CxSkinTextBox& x) { x.SetTextHAlign(0); }, [](CxSkinTextBox& x) { x.SetForeground(0xFF000000); },
       [&](CxSkinTextBox& x) { x.SetPadding(padding); }});
  ASSERT_NE(box, nullptr);
  box->SetText(u"Name", FALSE);
  Focus(box);
  const RECT text = box->TextRect();
  EXPECT_EQ(text.left, kTextBoxInset + 4);
  EXPECT_EQ(text.right, 80 - kTextBoxInset - 4);
  EXPECT_EQ(text.top, kTextBoxInset);
  EXPECT_NEAR(box->CharToX(0), kTextBoxInset + 4, 0.01);
  EXPECT_EQ(box->XToChar(box->CharToX(0) + 0.5f), 0);
  input.Key(VK_END);
  input.Type(std::u16string(30, u'x'));
  // CharToX takes no account of scrolling, so the distance by which the first visible character
  // has moved is taken off. With a left edge of 6, that character at 120 and the caret at 180, the
  // caret is shown at 180 - 114 = 66.
  EXPECT_LE(box->CharToX(box->Caret()) - (box->CharToX(box->FirstVisible()) - text.left), text.right + 0.01f);
}

TEST_F(TextBoxTest, ALongTextScrollsSoThatTheCaretStaysInside) {
  // Centred on purpose: once a text no longer fits, the alignment gives way and the text is laid
  // out from the left edge.
  CxSkinTextBox* box = MakeBox(kPlain, 500, u"", 1, 80);
  Focus(box);
  input.Type(std::u16string(60, u'x'));
  const RECT text = box->TextRect();
  // Where the caret appears once scrolling is taken off. It reads the box anew at each call, so it
  // follows the keys sent in between.
  auto shownCaret = [&] { return box->CharToX(box->Caret()) - (box->CharToX(box->FirstVisible()) - text.left); };
  EXPECT_GT(box->FirstVisible(), 0);
  EXPECT_LE(shownCaret(), text.right + 0.01f);
  input.Key(VK_HOME);
  EXPECT_EQ(box->FirstVisible(), 0);
  EXPECT_NEAR(box->CharToX(0), text.left, 0.01) << "an overflowing text is laid out near";
  input.Key(VK_END);
  EXPECT_LE(shownCaret(), text.right + 0.01f);
  EXPECT_GE(shownCaret(), text.left);
}

TEST_F(TextBoxTest, ALongTextStaysInsideTheBoxWhenTheWholeWindowPaints) {
  CxSkinTextBox* box = MakeBox(kPlain, 500, u"", 0, 80);
  Show();
  const POINT beyond{100, 12};  // 20 px right of the box
  // Taken before the long text is set, as the colour that the same spot must still have
  // afterwards.
  const std::uint32_t background = ColourAt(box, beyond);
  box->SetText(std::u16string(40, u'W'), FALSE);
  // The qualified name calls the CLayerWnd version directly, so that the dialog as a whole is
  // painted again. A repaint limited to the box's own area could hide text that runs over its
  // side.
  window->dialog->CLayerWnd::Invalidate(TRUE);
  uitest::Pump();
  EXPECT_EQ(ColourAt(box, beyond), background);
}

// ---- hint, focus and the caret timer --------------------------------------------------------------

TEST_F(TextBoxTest, TheHintShowsWhileEmptyAndUnfocusedAndBypassesTheNumberFilter) {
  CxSkinTextBox* box = MakeBox(kNumbers, 100, u"Enter value");
  CxSkinTextBox* other = MakeBox(kPlain, 100, u"", 0, 160, 100);
  other->SetName(u"Other");
  EXPECT_EQ(box->GetText(), u"Enter value");
  EXPECT_TRUE(box->IsHintShowing());
  EXPECT_TRUE(box->IsHintFont());
  EXPECT_FALSE(box->HasText());
  Focus(box);
  EXPECT_EQ(box->GetText(), u"") << "focusing clears the hint";
  EXPECT_FALSE(box->IsHintFont());
  input.Click(window->ScreenPoint(other));
  EXPECT_EQ(box->GetText(), u"Enter value") << "losing the focus while empty shows it again";
  // The event for the lost focus already carries the hint, so a listener gets "Enter value" here
  // and not an empty text.
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnKillFocus Edit Enter value"});
  input.Click(window->ScreenPoint(box));
  Calls();
  input.Type(u"42");
  input.Click(window->ScreenPoint(other));
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnKillFocus Edit 42"});
  EXPECT_TRUE(box->HasText());
}

TEST_F(TextBoxTest, CaretTicksRunOnlyWhileFocused) {
  CxSkinTextBox* box = MakeBox();
  Focus(box);
  Calls();
  // Read from the system and not written as a number, so that advancing by three periods gives
  // exactly three ticks whatever the blink time is.
  const UINT period = GetCaretBlinkTime();
  uitest::Advance(static_cast<int>(period * 3));
  std::vector<std::string> calls = Calls();
  EXPECT_EQ(calls, std::vector<std::string>(3, "OnCaretTimer Edit"));
  window->dialog->SetFocusLayer(nullptr);  // focus moves away
  EXPECT_FALSE(box->IsCaretTimerRunning());
  // The text is empty, so the line ends in the space that follows the name.
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnKillFocus Edit "});
  uitest::Advance(static_cast<int>(period * 3));
  EXPECT_TRUE(Calls().empty());
  // Focused again, then destroyed: no tick afterwards.
  input.Click(window->ScreenPoint(box));
  EXPECT_TRUE(box->IsCaretTimerRunning());
  // The focus is taken away first, then the box is detached and only then deleted. The Calls()
  // below drops the lost-focus event, so that a late tick would be the only thing left to find.
  window->dialog->SetFocusLayer(nullptr);
  window->dialog->RemoveChild(box);
  delete box;
  Calls();
  uitest::Advance(static_cast<int>(period * 2));
  EXPECT_TRUE(Calls().empty());
}

// ---- password -------------------------------------------------------------------------------------

TEST_F(TextBoxTest, APasswordShowsBulletsAndIsNeverCopied) {
  CxSkinTextBox* box = MakeBox();
  box->SetPassword(TRUE);
  Focus(box);
  input.Type(u"s3cret");
  EXPECT_EQ(box->ShownText(), std::u16string(6, kPasswordBullet));
  EXPECT_EQ(box->GetText(), u"s3cret");
  OfferOnClipboard(u"before");
  input.Key('A', uitest::kControl);
  input.Key('C', uitest::kControl);
  input.Key('X', uitest::kControl);
  EXPECT_FALSE(box->ExecuteCommand(kTextBoxCopy));
  EXPECT_FALSE(box->ExecuteCommand(kTextBoxCut));
  EXPECT_EQ(ClipboardText(), u"before");
  EXPECT_EQ(box->GetText(), u"s3cret");
  input.Key(VK_RETURN);
  EXPECT_EQ(Calls().back(), "OnEnter Edit s3cret");
}

TEST_F(TextBoxTest, LoneSurrogatesAreShownAsReplacementCharacters) {
  CxSkinTextBox* box = MakeBox();
  std::u16string text = u"a";
  text += char16_t(0xDC00);
  text += u"\U0001F3A7";
  text += char16_t(0xD800);
  box->SetText(text, FALSE);
  const std::u16string shown = box->ShownText();
  // The stray low and high halves are replaced one for one and the proper pair in the middle is
  // kept. Both strings have five units, so caret positions mean the same in either.
  EXPECT_EQ(shown, std::u16string(u"a\uFFFD\U0001F3A7\uFFFD"));
  EXPECT_EQ(box->GetText(), text);
}

// ---- painting -------------------------------------------------------------------------------------

TEST_F(TextBoxTest, PaintsTheSelectionAndTheCaret) {
  CxSkinTextBox* box = MakeBox();
  box->SetSelectedBackColor(0xFF20C060);
  box->SetCaretColor(0xFFE03030);
  box->SetText(u"iiiiii", FALSE);
  Focus(box);
  input.Key(VK_HOME);
  input.Key(VK_RIGHT, uitest::kShift);
  input.Key(VK_RIGHT, uitest::kShift);
  input.Key(VK_RIGHT, uitest::kShift);
  // The middle of the second letter lies inside the three selected ones, and row 4 is near the top
  // of the box, where the colour behind the narrow letters shows.
  const float mid = (box->CharToX(1) + box->CharToX(2)) / 2;
  EXPECT_TRUE(Near(ColourAt(box, POINT{static_cast<LONG>(mid), 4}), 0xFF20C060));
  // With three letters selected from the start, the caret stands at the boundary before the
  // fourth; its position is rounded down to a whole pixel column.
  const auto caret = static_cast<LONG>(std::floor(box->CharToX(3)));
  EXPECT_TRUE(Near(ColourAt(box, POINT{caret, 12}), 0xFFE03030));
  EXPECT_FALSE(Near(ColourAt(box, POINT{100, 12}), 0xFF20C060)) << "nothing selected beyond the third";
}

TEST_F(TextBoxTest, ReferenceStrip) {
  // The boxes are 30 pixels apart and 24 high, which leaves just enough for the 3-pixel margin
  // that a shot takes above and below, so no picture shows part of a neighbour.
  const auto styled = [&](int align, int top) {
    CxSkinTextBox* box = MakeBox(kPlain, 200, u"", align, 150, top);
    box->SetBackgroundImage(Skin(testskin::kTextBoxBackgroundFile));
    box->SetForeground(0xFF20262C);
    box->SetDisabledForeground(0xFF8A9096);
    return box;
  };
  CxSkinTextBox* hint = MakeBox(kPlain, 100, u"Enter value", 0, 150, 4);
  hint->SetBackgroundImage(Skin(testskin::kTextBoxBackgroundFile));
  hint->SetForeground(0xFF707880);
  CxSkinTextBox* selected = styled(0, 34);
  CxSkinTextBox* scrolled = styled(0, 64);
  CxSkinTextBox* disabled = styled(0, 94);
  CxSkinTextBox* centre = styled(1, 124);
  CxSkinTextBox* far = styled(2, 154);
  selected->SetText(u"Volume 42", FALSE);
  scrolled->SetText(u"A long line that runs past the edge of its box", FALSE);
  disabled->SetText(u"Disabled", FALSE);
  disabled->Enable(FALSE, FALSE);
  centre->SetText(u"Centre", FALSE);
  far->SetText(u"Far", FALSE);
  Show();
  const HWND w = window->dialog->m_hWnd;
  input.Click(window->ScreenPoint(selected));
  input.Key(VK_END);
  input.Key(VK_LEFT, uitest::kShift);
  input.Key(VK_LEFT, uitest::kShift);
  // Shot now, while the box still has the focus and "42" selected; the next click gives the focus
  // to another box.
  const wgdi::Picture selection = strips::Shot(w, selected);
  input.Click(window->ScreenPoint(scrolled));
  // Moves the caret to the end, which scrolls the long line so that its last part is the one
  // shown.
  input.Key(VK_END);
  // The order here is the order in the stored picture, so moving or adding a shot means writing
  // the reference anew.
  strips::Expect({strips::Shot(w, hint), selection, strips::Shot(w, scrolled), strips::Shot(w, disabled),
                  strips::Shot(w, centre), strips::Shot(w, far)},
                 "textbox");
}

}  // namespace
