#pragma once
// What the gallery's windows share: the colours of titles, captions and text, the test skins' files,
// and lists of setters for the UI test kit's builder (a control's place, two lists joined, a window's
// title, a caption, the buttons' skins). Each source file says `using namespace gallery;` to reach
// the operator.

#include <string>
#include <vector>

#include "skin/SkinStatic.h"
#include "test_skin_colours.h"
#include "uitest/Builder.h"

namespace gallery {

constexpr Gdiplus::ARGB kTitleColour = 0xFFE6EDF3;
constexpr Gdiplus::ARGB kCaptionColour = 0xFF8FA3B5;
constexpr Gdiplus::ARGB kTextColour = 0xFFD6DEE6;
constexpr int kCornerRadius = 18;

inline std::u16string SkinFile(const char* file) { return uitest::SkinPath(file); }

template <typename C>
using Setters = std::vector<uitest::SkinWindow::Setter<C>>;

template <typename C>
Setters<C> Place(int left, int top, int width, int height) {
  return {[=](C& c) { c.SetLeft(left); }, [=](C& c) { c.SetTop(top); }, [=](C& c) { c.SetWidth(width); },
          [=](C& c) { c.SetHeight(height); }};
}

template <typename C>
Setters<C> operator+(Setters<C> a, const Setters<C>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A window's title at its top-left corner: 14-point bold text in the title colour.
inline Setters<CxSkinStatic> Title(const std::u16string& text) {
  return {[](CxSkinStatic& s) { s.SetLeft(20); },     [](CxSkinStatic& s) { s.SetTop(12); },
          [=](CxSkinStatic& s) { s.SetText(text); },  [](CxSkinStatic& s) { s.SetFontSize(14); },
          [](CxSkinStatic& s) { s.SetFontStyle(1); }, [](CxSkinStatic& s) { s.SetForeground(kTitleColour); }};
}

// A section's caption: 9-point text in the caption colour.
inline Setters<CxSkinStatic> Caption(int left, int top, const std::u16string& text) {
  return {[=](CxSkinStatic& s) { s.SetLeft(left); }, [=](CxSkinStatic& s) { s.SetTop(top); },
          [=](CxSkinStatic& s) { s.SetText(text); }, [](CxSkinStatic& s) { s.SetFontSize(9); },
          [](CxSkinStatic& s) { s.SetForeground(kCaptionColour); }};
}

// The test skins' button in its four looks, with the power images, three-slice stretching, light
// 9-point text.
template <typename C>
Setters<C> ButtonSkins() {
  return {[](C& b) { b.SetNormalSkin(SkinFile(testskin::kButtonNormalFile)); },
          [](C& b) { b.SetOverSkin(SkinFile(testskin::kButtonOverFile)); },
          [](C& b) { b.SetDownSkin(SkinFile(testskin::kButtonDownFile)); },
          [](C& b) { b.SetDisableSkin(SkinFile(testskin::kButtonDisableFile)); },
          [](C& b) {
            b.SetPowerSkin(SkinFile(testskin::kPowerNormalFile), SkinFile(testskin::kPowerDownFile),
                           SkinFile(testskin::kPowerOverFile), SkinFile(testskin::kPowerDisableFile));
          },
          [](C& b) { b.SetThreeSliceStretch(TRUE); }, [](C& b) { b.SetForeground(0xFFF4F7FA); },
          [](C& b) { b.SetFontSize(9); }};
}

}  // namespace gallery
