#pragma once
// The element kinds of markup: window, canvas and embed give a window its structure; button, check
// box, radio button, repeat button, static ("Image", "TextBlock"), shape, slider and combo box make
// single controls, and a combo box item adds an item to the combo box it lies in. Each kind's
// attribute names and what they call are in its table (src/Zml*.cpp); the kinds that catch control
// exceptions of their own attributes are the canvas, button (and so the repeat button), check box
// (and so the radio button), static and combo box.

#include <optional>
#include <string>
#include <vector>

#include "markup/ZmlObject.h"

class IZmlController;

class CZmlWindow : public CZmlObject {
 public:
  explicit CZmlWindow(IxSkinObject* host) { WrapControl(host); }
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

class CZmlCanvas : public CZmlObject {
 public:
  // The host's control, or a new panel of its own for null.
  explicit CZmlCanvas(IxSkinObject* host = nullptr) { if (host != nullptr) WrapControl(host); }
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

// Fills a rectangle of its parent with another markup file (loaded through `controller`) or hands it
// to the device-panel or profile-list host above it. It has no control and takes no children.
class CZmlEmbed : public CZmlObject {
 public:
  explicit CZmlEmbed(IZmlController* controller) : m_pController(controller) {}
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
  int OnAttributesComplete() override;
  std::u16string GetTypeName() override { return u"Embed"; }
  void AttachToParent(IZmlObject* parent) override;
  bool AcceptsChild(const std::u16string&) override { return false; }

  RECT Rect() const;

  IxSkinObject* m_pParentControl = nullptr;
  std::u16string m_strName;
  int m_nLeft = 0;
  int m_nTop = 0;
  BOOL m_bVisible = TRUE;

 private:
  void LoadContent(const RECT& rect);
  IZmlController* m_pController;
};

class CZmlButton : public CZmlObject {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

class CZmlCheckbox : public CZmlButton {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

class CZmlRadioButton : public CZmlCheckbox {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

class CZmlStatic : public CZmlObject {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

class CZmlShape : public CZmlObject {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

// A button's attributes on an auto-repeat button.
class CZmlRepeatButton : public CZmlButton {
 public:
  void CreateControl() override;
};

// A slider or progress bar. A decimal "SmallChange" sets the value divisor (at most nine decimals
// count) and the step in its units; "Pos" is written to the slider directly (no report), finite and
// held to the range, once all of the element's attributes are set (so "Minimum" and "Maximum" count
// wherever they stand); "Ticks" takes at most kMaxZmlTicks values (the rest is logged).
class CZmlSlider : public CZmlObject {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
  int OnAttributesComplete() override;
  // The "Pos" text, written at OnAttributesComplete (the last one given counts).
  void KeepPosition(const std::u16string& value) { m_position = value; }

 private:
  std::optional<std::u16string> m_position;
};

class CZmlComboBox : public CZmlObject {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

// An item of the combo box it lies in, added with its content and name when its attributes are
// complete. It has no control and takes no children; under any other parent it adds nothing.
class CZmlComboBoxItem : public CZmlObject {
 public:
  // Records "Name" and "Content" (localised); every name counts as handled.
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
  int OnAttributesComplete() override;
  void OnLoadComplete() override {}
  void AttachToParent(IZmlObject* parent) override;
  bool AcceptsChild(const std::u16string&) override { return false; }
  // Deletes the item only (it has no children).
  void Destroy() override;

  std::u16string m_strName;
  std::u16string m_strContent;
};

// A one-line edit box; its control is made by the constructor. Flag attributes act on "True" and
// "False" only.
class CZmlTextbox : public CZmlObject {
 public:
  CZmlTextbox();
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

// The virtual-speaker panel: the room's images and each item's image, disabled image and tooltip by
// its code ("Head", "C", "L", "Lb", "Ls", "R", "Rb", "Rs", "Sw").
class CZmlPanelVS : public CZmlObject {
 public:
  void CreateControl() override;
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

// A skinned popup menu: the host menu a file is loaded into, or a new one for a "SkinMenu" tag (which
// nothing takes: it goes with the element). Only its own attributes count; a control's exception ends
// the load.
class CZmlMenu : public CZmlObject {
 public:
  explicit CZmlMenu(IxSkinObject* host);
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
};

// A menu item, made by the constructor, set up by its own attributes (and "Normal." and "Over."
// per-state ones) and added to the menu it lies in when its attributes are complete. Under any other
// parent it adds nothing and its item goes with the element.
class CZmlMenuItem : public CZmlObject {
 public:
  CZmlMenuItem();
  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
  int OnAttributesComplete() override;
};

constexpr std::size_t kMaxZmlTicks = 256;
constexpr int kMaxZmlDecimals = 9;

// Creators: the element with its control made (null when it has none: nothing is left).
IZmlObject* CreateZmlWindow(IxSkinObject* host);
IZmlObject* CreateZmlCanvas(IxSkinObject* host);
IZmlObject* CreateZmlEmbed(IZmlController* controller);
IZmlObject* CreateZmlButton();
IZmlObject* CreateZmlCheckbox();
IZmlObject* CreateZmlRadioButton();
IZmlObject* CreateZmlStatic();
IZmlObject* CreateZmlShape();
IZmlObject* CreateZmlRepeatButton();
IZmlObject* CreateZmlSlider();
IZmlObject* CreateZmlComboBox();
IZmlObject* CreateZmlComboBoxItem();
IZmlObject* CreateZmlTextbox();
IZmlObject* CreateZmlPanelVS();
// The host menu's element, or one with a new menu for a null host.
IZmlObject* CreateZmlMenu(IxSkinObject* host);
IZmlObject* CreateZmlMenuItem();

// The element factory: the element of a tag ("Button", "Canvas"/"Panel", "CheckBox", "ComboBox",
// "ComboBoxItem", "Image"/"TextBlock", "RadioButton", "Shape", "Slider", "Embed", "RepeatButton",
// "TextBox", "PanelVS", "SkinMenu", "SkinMenuItem"), or
// null for any other tag ("Window" included: a window is only ever the root of a file loaded into a
// dialog).
IZmlObject* CreateZmlElement(const std::u16string& tag, IZmlController* controller);

// For the skin checker: whether the factory makes the tag (or, for "Window", whether it is a window
// root), and the attributes an element of that tag knows ("Style" not included).
bool IsZmlTag(const std::u16string& tag);
std::vector<ZmlAttributeInfo> ZmlAttributesOf(const std::u16string& tag);
