// The three-dimensional flip through the present observer: its frames and angles, the constant alpha,
// the first and last frames against the panels' own renders, the overlay, abandoned frames, the Init
// failures with everything released, a second flip of another size, panels inside a panel.

#include <array>
#include <memory>
#include <vector>

#include "ControlFixture.h"
#include "d3d9/control.h"
#include "gdiplus/control.h"
#include "skin/PanelFlip3D.h"
#include "skin/SkinPanel.h"
#include "skin/SkinStatic.h"
#include "win32/module.h"

namespace {

// The value is a percentage: 255 * (100 - 20) / 100 = 204, the alpha that the first test expects
// on each frame.
constexpr int kTransparency = 20;  // constant alpha 204
// Several numbers below follow from this rectangle: the texture limits 244, 245, 32 and 33 in the
// Init cases, column 150 near its horizontal middle, and the overlay that straddles its right
// edge. Change them together.
constexpr RECT kPanels{30, 40, 275, 73};  // 245 x 33 in the window, the aspect the flip was made for
constexpr Gdiplus::ARGB kOverlayColour = 0xFF20A040;

// A checker board of two colours in cells of `cw` x `ch` pixels, so that any stretch or shift shows.
Gdiplus::Bitmap* Checker(int w, int h, Gdiplus::ARGB a, Gdiplus::ARGB b, int cw, int ch) {
  // The bitmap is a heap object; PanelAt hands it on to the panel and keeps no pointer. Cells
  // whose column and row numbers add up to an odd number get `a`: with cells of 7 x 4, pixel (7,
  // 0) gives 1 + 0 and takes `a`, pixel (7, 4) gives 1 + 1 and takes `b`. With a width of 0 no
  // pixel is set.
  auto* bitmap = new Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, Gdiplus::Color((x / cw + y / ch) % 2 ? a : b));
  return bitmap;
}

// Pixels of a picture within a rectangle equal those of another, or the first that differs.
testing::AssertionResult SameIn(const wgdi::Picture& a, const wgdi::Picture& b, const RECT& r) {
  // The sizes are compared first, so that one coordinate means the same place in both pictures.
  // The right and bottom edges of `r` are excluded, and an empty rectangle succeeds without
  // comparing a pixel.
  if (a.width != b.width || a.height != b.height) return testing::AssertionFailure() << "sizes differ";
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x)
      if (a.At(x, y) != b.At(x, y))
        return testing::AssertionFailure() << "differs at " << x << ", " << y << ": " << std::hex << a.At(x, y)
                                           << " / " << b.At(x, y);
  return testing::AssertionSuccess();
}

// Records what the window presents. Build makes the window and the panels, OwnRender yields the
// pictures to compare with, and Flip yields the frames of one flip; the last two clear `presents`
// first, so each result holds only its own presents.
class FlipTest : public ControlTest {
 protected:
  // A forward flip ends with only `flat` showing, a backward one with only `turning`. The order
  // matters for SetPanels, which takes the flat panel first.
  struct Pair {
    CxSkinPanel* flat = nullptr;
    CxSkinPanel* turning = nullptr;
  };

  void SetUp() override {
    ControlTest::SetUp();
    wgdi::SetPresentObserver([this](const wgdi::Presented& p) {
      // `window` is tested because the observer is set for the whole life of the fixture, and the
      // handle comparison leaves out presents of other windows.
      if (window && p.window == window->dialog->m_hWnd) presents.push_back(p);
    });
  }
  void TearDown() override {
    // The observer captures `this`, so it is removed before the base class tears down; a present
    // made during that teardown then no longer reaches the fixture.
    wgdi::SetPresentObserver(nullptr);
    ControlTest::TearDown();
  }

  // A fresh window (transparency 20) with the pair at `place` (root coordinates), directly on the
  // window or inside a container panel, the turning panel shown, and the overlay above them.
  void Build(const RECT& place, bool nested) {
    // A second Build in one test destroys the previous window, after the new one is constructed.
    // The panel and overlay pointers are then set anew, so a flip made for the old panels must be
    // gone by that time.
    window = std::make_unique<uitest::SkinWindow>(kWidth, kHeight, Skin(testskin::kDialogBackgroundFile));
    window->dialog->m_pEventSink = new RecordingHandler(u"Dialog");
    window->dialog->SetTransparency(kTransparency, FALSE);
    IxSkinObject* owner = nullptr;
    RECT at = place;
    if (nested) {
      // The container reaches 20 pixels left of, 30 above and 10 beyond the pair on the other two
      // sides: for kPanels it is {10, 10, 285, 83}.
      owner = PanelAt(nullptr, RECT{place.left - 20, place.top - 30, place.right + 10, place.bottom + 10}, nullptr);
      // A child's rectangle counts from its owner's corner, so kPanels becomes {20, 30, 265, 63}.
      // In the window the pair stays at the same pixels, which lets nested and direct panels share
      // the same checks.
      OffsetRect(&at, -(place.left - 20), -(place.top - 30));
    }
    const int w = at.right - at.left, h = at.bottom - at.top;
    // The two boards differ in cell size as well as in colours, so a picture of one panel cannot
    // pass for the other.
    pair.flat = PanelAt(owner, at, Checker(w, h, 0xFF2A5DB0, 0xFFE8EEF6, 7, 4));
    pair.turning = PanelAt(owner, at, Checker(w, h, 0xFFD9772B, 0xFF3A1F0C, 5, 3));
    // The overlay covers columns 250 to 289 and rows 34 to 53. With kPanels it lies partly over
    // the panels and partly outside them, so both kinds of background are tested under it.
    overlay = window->Add<CxSkinStatic>(nullptr, 9, {[](CxSkinStatic& s) { s.SetLeft(250); }, [](CxSkinStatic& s) { s.SetTop(34); },
                                                     [](CxSkinStatic& s) { s.SetWidth(40); }, [](CxSkinStatic& s) { s.SetHeight(20); },
                                                     [](CxSkinStatic& s) { s.SetBackground(kOverlayColour); }});
    pair.flat->SetVisible(FALSE, FALSE);
    Show();
  }

  CxSkinPanel* PanelAt(IxSkinObject* owner, const RECT& r, Gdiplus::Bitmap* background) {
    auto* p = window->Add<CxSkinPanel>(owner, 1, {[&](CxSkinPanel& c) { c.SetLeft(r.left); }, [&](CxSkinPanel& c) { c.SetTop(r.top); },
                                                  [&](CxSkinPanel& c) { c.SetWidth(r.right - r.left); },
                                                  [&](CxSkinPanel& c) { c.SetHeight(r.bottom - r.top); }});
    if (background != nullptr) p->SetBackgroundBitmap(background);
    return p;
  }

  // What the window shows with only `shown` of the two panels visible (a whole repaint).
  wgdi::Picture OwnRender(CLayerWnd* shown, CLayerWnd* hidden) {
    // The visibility stays as it is set here, so the last call before a flip decides which panel
    // is showing when the flip starts. The tests end with the turning panel before a forward flip
    // and with the flat one before a backward flip.
    hidden->SetVisible(FALSE, FALSE);
    shown->SetVisible(TRUE, FALSE);
    presents.clear();
    window->dialog->CLayerWnd::Invalidate(TRUE);
    // `back` needs at least one present, so this relies on Invalidate having presented the window
    // before it returns.
    return presents.back().picture;
  }

  // The presents of one flip.
  std::vector<wgdi::Presented> Flip(CPanelFlip3D& flip, BOOL forward) {
    presents.clear();
    flip.Flip(forward);
    // The frames are moved out and `presents` is left empty. They are read right after the call,
    // so Flip must have shown its last frame when it returns.
    return std::exchange(presents, {});
  }

  Pair pair;
  CxSkinStatic* overlay = nullptr;
  std::vector<wgdi::Presented> presents;
};

TEST_F(FlipTest, EachWayPresentsTwelveFramesAtItsAnglesWithTheWindowsConstantAlpha) {
  // Forward goes in four steps of 3, seven of 10 and a last one of 8 up to 90. Backward starts at
  // 80, because 90 was already shown, and slows down to steps of 3 from 10 until the last step of
  // 1.
  EXPECT_EQ(CPanelFlip3D::Angles(TRUE), (std::array<int, 12>{3, 6, 9, 12, 22, 32, 42, 52, 62, 72, 82, 90}));
  EXPECT_EQ(CPanelFlip3D::Angles(FALSE), (std::array<int, 12>{80, 70, 60, 50, 40, 30, 20, 10, 7, 4, 1, 0}));
  Build(kPanels, false);
  CPanelFlip3D flip;
  flip.SetPanels(pair.flat, pair.turning);
  flip.SetOverlayLayer(overlay);
  ASSERT_TRUE(flip.Init());
  EXPECT_TRUE(flip.Init());  // already initialised
  for (const BOOL forward : {TRUE, FALSE}) {
    const std::vector<wgdi::Presented> frames = Flip(flip, forward);
    ASSERT_EQ(frames.size(), 12u);
    for (const wgdi::Presented& f : frames) EXPECT_EQ(f.constantAlpha, 204);
  }
}

TEST_F(FlipTest, FirstAndLastFramesMatchThePanelsOwnRendersWithTheOverlayOnEveryFrame) {
  struct Case {
    const char* name;
    bool nested;
    // Makes the surface rows longer than their pixels need. A copy that took the row length from
    // the panel's width would then shear the picture.
    UINT extraPitch;
  };
  for (const Case c : {Case{"panels on the window", false, 0}, Case{"panels inside a panel", true, 0},
                       Case{"surfaces with rows wider than the panels", false, 7}}) {
    SCOPED_TRACE(c.name);
    // Set before Init, since Init creates the surfaces that the pitch applies to.
    wd3d::SetExtraPitch(c.extraPitch);
    Build(kPanels, c.nested);
    const wgdi::Picture flatShown = OwnRender(pair.flat, pair.turning);
    const wgdi::Picture turningShown = OwnRender(pair.turning, pair.flat);
    CPanelFlip3D flip;
    flip.SetPanels(pair.flat, pair.turning);
    flip.SetOverlayLayer(overlay);
    ASSERT_TRUE(flip.Init());
    const std::vector<wgdi::Presented> forward = Flip(flip, TRUE);
    const std::vector<wgdi::Presented> backward = Flip(flip, FALSE);
    ASSERT_EQ(forward.size(), 12u);
    ASSERT_EQ(backward.size(), 12u);
    const RECT all{0, 0, kWidth, kHeight};
    // Turned away completely only the flat panel shows; turned back, exactly the turning one.
    EXPECT_TRUE(SameIn(forward.back().picture, flatShown, all));
    EXPECT_TRUE(SameIn(backward.back().picture, turningShown, all));
    // At 3 degrees the turning panel has shrunk off the panels' left column; its middle still shows.
    const wgdi::Picture& first = forward.front().picture;
    // (40 + 73) / 2 = 56, a row near the axis, where the turning panel still shows at steep
    // angles. The pixel at 150 is compared with a tolerance of 8, because there the panel is drawn
    // turned and not copied.
    const LONG middle = (kPanels.top + kPanels.bottom) / 2;
    EXPECT_TRUE(SameIn(first, flatShown, RECT{kPanels.left, middle, kPanels.left + 1, middle + 1}));
    EXPECT_TRUE(Near(first.At(150, middle), turningShown.At(150, middle), 8));
    // At 80 degrees the turning panel is a thin band about the middle: the top row shows the flat one.
    EXPECT_TRUE(SameIn(backward.front().picture, flatShown, RECT{kPanels.left, kPanels.top, kPanels.right, kPanels.top + 1}));
    // Outside the panels nothing changes, and the overlay lies over every frame.
    RECT overlayRect;
    overlay->GetRectInRoot(&overlayRect);
    for (const auto* frames : {&forward, &backward})
      for (const wgdi::Presented& f : *frames) {
        // The overlay is opaque, so its pixels do not depend on which panel lies beneath. One
        // reference picture therefore serves for the frames of both directions.
        EXPECT_TRUE(SameIn(f.picture, turningShown, overlayRect));
        // 40 - 6 = 34, the overlay's top row: rows 0 to 33 hold only the window's background.
        EXPECT_TRUE(SameIn(f.picture, turningShown, RECT{0, 0, kWidth, kPanels.top - 6}));
      }
  }
}

TEST_F(FlipTest, ASecondFlipOfPanelsOfAnotherSizeRendersWithItsOwnProjection) {
  Build(kPanels, false);
  {
    // The inner scope destroys this flip before the next Build replaces the window and the panels
    // it was given.
    CPanelFlip3D first;
    first.SetPanels(pair.flat, pair.turning);
    ASSERT_TRUE(first.Init());
    Flip(first, FALSE);
  }
  Build(RECT{40, 30, 160, 120}, false);  // 120 x 90: another aspect
  const wgdi::Picture turningShown = OwnRender(pair.turning, pair.flat);
  const wgdi::Picture flatShown = OwnRender(pair.flat, pair.turning);
  CPanelFlip3D second;
  second.SetPanels(pair.flat, pair.turning);
  second.SetOverlayLayer(overlay);
  ASSERT_TRUE(second.Init());
  const RECT all{0, 0, kWidth, kHeight};
  // Backward comes first here, since the last OwnRender left the flat panel showing. The two calls
  // must keep this order, as each starts from where the other ends.
  EXPECT_TRUE(SameIn(Flip(second, FALSE).back().picture, turningShown, all));
  EXPECT_TRUE(SameIn(Flip(second, TRUE).back().picture, flatShown, all));
}

TEST_F(FlipTest, AFrameWhoseTextureCannotBeSetIsAbandonedAndFlipNeedsASuccessfulInit) {
  Build(kPanels, false);
  CPanelFlip3D flip;
  flip.SetPanels(pair.flat, pair.turning);
  EXPECT_TRUE(Flip(flip, TRUE).empty());  // before Init
  ASSERT_TRUE(flip.Init());
  // One failure after two calls that succeed: the first frame uses up those two, so the third call
  // belongs to the second frame. Only that frame is lost, and 12 - 1 = 11 are presented.
  wd3d::FailCall(wd3d::Call::SetTexture, 1, 2);  // the flat texture of the second frame
  const std::vector<wgdi::Presented> frames = Flip(flip, TRUE);
  EXPECT_EQ(frames.size(), 11u);
  flip.Release();
  EXPECT_TRUE(Flip(flip, TRUE).empty());  // after Release
}

TEST_F(FlipTest, InitFailsAtEachStepAndReleaseLeavesNothingBehind) {
  Build(kPanels, false);
  // The window itself holds drawing objects, so the report is compared with this baseline, while
  // Direct3D objects and module references are expected to drop to zero.
  const std::string drawingBefore = wgdi::LiveReport();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool succeeds;
  };
  // `skip` calls succeed before the one that fails. With a skip of 1 the second vertex buffer
  // fails while the first already exists, so Release has to cope with a half-built state.
  const auto fail = [](wd3d::Call call, long skip = 0) { return [=] { wd3d::FailCall(call, 1, skip); }; };
  // Starts from the default capabilities and changes one property, so each case fails or succeeds
  // for that reason alone. The returned function copies `change`, because it runs after this call
  // has ended.
  const auto caps = [](auto change) {
    return [=] {
      D3DCAPS9 c = wd3d::DefaultCaps();
      change(c);
      wd3d::SetCaps(c);
    };
  };
  const Case cases[] = {
      {"D3D9.DLL missing", [] { wmod::FailLoad(u"D3D9.DLL"); }, false},
      {"Direct3DCreate9", fail(wd3d::Call::Direct3DCreate9), false},
      {"GetAdapterDisplayMode", fail(wd3d::Call::GetAdapterDisplayMode), false},
      {"CheckDeviceType", fail(wd3d::Call::CheckDeviceType), false},
      {"CheckDeviceFormat", fail(wd3d::Call::CheckDeviceFormat), false},
      {"GetDeviceCaps", fail(wd3d::Call::GetDeviceCaps), false},
      {"CreateDevice", fail(wd3d::Call::CreateDevice), false},
      {"first vertex buffer", fail(wd3d::Call::CreateVertexBuffer), false},
      {"second vertex buffer", fail(wd3d::Call::CreateVertexBuffer, 1), false},
      {"vertex buffer lock", fail(wd3d::Call::LockVertexBuffer), false},
      {"a render state", fail(wd3d::Call::SetRenderState, 3), false},
      {"the light", fail(wd3d::Call::SetLight), false},
      {"a sampler state", fail(wd3d::Call::SetSamplerState, 2), false},
      {"staging surface", fail(wd3d::Call::CreateOffscreenPlainSurface), false},
      {"its DC", fail(wd3d::Call::GetDC), false},
      {"turning texture", fail(wd3d::Call::CreateTexture), false},
      {"flat texture", fail(wd3d::Call::CreateTexture, 1), false},
      {"texture level", fail(wd3d::Call::GetSurfaceLevel, 1), false},
      {"first copy into a texture", fail(wd3d::Call::UpdateSurface), false},
      {"second copy into a texture", fail(wd3d::Call::UpdateSurface, 1), false},
      {"read-back surface", fail(wd3d::Call::CreateOffscreenPlainSurface, 1), false},
      {"render target", fail(wd3d::Call::GetRenderTarget), false},
      {"frame bitmap", [] { wgdi::FailCreation(wgdi::Kind::Image); }, false},
      {"textures narrower than the panels", caps([](D3DCAPS9& c) { c.MaxTextureWidth = 244; }), false},
      {"textures lower than the panels", caps([](D3DCAPS9& c) { c.MaxTextureHeight = 32; }), false},
      {"no copies to video memory", caps([](D3DCAPS9& c) { c.Caps3 = D3DCAPS3_COPY_TO_SYSTEMMEM; }), false},
      {"square textures only", caps([](D3DCAPS9& c) { c.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; }), false},
      {"powers of two only", caps([](D3DCAPS9& c) { c.TextureCaps |= D3DPTEXTURECAPS_POW2; }), false},
      {"powers of two but conditionally any size",
       caps([](D3DCAPS9& c) { c.TextureCaps |= D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL; }), true},
      {"no vertex processing caps: software", caps([](D3DCAPS9& c) { c.VertexProcessingCaps = 0; }), true},
      {"exactly the panels' size", caps([](D3DCAPS9& c) { c.MaxTextureWidth = 245, c.MaxTextureHeight = 33; }), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    {
      CPanelFlip3D flip;
      flip.SetPanels(pair.flat, pair.turning);
      flip.SetOverlayLayer(overlay);
      EXPECT_EQ(flip.Init(), c.succeeds ? TRUE : FALSE);
      // Release is called after failed and successful Inits alike, and the counts are read while
      // the flip is still alive. They therefore test Release and not the destructor.
      flip.Release();
      EXPECT_EQ(wd3d::LiveObjects(), 0);
      EXPECT_EQ(wgdi::LiveReport(), drawingBefore);
      EXPECT_EQ(wmod::LiveReferences(), 0);
      EXPECT_TRUE(Flip(flip, TRUE).empty());
    }
    // Runs after the flip is destroyed, so that neither changed capabilities nor an unused failure
    // reaches the next case.
    wd3d::Reset();
    wgdi::ClearFailures();
  }
  EXPECT_EQ(wd3d::LastBehaviorFlags(), 0u);  // cleared by the last reset
}

TEST_F(FlipTest, InitFailsWithoutPanelsOrWithPanelsOfNoSize) {
  Build(RECT{30, 40, 30, 73}, false);  // no width
  CPanelFlip3D empty;
  empty.SetPanels(pair.flat, pair.turning);
  EXPECT_FALSE(empty.Init());
  CPanelFlip3D none;
  EXPECT_FALSE(none.Init());
  // A layer created without a parent belongs to no window, so there is nothing to present to, even
  // though it has a size of 10 x 10.
  CLayerWnd detached;
  const RECT r{0, 0, 10, 10};
  detached.Create(&r, nullptr, 1);
  CPanelFlip3D alone;
  alone.SetPanels(nullptr, &detached);  // no window
  EXPECT_FALSE(alone.Init());
  // All three flips are still in scope, so a failed Init must have left no object without the help
  // of a destructor.
  EXPECT_EQ(wd3d::LiveObjects(), 0);
}

}  // namespace
