// The element creators and the factory that picks one by tag.

#include <algorithm>
#include <new>

#include "markup/ZmlElements.h"
#include "ZmlRows.h"

namespace {

// A new element whose control is made; null (and nothing left) when it cannot be.
IZmlObject* WithControl(IZmlObject* element) {
  // A failed nothrow allocation arrives here as null and is passed straight on, so the creators
  // below need no check of their own.
  if (element == nullptr) return nullptr;
  element->CreateControl();
  // CreateControl() reports nothing that is read here; the control pointer alone decides whether
  // the element is kept.
  if (element->GetControl() != nullptr) return element;
  // Destroy() ends in delete this, so the element must not be touched after this call.
  element->Destroy();
  return nullptr;
}

using Creator = IZmlObject* (*)(IZmlController* controller);
using Lister = void (*)(std::vector<ZmlAttributeInfo>* out);

// One row per markup tag, joining how the element is made with the names it accepts, so that
// creation and attribute listing cannot disagree about which tags exist.
struct Kind {
  std::u16string_view tag;
  // Every creator takes the controller so that one pointer type fits the whole table; only the
  // Embed row passes it on.
  Creator create;
  // The tables the kind's setter goes through, in order (null ends).
  Lister tables[4];
};

// Two pairs of tags share an element: Canvas and Panel, and Image and TextBlock. RadioButton fills
// all four table slots, so a kind that needs a fifth table must have the array in Kind enlarged
// first. "Window" has no row and is handled by name in the functions at the end.
const Kind kKinds[] = {
    {u"Button", [](IZmlController*) { return CreateZmlButton(); }, {zml::AppendCommonAttributes, zml::AppendButtonAttributes}},
    {u"Canvas", [](IZmlController*) { return CreateZmlCanvas(nullptr); }, {zml::AppendCommonAttributes, zml::AppendCanvasAttributes}},
    {u"Panel", [](IZmlController*) { return CreateZmlCanvas(nullptr); }, {zml::AppendCommonAttributes, zml::AppendCanvasAttributes}},
    {u"CheckBox", [](IZmlController*) { return CreateZmlCheckbox(); },
     {zml::AppendCommonAttributes, zml::AppendButtonAttributes, zml::AppendCheckboxAttributes}},
    {u"ComboBox", [](IZmlController*) { return CreateZmlComboBox(); }, {zml::AppendCommonAttributes, zml::AppendComboBoxAttributes}},
    {u"ComboBoxItem", [](IZmlController*) { return CreateZmlComboBoxItem(); }, {zml::AppendComboBoxItemAttributes}},
    {u"Image", [](IZmlController*) { return CreateZmlStatic(); }, {zml::AppendCommonAttributes, zml::AppendStaticAttributes}},
    {u"TextBlock", [](IZmlController*) { return CreateZmlStatic(); }, {zml::AppendCommonAttributes, zml::AppendStaticAttributes}},
    {u"RadioButton", [](IZmlController*) { return CreateZmlRadioButton(); },
     {zml::AppendCommonAttributes, zml::AppendButtonAttributes, zml::AppendCheckboxAttributes,
      zml::AppendRadioAttributes}},
    {u"Shape", [](IZmlController*) { return CreateZmlShape(); }, {zml::AppendCommonAttributes, zml::AppendShapeAttributes}},
    {u"Slider", [](IZmlController*) { return CreateZmlSlider(); }, {zml::AppendCommonAttributes, zml::AppendSliderAttributes}},
    {u"Embed", [](IZmlController* c) { return CreateZmlEmbed(c); }, {zml::AppendEmbedAttributes}},
    {u"RepeatButton", [](IZmlController*) { return CreateZmlRepeatButton(); },
     {zml::AppendCommonAttributes, zml::AppendButtonAttributes}},
    {u"TextBox", [](IZmlController*) { return CreateZmlTextbox(); }, {zml::AppendCommonAttributes, zml::AppendTextBoxAttributes}},
    {u"PanelVS", [](IZmlController*) { return CreateZmlPanelVS(); }, {zml::AppendCommonAttributes, zml::AppendPanelVSAttributes}},
    {u"SkinMenu", [](IZmlController*) { return CreateZmlMenu(nullptr); }, {zml::AppendMenuAttributes}},
    {u"SkinMenuItem", [](IZmlController*) { return CreateZmlMenuItem(); }, {zml::AppendMenuItemAttributes}},
};

const Kind* FindKind(const std::u16string& tag) {
  // The comparison is exact and includes case, so "button" does not find the "Button" row.
  const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const Kind& k) { return k.tag == tag; });
  return kind != std::end(kKinds) ? kind : nullptr;
}

}  // namespace

// Returned without the control check, so null here means only that the allocation failed.
IZmlObject* CreateZmlWindow(IxSkinObject* host) { return new (std::nothrow) CZmlWindow(host); }
IZmlObject* CreateZmlCanvas(IxSkinObject* host) { return WithControl(new (std::nothrow) CZmlCanvas(host)); }
IZmlObject* CreateZmlEmbed(IZmlController* controller) { return new (std::nothrow) CZmlEmbed(controller); }
IZmlObject* CreateZmlButton() { return WithControl(new (std::nothrow) CZmlButton()); }
IZmlObject* CreateZmlCheckbox() { return WithControl(new (std::nothrow) CZmlCheckbox()); }
IZmlObject* CreateZmlRadioButton() { return WithControl(new (std::nothrow) CZmlRadioButton()); }
IZmlObject* CreateZmlStatic() { return WithControl(new (std::nothrow) CZmlStatic()); }
IZmlObject* CreateZmlShape() { return WithControl(new (std::nothrow) CZmlShape()); }
IZmlObject* CreateZmlRepeatButton() { return WithControl(new (std::nothrow) CZmlRepeatButton()); }
IZmlObject* CreateZmlSlider() { return WithControl(new (std::nothrow) CZmlSlider()); }
IZmlObject* CreateZmlComboBox() { return WithControl(new (std::nothrow) CZmlComboBox()); }
IZmlObject* CreateZmlComboBoxItem() { return new (std::nothrow) CZmlComboBoxItem(); }
IZmlObject* CreateZmlTextbox() { return WithControl(new (std::nothrow) CZmlTextbox()); }
IZmlObject* CreateZmlPanelVS() { return WithControl(new (std::nothrow) CZmlPanelVS()); }
// The menu's constructor already wraps the host or makes a menu, so no CreateControl() step is
// needed.
IZmlObject* CreateZmlMenu(IxSkinObject* host) { return new (std::nothrow) CZmlMenu(host); }
IZmlObject* CreateZmlMenuItem() { return new (std::nothrow) CZmlMenuItem(); }

// Null has two causes the caller cannot tell apart: a tag without a row, or an element that could
// not be made. "Window" is among the tags without a row, so a window has to come from
// CreateZmlWindow, which needs its host.
IZmlObject* CreateZmlElement(const std::u16string& tag, IZmlController* controller) {
  const Kind* kind = FindKind(tag);
  return kind != nullptr ? kind->create(controller) : nullptr;
}

// True for "Window" as well, although CreateZmlElement returns null for it; a true result
// therefore does not promise that the factory can make the element.
bool IsZmlTag(const std::u16string& tag) { return tag == u"Window" || FindKind(tag) != nullptr; }

// An unknown tag gives an empty list, not an error. The names come out table by table, with the
// common ones first where a kind has them.
std::vector<ZmlAttributeInfo> ZmlAttributesOf(const std::u16string& tag) {
  std::vector<ZmlAttributeInfo> names;
  if (tag == u"Window") {
    zml::AppendWindowAttributes(&names);
  } else if (const Kind* kind = FindKind(tag)) {
    // The array's size bounds the loop and empty slots are skipped, which is why a full row such
    // as RadioButton's works without a closing null.
    for (Lister list : kind->tables)
      if (list != nullptr) list(&names);
  }
  return names;
}
