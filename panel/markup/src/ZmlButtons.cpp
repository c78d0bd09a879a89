// The button, check box, radio button and repeat button elements: each handles its base kind's
// attributes first (the repeat button has none of its own).

#include "markup/ZmlElements.h"
#include "panel/Texts.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinRepeatButton.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;
constexpr auto T = ZmlValue::Text;

// "Left": the state images at their own size at the left, the text beside them (a switch's box);
// "Fill": stretched over the button. Any other value leaves the placement.
void SetPlacement(CxSkinButton& button, Value v) {
  if (v == u"Left") button.SetImagePlacement(kImageAtLeft);
  else if (v == u"Fill") button.SetImagePlacement(kImageFill);
}

// Each row ties an attribute name to the kind of value it holds and to the setter that applies it.
// AppendButtonAttributes lists the names from this same table, so a row added here reaches both
// uses. Check box and radio elements run through these rows too, so a setter may rely only on what
// CxSkinButton offers.
const zml::Row<CxSkinButton> kButtonRows[] = {
    {u"Image.Normal", I, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetNormalSkin(ResolveSkinPath(v)); }},
    {u"Image.MouseOver", I, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetOverSkin(ResolveSkinPath(v)); }},
    {u"Image.Selected", I, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetPowerSkin(ResolveSkinPath(v), u"", u"", u""); }},
    {u"Image.Down", I, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetDownSkin(ResolveSkinPath(v)); }},
    {u"Image.Disable", I, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetDisableSkin(ResolveSkinPath(v)); }},
    {u"Image.Content", I, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetContentSkin(ResolveSkinPath(v)); }},
    {u"Tooltip.Check", T, [](CZmlObject&, CxSkinButton& b, Value v) { b.SetCheckedTooltip(LocalizeText(v)); }},
    {u"Padding", P, [](CZmlObject&, CxSkinButton& b, Value v) { zml::SetPadding(b, v); }},
    {u"Image.Placement", P, [](CZmlObject&, CxSkinButton& b, Value v) { SetPlacement(b, v); }},
    // The window's default button, which Enter presses ("True" or "False").
    {u"IsDefault", P, [](CZmlObject&, CxSkinButton& b, Value v) {
       // The match is exact: "true" in lower case leaves the button's default state as it was.
       if (v == u"True" || v == u"False") b.SetDefault(zml::IsTrue(v) ? TRUE : FALSE);
     }},
};

// These come on top of the button's images: a normal and a mouse-over image for each of the two
// check states.
const zml::Row<CxSkinCheckbox> kCheckboxRows[] = {
    {u"Image.Uncheck.Normal", I, [](CZmlObject&, CxSkinCheckbox& c, Value v) { c.SetUncheckNormalSkin(ResolveSkinPath(v)); }},
    {u"Image.Uncheck.MouseOver", I, [](CZmlObject&, CxSkinCheckbox& c, Value v) { c.SetUncheckOverSkin(ResolveSkinPath(v)); }},
    {u"Image.Check.Normal", I, [](CZmlObject&, CxSkinCheckbox& c, Value v) { c.SetCheckNormalSkin(ResolveSkinPath(v)); }},
    {u"Image.Check.MouseOver", I, [](CZmlObject&, CxSkinCheckbox& c, Value v) { c.SetCheckOverSkin(ResolveSkinPath(v)); }},
};

// The group name is passed on as written, neither localized nor resolved as a path.
const zml::Row<CxSkinRadioButton> kRadioRows[] = {
    {u"GroupName", P, [](CZmlObject&, CxSkinRadioButton& r, Value v) { r.SetGroupName(v); }},
    {u"RepeatClick", P, [](CZmlObject&, CxSkinRadioButton& r, Value v) { r.RepeatClick = zml::IsTrue(v) ? 1 : 0; }},
};

}  // namespace

// Each function adds its own kind's names and not those of its base, so a full list for a radio
// button needs the button's and the check box's as well.
void zml::AppendButtonAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kButtonRows, out); }
void zml::AppendCheckboxAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kCheckboxRows, out); }
void zml::AppendRadioAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kRadioRows, out); }

// The control must suit every table its element's setter goes through: the radio button's is also
// used as a check box and as a button.
void CZmlButton::CreateControl() { AdoptControl(new CxSkinButton()); }
void CZmlCheckbox::CreateControl() { AdoptControl(new CxSkinCheckbox()); }
void CZmlRadioButton::CreateControl() { AdoptControl(new CxSkinRadioButton()); }
void CZmlRepeatButton::CreateControl() { AdoptControl(new CxSkinRepeatButton()); }

// The base call is an argument, so CZmlObject has tried the name before OwnRow starts, and OwnRow
// receives its result.
int CZmlButton::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return zml::OwnRow(CZmlObject::SetAttribute(name, value), kButtonRows, *this, name, value, zml::Catch::Yes);
}

int CZmlCheckbox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return zml::OwnRow(CZmlButton::SetAttribute(name, value), kCheckboxRows, *this, name, value, zml::Catch::Yes);
}

// The calls nest down through check box and button to CZmlObject, so the tables are used from the
// base up: button, check box, radio button. This setter passes Catch::No where the other two pass
// Catch::Yes.
int CZmlRadioButton::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return zml::OwnRow(CZmlCheckbox::SetAttribute(name, value), kRadioRows, *this, name, value, zml::Catch::No);
}
