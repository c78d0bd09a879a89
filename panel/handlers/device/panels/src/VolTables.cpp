// The volume panels' name tables and value helpers.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "panel/Format.h"
#include "panel/Strings.h"
#include "panels/VolHandler.h"

// Ties together the control names of each left and right pair, so code that is given one control's
// name can find the others to update. Every pair has two rows, one seen from each side, so the
// partner's slider and box stand in the same columns whichever slider moved. A second table leads
// from a dB box back to its slider, and the lookups search both by exact name. The remaining
// helpers turn levels into box text and typed text into a checked number.
const std::array<VolChannelControls, 12> kVolChannelControls = {{
    {u"LeftChannel", u"LdB", u"RightChannel", u"RdB", u"Balance"},
    {u"RightChannel", u"RdB", u"LeftChannel", u"LdB", u"Balance"},
    {u"AALeft", u"AALdB", u"AARight", u"AARdB", u"AABalance"},
    {u"AARight", u"AARdB", u"AALeft", u"AALdB", u"AABalance"},
    {u"FrontLeft", u"LFdB", u"FrontRight", u"RFdB", u"FrontBalance"},
    {u"FrontRight", u"RFdB", u"FrontLeft", u"LFdB", u"FrontBalance"},
    {u"RearLeft", u"LBdB", u"RearRight", u"RBdB", u"RearBalance"},
    {u"RearRight", u"RBdB", u"RearLeft", u"LBdB", u"RearBalance"},
    {u"CWLeft", u"CdB", u"CWRight", u"WdB", u"CWBalance"},
    {u"CWRight", u"WdB", u"CWLeft", u"CdB", u"CWBalance"},
    {u"SideLeft", u"LSdB", u"SideRight", u"RSdB", u"SideBalance"},
    {u"SideRight", u"RSdB", u"SideLeft", u"LSdB", u"SideBalance"},
}};

// From "RdB" this gives RightChannel, whose row above names the partner LeftChannel and LdB. The
// array size must match the rows: too few would compile and leave empty rows at the end.
const std::array<VolDbBoxControls, 12> kVolDbBoxControls = {{
    {u"LdB", u"LeftChannel"},
    {u"RdB", u"RightChannel"},
    {u"AALdB", u"AALeft"},
    {u"AARdB", u"AARight"},
    {u"LFdB", u"FrontLeft"},
    {u"RFdB", u"FrontRight"},
    {u"LBdB", u"RearLeft"},
    {u"RBdB", u"RearRight"},
    {u"CdB", u"CWLeft"},
    {u"WdB", u"CWRight"},
    {u"LSdB", u"SideLeft"},
    {u"RSdB", u"SideRight"},
}};

// A name without a row, such as "MasterVol", gives a value-initialised row instead of an error.
VolChannelControls LookupChannelControls(std::u16string_view slider) {
  const auto it = std::find_if(kVolChannelControls.begin(), kVolChannelControls.end(),
                               [&](const VolChannelControls& row) { return row.slider == slider; });
  return it == kVolChannelControls.end() ? VolChannelControls{} : *it;
}

VolDbBoxControls LookupDbBoxControls(std::u16string_view box) {
  const auto it = std::find_if(kVolDbBoxControls.begin(), kVolDbBoxControls.end(),
                               [&](const VolDbBoxControls& row) { return row.dbBox == box; });
  return it == kVolDbBoxControls.end() ? VolDbBoxControls{} : *it;
}

std::u16string FormatDb(double db) {
  std::u16string text;
  FormatString(text, u"%.2f", db);
  // A tiny negative such as -0.001 rounds to "-0.00"; the sign is dropped there, while "-0.01"
  // keeps it.
  return text == u"-0.00" ? u"0.00" : text;
}

float Clamp01(double x) {
  if (x >= 1.0) return 1.0f;
  if (x < 0.0) return 0.0f;
  return static_cast<float>(x);
}

// On false, *value is left untouched.
bool ParseDbEntry(const std::u16string& text, float* value) {
  std::size_t points = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A minus may only lead, and not stand alone: "-15" passes, "1-5" and "-" do not.
    if (text[i] == u'-' && (i != 0 || text.size() == 1)) return false;
    if (text[i] == u'.' && ++points > 1) return false;
  }
  if (text == u".") return false;
  // A value no float holds (an infinity, a not-a-number, 40 digits) would pass both range tests.
  const double number = ParseDecimal(text);
  // Tested as a double, before the cast, because converting a value outside float's range is
  // undefined.
  if (!std::isfinite(number) || std::fabs(number) > FLT_MAX) return false;
  *value = static_cast<float>(number);
  return true;
}
