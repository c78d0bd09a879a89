// The combo box element (label, drop button, drop list, items' looks, scroll parts) and its items.

#include <algorithm>
#include <cmath>

#include "markup/ZmlElements.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/Fitting.h"
#include "skin/SkinComboBox.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
using Box = CxSkinComboBox;
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;
constexpr int kMinItemPoints = 1;
constexpr int kMaxItemPoints = 100;

// An item font height as the common "FontSize" reads one: the whole points, 1..100, scaled by the
// screen DPI.
int ItemPoints(Value v) {
  // The fraction is dropped before the clamp: "12.9" gives 12, "0.5" gives 0 and then 1, "250"
  // gives 100. Text that cannot be read counts as 0.0 and so also ends at 1. SaturatingInt comes
  // before the clamp because a decimal may be far larger than an int can hold.
  const int points = std::clamp(skin::SaturatingInt(std::trunc(zml::Decimal(v))), kMinItemPoints, kMaxItemPoints);
  // Multiplying first keeps the precision of the integer division: 12 points stay 12 at 96 DPI and
  // become 1152 / 120 = 9 at 120 DPI. ScreenDpi gives 96 for a record of 0 or less, so the divisor
  // is not zero.
  return points * kDefaultScreenDpi / zml::ScreenDpi();
}

// Runs a setter for item state 0 (normal) and 1 (selected), the indexes the item image and color
// rows use. The font attributes have no name per state, so one value has to reach both.
template <typename Set>
void BothStates(Set set) {
  set(0);
  set(1);
}

// Positions go through Coordinate and may be negative, while sizes go through Side, which turns a
// negative number into 0: "-5" stays -5 for Label.Left but gives 0 for Label.Width.
// Droplist.Background and Item.Background.Selected fill the two states of one color setting, 0 and
// 1. Droplist.DynamicWidth is on for any value but the exact "False". In the scroll button rows
// TRUE means the top button and FALSE the bottom one, and 0 to 3 stand for normal, mouse over,
// selected and disabled.
const zml::Row<Box> kComboRows[] = {
    {u"Image.Background", I, [](CZmlObject&, Box& c, Value v) { c.SetLabelBkImage(ResolveSkinPath(v)); }},
    {u"Label.Left", P, [](CZmlObject&, Box& c, Value v) { c.SetLabelLeft(zml::Coordinate(zml::Integer(v))); }},
    {u"Label.Top", P, [](CZmlObject&, Box& c, Value v) { c.SetLabelTop(zml::Coordinate(zml::Integer(v))); }},
    {u"Label.Width", P, [](CZmlObject&, Box& c, Value v) { c.SetLabelWidth(zml::Side(zml::Integer(v))); }},
    {u"Label.Height", P, [](CZmlObject&, Box& c, Value v) { c.SetLabelHeight(zml::Side(zml::Integer(v))); }},
    {u"Dropbutton.Left", P, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonLeft(zml::Coordinate(zml::Integer(v))); }},
    {u"Dropbutton.Top", P, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonTop(zml::Coordinate(zml::Integer(v))); }},
    {u"Dropbutton.Width", P, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonWidth(zml::Side(zml::Integer(v))); }},
    {u"Dropbutton.Height", P, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonHeight(zml::Side(zml::Integer(v))); }},
    {u"Dropbutton.Image.Normal", I, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonNormalImage(ResolveSkinPath(v)); }},
    {u"Dropbutton.Image.MouseOver", I, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonOverImage(ResolveSkinPath(v)); }},
    {u"Dropbutton.Image.Selected", I, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonSelectedImage(ResolveSkinPath(v)); }},
    {u"Dropbutton.Image.Disable", I, [](CZmlObject&, Box& c, Value v) { c.SetDropButtonDisableImage(ResolveSkinPath(v)); }},
    {u"Droplist.Margin", P,
     [](CZmlObject&, Box& c, Value v) {
       // The result of ParseRect is not looked at, so a side it does not write keeps the 0 set
       // here and goes to the list as no margin.
       std::int32_t left = 0, top = 0, right = 0, bottom = 0;
       ParseRect(v, &left, &top, &right, &bottom);
       c.SetDropListMargin(left, top, right, bottom);
     }},
    {u"Droplist.Width", P, [](CZmlObject&, Box& c, Value v) { c.SetDropListWidth(zml::Side(zml::Integer(v))); }},
    {u"Droplist.DynamicWidth", P, [](CZmlObject&, Box& c, Value v) { c.SetDropListDynamicWidth(v == u"False" ? FALSE : TRUE); }},
    {u"Droplist.Height", P, [](CZmlObject&, Box& c, Value v) { c.SetDropListHeight(zml::Side(zml::Integer(v))); }},
    {u"Droplist.Background", P, [](CZmlObject&, Box& c, Value v) { c.SetItemBackColor(0, ParseColor(v)); }},
    {u"Droplist.Image.Background", I, [](CZmlObject&, Box& c, Value v) { c.SetDropListBkImage(ResolveSkinPath(v)); }},
    {u"Droplist.Image.BottomHeight", P, [](CZmlObject&, Box& c, Value v) { c.SetDropListBottomHeight(zml::Side(zml::Integer(v))); }},
    {u"Item.Height", P, [](CZmlObject&, Box& c, Value v) { c.SetItemHeight(zml::Side(zml::Integer(v))); }},
    {u"Item.Image.Normal", I, [](CZmlObject&, Box& c, Value v) { c.SetItemImage(0, ResolveSkinPath(v)); }},
    {u"Item.Image.Selected", I, [](CZmlObject&, Box& c, Value v) { c.SetItemImage(1, ResolveSkinPath(v)); }},
    {u"Item.Background.Selected", P, [](CZmlObject&, Box& c, Value v) { c.SetItemBackColor(1, ParseColor(v)); }},
    {u"Item.Text.Color.Normal", P, [](CZmlObject&, Box& c, Value v) { c.SetItemTextColor(0, ParseColor(v)); }},
    {u"Item.Text.Color.Selected", P, [](CZmlObject&, Box& c, Value v) { c.SetItemTextColor(1, ParseColor(v)); }},
    {u"Item.Text.FontName", P, [](CZmlObject&, Box& c, Value v) { BothStates([&](int s) { c.SetItemFontName(s, v); }); }},
    {u"Item.Text.FontWeight", P,
     [](CZmlObject&, Box& c, Value v) { BothStates([&](int s) { c.SetItemFontStyle(s, v == u"Bold" ? 1 : 0); }); }},
    {u"Item.Text.FontHeight", P,
     [](CZmlObject&, Box& c, Value v) { BothStates([&](int s) { c.SetItemFontSize(s, ItemPoints(v)); }); }},
    {u"Scroll.Image.Background", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollBkImage(ResolveSkinPath(v)); }},
    {u"Scroll.Image.Thumb", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollThumbImage(ResolveSkinPath(v)); }},
    {u"ScrollButton.Top.Image.Normal", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), TRUE, 0); }},
    {u"ScrollButton.Top.Image.MouseOver", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), TRUE, 1); }},
    {u"ScrollButton.Top.Image.Selected", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), TRUE, 2); }},
    {u"ScrollButton.Top.Image.Disable", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), TRUE, 3); }},
    {u"ScrollButton.Bottom.Image.Normal", I, [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), FALSE, 0); }},
    {u"ScrollButton.Bottom.Image.MouseOver", I,
     [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), FALSE, 1); }},
    {u"ScrollButton.Bottom.Image.Selected", I,
     [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), FALSE, 2); }},
    {u"ScrollButton.Bottom.Image.Disable", I,
     [](CZmlObject&, Box& c, Value v) { c.SetScrollButtonImage(ResolveSkinPath(v), FALSE, 3); }},
};

// The item's names, for the skin checker (its setter reads them itself).
constexpr ZmlAttributeInfo kItemNames[] = {{u"Name", ZmlValue::Plain}, {u"Content", ZmlValue::Text}};

}  // namespace

void zml::AppendComboBoxAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kComboRows, out); }
// The item has no setter rows, so its names are copied from a plain array. A name added to the
// item's SetAttribute must be added to kItemNames too, or the skin checker will not learn of it.
void zml::AppendComboBoxItemAttributes(std::vector<ZmlAttributeInfo>* out) {
  out->insert(out->end(), std::begin(kItemNames), std::end(kItemNames));
}

void CZmlComboBox::CreateControl() { AdoptControl(new CxSkinComboBox()); }

// The common attributes are tried first, and their result goes into OwnRow together with the combo
// box's own table.
int CZmlComboBox::SetAttribute(const std::u16string& name, const std::u16string& value) {
  return zml::OwnRow(CZmlObject::SetAttribute(name, value), kComboRows, *this, name, value, zml::Catch::Yes);
}

// Only stores the texts; the combo box gets them in OnAttributesComplete. The common setter is not
// called, so attributes such as a size have no effect on an item, and the result is 1 for unknown
// names too.
int CZmlComboBoxItem::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // An empty value does not clear anything: a name or content set earlier stays.
  if (value.empty()) return 1;
  // The name is kept as written, while the content is localized here, so the combo box receives
  // text ready to show.
  if (name == u"Name") m_strName = value;
  else if (name == u"Content") m_strContent = LocalizeText(value);
  return 1;
}

// Makes the tree links only, with no layer work. The controller calls this before the attributes
// arrive, and OnAttributesComplete later finds the combo box through m_pParent. With a null parent
// the item stays unlinked and is not added to a list.
void CZmlComboBoxItem::AttachToParent(IZmlObject* parent) {
  if (parent == nullptr) return;
  m_pParent = parent;
  if (auto* base = dynamic_cast<CZmlObject*>(parent)) base->AddChild(this);
}

// Adds the item once its attributes are in, since AddString needs the content and SetItemName the
// index that AddString returns. A parent without a control gives a null pointer, which
// dynamic_cast passes through, so that case ends at the check below as well.
int CZmlComboBoxItem::OnAttributesComplete() {
  auto* combo = m_pParent != nullptr ? dynamic_cast<IxSkinComboBox*>(m_pParent->GetControl()) : nullptr;
  if (combo == nullptr) return 1;  // not in a combo box: nothing is added
  const int index = combo->AddString(m_strContent);
  // An index of -1 means no entry was made, so there is nothing to name.
  if (index != -1) combo->SetItemName(index, m_strName);
  return 1;
}

// The item leaves its parent's child list before it is deleted, or the parent would keep a pointer
// to freed memory and destroy it again. An item without a parent skips this step, as the cast of a
// null pointer is null. The caller must not use the item afterwards.
void CZmlComboBoxItem::Destroy() {
  if (auto* parent = dynamic_cast<CZmlObject*>(m_pParent)) parent->RemoveChild(this);
  delete this;
}
