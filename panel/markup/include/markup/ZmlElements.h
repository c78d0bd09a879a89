#pragma once
// The element kinds of markup: window, canvas and embed give a window its structure; button, check
// box, radio button, static ("Image", "TextBlock") and shape make single controls. Each kind's
// attribute names and what they call are in its table (src/Zml*.cpp); the kinds that catch control
// exceptions of their own attributes are the canvas, button, check box (and so the radio button)
// and static.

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

// Creators: the element with its control made (null when it has none: nothing is left).
IZmlObject* CreateZmlWindow(IxSkinObject* host);
IZmlObject* CreateZmlCanvas(IxSkinObject* host);
IZmlObject* CreateZmlEmbed(IZmlController* controller);
IZmlObject* CreateZmlButton();
IZmlObject* CreateZmlCheckbox();
IZmlObject* CreateZmlRadioButton();
IZmlObject* CreateZmlStatic();
IZmlObject* CreateZmlShape();

// The element factory: the element of a tag ("Button", "Canvas"/"Panel", "CheckBox", "Image"/
// "TextBlock", "RadioButton", "Shape", "Embed"), or null for any other tag ("Window" included: a window
// is only ever the root of a file loaded into a dialog).
IZmlObject* CreateZmlElement(const std::u16string& tag, IZmlController* controller);

// For the skin checker: whether the factory makes the tag (or, for "Window", whether it is a window
// root), and the attributes an element of that tag knows ("Style" not included).
bool IsZmlTag(const std::u16string& tag);
std::vector<ZmlAttributeInfo> ZmlAttributesOf(const std::u16string& tag);
