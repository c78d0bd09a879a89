// One frame of the panel flip: the software Direct3D renders both passes, the frame is read back,
// composed into the layered window with the overlay and presented. The flip runs twelve of them on the
// user-interface thread, which they block: at the 490 x 66 of the main window's side panels, and at
// 800 x 600 to see how the cost grows with the panels. Counter time_per_pixel: time per panel pixel.

#include <memory>

#include "bench_support.h"
#include "d3d9/control.h"
#include "gdiplus/gdiplus.h"
#include "skin/PanelFlip3D.h"
#include "skin/SkinPanel.h"
#include "uitest/Builder.h"
#include "uitest/Pump.h"

namespace {

constexpr int kMargin = 20;
constexpr int kAngle = 42;

Gdiplus::Bitmap* Checker(int w, int h, Gdiplus::ARGB a, Gdiplus::ARGB b) {
  auto* bitmap = new Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, Gdiplus::Color(((x / 8 + y / 8) % 2) ? a : b));
  return bitmap;
}

void BM_FlipFrame(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  ULONG_PTR gdiplus = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
  wd3d::RegisterLibrary();
  {
    uitest::SkinWindow window(w + 2 * kMargin, h + 2 * kMargin);
    const auto panel = [&](Gdiplus::ARGB a, Gdiplus::ARGB b) {
      auto* p = window.Add<CxSkinPanel>(nullptr, 1, {[](CxSkinPanel& c) { c.SetLeft(kMargin); }, [](CxSkinPanel& c) { c.SetTop(kMargin); },
                                                     [=](CxSkinPanel& c) { c.SetWidth(w); }, [=](CxSkinPanel& c) { c.SetHeight(h); }});
      p->SetBackgroundBitmap(Checker(w, h, a, b));
      return p;
    };
    CxSkinPanel* flat = panel(0xFF2A5DB0, 0xFFE8EEF6);
    CxSkinPanel* turning = panel(0xFFD9772B, 0xFF3A1F0C);
    window.Show();
    CPanelFlip3D flip;
    flip.SetPanels(flat, turning);
    if (!flip.Init()) {
      state.SkipWithError("the flip did not initialise");
    } else {
      for (auto _ : state) benchmark::DoNotOptimize(flip.RenderFrame(kAngle));
      state.counters["time_per_pixel"] = benchmark::Counter(static_cast<double>(state.iterations()) * w * h,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    flip.Release();
  }
  uitest::Pump();
  Gdiplus::GdiplusShutdown(gdiplus);
}
BENCHMARK(BM_FlipFrame)->Args({490, 66})->Args({800, 600})->Unit(benchmark::kMillisecond);

}  // namespace
