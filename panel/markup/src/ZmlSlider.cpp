// The slider element: orientation, type, images, range, the decimal step, position, tip and ticks.

#include <algorithm>
#include <string>

#include "markup/ZmlElements.h"
#include "markup/ZmlServices.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/SkinSlider.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;

// "2" is a step of 2; "0.5" a step of 5 with the divisor 10, "1.05" 105 with 100. Digits past the
// ninth decimal are dropped; a point with nothing after it is no decimal; the step saturates.
void SetSmallChange(CxSkinSlider& s, Value v) {
  const size_t point = v.find(u'.');
  // A whole step returns before the divisor is touched, so only a step with decimals sets one.
  if (point == std::u16string::npos || point + 1 == v.size()) {
    s.SetSmallChange(zml::Integer(v));
    return;
  }
  // The cap keeps the divisor inside 32 bits: nine decimals give 1,000,000,000, a tenth would
  // overflow it.
  const size_t decimals = std::min<size_t>(v.size() - point - 1, kMaxZmlDecimals);
  UINT divisor = 1;
  for (size_t i = 0; i < decimals; ++i) divisor *= 10;
  s.SetValueDivisor(divisor);
  // Dropping the point scales the step by the divisor: "1.05" has two decimals, so the divisor is
  // 100 and the joined digits "105" are the step.
  s.SetSmallChange(zml::Integer(v.substr(0, point) + v.substr(point + 1, decimals)));
}

// Written directly: a finite value held to the slider's range.
void SetPosition(CxSkinSlider& s, Value v) {
  // Nothing stops the markup from giving a minimum above the maximum, and std::clamp needs its
  // bounds in order. With a range from 10 to 0, a position of 12 becomes 10.
  const double low = std::min(s.GetMin(), s.GetMax());
  const double high = std::max(s.GetMin(), s.GetMax());
  s.m_fPos = static_cast<float>(std::clamp(zml::Decimal(v), low, high));
}

void SetTicks(CxSkinSlider& s, Value v) {
  std::vector<std::u16string> tokens;
  SplitString(tokens, v, u",");
  // Cut before the conversion, so the first ticks in written order are kept and the rest are only
  // counted in the log line.
  if (tokens.size() > kMaxZmlTicks) {
    std::u16string line;
    FormatString(line, u"a slider takes at most %u ticks: %u more are skipped", static_cast<unsigned>(kMaxZmlTicks),
                 static_cast<unsigned>(tokens.size() - kMaxZmlTicks));
    ZmlLog(line);
    tokens.resize(kMaxZmlTicks);
  }
  std::vector<int> ticks;
  for (const std::u16string& token : tokens) ticks.push_back(zml::Integer(token));
  s.SetTicks(ticks);
}

// The "Pos" row leaves the control alone and hands the text to the element, which applies it once
// the range is known. Its static_cast holds because only CZmlSlider passes this table, with itself
// as the element. For "Orientation" and "Type" any unknown word picks the second choice: vertical,
// or a plain slider.
const zml::Row<CxSkinSlider> kSliderRows[] = {
    {u"Orientation", P,
     [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetOrientation(v == u"Horizontal" ? kSliderHorizontal : kSliderVertical); }},
    {u"Type", P,
     [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetType(v == u"ProgressBar" ? kSliderTypeProgress : kSliderTypeSlider); }},
    {u"Image.Bar.Normal", I, [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetBarImage(ResolveSkinPath(v)); }},
    {u"Image.Bar.Color", I, [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetBarFillImage(ResolveSkinPath(v)); }},
    {u"Image.Bar.Disable", I, [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetBarDisableImage(ResolveSkinPath(v)); }},
    {u"Image.Thumb.Normal", I, [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetThumbImage(ResolveSkinPath(v)); }},
    {u"Minimum", P, [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetMin(zml::Integer(v)); }},
    {u"Maximum", P, [](CZmlObject&, CxSkinSlider& s, Value v) { s.SetMax(zml::Integer(v)); }},
    {u"SmallChange", P, [](CZmlObject&, CxSkinSlider& s, Value v) { SetSmallChange(s, v); }},
    {u"Pos", P, [](CZmlObject& e, CxSkinSlider&, Value v) { static_cast<CZmlSlider&>(e).KeepPosition(v); }},
    {u"Tooltip.Show", P, [](CZmlObject&, CxSkinSlider& s, Value v) { s.ShowValueTip(zml::IsTrue(v) ? TRUE : FALSE); }},
    {u"Ticks", P, [](CZmlObject&, CxSkinSlider& s, Value v) { SetTicks(s, v); }},
};

}  // namespace

void zml::AppendSliderAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kSliderRows, out); }

void CZmlSlider::CreateControl() { AdoptControl(new CxSkinSlider()); }

int CZmlSlider::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // The common setter runs first, as an argument, so a name it handles never reaches the slider's
  // rows. An exception from a row goes on to the caller.
  return zml::OwnRow(CZmlObject::SetAttribute(name, value), kSliderRows, *this, name, value, zml::Catch::No);
}

int CZmlSlider::OnAttributesComplete() {
  auto* slider = dynamic_cast<CxSkinSlider*>(GetControl());
  // Attributes may come in any order, so a "Pos" written before "Maximum" would be held to the
  // wrong range if it were applied at once; here the range is final.
  if (slider != nullptr && m_position) SetPosition(*slider, *m_position);
  // Cleared so that a later call does not put the slider back to the position from the markup.
  m_position.reset();
  return CZmlObject::OnAttributesComplete();
}
