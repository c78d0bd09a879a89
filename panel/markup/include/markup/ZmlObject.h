#pragma once
// The markup elements: short-lived builders, one per tag of a markup file. An element makes (or wraps)
// one skinned control, sets it up from the tag's attributes, hooks it under its parent's control and,
// for a window or panel with a "Name", gives it its handler. The controller destroys the element tree
// as soon as the file is parsed; the controls stay with their window.
//
// `CZmlObject` is the base of every kind: the tree links, the control, and the attribute setter shared
// by every element whose control is an ordinary skinned control. A control the element made belongs
// to the element until its layer joins the parent's layer tree (at attribute completion); an element
// destroyed before that deletes it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "skin/SkinCtrl.h"
#include "skin/SkinObject.h"
#include "win32/geometry.h"

class IZmlObject {
 public:
  // 1 when the name was handled, 0 otherwise.
  virtual int SetAttribute(const std::u16string& name, const std::u16string& value) = 0;
  virtual int OnAttributesComplete() = 0;
  // Called on the root element of a parse only.
  virtual void OnLoadComplete() = 0;
  virtual std::u16string GetTypeName() = 0;
  virtual void SetID(unsigned id) = 0;
  virtual void AttachToParent(IZmlObject* parent) = 0;
  virtual IxSkinObject* GetControl() = 0;
  virtual IZmlObject* GetParent() = 0;
  virtual SIZE GetSize() = 0;
  // Destroys the children (last first) and the element; detaches it from its parent.
  virtual void Destroy() = 0;
  virtual void CreateControl() = 0;
  // Whether a child element of that tag may be attached: only an element with a control takes children.
  virtual bool AcceptsChild(const std::u16string& tag) = 0;

 protected:
  virtual ~IZmlObject() = default;
};

// What an attribute's value names, for the skin checker.
enum class ZmlValue { Plain, Image, Text };

struct ZmlAttributeInfo {
  std::u16string_view name;
  ZmlValue value;
};

// Every limit on numbers read from markup.
constexpr int kMaxZmlSide = 16384;           // widths and heights
constexpr int kMaxZmlCoordinate = 1 << 20;  // left and top, either way: sums down a layer tree never overflow
constexpr int kDefaultScreenDpi = 96;

class CZmlObject : public IZmlObject {
 public:
  // Elements alive now (leak checks).
  static std::size_t LiveCount();

  int SetAttribute(const std::u16string& name, const std::u16string& value) override;
  int OnAttributesComplete() override;
  void OnLoadComplete() override;
  std::u16string GetTypeName() override;
  void SetID(unsigned id) override;
  void AttachToParent(IZmlObject* parent) override;
  IxSkinObject* GetControl() override { return m_pControl; }
  IZmlObject* GetParent() override { return m_pParent; }
  SIZE GetSize() override { return SIZE{m_nWidth, m_nHeight}; }
  void Destroy() override;
  void CreateControl() override {}
  bool AcceptsChild(const std::u16string&) override { return m_pControl != nullptr; }

  // Gives the control the handler of `name` (if any) and tells the handler its panel. A sink its host
  // set by code stays (no second handler; logged once per name); a sink an earlier "Name" made is
  // parked until the control goes.
  void AttachHandler(const std::u16string& name, CLayerWnd* panel);
  // The children list (the first equal pointer is removed).
  void AddChild(IZmlObject* child) { m_children.push_back(child); }
  void RemoveChild(IZmlObject* child);
  // Whether the element still owns its control (made, not yet in a layer tree).
  bool OwnsControl() const { return m_pOwnedControl != nullptr; }
  // The control's skin object and layer, or null.
  CxSkinObject* ControlObject() const;
  CLayerWnd* ControlLayer() const;

  int m_nWidth = 0;
  int m_nHeight = 0;

 protected:
  CZmlObject();
  ~CZmlObject() override;
  CZmlObject(const CZmlObject&) = delete;
  CZmlObject& operator=(const CZmlObject&) = delete;

  // Makes a control the element made its own (deleted with the element until its layer joins a tree).
  void AdoptControl(CxSkinObject* control);
  // Hands an adopted control to whoever took it (a menu takes its items): the element no longer
  // deletes it.
  void DisownControl() { m_pOwnedControl = nullptr; }
  // Makes a host's control the element's (never deleted by the element).
  void WrapControl(IxSkinObject* host) { m_pControl = host; }

  std::vector<IZmlObject*> m_children;
  IZmlObject* m_pParent = nullptr;
  IxSkinObject* m_pControl = nullptr;

 private:
  CxSkinObject* m_pOwnedControl = nullptr;
};

// The readers every element uses on values.
namespace zml {
// Base 10, saturating at the 32-bit limits; 0 without digits.
int Integer(const std::u16string& value);
// A finite decimal (0.0 when nothing can be read).
double Decimal(const std::u16string& value);
// Clamped to 0..kMaxZmlSide.
int Side(std::int64_t value);
// Clamped to -kMaxZmlCoordinate..kMaxZmlCoordinate.
int Coordinate(std::int64_t value);
// A 64-bit sum or difference held to the 32-bit range.
int Saturated(std::int64_t value);
// 100 - opacity x 100 truncated, the opacity clamped to 0..1.
int TransparencyOf(const std::u16string& opacity);
// "None", "Uniform", "UniformToFill" give 1, 2, 3; anything else 0 (leave the mode).
int StretchMode(const std::u16string& value);
// The screen DPI markup font sizes scale by (96 when the record's is 0 or less).
int ScreenDpi();
// A padding written "all", "horizontal,vertical" or "left,top,right,bottom" (pixels, each held to
// 0..kMaxZmlSide); false, leaving `out`, for any other number of parts.
bool Thickness(const std::u16string& value, RECT* out);
// The control's padding from such a value ("Padding" of the buttons and the edit box); any other
// value leaves it.
void SetPadding(CxSkinCtrl& control, const std::u16string& value);
}  // namespace zml
