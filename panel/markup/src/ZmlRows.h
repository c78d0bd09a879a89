#pragma once
// The attribute tables of the element kinds: one row per attribute name, tried in table order, each
// with what its value names (for the skin checker) and what it does to the control.

#include <string>
#include <string_view>
#include <vector>

#include "markup/ZmlObject.h"

namespace zml {

template <class Control>
struct Row {
  std::u16string_view name;
  ZmlValue value;
  void (*apply)(CZmlObject& element, Control& control, const std::u16string& value);
};

// Applies the row of that name; 1 when there is one, else 0.
template <class Control, std::size_t N>
int Apply(const Row<Control> (&rows)[N], CZmlObject& element, Control& control, const std::u16string& name,
          const std::u16string& value) {
  for (const Row<Control>& row : rows) {
    if (row.name != name) continue;
    row.apply(element, control, value);
    return 1;
  }
  return 0;
}

// As Apply, for the kinds that catch their controls' exceptions: a rejected value is dropped (the
// control keeps what it had) and counts as handled.
template <class Control, std::size_t N>
int ApplyCatching(const Row<Control> (&rows)[N], CZmlObject& element, Control& control, const std::u16string& name,
                  const std::u16string& value) {
  try {
    return Apply(rows, element, control, name, value);
  } catch (CxSkinControlsException* e) {
    e->Delete();
    return 1;
  }
}

enum class Catch { No, Yes };

// A kind's own step after its base kind's setter answered `base`: that answer when the base handled
// the name or the element has no control of the kind, 0 for an empty value, else the kind's own row.
template <class Control, std::size_t N>
int OwnRow(int base, const Row<Control> (&rows)[N], CZmlObject& element, const std::u16string& name,
           const std::u16string& value, Catch catching) {
  auto* control = dynamic_cast<Control*>(element.GetControl());
  if (base != 0 || control == nullptr || value.empty()) return base;
  return catching == Catch::Yes ? ApplyCatching(rows, element, *control, name, value)
                                : Apply(rows, element, *control, name, value);
}

template <class Control, std::size_t N>
void AppendNames(const Row<Control> (&rows)[N], std::vector<ZmlAttributeInfo>* out) {
  for (const Row<Control>& row : rows) out->push_back(ZmlAttributeInfo{row.name, row.value});
}

// The "True" keyword (exact, case-sensitive).
inline bool IsTrue(const std::u16string& value) { return value == u"True"; }

// The names each kind's table knows, in table order.
void AppendCommonAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendWindowAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendCanvasAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendEmbedAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendButtonAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendCheckboxAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendRadioAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendStaticAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendShapeAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendSliderAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendComboBoxAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendComboBoxItemAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendTextBoxAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendPanelVSAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendMenuAttributes(std::vector<ZmlAttributeInfo>* out);
void AppendMenuItemAttributes(std::vector<ZmlAttributeInfo>* out);

}  // namespace zml
