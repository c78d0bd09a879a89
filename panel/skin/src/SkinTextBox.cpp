// The skinned edit box: buffer rules, filters, keys, mouse, clipboard, input-method results, focus,
// caret timer and painting.

#include "skin/SkinTextBox.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "win32/clipboard.h"
#include "win32/sync.h"

// Runs a one-line edit box that keeps its own UTF-16 buffer and paints itself with GDI+. Typed
// characters, input-method results and pastes are checked against the filters and length limits,
// then go through InsertText, and the caret is placed afterwards with MoveCaret. The selection is
// the span between m_nAnchor and m_nCaret, so code that moves the caret without selecting must
// move the anchor too. The hint lives in the same buffer as real text and is told apart by
// comparing it with m_strHint. Text the program sets during typing waits in m_programText until
// Enter, Escape or the loss of focus.
IMPLEMENT_DYNAMIC(CxSkinTextBox, CxSkinCtrl)

namespace {

constexpr int kHintStyle = Gdiplus::FontStyleItalic;
// With Ctrl held, a letter reaches WM_CHAR as its place in the alphabet: Ctrl+A is 1, Ctrl+C is 3,
// Ctrl+V is 22 and Ctrl+X is 24.
constexpr UINT kCtrlA = 1, kCtrlC = 3, kBackspace = 8, kCarriageReturn = 13, kCtrlV = 22, kCtrlX = 24;
constexpr UINT kLastCommandCode = 29;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsNumberChar(char16_t c) { return IsDigit(c) || c == u'-' || c == u'.'; }
bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
// Characters beyond U+FFFF take two units, a high one followed by a low one: U+1F600 is stored as
// D83D DE00.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Codes that never become text: NUL, the two separators and DEL (1 to 29 are commands).
bool IsRefusedCode(UINT code) { return code == 0 || code == 30 || code == 31 || code == 127; }

// Characters a paste refuses: bell to carriage return, the apostrophe and the backslash.
bool IsRefusedInPaste(char16_t c) { return (c >= 0x07 && c <= 0x0D) || c == u'\'' || c == u'\\'; }

// A one-line box holds no control characters: an input-method result with one (a tab, a line break)
// is refused whole.
bool IsControlCharacter(char16_t c) { return c < 0x20 || c == 0x7F; }

// The top bit of the state means "down", which makes the returned SHORT negative. The state is the
// one that belongs to the message being handled, not the keyboard's present one.
bool KeyHeld(int key) { return ::GetKeyState(key) < 0; }

}  // namespace

CxSkinTextBox::CxSkinTextBox() {
  m_bTabStop = TRUE;
  m_nCaretPeriod = ::GetCaretBlinkTime();
  // The same period in seconds, the unit of Now(): 530 ms becomes 0.53. Paint compares the two.
  m_dBlinkPeriod = m_nCaretPeriod / 1000.0;
  LARGE_INTEGER frequency{};
  if (::QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0)
    m_dFrequency = static_cast<double>(frequency.QuadPart);
}

// The timer callback holds a bare pointer to this box, so the timer has to end before the object
// does.
CxSkinTextBox::~CxSkinTextBox() { StopCaretTimer(); }

// Seconds on the performance counter. The starting point is arbitrary, so just the difference
// between two readings means something.
double CxSkinTextBox::Now() const {
  LARGE_INTEGER count{};
  ::QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / m_dFrequency;
}

// ---- creation ----------------------------------------------------------------------------------------

BOOL CxSkinTextBox::Create() {
  // If either side is missing, both are taken from the background image, so a width given without
  // a height is replaced as well.
  if ((m_nWidth == 0 || m_nHeight == 0) && m_pBackground) {
    m_nWidth = static_cast<int>(m_pBackground->GetWidth());
    m_nHeight = static_cast<int>(m_pBackground->GetHeight());
  }
  // The result is kept and tested further down: the layout, the drawing objects and the first text
  // are set up even when the creation fails.
  const BOOL created = CreateAtGeometry();
  LayoutTextRect();
  SetForeground(m_crForeground);
  MakeDrawingObjects();
  // A text given before Create (the markup's "Text") fills the box; else the hint shows.
  if (!m_strText.empty()) SetText(m_strText, FALSE);
  // m_text is also empty here when ReplaceText refused the given text, for instance letters in a
  // digits-only box, and the hint then shows in its place.
  if (m_text.empty() && !m_strHint.empty()) SetText(m_strHint, FALSE);
  if (!created) return FALSE;
  // Looked up after a successful creation. The methods that report to the listener test the
  // pointer first, so a box with no listener still works.
  m_pListener = ListenerOf<IxSkinTextBoxListener>(FindEventSink(this));
  Refresh();
  return created;
}

void CxSkinTextBox::LayoutTextRect() {
  // The border's inset, then the skin's padding: a text near a side keeps clear of it.
  const RECT& pad = Padding();
  const int left = kTextBoxInset + pad.left, top = kTextBoxInset + pad.top;
  // The far sides are held at or beyond the near ones: a box 20 wide with 15 of padding on both
  // sides gets an empty text area, not one turned inside out.
  m_rcText = RECT{left, top, std::max(left, m_nWidth - kTextBoxInset - pad.right),
                  std::max(top, m_nHeight - kTextBoxInset - pad.bottom)};
  m_rcLayout = Gdiplus::RectF(static_cast<float>(m_rcText.left), static_cast<float>(m_rcText.top),
                              static_cast<float>(m_rcText.right - m_rcText.left),
                              static_cast<float>(m_rcText.bottom - m_rcText.top));
  // The widths were measured with the old rectangle, so they must be taken again.
  TextChanged();
}

void CxSkinTextBox::MakeDrawingObjects() {
  // Objects that exist already are kept, so calling this again does not rebuild them.
  if (!m_pFont) MakeFont(FALSE);
  if (!m_pFormat) {
    // A private copy of the shared typographic format, because flags and alignment are changed on
    // it. That format adds no padding around the text, which would put the caret beside the
    // glyphs.
    m_pFormat = std::make_unique<Gdiplus::StringFormat>(Gdiplus::StringFormat::GenericTypographic());
    // Trailing spaces must count in the measurement, or the caret would stand still when a space
    // is typed at the end. Without NoWrap a long text would break into a second line.
    m_pFormat->SetFormatFlags(m_pFormat->GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap |
                              Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    // The values 0, 1 and 2 are GDI+'s near, centre and far, which vertically mean top, middle and
    // bottom.
    m_pFormat->SetLineAlignment(static_cast<Gdiplus::StringAlignment>(std::clamp(m_nTextVAlign, 0, 2)));
  }
  // A one-pixel bitmap is enough to make a Graphics for measuring, so Widths needs no window or
  // paint DC.
  if (!m_pMeasure) m_pMeasure = std::make_unique<Gdiplus::Bitmap>(1, 1);
}

// Builds the new font aside and swaps it in once it proves usable. On failure the old font and
// m_bHintFont stay as they were, so the flag keeps matching the font in use.
BOOL CxSkinTextBox::MakeFont(BOOL hint) {
  // The styles are bit flags: bold (1) with the hint's italic (2) gives 3, bold italic.
  const int style = hint ? (m_nFontStyle | kHintStyle) : m_nFontStyle;
  auto font = std::make_unique<Gdiplus::Font>(m_strFontFamily.c_str(), static_cast<Gdiplus::REAL>(m_dFontSize), style,
                                              Gdiplus::UnitPoint);
  if (!font->IsAvailable()) return FALSE;
  m_pFont = std::move(font);
  m_bHintFont = hint;
  TextChanged();
  return TRUE;
}

BOOL CxSkinTextBox::SetBackgroundImage(const std::u16string& path) {
  // The old image goes first, so an empty path or a failed load leaves the box without a
  // background. Both return FALSE.
  m_pBackground.reset();
  if (path.empty()) return FALSE;
  try {
    LoadSkinImage(m_pBackground, path, u"%s");
  } catch (CxSkinControlsException* e) {
    // The exception is caught by pointer, so this handler has to release it.
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

void CxSkinTextBox::SetReadOnly(BOOL readOnly) {
  m_bReadOnly = readOnly;
  // This flag keeps StartCaretTimer from starting and Paint from drawing the caret.
  m_bCaretSuppressed = readOnly;
}
void CxSkinTextBox::SetNumberOnly(BOOL numbersOnly) {
  m_bNumberOnly = numbersOnly;
  m_bCaretSuppressed = FALSE;
}
void CxSkinTextBox::SetNatural(BOOL digitsOnly) {
  m_bNatural = digitsOnly;
  m_bCaretSuppressed = FALSE;
}
void CxSkinTextBox::SetPassword(BOOL password) {
  m_bPassword = password;
  m_bCaretSuppressed = FALSE;
  // Bullets and the real characters differ in width, so the caret places have to be measured
  // again.
  TextChanged();
}
// Limits what the user adds by typing, input method or paste; ReplaceText does not look at it. A
// negative length becomes 0, and then nothing can be added.
void CxSkinTextBox::SetMaxLength(int length) { m_nMaxLength = std::max(0, length); }

// ---- text and buffer ---------------------------------------------------------------------------------

bool CxSkinTextBox::PassesFilters(char16_t c) const {
  // The number filter is asked first: with both filters on, '-' and '.' are still accepted.
  if (m_bNumberOnly) return IsNumberChar(c);
  if (m_bNatural) return IsDigit(c);
  return true;
}

bool CxSkinTextBox::PassesFilters(const std::u16string& text) const {
  // One bad character refuses the whole text: "12a" in a digits-only box is dropped, not cut to
  // "12". The empty text passes, so clearing the box works under any filter.
  return std::all_of(text.begin(), text.end(), [this](char16_t c) { return PassesFilters(c); });
}

// What the program sets while the user types into the box waits until the user is done; a later set
// replaces it.
void CxSkinTextBox::SetText(const std::u16string& text, BOOL redraw) {
  if (IsBeingTyped()) {
    m_programText = text;
    return;
  }
  m_bTyped = false;
  // A text that is set directly overrides one still waiting, which would otherwise replace it
  // later from FinishTyping.
  m_programText.reset();
  ReplaceText(text, redraw);
}

// Needs both an edit by the user (InsertText and DeleteRange set m_bTyped) and the focus. A box
// with no root yet counts as not being typed in, so a text set that early is applied at once.
bool CxSkinTextBox::IsBeingTyped() {
  CLayerWnd* root = GetRoot();
  return m_bTyped && root != nullptr && root->GetFocusLayer() == this;
}

// Ends the user's turn and applies the waiting text, if there is one. Without one, what the user
// typed stays in the box. Called after Enter, on Escape and when the focus goes.
void CxSkinTextBox::FinishTyping() {
  m_bTyped = false;
  if (!m_programText) return;
  const std::u16string text = std::move(*m_programText);
  m_programText.reset();
  ReplaceText(text, TRUE);
}

// Replaces the whole buffer or, when the text is refused, leaves everything as it was without
// telling the caller. It does not touch m_bTyped, since a replacement is not the user's typing.
void CxSkinTextBox::ReplaceText(const std::u16string& text, BOOL redraw) {
  if (text.size() >= static_cast<std::size_t>(kMaxTextBoxText)) return;
  const bool hint = !m_strHint.empty() && text == m_strHint;
  if (!hint && !PassesFilters(text)) return;  // the hint is shown whatever the filters say
  // The font is switched between hint and normal style before the text changes, so a font that
  // cannot be made leaves the old text with its matching font.
  if (hint != (m_bHintFont != FALSE) || !m_pFont) {
    if (!MakeFont(hint ? TRUE : FALSE)) return;
  }
  try {
    // The copy is the step that can run out of memory; the swap cannot fail, so m_text holds
    // either the old text or the new one.
    std::u16string copy(text);
    m_text.swap(copy);
  } catch (const std::bad_alloc&) {
    return;
  }
  // The old positions could lie past the end of a shorter text.
  m_nFirstVisible = m_nCaret = m_nAnchor = 0;
  TextChanged();
  if (redraw) Redraw(FALSE);
}

// Inserts all of the text or nothing, and returns false when nothing changed. It accepts positions
// from 0 to the length, the end included, and leaves caret and anchor to the caller, who must move
// them on success.
bool CxSkinTextBox::InsertText(int at, const std::u16string& text) {
  const auto length = static_cast<std::size_t>(m_text.size());
  if (at < 0 || static_cast<std::size_t>(at) > length) return false;
  if (length + text.size() > static_cast<std::size_t>(kMaxTextBoxText)) return false;
  try {
    if (m_text.capacity() < length + text.size()) m_text.reserve(length + text.size());  // grown once
    m_text.insert(static_cast<std::size_t>(at), text);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  m_bTyped = true;
  TextChanged();
  return true;
}

void CxSkinTextBox::DeleteRange(int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(m_text.size()));
  // The end is held at or after the start, so a reversed range deletes nothing. An empty range
  // returns before m_bTyped is set, so it does not count as typing.
  to = std::clamp(to, from, static_cast<int>(m_text.size()));
  if (from == to) return;
  m_text.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  m_bTyped = true;
  TextChanged();
}

void CxSkinTextBox::DeleteSelection() {
  const int low = std::min(m_nCaret, m_nAnchor);
  const int high = std::max(m_nCaret, m_nAnchor);
  // Caret and anchor move to the lower end before the text shrinks, so neither points past the
  // end. With no selection both ends are equal and nothing is deleted, which lets Paste call this
  // without a test.
  m_nCaret = m_nAnchor = low;
  DeleteRange(low, high);
  // Run again after the deletion, so that the scroll position is checked against the new widths.
  MoveCaret(low);
}

void CxSkinTextBox::SelectAll() {
  m_nAnchor = 0;
  // The caret ends up at the end, so a text wider than the box scrolls to its last part.
  MoveCaret(static_cast<int>(m_text.size()));
}

BOOL CxSkinTextBox::HasText() {
  if (m_text.empty()) return FALSE;
  return m_strHint.empty() || m_text != m_strHint;
}

// Keeps one shown unit for each stored unit, so an index means the same place in the buffer, in
// the widths and in the drawn text. A hint stays readable even in a password box.
std::u16string CxSkinTextBox::ShownText() const {
  if (m_bPassword && !IsHintShowing()) return std::u16string(m_text.size(), kPasswordBullet);
  std::u16string shown(m_text);
  // A pair is kept and skipped as one; a half without its partner is shown as U+FFFD. Such a half
  // is normal for a moment, because WM_CHAR delivers the two halves of a pair as separate
  // messages.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (!IsSurrogate(shown[i])) continue;
    if (IsHigh(shown[i]) && i + 1 < shown.size() && IsLow(shown[i + 1])) {
      ++i;
      continue;
    }
    shown[i] = 0xFFFD;
  }
  return shown;
}

// ---- measuring ---------------------------------------------------------------------------------------

const std::vector<float>& CxSkinTextBox::Widths() {
  // Entry i is the distance from the start of the text to caret place i, so there is one entry
  // more than characters and back() is the full width. The measurement is kept until the layout is
  // marked stale.
  if (!m_bLayoutStale) return m_widths;
  m_bLayoutStale = false;
  const std::u16string shown = ShownText();
  // Filled with zeros first, so that callers get a list of the right length even if the measuring
  // fails. back() therefore works for an empty text too.
  m_widths.assign(shown.size() + 1, 0.0f);
  if (!m_pFont || !m_pFormat || !m_pMeasure || shown.empty()) return m_widths;
  // Paint changes the alignment of m_pFormat, so measuring uses a left-aligned copy.
  Gdiplus::StringFormat nearFormat(m_pFormat.get());
  nearFormat.SetAlignment(Gdiplus::StringAlignmentNear);
  Gdiplus::Graphics graphics(m_pMeasure.get());
  std::vector<Gdiplus::REAL> x;
  if (graphics.MeasureCaretPositions(shown.c_str(), static_cast<INT>(shown.size()), m_pFont.get(), m_rcLayout,
                                     &nearFormat, &x) != Gdiplus::Ok ||
      x.size() != m_widths.size())
    return m_widths;
  // Makes the places relative to the first one: 3, 10, 18 becomes 0, 7, 15.
  for (std::size_t i = 0; i < x.size(); ++i) m_widths[i] = std::max(0.0f, x[i] - x[0]);
  return m_widths;
}

// A text exactly as wide as the box already counts as overflowing.
bool CxSkinTextBox::Overflows() { return Widths().back() >= m_rcLayout.Width; }

// Scrolling works from the left edge, so a text that overflows is left-aligned whatever alignment
// is set.
int CxSkinTextBox::EffectiveAlign() { return Overflows() ? 0 : std::clamp(m_nTextHAlign, 0, 2); }

// Place of a caret position without scrolling. In a room of 100, a text 40 wide starts 30 from the
// left when centred and 60 from it when right-aligned.
float CxSkinTextBox::CharToX(int index) {
  const std::vector<float>& w = Widths();
  index = std::clamp(index, 0, static_cast<int>(w.size()) - 1);
  const float left = m_rcLayout.X;
  const float room = m_rcLayout.Width;
  switch (EffectiveAlign()) {
    case 1: return left + (room - w.back()) / 2 + w[static_cast<std::size_t>(index)];
    case 2: return left + room - w.back() + w[static_cast<std::size_t>(index)];
    default: return left + w[static_cast<std::size_t>(index)];
  }
}

// Place on screen, scrolling included: if the first visible position is at 50 and the index at 80,
// the result lies 30 inside the text area. Centred and right-aligned texts fit the box, so they
// have no scroll to subtract.
float CxSkinTextBox::ShownX(int index) {
  if (EffectiveAlign() != 0) return CharToX(index);
  return CharToX(index) - (CharToX(m_nFirstVisible) - m_rcLayout.X);
}

int CxSkinTextBox::XToChar(float x) {
  const std::vector<float>& w = Widths();
  const int length = static_cast<int>(w.size()) - 1;
  if (length == 0) return 0;
  // The caret position whose place is nearest: past the middle of a character means after it.
  const float start = ShownX(0);
  const float offset = x - start;
  // Finds the first place beyond the offset. With places 0, 10, 20 and an offset of 14 that is 20;
  // the middle is 15, so the answer is 1, while an offset of 16 gives 2.
  auto edge = std::upper_bound(w.begin(), w.end(), offset);
  if (edge == w.begin()) return 0;
  if (edge == w.end()) return length;
  const auto after = static_cast<int>(edge - w.begin());
  return offset > (*(edge - 1) + *edge) / 2 ? after : after - 1;
}

// Sets the caret and scrolls until it is in view. The anchor stays, so the caller decides whether
// the move selects (anchor kept) or not (anchor moved along).
void CxSkinTextBox::MoveCaret(int index) {
  const std::vector<float>& w = Widths();
  const int length = static_cast<int>(w.size()) - 1;
  m_nCaret = std::clamp(index, 0, length);
  m_nFirstVisible = std::clamp(m_nFirstVisible, 0, length);
  // A text that fits again, say after a deletion, goes back to being shown from its start.
  if (!Overflows()) {
    m_nFirstVisible = 0;
    return;
  }
  // Scrolls no further than needed. A caret left of the view becomes the first visible position;
  // in a box 100 wide, a caret at 130 makes the first place at or after 30 the start of the view.
  const float at = w[static_cast<std::size_t>(m_nCaret)];
  if (at < w[static_cast<std::size_t>(m_nFirstVisible)]) {
    m_nFirstVisible = m_nCaret;
  } else if (at > w[static_cast<std::size_t>(m_nFirstVisible)] + m_rcLayout.Width) {
    // The first position from which the caret fits in the box.
    m_nFirstVisible = static_cast<int>(std::lower_bound(w.begin(), w.end(), at - m_rcLayout.Width) - w.begin());
  }
}

// ---- caret timer -------------------------------------------------------------------------------------

void CxSkinTextBox::ResetCaretBlink() {
  // Starts the blink period over with the caret on, so that it stays visible while the user types
  // or moves.
  m_bCaretShown = TRUE;
  m_dLastToggle = Now();
}

void CxSkinTextBox::StartCaretTimer() {
  // A timer id other than 0 means one is running. A second one would overwrite the id, and the
  // first could then no longer be stopped.
  if (m_bCaretSuppressed || m_nCaretTimer != 0 || m_nCaretPeriod == 0) return;
  // The callback runs on the multimedia timer's own thread, not the window's. If the timer cannot
  // be made the id is 0, the same as stopped.
  m_nCaretTimer = ::timeSetEvent(m_nCaretPeriod, 0, &CxSkinTextBox::CaretTick, reinterpret_cast<DWORD_PTR>(this),
                                 TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

void CxSkinTextBox::StopCaretTimer() {
  if (const UINT id = m_nCaretTimer) {
    m_nCaretTimer = 0;
    ::timeKillEvent(id);  // returns after a running tick ended
  }
}

// Does no drawing and does not flip the caret; it passes the tick to the listener. The flip
// happens in Paint, so the caret blinks only if the ticks lead to repaints.
void CxSkinTextBox::CaretTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* box = reinterpret_cast<CxSkinTextBox*>(user);
  if (box->m_bFocused && box->m_pListener != nullptr) box->m_pListener->OnCaretTimer(box->m_strName);
}

// ---- focus -------------------------------------------------------------------------------------------

void CxSkinTextBox::ClearHintForEditing() {
  // An empty box goes through ReplaceText as well, because that also puts the normal font back if
  // the hint font is still set.
  if (IsHintShowing() || m_text.empty()) ReplaceText(u"", FALSE);
}

void CxSkinTextBox::ShowCaretBlinking() {
  if (m_bCaretSuppressed) return;
  ResetCaretBlink();
  StartCaretTimer();
}

void CxSkinTextBox::FocusBox(BOOL clearAllowed) {
  // A box that has the focus is left alone, so a second call cannot clear what was typed under
  // m_bClearOnFocus.
  if (m_bFocused) return;
  CLayerWnd::SetFocus();
  m_bFocused = TRUE;
  if (clearAllowed && m_bClearOnFocus) ReplaceText(u"", FALSE);
  ClearHintForEditing();
  ShowCaretBlinking();
}

void CxSkinTextBox::SetFocus() { FocusBox(TRUE); }

void CxSkinTextBox::FocusByKeyboard() {
  FocusBox(TRUE);
  // Taking the focus may end with the box gone or the focus elsewhere, so both are checked before
  // members are used again.
  if (!Alive() || !m_bFocused) return;
  SelectAll();
  Redraw(FALSE);
}

// Takes away the caret and the focus flag but keeps text and selection and tells no listener.
// OnWindowActivation uses it, so switching to another window and back leaves the editing where it
// was.
void CxSkinTextBox::KillFocus() {
  StopCaretTimer();
  m_bCaretShown = FALSE;
  m_bFocused = FALSE;
  Redraw(FALSE);
}

void CxSkinTextBox::OnWindowActivation(BOOL active) {
  if (!active) {
    KillFocus();
    return;
  }
  if (m_bFocused) return;
  // The flag is set here without FocusBox, so coming back to the window does not clear the text.
  m_bFocused = TRUE;
  ShowCaretBlinking();
  Redraw(FALSE);
}

void CxSkinTextBox::OnKillFocus(CLayerWnd*) {
  StopCaretTimer();
  m_bCaretShown = FALSE;
  m_bFocused = FALSE;
  // While a context menu is pending the focus loss does not end the editing: the selection must
  // last until the chosen command uses it.
  if (!m_bMenuPending) {
    // Cleared before the listener is called, so that a SetText from the handler takes effect at
    // once and drops the waiting text. FinishTyping below then has nothing left to apply.
    m_bTyped = false;
    m_nCaret = m_nAnchor = 0;
    if (!m_strHint.empty() && m_text.empty()) ReplaceText(m_strHint, FALSE);
    if (m_pListener != nullptr) {
      m_pListener->OnKillFocus(m_strName, m_text);
      // The handler may destroy the box, so no member may be touched after it without this check.
      if (!Alive()) return;
    }
    FinishTyping();
  }
  Redraw(FALSE);
}

// ---- keys --------------------------------------------------------------------------------------------

BOOL CxSkinTextBox::PreTranslateMessage(MSG* message) {
  // A read-only box consumes the messages it is given here, so neither HandleKey nor HandleChar
  // sees them.
  if (m_bReadOnly) return TRUE;
  // No caret ticks arrive while the text is changed; the timer starts again below if the box still
  // has the focus.
  if (!m_bCaretSuppressed) StopCaretTimer();
  // HandleKey deals with key presses, and what it leaves goes to HandleChar for characters and
  // input-method messages. TRUE means consumed, and a consumed key press is not translated into a
  // WM_CHAR.
  BOOL handled = HandleKey(message->message, static_cast<UINT>(message->wParam));
  if (!Alive()) return TRUE;
  if (handled) Redraw(FALSE);
  else handled = HandleChar(message->message, message->wParam, message->lParam);
  if (!Alive()) return TRUE;
  ResetCaretBlink();
  if (!m_bCaretSuppressed && m_bFocused) StartCaretTimer();
  return handled;
}

// The user is done with what they typed: the handler takes it, and then what the program set meanwhile
// shows unless the handler set the text itself.
BOOL CxSkinTextBox::ReportEnter() {
  if (m_pListener == nullptr) return FALSE;
  // A copy, because the handler may replace m_text while it still reads its argument.
  std::u16string text = m_text;
  if (m_bNatural) {
    // Leading zeros are cut from the reported text but not from the box: "007" is reported as "7".
    // For "000" the search finds nothing and the limit of size - 1 leaves one "0". An empty text
    // makes size - 1 wrap around, but the erase is then skipped.
    const std::size_t zeros = std::min(text.find_first_not_of(u'0'), text.size() - 1);
    if (text.size() > 1) text.erase(0, zeros);
  }
  m_bTyped = false;
  m_pListener->OnEnter(m_strName, text);
  if (Alive()) FinishTyping();
  return TRUE;
}

void CxSkinTextBox::ReportContextMenu(POINT at) {
  if (m_pListener == nullptr) return;
  // Stored before the call, since the listener is told just the box's name.
  m_ptContextMenu = at;
  m_pListener->OnContextMenu(m_strName);
}

BOOL CxSkinTextBox::HandleKey(UINT message, UINT key) {
  if (message != WM_KEYDOWN || !IsActive()) return FALSE;
  const int length = static_cast<int>(m_text.size());
  switch (key) {
    case VK_RETURN: return ReportEnter();
    case VK_ESCAPE:
      FinishTyping();
      return FALSE;  // Escape goes on to the window
    // Consumed without effect: a single line has nothing above or below.
    case VK_UP:
    case VK_DOWN: return TRUE;
    case VK_HOME:
    case VK_END:
    case VK_LEFT:
    case VK_RIGHT: {
      // Ctrl+Left and Ctrl+Right act like Home and End; there are no word steps.
      const bool control = KeyHeld(VK_CONTROL);
      int to = m_nCaret;
      if (key == VK_HOME || (key == VK_LEFT && control)) to = 0;
      else if (key == VK_END || (key == VK_RIGHT && control)) to = length;
      else if (key == VK_LEFT) to = std::max(0, m_nCaret - 1);
      else to = std::min(length, m_nCaret + 1);
      MoveCaret(to);
      // With Shift the anchor stays behind and the selection grows or shrinks; otherwise it
      // follows and the selection is gone.
      if (!KeyHeld(VK_SHIFT)) m_nAnchor = m_nCaret;
      ResetCaretBlink();
      return TRUE;
    }
    case VK_INSERT:
      if (KeyHeld(VK_CONTROL)) Copy();
      else if (KeyHeld(VK_SHIFT)) Paste();
      return FALSE;
    case VK_DELETE:
      if (HasSelection()) {
        DeleteSelection();
      } else if (m_nCaret < length) {
        DeleteRange(m_nCaret, m_nCaret + 1);
        // Scrolls back one position with each deletion, so that in a long text more of what lies
        // left of the view comes into sight. MoveCaret corrects the value if the caret would fall
        // outside.
        m_nFirstVisible = std::max(0, m_nFirstVisible - 1);
        MoveCaret(m_nCaret);
      }
      ResetCaretBlink();
      return TRUE;
    case VK_APPS: {
      ClearHintForEditing();
      // Set before the report, so that a focus loss caused by the menu keeps the selection. The
      // keyboard gives no pointer position, so the menu is placed at the middle of the box.
      m_bMenuPending = TRUE;
      ReportContextMenu(POINT{m_nWidth / 2, m_nHeight / 2});
      if (Alive()) m_bMenuPending = FALSE;
      return TRUE;
    }
    default: return FALSE;
  }
}

BOOL CxSkinTextBox::HandleChar(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsActive()) return FALSE;
  if (message == WM_IME_STARTCOMPOSITION || message == WM_IME_ENDCOMPOSITION) return FALSE;
  if (message == WM_IME_COMPOSITION) {
    // Without a finished result the composition is still going on and is left to default
    // processing.
    if (!(lParam & GCS_RESULTSTR)) return FALSE;
    InsertImeResult();
    return TRUE;  // consumed: default processing would type the result a second time
  }
  if (message != WM_CHAR) return FALSE;
  const auto code = static_cast<UINT>(wParam);
  if (code >= 1 && code <= kLastCommandCode) {
    switch (code) {
      case kCtrlA: SelectAll(); break;
      case kCtrlC: Copy(); break;
      case kCtrlX:
        // Copy refuses a password, so cutting one would delete text without putting it on the
        // clipboard.
        if (m_bPassword || !HasSelection()) break;
        Copy();
        DeleteSelection();
        Redraw(FALSE);
        break;
      case kBackspace:
        if (HasSelection()) {
          DeleteSelection();
        } else if (m_nCaret > 0) {
          // The anchor first holds the place the caret has to go to; MoveCaret then brings the
          // caret there, and the two are equal again.
          m_nAnchor = m_nCaret - 1;
          DeleteRange(m_nCaret - 1, m_nCaret);
          m_nFirstVisible = std::max(0, m_nFirstVisible - 1);
          MoveCaret(m_nAnchor);
        }
        ResetCaretBlink();
        Redraw(FALSE);
        break;
      case kCarriageReturn: ReportEnter(); return TRUE;
      case kCtrlV:
        if (Paste()) Redraw(FALSE);
        break;
      default: break;
    }
    return TRUE;
  }
  if (IsRefusedCode(code) || code > 0xFFFF) return TRUE;
  const auto c = static_cast<char16_t>(code);
  if (!PassesFilters(c) || m_bReadOnly || static_cast<int>(m_text.size()) >= m_nMaxLength) return TRUE;
  // A typed character replaces the selection; the caret is then at the gap, where the insertion
  // goes.
  if (HasSelection()) DeleteSelection();
  if (!InsertText(m_nCaret, std::u16string(1, c))) return TRUE;
  MoveCaret(m_nCaret + 1);
  m_nAnchor = m_nCaret;
  ResetCaretBlink();
  Redraw(FALSE);
  return TRUE;
}

std::u16string CxSkinTextBox::ReadImeResult() {
  CWnd* owner = GetOwnerWnd();
  HWND window = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
  HIMC context = ::ImmGetContext(window);
  if (context == nullptr) return {};
  std::u16string result;
  // Called without a buffer, the function returns the size in bytes, not characters: 10 bytes are
  // 5 units.
  const LONG bytes = ::ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
  if (bytes > 0) {
    const std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(char16_t), kImeResultLimit);
    result.assign(wanted, u'\0');
    const LONG got = ::ImmGetCompositionStringW(context, GCS_RESULTSTR, result.data(),
                                                static_cast<DWORD>(wanted * sizeof(char16_t)));
    // The second call returns the bytes it copied, or a negative error code. The result is cut to
    // what arrived, and an error gives an empty text.
    result.resize(got > 0 ? std::min(wanted, static_cast<std::size_t>(got) / sizeof(char16_t)) : 0);
  }
  ::ImmReleaseContext(window, context);
  return result;
}

void CxSkinTextBox::InsertImeResult() {
  std::u16string result = ReadImeResult();
  if (result.empty() || m_bReadOnly || !PassesFilters(result) ||
      std::any_of(result.begin(), result.end(), IsControlCharacter))
    return;
  const int length = static_cast<int>(m_text.size());
  // A result that is too long is cut to fit, unlike a paste, which is refused. With a maximum of
  // 10 and 7 in the box, a result of 5 is cut to 3. A text set by the program may exceed the
  // maximum, and the room is then 0.
  const int room = std::max(0, std::min(m_nMaxLength, kMaxTextBoxText) - length);
  if (room == 0) return;
  if (static_cast<int>(result.size()) > room) result.resize(static_cast<std::size_t>(room));
  if (!InsertText(m_nCaret, result)) return;
  MoveCaret(m_nCaret + static_cast<int>(result.size()));
  m_nAnchor = m_nCaret;
  Redraw(FALSE);
}

// ---- clipboard ---------------------------------------------------------------------------------------

void CxSkinTextBox::Copy() {
  if (!HasSelection() || m_bPassword) return;
  const auto low = static_cast<std::size_t>(std::min(m_nCaret, m_nAnchor));
  const auto high = static_cast<std::size_t>(std::max(m_nCaret, m_nAnchor));
  if (!::OpenClipboard(nullptr)) return;
  if (::EmptyClipboard()) {
    const std::size_t count = high - low;
    // One unit more than the selection, for the closing NUL. The clipboard requires a movable
    // block.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, (count + 1) * sizeof(char16_t));
    auto* data = block != nullptr ? static_cast<char16_t*>(::GlobalLock(block)) : nullptr;
    if (data != nullptr) {
      std::copy_n(m_text.data() + low, count, data);
      data[count] = u'\0';
      ::GlobalUnlock(block);
      if (::SetClipboardData(CF_UNICODETEXT, block) != nullptr) block = nullptr;  // the clipboard's now
    }
    // Still set here if locking failed or the clipboard did not take the block, so it is freed.
    // After a successful hand-over it must not be.
    if (block != nullptr) ::GlobalFree(block);
  }
  ::CloseClipboard();
}

BOOL CxSkinTextBox::CanPaste() { return ::IsClipboardFormatAvailable(CF_UNICODETEXT); }

BOOL CxSkinTextBox::Paste() {
  if (m_bReadOnly || !::OpenClipboard(nullptr)) return FALSE;
  std::u16string pasted;
  bool read = false;
  if (HANDLE block = ::GetClipboardData(CF_UNICODETEXT)) {
    // Another program's data: at most the block's size, up to its first NUL if it has one.
    const SIZE_T units = ::GlobalSize(block) / sizeof(char16_t);
    if (const auto* data = static_cast<const char16_t*>(::GlobalLock(block))) {
      const char16_t* end = std::find(data, data + units, u'\0');
      try {
        pasted.assign(data, end);
        read = true;
      } catch (const std::bad_alloc&) {
      }
      ::GlobalUnlock(block);
    }
  }
  ::CloseClipboard();
  if (!read || pasted.empty()) return FALSE;
  // A paste is taken whole or not at all: a text with a line break in it is refused, not
  // shortened.
  if (std::any_of(pasted.begin(), pasted.end(), IsRefusedInPaste) || !PassesFilters(pasted)) return FALSE;
  const std::size_t selected = static_cast<std::size_t>(std::abs(m_nCaret - m_nAnchor));
  // The length after the paste, worked out before anything changes: 8 units with 3 selected and 5
  // pasted make 10. A refused paste therefore leaves the selection in place.
  const std::size_t after = m_text.size() - selected + pasted.size();
  if (after > static_cast<std::size_t>(m_nMaxLength) || after > static_cast<std::size_t>(kMaxTextBoxText)) return FALSE;
  DeleteSelection();
  if (!InsertText(m_nCaret, pasted)) return FALSE;
  MoveCaret(m_nCaret + static_cast<int>(pasted.size()));
  m_nAnchor = m_nCaret;
  return TRUE;
}

// Runs an edit command by name. The result tells whether it applied; an unknown name, or a cut
// with nothing selected, gives FALSE.
BOOL CxSkinTextBox::ExecuteCommand(const std::u16string& name) {
  BOOL result = FALSE;
  if (name == kTextBoxCut) {
    if (HasSelection() && !m_bPassword) {
      Copy();
      DeleteSelection();
      result = TRUE;
    }
  } else if (name == kTextBoxCopy) {
    if (HasSelection() && !m_bPassword) {
      Copy();
      result = TRUE;
    }
  } else if (name == kTextBoxPaste) {
    result = Paste();
  } else if (name == kTextBoxDelete) {
    if (HasSelection()) {
      DeleteSelection();
      result = TRUE;
    }
  } else if (name == kTextBoxSelectAll) {
    SelectAll();
    result = TRUE;
  }
  // The menu may have taken the focus, so it is fetched back. FALSE keeps m_bClearOnFocus from
  // emptying the text the command has just worked on.
  FocusBox(FALSE);
  ResetCaretBlink();
  Redraw(FALSE);
  return result;
}

// ---- mouse -------------------------------------------------------------------------------------------

BOOL CxSkinTextBox::HandleMouse(UINT message, POINT point) {
  if (!IsActive()) return FALSE;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      // Pointer moves count while the left button is held, between button down and button up.
      if (message == WM_MOUSEMOVE && !m_bSelecting) return FALSE;
      if (message == WM_LBUTTONDOWN) m_bSelecting = TRUE;
      MoveCaret(XToChar(static_cast<float>(point.x)));
      // The press sets both ends of the selection; the moves that follow shift the caret alone,
      // and the span between them is selected.
      if (message == WM_LBUTTONDOWN) m_nAnchor = m_nCaret;
      ResetCaretBlink();
      return TRUE;
    }
    case WM_LBUTTONUP: m_bSelecting = FALSE; return TRUE;
    case WM_LBUTTONDBLCLK: SelectAll(); return TRUE;
    // Marked on the press already, so that a focus loss before the button is released keeps the
    // selection for the menu.
    case WM_RBUTTONDOWN: m_bMenuPending = TRUE; return TRUE;
    case WM_RBUTTONUP:
      // The hint goes before the menu opens, so that its commands do not treat the hint as text.
      if (IsHintShowing() || m_text.empty()) {
        ReplaceText(u"", FALSE);
        Redraw(FALSE);
      }
      ReportContextMenu(point);
      if (Alive()) m_bMenuPending = FALSE;
      return TRUE;
    default: return FALSE;
  }
}

// The left-button and move handlers share one order: stop the caret ticks, change the state,
// redraw, start the ticks again if the box still has the focus, then call the base class. A
// read-only box returns before any of this, base class included.
#define CV_TEXTBOX_LEFT_MOUSE(Operation, Message)          \
  void CxSkinTextBox::Operation(UINT flags, POINT point) { \
    if (m_bReadOnly) return;                                \
    SetHandCursor(TRUE);                                    \
    if (!m_bCaretSuppressed) StopCaretTimer();              \
    HandleMouse(Message, point);                            \
    Redraw(FALSE);                                          \
    if (!m_bCaretSuppressed && m_bFocused) {                \
      ResetCaretBlink();                                    \
      StartCaretTimer();                                    \
    }                                                       \
    CxSkinCtrl::Operation(flags, point);                    \
  }

CV_TEXTBOX_LEFT_MOUSE(OnLButtonDown, WM_LBUTTONDOWN)
CV_TEXTBOX_LEFT_MOUSE(OnMouseMove, WM_MOUSEMOVE)
CV_TEXTBOX_LEFT_MOUSE(OnLButtonUp, WM_LBUTTONUP)
CV_TEXTBOX_LEFT_MOUSE(OnLButtonDblClk, WM_LBUTTONDBLCLK)
#undef CV_TEXTBOX_LEFT_MOUSE

void CxSkinTextBox::OnRButtonDown(UINT, POINT point) {
  if (!m_bReadOnly) HandleMouse(WM_RBUTTONDOWN, point);
}

void CxSkinTextBox::OnRButtonUp(UINT, POINT point) {
  if (!m_bReadOnly) HandleMouse(WM_RBUTTONUP, point);
}

void CxSkinTextBox::OnMouseOut(UINT, POINT) {
  SetHandCursor(FALSE);
  m_bHover = FALSE;
}

// ---- painting ----------------------------------------------------------------------------------------

void CxSkinTextBox::Paint(CDC* dc, const RECT*) {
  if (!IsVisible()) return;
  // Unlocked by hand at the end, so a return added in between would leave the lock held.
  m_paintLock.Lock();
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
  const BOOL enabled = IsEnabled(TRUE);
  if (m_pBackground) DrawImageStretch(&graphics, m_pBackground.get(), LogicalRect(), 0, m_nTransparency, !enabled);

  // Moving the caret to where it is checks it and the scroll position against the present widths,
  // which may have changed with the text, font or size since the last move.
  MoveCaret(m_nCaret);
  const float top = m_rcLayout.Y;
  const float height = m_rcLayout.Height;
  if (HasSelection()) {
    const float a = ShownX(std::min(m_nCaret, m_nAnchor));
    const float b = ShownX(std::max(m_nCaret, m_nAnchor));
    // The selection may start left of the view or end right of it, so the band is cut to the text
    // area.
    const float left = std::max(a, m_rcLayout.X);
    const Gdiplus::RectF band(left, top, std::min(b, m_rcLayout.GetRight()) - left, height);
    const Gdiplus::SolidBrush selection{Gdiplus::Color(m_crSelection)};
    graphics.FillRectangle(&selection, band);
  }
  if (m_pFont && m_pFormat) {
    const std::u16string shown = ShownText();
    const int align = EffectiveAlign();
    m_pFormat->SetAlignment(static_cast<Gdiplus::StringAlignment>(align));
    const Gdiplus::SolidBrush brush{Gdiplus::Color(enabled ? m_crForeground : m_crDisabledForeground)};
    // Left-aligned text is drawn from the first visible character, which puts that character at
    // the left edge, where ShownX expects it. Other alignments occur when the whole text fits.
    const std::size_t first = static_cast<std::size_t>(align == 0 ? m_nFirstVisible : 0);
    // The typographic format does not clip, and a whole-window paint has no clip of its own: a long
    // text would run on past the box, to stay there after the box's own redraws.
    graphics.IntersectClip(Gdiplus::RectF(m_rcLayout.X, 0.0f, m_rcLayout.Width, static_cast<float>(m_nHeight)));
    if (first < shown.size())
      graphics.DrawString(shown.c_str() + first, static_cast<INT>(shown.size() - first), m_pFont.get(), m_rcLayout,
                          m_pFormat.get(), &brush);
  }
  // The flip depends on the time passed, not on the number of paints, so extra redraws do not make
  // the caret blink faster.
  if (m_nCaretTimer != 0 && Now() - m_dLastToggle >= m_dBlinkPeriod) {
    m_bCaretShown = !m_bCaretShown;
    m_dLastToggle = Now();
  }
  // The caret is held one pixel inside the right edge, or it would fall outside the clip at the
  // end of a text that fills the box.
  if (m_bFocused && m_bCaretShown && !m_bCaretSuppressed) {
    // On whole pixels, so that the caret is one crisp pixel wide.
    const float x = std::clamp(std::floor(ShownX(m_nCaret)), m_rcLayout.X, m_rcLayout.GetRight() - 1.0f);
    const Gdiplus::SolidBrush caret{Gdiplus::Color(m_crCaret)};
    graphics.FillRectangle(&caret, x, top, 1.0f, height);
  }
  m_paintLock.Unlock();
}
