// The static ("Image", "TextBlock") and shape elements.

#include "markup/ZmlElements.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/SkinShape.h"
#include "skin/SkinStatic.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;

// Two decimals separated by ","; false (nothing read) for any other number of parts.
bool ReadPair(Value v, double* x, double* y) {
  std::vector<std::u16string> parts;
  SplitString(parts, v, u",");
  if (parts.size() != 2) return false;
  *x = zml::Decimal(parts[0]);
  *y = zml::Decimal(parts[1]);
  return true;
}

// Reads "position,color" pairs separated by ";". A stop with any other number of parts is skipped
// and the ones around it are still added, in written order; this function clears no earlier stops.
void AddStops(CxSkinShape& s, Value v) {
  std::vector<std::u16string> stops, parts;
  SplitString(stops, v, u";");
  for (const std::u16string& stop : stops) {
    SplitString(parts, stop, u",");
    if (parts.size() == 2) s.AddGradientStop(zml::Decimal(parts[0]), ParseColor(parts[1]));
  }
}

// "TextWrapping" has a fallback, so any word but "Wrap" turns wrapping off, while "Stretch" has
// none. "BorderLine" hands its text to the control unparsed.
const zml::Row<CxSkinStatic> kStaticRows[] = {
    {u"Source", I, [](CZmlObject&, CxSkinStatic& s, Value v) { s.SetContentImage(ResolveSkinPath(v)); }},
    {u"Stretch", P,
     [](CZmlObject&, CxSkinStatic& s, Value v) {
       // A mode of 0 is not passed on, so the control keeps the stretch it had; the row still
       // counts as handled.
       if (const int mode = zml::StretchMode(v)) s.SetStretchMode(mode);
     }},
    {u"TextWrapping", P, [](CZmlObject&, CxSkinStatic& s, Value v) { s.SetTextWrapping(v == u"Wrap" ? 0 : kNoWrapping); }},
    {u"BorderLine", P, [](CZmlObject&, CxSkinStatic& s, Value v) { s.SetBorderLine(v); }},
    {u"BorderLineColor", P, [](CZmlObject&, CxSkinStatic& s, Value v) { s.SetBorderLineColor(ParseColor(v)); }},
};

// The keyword rows always set something: an unknown "Type" gives a rectangle and an unknown "Fill"
// an outline. The two points are set only from a complete pair.
const zml::Row<CxSkinShape> kShapeRows[] = {
    {u"Type", P,
     [](CZmlObject&, CxSkinShape& s, Value v) {
       s.SetShapeType(v == u"Ellipse" ? kShapeEllipse : v == u"Triangle" ? kShapeTriangle : kShapeRectangle);
     }},
    {u"Fill", P,
     [](CZmlObject&, CxSkinShape& s, Value v) {
       s.SetFillType(v == u"Gradient" ? kFillGradient : v == u"Solid" ? kFillSolid : kFillOutline);
     }},
    {u"Solid.Color", P, [](CZmlObject&, CxSkinShape& s, Value v) { s.SetSolidColor(ParseColor(v)); }},
    {u"Gradient.StartPoint", P,
     [](CZmlObject&, CxSkinShape& s, Value v) {
       // The zeros never reach the shape: when ReadPair fails, the setter is not called and the
       // start point stays as it was.
       double x = 0, y = 0;
       if (ReadPair(v, &x, &y)) s.SetGradientStartPoint(x, y);
     }},
    {u"Gradient.EndPoint", P,
     [](CZmlObject&, CxSkinShape& s, Value v) {
       double x = 0, y = 0;
       if (ReadPair(v, &x, &y)) s.SetGradientEndPoint(x, y);
     }},
    {u"Gradient.Stops", P, [](CZmlObject&, CxSkinShape& s, Value v) { AddStops(s, v); }},
};

}  // namespace

void zml::AppendStaticAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kStaticRows, out); }
void zml::AppendShapeAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kShapeRows, out); }

void CZmlStatic::CreateControl() { AdoptControl(new CxSkinStatic()); }
void CZmlShape::CreateControl() { AdoptControl(new CxSkinShape()); }

int CZmlStatic::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // A CxSkinControlsException thrown by a row, say for an image, ends in OwnRow: the value is
  // dropped and the answer is 1, so the remaining attributes can still be applied.
  return zml::OwnRow(CZmlObject::SetAttribute(name, value), kStaticRows, *this, name, value, zml::Catch::Yes);
}

int CZmlShape::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // Unlike the static element, a shape lets an exception from its rows pass to the caller.
  return zml::OwnRow(CZmlObject::SetAttribute(name, value), kShapeRows, *this, name, value, zml::Catch::No);
}
