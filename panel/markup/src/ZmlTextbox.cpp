// The text box and speaker-panel elements.

#include <array>

#include "markup/ZmlElements.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/PanelVirtualSpeaker.h"
#include "skin/SkinTextBox.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;
constexpr auto T = ZmlValue::Text;

// A flag attribute: "True" or "False" calls the setter, any other value leaves the flag.
template <void (IxSkinTextBox::*Setter)(BOOL)>
void Flag(CZmlObject&, CxSkinTextBox& box, Value v) {
  // The match is exact, so "true" or "1" changes nothing. The row was found all the same, and the
  // attribute counts as handled.
  if (v == u"True") (box.*Setter)(TRUE);
  else if (v == u"False") (box.*Setter)(FALSE);
}

// The flag rows name their setter as a template argument, which makes each Flag a plain function
// that fits the row's pointer. Only the hint is of the Text kind, and it is localized before it is
// set.
const zml::Row<CxSkinTextBox> kTextBoxRows[] = {
    {u"BackgroundImage", I, [](CZmlObject&, CxSkinTextBox& b, Value v) { b.SetBackgroundImage(ResolveSkinPath(v)); }},
    {u"ClearText", P, Flag<&IxSkinTextBox::SetClearOnFocus>},
    {u"Password", P, Flag<&IxSkinTextBox::SetPassword>},
    {u"IsNumberOnly", P, Flag<&IxSkinTextBox::SetNumberOnly>},
    {u"IsNatural", P, Flag<&IxSkinTextBox::SetNatural>},
    {u"IsReadOnly", P, Flag<&IxSkinTextBox::SetReadOnly>},
    {u"MaxLength", P, [](CZmlObject&, CxSkinTextBox& b, Value v) { b.SetMaxLength(zml::Integer(v)); }},
    {u"InputHintText", T, [](CZmlObject&, CxSkinTextBox& b, Value v) { b.SetInputHintText(LocalizeText(v)); }},
    {u"SelectedBackColor", P, [](CZmlObject&, CxSkinTextBox& b, Value v) { b.SetSelectedBackColor(ParseColor(v)); }},
    {u"CaretColor", P, [](CZmlObject&, CxSkinTextBox& b, Value v) { b.SetCaretColor(ParseColor(v)); }},
    {u"Padding", P, [](CZmlObject&, CxSkinTextBox& b, Value v) { zml::SetPadding(b, v); }},
};

// The speaker panel's rows: per item code, its image, tooltip and disabled image.
struct Item {
  const char16_t* code;
  // The number handed to the panel's item setters; ItemOf answers -1 for "no such item", so an
  // index here must not be negative.
  int index;
};
// A new item needs only an entry here: ItemOf then accepts its names and AppendPanelVSAttributes
// lists them, in this order.
constexpr Item kItems[] = {{u"Head", speaker::kHead}, {u"C", 0}, {u"L", 1},  {u"Lb", 2}, {u"Ls", 3},
                           {u"R", 4},                {u"Rb", 5}, {u"Rs", 6}, {u"Sw", 7}};

// The item index of a name "<prefix><code><suffix>", or -1.
int ItemOf(Value name, std::u16string_view prefix, std::u16string_view suffix) {
  // The length test comes first because the suffix position is an unsigned subtraction that would
  // wrap for a short name. Its "<=" also demands at least one character of code.
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  // For "Image.Lb.Disable" the prefix takes 6 of the 16 characters and the suffix 8, which leaves
  // "Lb", index 2. The code is compared whole, so "L" is never taken for "Lb".
  const std::u16string code = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  for (const Item& item : kItems)
    if (code == item.code) return item.index;
  return -1;
}

// Only the background has fixed rows. "Bg" is no item code, so these names cannot clash with the
// generated item names.
const zml::Row<CPanelVirtualSpeaker> kPanelRows[] = {
    {u"Image.Bg", I, [](CZmlObject&, CPanelVirtualSpeaker& p, Value v) { p.SetBackgroundImage(ResolveSkinPath(v)); }},
    {u"Image.Bg.Disable", I,
     [](CZmlObject&, CPanelVirtualSpeaker& p, Value v) { p.SetBackgroundDisabledImage(ResolveSkinPath(v)); }},
};

// Tries the three name forms in turn and answers 1 for the first that fits, 0 for none. In the
// plain image form "Image.Lb.Disable" would leave the code "Lb.Disable", which no item has, so a
// name fits one form at most.
int SetPanelItem(CPanelVirtualSpeaker& panel, Value name, Value value) {
  if (const int i = ItemOf(name, u"Image.", u".Disable"); i >= 0) {
    panel.SetItemDisabledImage(i, ResolveSkinPath(value));
    return 1;
  }
  if (const int i = ItemOf(name, u"Image.", u""); i >= 0) {
    panel.SetItemImage(i, ResolveSkinPath(value));
    return 1;
  }
  if (const int i = ItemOf(name, u"Tooltip.", u""); i >= 0) {
    panel.SetItemTooltip(i, LocalizeText(value));
    return 1;
  }
  return 0;
}

}  // namespace

void zml::AppendTextBoxAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kTextBoxRows, out); }

void zml::AppendPanelVSAttributes(std::vector<ZmlAttributeInfo>* out) {
  // Generated per item: the names live as long as the program (the checker keeps views of them).
  static const std::vector<std::u16string> names = [] {
    // Nine items in three groups give 27 names: images, tooltips, then disabled images. The list
    // is complete before any view is taken and does not change afterwards, so no string moves.
    std::vector<std::u16string> list;
    for (const Item& item : kItems) list.push_back(std::u16string(u"Image.") + item.code);
    for (const Item& item : kItems) list.push_back(std::u16string(u"Tooltip.") + item.code);
    for (const Item& item : kItems) list.push_back(std::u16string(u"Image.") + item.code + u".Disable");
    return list;
  }();
  AppendNames(kPanelRows, out);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test: tooltips are text, all other generated names are images.
  for (const std::u16string& name : names)
    out->push_back(ZmlAttributeInfo{name, name.rfind(u"Tooltip.", 0) == 0 ? ZmlValue::Text : ZmlValue::Image});
}

// The control is made with the element here, not in CreateControl as for the speaker panel, so it
// exists before the first attribute.
CZmlTextbox::CZmlTextbox() { AdoptControl(new CxSkinTextBox()); }

int CZmlTextbox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return zml::OwnRow(CZmlObject::SetAttribute(name, value), kTextBoxRows, *this, name, value, zml::Catch::No);
}

void CZmlPanelVS::CreateControl() { AdoptControl(new CPanelVirtualSpeaker()); }

int CZmlPanelVS::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // Three steps in order: the common attributes, the background rows, then the item names below.
  // An exception from any of them reaches the caller.
  const int base = zml::OwnRow(CZmlObject::SetAttribute(name, value), kPanelRows, *this, name, value, zml::Catch::No);
  auto* panel = dynamic_cast<CPanelVirtualSpeaker*>(GetControl());
  // OwnRow's 0 can mean an unknown name, but also a missing control or an empty value, so both are
  // tested again before the item names are tried.
  if (base != 0 || panel == nullptr || value.empty()) return base;
  return SetPanelItem(*panel, name, value);
}
