// The menu and menu item elements: a menu element wraps a host menu (or makes a new one) and sets its
// looks; an item element makes its item, sets it up and adds it to the menu it lies in.

#include <algorithm>
#include <cmath>
#include <string_view>

#include "markup/ZmlElements.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/Fitting.h"
#include "skin/SkinMenu.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
// The value kind tells what a row does with its text: Image rows resolve a skin path, the Text row
// looks up a localized text, and Plain rows use the value as written or parse it.
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;
constexpr auto T = ZmlValue::Text;
constexpr int kMinItemFont = 1;
constexpr int kMaxItemFont = 100;
// The two states are also indexes into kStatePrefixes, so these numbers and the order of that
// array must change together.
constexpr int kNormalState = 0;
constexpr int kOverState = 1;

// Item font heights as the common "FontSize": the integer part held to 1..100, x 96 / screen DPI.
int ItemFontHeight(Value v) {
  // The fraction is cut before the clamp: "12.9" gives 12, "0" gives 1 and "250" gives 100.
  // SaturatingInt comes first so that a huge number is already a valid int when it is clamped.
  const int points = std::clamp(skin::SaturatingInt(std::trunc(zml::Decimal(v))), kMinItemFont, kMaxItemFont);
  // Multiplying before dividing keeps the precision until the last step: 12 at 120 DPI is 1152 /
  // 120, which gives 9. ScreenDpi() falls back to the default when the reported value is not
  // positive, so the divisor is never zero.
  return points * kDefaultScreenDpi / zml::ScreenDpi();
}

// The setter is passed as a member pointer so that both margin rows share one way of reading four
// numbers.
void SetRect(Value v, void (CxSkinMenu::*setter)(int, int, int, int), CxSkinMenu& m) {
  // Starting at zero means that a side ParseRect does not write reaches the setter as 0, not as an
  // undefined value.
  std::int32_t l = 0, t = 0, r = 0, b = 0;
  ParseRect(v, &l, &t, &r, &b);
  (m.*setter)(l, t, r, b);
}

// Names are matched to these rows by CZmlMenu::SetAttribute, and AppendMenuAttributes lists the
// same rows, so a new row is both settable and listed. For TrackingAlign, a value other than the
// exact "TOP" selects the right-hand alignment.
const zml::Row<CxSkinMenu> kMenuRows[] = {
    {u"Background", P, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetBackgroundColor(ParseColor(v)); }},
    {u"Image.Background", I, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetBackgroundImage(ResolveSkinPath(v)); }},
    {u"Margin.Background", P, [](CZmlObject&, CxSkinMenu& m, Value v) { SetRect(v, &CxSkinMenu::SetBackgroundMargin, m); }},
    {u"Margin.Item", P, [](CZmlObject&, CxSkinMenu& m, Value v) { SetRect(v, &CxSkinMenu::SetItemMargin, m); }},
    {u"MaxWidth", P, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetMaxWidth(zml::Integer(v)); }},
    {u"DynamicWidth", P, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetDynamicWidth(zml::IsTrue(v) ? TRUE : FALSE); }},
    {u"TrackingAlign", P,
     [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetTrackingAlign(v == u"TOP" ? kMenuAlignAbove : kMenuAlignRight); }},
    {u"TrackingOffset", P,
     [](CZmlObject&, CxSkinMenu& m, Value v) {
       std::int32_t x = 0, y = 0;
       ParsePoint(v, &x, &y);
       m.SetTrackingOffset(x, y);
     }},
    {u"Opacity", P, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetTransparency(zml::TransparencyOf(v), FALSE); }},
    {u"Border", P, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetBorderWidth(zml::Integer(v)); }},
    {u"Border.Color", P, [](CZmlObject&, CxSkinMenu& m, Value v) { m.SetBorderColor(ParseColor(v)); }},
};

// These rows are tried before the per-state ones, so a name added here that begins with "Normal."
// or "Over." would hide its state row.
const zml::Row<CxSkinMenuItem> kItemRows[] = {
    {u"Name", P, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetName(v); }},
    {u"Flags", P,
     [](CZmlObject&, CxSkinMenuItem& i, Value v) {
       // The words are searched for inside the value and the first hit in this order wins:
       // "Checked, Disabled" sets only the checked flag. A value with none of the three leaves the
       // flags as they were.
       if (v.find(u"Separator") != std::u16string::npos) i.SetFlags(kMenuItemSeparator);
       else if (v.find(u"Checked") != std::u16string::npos) i.SetFlags(kMenuItemChecked);
       else if (v.find(u"Disabled") != std::u16string::npos) i.SetFlags(kMenuItemDisabled);
     }},
    {u"Content", T, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetText(LocalizeText(v)); }},
    {u"Height", P, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetHeight(zml::Integer(v)); }},
    {u"TitleWidth", P, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetTitleWidth(zml::Integer(v)); }},
    {u"SkipTitleDrawing", P,
     [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetSkipTitleDrawing(zml::IsTrue(v) ? TRUE : FALSE); }},
    {u"DrawTextContent", P,
     [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetDrawTextContent(zml::IsTrue(v) ? TRUE : FALSE); }},
    {u"Effect", P,
     [](CZmlObject&, CxSkinMenuItem& i, Value v) {
       // The glow is the fallback, so a misspelt effect name selects it and does not leave the old
       // effect in place.
       i.SetEffect(v == u"Image" ? kMenuEffectImage : v == u"ColorMasking" ? kMenuEffectOutline : kMenuEffectGlow);
     }},
    {u"Image.Icon", I, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetIconImage(ResolveSkinPath(v)); }},
    {u"Image.Check", I, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetCheckImage(ResolveSkinPath(v)); }},
    {u"Image.SubMenu", I, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetSubMenuImage(ResolveSkinPath(v)); }},
    {u"Image.Separator", I, [](CZmlObject&, CxSkinMenuItem& i, Value v) { i.SetSeparatorImage(ResolveSkinPath(v)); }},
};

// The per-state attributes, after "Normal." or "Over.".
struct StateRow {
  // Only the part after the prefix is stored, so one row serves two names: "Text.FontName" covers
  // both "Normal.Text.FontName" and "Over.Text.FontName".
  std::u16string_view rest;
  ZmlValue value;
  void (*apply)(CxSkinMenuItem& item, int state, Value value);
};
// The light colour row ignores the state: the item has one light colour, and whichever prefixed
// name is set last decides it.
const StateRow kStateRows[] = {
    {u"Background", P, [](CxSkinMenuItem& i, int s, Value v) { i.SetBackgroundColor(s, ParseColor(v)); }},
    {u"Image.Background", I, [](CxSkinMenuItem& i, int s, Value v) { i.SetBackgroundImage(s, ResolveSkinPath(v)); }},
    {u"Image.Content", I, [](CxSkinMenuItem& i, int s, Value v) { i.SetContentImage(s, ResolveSkinPath(v)); }},
    {u"Text.Foreground", P, [](CxSkinMenuItem& i, int s, Value v) { i.SetTextColor(s, ParseColor(v)); }},
    {u"Text.FontName", P, [](CxSkinMenuItem& i, int s, Value v) { i.SetFontName(s, v); }},
    {u"Text.FontWeight", P, [](CxSkinMenuItem& i, int s, Value v) { i.SetFontWeight(s, v == u"Bold" ? 1 : 0); }},
    {u"Text.FontHeight", P, [](CxSkinMenuItem& i, int s, Value v) { i.SetFontHeight(s, ItemFontHeight(v)); }},
    {u"LightColor", P, [](CxSkinMenuItem& i, int, Value v) { i.SetLightColor(ParseColor(v)); }},
};
constexpr std::u16string_view kStatePrefixes[] = {u"Normal.", u"Over."};

// A per-state attribute: 1 when the name has a state prefix (whatever follows), else 0.
int SetStateAttribute(CxSkinMenuItem& item, Value name, Value value) {
  for (int state : {kNormalState, kOverState}) {
    const std::u16string_view prefix = kStatePrefixes[state];
    // A name shorter than the prefix compares as different, so no length check is needed before
    // the prefix is cut off below.
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::u16string_view rest = std::u16string_view(name).substr(prefix.size());
    // The loop may run to the end because the names in the table are all different, so at most one
    // row applies.
    for (const StateRow& row : kStateRows)
      if (row.rest == rest) row.apply(item, state, value);
    return 1;
  }
  return 0;
}

}  // namespace

void zml::AppendMenuAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kMenuRows, out); }

void zml::AppendMenuItemAttributes(std::vector<ZmlAttributeInfo>* out) {
  // Built once, on the first call, and kept for the rest of the run, since the joined names exist
  // nowhere as literals.
  static const std::vector<std::u16string> names = [] {
    std::vector<std::u16string> list;
    for (std::u16string_view prefix : kStatePrefixes)
      for (const StateRow& row : kStateRows) list.push_back(std::u16string(prefix) + std::u16string(row.rest));
    return list;
  }();
  AppendNames(kItemRows, out);
  // The names were made prefix by prefix, so the index modulo the number of rows finds the row
  // again. With 8 rows, index 9 is "Over.Image.Background" and 9 % 8 = 1 is the Image row.
  // Swapping the two loops above would break this pairing.
  for (std::size_t i = 0; i < names.size(); ++i)
    out->push_back(ZmlAttributeInfo{names[i], kStateRows[i % std::size(kStateRows)].value});
}

CZmlMenu::CZmlMenu(IxSkinObject* host) {
  if (host != nullptr) WrapControl(host);
  else AdoptControl(new CxSkinMenu());  // nothing takes a menu made here: it goes with the element
}

int CZmlMenu::SetAttribute(const std::u16string& name, const std::u16string& value) {
  auto* menu = dynamic_cast<CxSkinMenu*>(GetControl());
  // A wrapped host need not be a CxSkinMenu; if it is not, each attribute is refused with 0. An
  // empty value is refused too and leaves the earlier setting.
  if (menu == nullptr || value.empty()) return 0;
  return zml::Apply(kMenuRows, *this, *menu, name, value);
}

// The item belongs to the element at first, so one that never reaches a menu is deleted together
// with its element.
CZmlMenuItem::CZmlMenuItem() { AdoptControl(new CxSkinMenuItem()); }

int CZmlMenuItem::SetAttribute(const std::u16string& name, const std::u16string& value) {
  auto* item = dynamic_cast<CxSkinMenuItem*>(GetControl());
  if (item == nullptr || value.empty()) return 0;
  // The state attributes are asked only when no plain row took the name.
  if (zml::Apply(kItemRows, *this, *item, name, value) != 0) return 1;
  return SetStateAttribute(*item, name, value);
}

// Runs after the item's attributes have been set, so the menu receives a finished item. Without a
// parent whose control is a menu, nothing is added and the element keeps its item; the result is 1
// either way.
int CZmlMenuItem::OnAttributesComplete() {
  auto* item = dynamic_cast<CxSkinMenuItem*>(GetControl());
  auto* menu = m_pParent != nullptr ? dynamic_cast<CxSkinMenu*>(m_pParent->GetControl()) : nullptr;
  // OwnsControl() also keeps a second call from adding the same item twice, because the first call
  // gave the ownership away.
  if (item != nullptr && menu != nullptr && OwnsControl()) {
    item->SetMenu(menu);
    menu->AddItem(item);
    DisownControl();  // the menu's now
  }
  return 1;
}
