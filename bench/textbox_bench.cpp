// The edit box's hit test in a long text: a click in a 60,000-character line is one lookup in the
// caret positions laid out once per text change; the change itself (one layout) is measured apart.

#include <string>

#include "bench_support.h"
#include "skin/SkinTextBox.h"

namespace {

constexpr int kLongText = 60000;

// An edit box of 400 x 24 holding the long text, laid out once.
struct LongBox {
  LongBox() {
    IxSkinCtrl* ctrl = &box;
    ctrl->SetWidth(400);
    ctrl->SetHeight(24);
    box.SetMaxLength(kMaxTextBoxText);
    static_cast<IxSkinObject*>(&box)->Create();
    box.SetText(std::u16string(kLongText, u'w'), FALSE);
    box.MoveCaret(kLongText / 2);  // scrolled into the middle
  }
  CxSkinTextBox box;
};

void BM_TextBoxClickInLongText(benchmark::State& state) {
  LongBox fixture;
  float x = 10;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.box.XToChar(x));
    x = x > 390 ? 10 : x + 7;
  }
}
BENCHMARK(BM_TextBoxClickInLongText);

void BM_TextBoxLayoutOfLongText(benchmark::State& state) {
  LongBox fixture;
  std::u16string text(kLongText, u'w');
  for (auto _ : state) {
    text[0] = text[0] == u'w' ? u'v' : u'w';  // a change: the next lookup lays the text out again
    fixture.box.SetText(text, FALSE);
    benchmark::DoNotOptimize(fixture.box.XToChar(200));
  }
}
BENCHMARK(BM_TextBoxLayoutOfLongText)->Unit(benchmark::kMillisecond);

}  // namespace
