#pragma once
// The checks of a skin's texts, made on each markup file built with the skin's styles (as the panel
// builds it, without a window): a heading ("Heading" style) must fit its group with the group's
// margin in every language, and headings side by side have one size; texts side by side keep a gap
// that makes them read as two in every language; a text must fit its plate or
// the width it is given in every language; text must stand out from what it is drawn on by a
// contrast of at least 4.5:1, and be no smaller than the captions' 8 points; a caption that names a
// control its handler hides together with a caption must be that caption; a label just right of a check
// box or radio button, in its row, is its words, which the box must carry as its own text.

#include <map>
#include <string>
#include <vector>

#include "LanguageLint.h"

// A heading's group: the card it sits on (its container, or an earlier sibling image or canvas
// under it), whose edges it keeps this far from.
constexpr int kGroupMargin = 10;
// WCAG's AA level for normal text.
constexpr double kMinimumContrast = 4.5;
constexpr int kMinimumFontPoints = 8;
// The least space between two texts side by side, so that they read as two: some five word gaps of the
// panel's 9-point text.
constexpr int kTextGap = 20;

class TextChecker {
 public:
  // `skin` is the skin folder (a Windows path of the stage); `texts` every language's texts.
  TextChecker(std::u16string skin, LanguageTexts texts);
  ~TextChecker();
  TextChecker(const TextChecker&) = delete;
  TextChecker& operator=(const TextChecker&) = delete;

  // "<Tag Name> at x,y: why" for each text of the markup file at `path` that fails a check.
  std::vector<std::string> Problems(const std::u16string& path);

 private:
  class Probe;
  Probe* probe_;
};

// WCAG's contrast ratio of two opaque colours (0xAARRGGBB, alpha ignored), 1 to 21.
double ContrastRatio(unsigned foreground, unsigned background);
