// The element base: tree links, the control's ownership, the common attribute setter.

#include "markup/ZmlObject.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "markup/ZmlServices.h"
#include "panel/Strings.h"
#include "panel/Texts.h"
#include "skin/DrawingHelpers.h"
#include "skin/Fitting.h"
#include "skin/ScreenMetrics.h"
#include "ZmlRows.h"

namespace {

// Raised in the constructor and lowered in the destructor. It is a plain integer without a lock,
// so elements must not be made and destroyed on several threads at once.
std::size_t g_liveElements = 0;

constexpr int kMinFontSize = 1;
constexpr int kMaxMarkupFontSize = 100;
constexpr double kMaxRotation = 360.0;
constexpr double kMinScale = 0.1;
constexpr double kMaxScale = 10.0;
constexpr int kMaxSkew = 45;
constexpr UINT kDefaultCursor = 32512;
constexpr UINT kHiddenCursor = 301;  // the program's own transparent cursor

struct CursorName {
  std::u16string_view name;
  UINT id;
};
// Names must match exactly, case included, as in "Ibeam". "None" is not in the table because
// SetCursorNamed treats it separately.
constexpr CursorName kCursors[] = {
    {u"Arrow", 32512},    {u"Hand", 32649},     {u"Ibeam", 32513},    {u"Cross", 32515},
    {u"No", 32648},       {u"SizeAll", 32646},  {u"SizeNESW", 32643}, {u"SizeNS", 32645},
    {u"SizeNWSE", 32642}, {u"SizeWE", 32644},   {u"UpArrow", 32516},  {u"WaitCursor", 32514},
};

using Value = const std::u16string&;

// A scale from markup: below 0.1 gives 1.0, above 10 gives 10.
double Scale(Value v) {
  // Zero and negative numbers also fall below the lower limit and become 1.0, so markup cannot
  // mirror a control by a negative scale.
  const double scale = zml::Decimal(v);
  return scale < kMinScale ? 1.0 : std::min(scale, kMaxScale);
}

// A skew from markup as a fraction of 45 degrees: below -45 gives +45, above 45 gives 45.
double Skew(Value v) {
  const int degrees = zml::Integer(v);
  // The cast comes before the division so that the fraction survives: 30 gives about 0.667, where
  // an integer division would give 0.
  return static_cast<double>(degrees < -kMaxSkew || degrees > kMaxSkew ? kMaxSkew : degrees) / kMaxSkew;
}

// Only the given bit changes and the others are kept: clearing bit 1 in style 5 leaves 4. That
// lets weight, italic and underline be set in any order.
void SetFontBit(CxSkinCtrl& c, int bit, bool on) { c.SetFontStyle(on ? (c.FontStyle() | bit) : (c.FontStyle() & ~bit)); }

void SetCursorNamed(CxSkinCtrl& c, Value v) {
  // The hidden cursor is the one case with FALSE as second argument, because it is the program's
  // own and not one of the named ones.
  if (v == u"None") return c.SetCursor(kHiddenCursor, FALSE);
  const auto* found = std::find_if(std::begin(kCursors), std::end(kCursors), [&](const CursorName& n) { return n.name == v; });
  // An unknown name falls back to the arrow and does not keep the earlier cursor.
  c.SetCursor(found != std::end(kCursors) ? found->id : kDefaultCursor, TRUE);
}

void SetOrigin(CxSkinCtrl& c, Value v) {
  std::vector<std::u16string> parts;
  SplitString(parts, v, u",");
  // Both parts are required; with another count the origin stays as it was.
  if (parts.size() != 2) return;
  // Each part is a fraction of the control, held to 0..1: "0.5,0.5" is the middle, and "2,-1"
  // becomes 1 and 0.
  c.m_dOriginX = std::clamp(zml::Decimal(parts[0]), 0.0, 1.0);
  c.m_dOriginY = std::clamp(zml::Decimal(parts[1]), 0.0, 1.0);
}

void SetFontSizeScaled(CxSkinCtrl& c, Value v) {
  // Whole points only, cut and then held to 1..100, so "11.8" counts as 11.
  const int points = std::clamp(skin::SaturatingInt(std::trunc(zml::Decimal(v))), kMinFontSize, kMaxMarkupFontSize);
  // At 120 DPI, 11 points become 1056 / 120 = 8, with the remainder dropped.
  c.SetFontSize(static_cast<UINT>(points * kDefaultScreenDpi / zml::ScreenDpi()));
}

void SetSide(CZmlObject& e, CxSkinCtrl& c, Value v, bool width) {
  const int side = zml::Integer(v);
  // A negative side is ignored and the earlier size stays, while 0 is accepted and set.
  if (side < 0) return;
  const int clamped = std::min(side, kMaxZmlSide);
  if (width) {
    c.SetWidth(clamped);
    // The element keeps its own copy of the size; it must be the clamped number, so that it equals
    // what the control was given.
    e.m_nWidth = clamped;
  } else {
    c.SetHeight(clamped);
    e.m_nHeight = clamped;
  }
}

void SetTooltipText(CxSkinCtrl& c, Value v) {
  const std::u16string text = LocalizeText(v);
  c.SetTooltip(text);
  // A text that came back changed means the markup held a key, and the key is kept beside the
  // shown text.
  if (text != v) c.SetTooltipKey(v);
}

void SetShownText(CxSkinCtrl& c, Value v) {
  const std::u16string text = LocalizeText(v);
  c.SetText(text);
  // An unchanged text had no translation, so the control is marked as not translatable; otherwise
  // the markup value is stored as the key of the shown text.
  if (text == v) c.m_bTranslatable = FALSE;
  else c.m_strTextKey = v;
}

void SetBackgroundValue(CxSkinCtrl& c, Value v) {
  // Only the flag is cleared here; ParseColor never sees the word "Transparent".
  if (v == u"Transparent") c.m_bHasBackground = FALSE;
  else c.SetBackground(ParseColor(v));
}

using Row = zml::Row<CxSkinCtrl>;

constexpr auto P = ZmlValue::Plain;
constexpr auto T = ZmlValue::Text;

// The rows used by CZmlObject::SetAttribute and listed by AppendCommonAttributes. "Tooltip" and
// "ToolTip" do the same, since names are kept in both spellings. In the font style, bit 1 is bold,
// 2 italic and 4 underlined. For Visibility, every value except "Hidden" shows the control.
const Row kCommonRows[] = {
    {u"Name", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetName(v); }},
    {u"Left", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetLeft(zml::Coordinate(zml::Integer(v))); }},
    {u"Top", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetTop(zml::Coordinate(zml::Integer(v))); }},
    {u"Width", P, [](CZmlObject& e, CxSkinCtrl& c, Value v) { SetSide(e, c, v, true); }},
    {u"Height", P, [](CZmlObject& e, CxSkinCtrl& c, Value v) { SetSide(e, c, v, false); }},
    {u"Tooltip", T, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetTooltipText(c, v); }},
    {u"ToolTip", T, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetTooltipText(c, v); }},
    {u"Tag", T, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetTag(LocalizeText(v)); }},
    {u"Text", T, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetShownText(c, v); }},
    {u"Visibility", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetVisible(v != u"Hidden", TRUE); }},
    {u"Opacity", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetTransparency(zml::TransparencyOf(v)); }},
    {u"TransformOrigin", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetOrigin(c, v); }},
    {u"RotateAngle", P,
     [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetRotateAngle(std::clamp(zml::Decimal(v), 0.0, kMaxRotation), FALSE); }},
    {u"ScaleX", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetScaleX(Scale(v)); }},
    {u"ScaleY", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetScaleY(Scale(v)); }},
    {u"SkewAngleX", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.m_dShearX = Skew(v); }},
    {u"SkewAngleY", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.m_dShearY = Skew(v); }},
    {u"Cursor", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetCursorNamed(c, v); }},
    {u"Background", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetBackgroundValue(c, v); }},
    {u"Foreground", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetForeground(ParseColor(v)); }},
    {u"FontFamily", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { c.SetFontFamily(v); }},
    {u"FontSize", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetFontSizeScaled(c, v); }},
    {u"FontWeight", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetFontBit(c, 1, v == u"Bold"); }},
    {u"FontItalic", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetFontBit(c, 2, zml::IsTrue(v)); }},
    {u"FontUnderline", P, [](CZmlObject&, CxSkinCtrl& c, Value v) { SetFontBit(c, 4, zml::IsTrue(v)); }},
    {u"Text.HorizontalAlignment", P,
     [](CZmlObject&, CxSkinCtrl& c, Value v) {
       // Other values, "Center" among them, leave the alignment as it was.
       if (v == u"Left" || v == u"Right") c.SetTextHAlign(v == u"Left" ? 0 : 2);
     }},
    {u"Text.VerticalAlignment", P,
     [](CZmlObject&, CxSkinCtrl& c, Value v) {
       if (v == u"Top" || v == u"Bottom") c.SetTextVAlign(v == u"Top" ? 0 : 2);
     }},
    {u"Freeze", P, [](CZmlObject&, CxSkinCtrl& c, Value v) {
       // This works in one direction only: "False" does not undo an earlier freeze.
       if (zml::IsTrue(v)) c.SetFreeze(TRUE);
     }},
    {u"IsTabStop", P, [](CZmlObject&, CxSkinCtrl& c, Value v) {
       // Other spellings are ignored, so the control keeps the tab stop setting it already has.
       if (v == u"True" || v == u"False") c.SetTabStop(zml::IsTrue(v) ? TRUE : FALSE);
     }},
};

}  // namespace

namespace zml {

int Integer(const std::u16string& value) { return ToInt32(value); }

double Decimal(const std::u16string& value) { return StringToDouble(value); }

// Takes 64 bits so that a caller's sum or difference arrives whole and is cut only here; negative
// sides become 0.
int Side(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, kMaxZmlSide)); }

// Unlike a side, a coordinate may be negative, so the range is symmetrical around 0.
int Coordinate(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, -kMaxZmlCoordinate, kMaxZmlCoordinate));
}

// For a right edge of 2147483647 and a left edge of -1 the width is 2147483648, which comes back
// as 2147483647 and does not wrap to a negative number.
int Saturated(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

int TransparencyOf(const std::u16string& opacity) {
  // Opacity and transparency run in opposite directions: "0.25" gives 75, "0" gives 100, and
  // values above 1 give 0. The percentage is cut, not rounded, so "0.999" gives 1.
  return 100 - static_cast<int>(std::clamp(Decimal(opacity), 0.0, 1.0) * 100);
}

int StretchMode(const std::u16string& value) {
  if (value == u"None") return 1;
  if (value == u"Uniform") return 2;
  if (value == u"UniformToFill") return 3;
  // The fallback for every other word, so an unknown mode acts like the one numbered 0.
  return 0;
}

bool Thickness(const std::u16string& value, RECT* out) {
  std::vector<std::u16string> parts;
  SplitString(parts, value, u",");
  std::vector<LONG> sides;
  // Each part goes through Side(), so a negative thickness becomes 0 and a large one is held to
  // the limit.
  for (const std::u16string& part : parts) sides.push_back(Side(Integer(part)));
  // One number is used for all four sides; two are left/right and top/bottom, so "4,2" gives 4, 2,
  // 4, 2; four are left, top, right, bottom. With any other count the function returns false and
  // does not write to out.
  switch (sides.size()) {
    case 1: *out = RECT{sides[0], sides[0], sides[0], sides[0]}; return true;
    case 2: *out = RECT{sides[0], sides[1], sides[0], sides[1]}; return true;
    case 4: *out = RECT{sides[0], sides[1], sides[2], sides[3]}; return true;
    default: return false;
  }
}

void SetPadding(CxSkinCtrl& control, const std::u16string& value) {
  RECT padding;
  // The rectangle is uninitialized until Thickness() succeeds, so it must be read only after a
  // true result.
  if (Thickness(value, &padding)) control.SetPadding(padding);
}

int ScreenDpi() {
  const int dpi = ScreenMetrics().ScreenDpi;
  // Callers divide by this number, so it must never be 0.
  return dpi > 0 ? dpi : kDefaultScreenDpi;
}

}  // namespace zml

std::size_t CZmlObject::LiveCount() { return g_liveElements; }

void zml::AppendCommonAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kCommonRows, out); }

CZmlObject::CZmlObject() { ++g_liveElements; }

CZmlObject::~CZmlObject() {
  --g_liveElements;
  // Null once the control has been handed over, and deleting null does nothing. Children are not
  // touched here; Destroy() deals with them before the destructor runs.
  delete m_pOwnedControl;
}

// Two pointers with different jobs: m_pControl is the one used for all calls, while
// m_pOwnedControl only says whether the element must delete it. Giving up ownership therefore
// leaves the control reachable.
void CZmlObject::AdoptControl(CxSkinObject* control) {
  m_pControl = control;
  m_pOwnedControl = control;
}

// Null both when there is no control and when the control is not a CxSkinObject, so one check
// covers both cases for the callers.
CxSkinObject* CZmlObject::ControlObject() const { return dynamic_cast<CxSkinObject*>(m_pControl); }

CLayerWnd* CZmlObject::ControlLayer() const {
  CxSkinObject* object = ControlObject();
  return object != nullptr ? object->m_pLayer : nullptr;
}

int CZmlObject::SetAttribute(const std::u16string& name, const std::u16string& value) {
  auto* control = dynamic_cast<CxSkinCtrl*>(m_pControl);
  if (control == nullptr || value.empty()) return 0;
  return zml::Apply(kCommonRows, *this, *control, name, value);
}

int CZmlObject::OnAttributesComplete() {
  // Both returns give 0, so the result does not tell whether a control was created. A control
  // whose layer has no parent after Create() stays owned by the element.
  if (m_pControl == nullptr) return 0;
  m_pControl->Create();
  // Once its layer is in the parent's layer tree, the tree owns the control.
  if (CLayerWnd* layer = ControlLayer(); layer != nullptr && layer->GetParent() != nullptr) m_pOwnedControl = nullptr;
  return 0;
}

void CZmlObject::OnLoadComplete() {
  CxSkinObject* object = ControlObject();
  // Without an event sink nothing happens here, not even for a dialog.
  if (object == nullptr || object->m_pEventSink == nullptr) return;
  if (m_pControl->GetTypeName() == u"Dialog") m_pControl->Create();  // the frame, now that its size is known
  else object->m_pEventSink->Refresh();
}

std::u16string CZmlObject::GetTypeName() { return m_pControl != nullptr ? m_pControl->GetTypeName() : u""; }

void CZmlObject::SetID(unsigned id) {
  if (m_pControl != nullptr) m_pControl->SetID(static_cast<int>(id));
}

void CZmlObject::AttachToParent(IZmlObject* parent) {
  // An element without a control is not linked at all, so the control has to exist before the
  // element is attached.
  if (m_pControl == nullptr || parent == nullptr) return;
  m_pParent = parent;
  // A parent of another class still becomes m_pParent, but it keeps no child entry, so destroying
  // it through its list would not reach this element.
  if (auto* base = dynamic_cast<CZmlObject*>(parent)) base->AddChild(this);
  m_pControl->SetOwner(parent->GetControl());
}

void CZmlObject::RemoveChild(IZmlObject* child) {
  const auto it = std::find(m_children.begin(), m_children.end(), child);
  // A child that is not listed is no error. Destroy() relies on this: the parent has already
  // emptied its list when the children sign off.
  if (it != m_children.end()) m_children.erase(it);
}

// The order is: leave the parent, destroy the children from last to first, then delete the element
// with any control it still owns. Elements must therefore live on the heap, and no member may be
// used after this call.
void CZmlObject::Destroy() {
  // While a parent is destroying its children it is itself still alive, because its own delete
  // comes after the loop; the pointer is therefore valid here.
  if (auto* parent = dynamic_cast<CZmlObject*>(m_pParent)) parent->RemoveChild(this);
  m_pParent = nullptr;
  // The list is taken first: each child's own Destroy would otherwise change it under the loop.
  std::vector<IZmlObject*> children;
  children.swap(m_children);
  for (auto it = children.rbegin(); it != children.rend(); ++it) (*it)->Destroy();
  delete this;
}

void CZmlObject::AttachHandler(const std::u16string& name, CLayerWnd* panel) {
  CxSkinObject* object = ControlObject();
  if (object == nullptr) return;
  if (object->m_pEventSink != nullptr && !object->IsMarkupSink()) {
    // A handler its host set before the load stays: the name only names the control.
    static std::set<std::u16string> named;
    // The set remembers names across all elements, so repeated loads log each name once.
    if (named.insert(name).second)
      ZmlLog(u"\"" + name + u"\" names a control whose handler was set by its host; no second handler is made");
    return;
  }
  IHandler* handler = CreateZmlHandler(name);
  // When no handler is made for the name, the present sink stays in place.
  if (handler == nullptr) return;
  // A "Name" given again: the first handler is parked, not released, while controls may report to it.
  object->ParkSinkFor(handler);
  object->m_pMarkupSink = handler;
  // The new handler learns its panel only now, after it has become the control's sink.
  handler->SetPanel(panel);
}
