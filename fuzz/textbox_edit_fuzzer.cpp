// Bytes as a user's session with four edit boxes of a shown skinned window, one per filter mode
// (plain, numbers only, digits only, read-only; the plain one a password box every other input):
// typed characters, keys with modifiers, pastes of another program's clipboard data (any bytes, not
// terminated), input-method results, SetText, context-menu commands, clicks and focus changes, from
// an empty clipboard. Afterwards every box holds at most 65534 characters, its caret and anchor lie
// within its text, and the window paints. The input is read in the order written, so both builds play
// the same session.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gdiplus/gdiplus.h"
#include "skin/SkinTextBox.h"
#include "uitest/Builder.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"
#include "win32/clipboard.h"
#include "win32/desktop.h"

namespace {

constexpr int kBoxes = 4;
constexpr UINT kKeys[] = {VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_DELETE, VK_BACK, VK_RETURN, VK_INSERT,
                          VK_APPS, VK_UP,    'A',     'C',    'V',       'X',     VK_SPACE, '7'};
constexpr const char16_t* kCommands[] = {kTextBoxCut, kTextBoxCopy, kTextBoxPaste, kTextBoxDelete, kTextBoxSelectAll,
                                         u"TextBox_None"};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "textbox_edit: %s\n", what);
  std::abort();
}

// Reads the input front to back; past its end every read gives 0. Every read is a statement of its
// own (never two in one expression, whose order C++ leaves to the compiler), so an input the
// libFuzzer build found plays the same session in the replay build.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Low byte first.
  std::uint16_t Word() {
    const unsigned low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::u16string Units(std::size_t count) {
    std::u16string out;
    for (std::size_t i = 0; i < count && More(); ++i) out += static_cast<char16_t>(Word());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every input starts with an empty clipboard: what an earlier one copied must not reach this one's
// pastes, or an input found after others would not play the same session alone.
void EmptyTheClipboard() {
  if (!OpenClipboard(nullptr)) Fail("the clipboard is held");
  EmptyClipboard();
  CloseClipboard();
}

// Another program's clipboard data: exactly these bytes, no terminating NUL.
void OfferRaw(Reader& in) {
  const std::size_t units = in.Byte();
  const std::size_t bytes = units * 2 + in.Byte() % 2;
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes == 0 ? 1 : bytes);
  if (auto* data = static_cast<std::uint8_t*>(GlobalLock(block))) {
    for (std::size_t i = 0; i < bytes; ++i) data[i] = in.Byte();
    GlobalUnlock(block);
  }
  if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) GlobalFree(block);
  CloseClipboard();
}

void Key(UINT key, unsigned modifiers) {
  const UINT held[] = {VK_SHIFT, VK_CONTROL};
  for (int i = 0; i < 2; ++i)
    if (modifiers & (1u << i)) wwin::InjectKey(held[i], true);
  wwin::InjectKey(key, true);
  wwin::InjectKey(key, false);
  for (int i = 1; i >= 0; --i)
    if (modifiers & (1u << i)) wwin::InjectKey(held[i], false);
  uitest::Pump();
}

void Check(CxSkinTextBox* box) {
  const int length = static_cast<int>(box->GetText().size());
  if (length > kMaxTextBoxText) Fail("text beyond the limit");
  if (box->Caret() < 0 || box->Caret() > length || box->Anchor() < 0 || box->Anchor() > length)
    Fail("caret or anchor outside the text");
  if (box->FirstVisible() < 0 || box->FirstVisible() > length) Fail("scrolled outside the text");
}

// With CORVANE_FUZZ_REPORT set, what the session left in each box, one "report" line each: a saved
// input must leave the same in the replay build as in the libFuzzer build.
void Report(const std::array<CxSkinTextBox*, kBoxes>& boxes) {
  if (std::getenv("CORVANE_FUZZ_REPORT") == nullptr) return;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    std::printf("report box %zu caret %d anchor %d text", i, boxes[i]->Caret(), boxes[i]->Anchor());
    for (char16_t unit : boxes[i]->GetText()) std::printf(" %04x", static_cast<unsigned>(unit));
    std::printf("\n");
  }
  std::fflush(stdout);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ULONG_PTR token = 0;
  static const bool ready = [] {
    Gdiplus::GdiplusStartupInput input;
    return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  }();
  if (!ready) Fail("no drawing layer");
  EmptyTheClipboard();
  Reader in(data, size);
  const int maxLength = static_cast<int>(in.Word()) * 2 - 1000;  // negative to past the limit
  const bool password = (in.Byte() & 1) != 0;
  {
    uitest::SkinWindow window(320, 200);
    window.dialog->m_pEventSink = new RecordingHandler(u"Dialog");
    std::array<CxSkinTextBox*, kBoxes> boxes{};
    for (int i = 0; i < kBoxes; ++i) {
      boxes[static_cast<std::size_t>(i)] = window.Add<CxSkinTextBox>(
          nullptr, 10 + i,
          {[&](CxSkinTextBox& x) { x.SetName(u"Box"); }, [&](CxSkinTextBox& x) { x.SetLeft(10); },
           [&](CxSkinTextBox& x) { x.SetTop(10 + 40 * i); }, [](CxSkinTextBox& x) { x.SetWidth(200); },
           [](CxSkinTextBox& x) { x.SetHeight(24); }, [&](CxSkinTextBox& x) { x.SetMaxLength(maxLength); },
           [&](CxSkinTextBox& x) { x.SetTextHAlign(i % 3); }, [&](CxSkinTextBox& x) { x.SetInputHintText(u"Hint"); },
           [&](CxSkinTextBox& x) {
             x.SetNumberOnly(i == 1);
             x.SetNatural(i == 2);
             x.SetReadOnly(i == 3);
             x.SetPassword(i == 0 && password);
           }});
      if (boxes[static_cast<std::size_t>(i)] == nullptr) Fail("a box was not made");
    }
    window.Show();
    CxSkinTextBox* focus = boxes[0];
    focus->SetFocus();
    while (in.More()) {
      switch (in.Byte() % 8) {
        case 0: wwin::InjectChar(static_cast<WCHAR>(in.Word())); uitest::Pump(); break;
        case 1: {
          const UINT key = kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])];
          Key(key, in.Byte() % 4);
          break;
        }
        case 2: OfferRaw(in); Key('V', 2); break;
        case 3: {
          const std::size_t low = in.Byte();
          wwin::InjectImeResult(in.Units(low + 2u * in.Byte()));
          uitest::Pump();
          break;
        }
        case 4:
          focus = boxes[in.Byte() % kBoxes];
          focus->SetFocus();
          break;
        case 5: {
          const std::u16string text = in.Units(in.Byte());
          focus->SetText(text, in.Byte() & 1);
          break;
        }
        case 6: focus->ExecuteCommand(kCommands[in.Byte() % (sizeof kCommands / sizeof kCommands[0])]); break;
        default: {
          const POINT at = window.ScreenPoint(focus, POINT{static_cast<LONG>(in.Byte()), 12});
          wwin::InjectClick(at.x, at.y, wwin::Button::Left);
          uitest::Pump();
          break;
        }
      }
    }
    for (CxSkinTextBox* box : boxes) Check(box);
    Report(boxes);
    window.dialog->CLayerWnd::Invalidate(TRUE);  // every box paints
  }
  uitest::Pump();
  if (CLayerWnd::LiveCount() != 0) Fail("a layer outlived its window");
  return 0;
}
