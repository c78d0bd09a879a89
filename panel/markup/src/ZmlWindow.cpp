// The window, canvas and embed elements: the structure of a window.

#include <algorithm>

#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlServices.h"
#include "markup/SkinNames.h"
#include "panel/Format.h"
#include "panel/Texts.h"
#include "skin/SkinDialog.h"
#include "skin/SkinPanel.h"
#include "ZmlRows.h"

namespace {

using Value = const std::u16string&;
constexpr auto P = ZmlValue::Plain;
constexpr auto I = ZmlValue::Image;
constexpr auto T = ZmlValue::Text;
// These two embed names stand for content that a handler supplies; OnAttributesComplete tests for
// them before it takes a name as a file.
constexpr const char16_t* kFrameContent = u"FrameContent";
constexpr const char16_t* kProfileListContent = u"PanelProfileListContent";

// Changes only the window's place in the stacking order: the flags make the zero position and size
// ignored and keep the window from being activated.
void PlaceInBand(CxSkinDialog& d, bool topmost) {
  // Without a window handle there is nothing to place, and the value is not stored.
  if (d.m_hWnd == nullptr) return;
  ::SetWindowPos(d.m_hWnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// A mode of 0 leaves the layer's current background stretch.
void SetStretch(CLayerWnd& layer, Value v) {
  if (const int mode = zml::StretchMode(v)) layer.m_nBackgroundStretch = mode;
}

// "Width" and "Height" write the same limited value to the element and the dialog, so the two
// agree. "AllowsTransparency" is accepted without effect: its row does nothing, but the name is
// answered with 1.
const zml::Row<CxSkinDialog> kWindowRows[] = {
    {u"Name", P,
     [](CZmlObject& e, CxSkinDialog& d, Value v) {
       e.AttachHandler(v, static_cast<CLayerDialog*>(&d));
       d.SetName(v);
     }},
    {u"Title", T, [](CZmlObject&, CxSkinDialog& d, Value v) { d.SetWindowText(LocalizeText(v)); }},
    {u"Background.Image", I, [](CZmlObject&, CxSkinDialog& d, Value v) { d.CLayerDialog::SetBackgroundImage(ResolveSkinPath(v)); }},
    {u"Stretch", P, [](CZmlObject&, CxSkinDialog& d, Value v) { SetStretch(d, v); }},
    {u"AllowsTransparency", P, [](CZmlObject&, CxSkinDialog&, Value) {}},
    {u"Opacity", P, [](CZmlObject&, CxSkinDialog& d, Value v) { d.SetTransparency(zml::TransparencyOf(v), FALSE); }},
    {u"Topmost", P, [](CZmlObject&, CxSkinDialog& d, Value v) { PlaceInBand(d, zml::IsTrue(v)); }},
    {u"AutoHidden", P, [](CZmlObject&, CxSkinDialog& d, Value v) { d.SetAutoHide(zml::IsTrue(v) ? 1 : 0); }},
    {u"Width", P, [](CZmlObject& e, CxSkinDialog& d, Value v) { e.m_nWidth = d.m_nWidth = zml::Side(zml::Integer(v)); }},
    {u"Height", P, [](CZmlObject& e, CxSkinDialog& d, Value v) { e.m_nHeight = d.m_nHeight = zml::Side(zml::Integer(v)); }},
    {u"CornerRadius", P, [](CZmlObject&, CxSkinDialog& d, Value v) { d.m_nCornerRadius = zml::Integer(v); }},
};

// In the scroll and page rows the last argument picks the axis, FALSE for cx and TRUE for cy.
// "Animate.Style" falls back to 0 for an unknown word, and any "Visibility" but "Hidden" shows the
// panel.
const zml::Row<CxSkinPanel> kCanvasRows[] = {
    {u"Name", P, [](CZmlObject& e, CxSkinPanel& p, Value v) { e.AttachHandler(v, &p); }},
    {u"Background.Image", I,
     [](CZmlObject&, CxSkinPanel& p, Value v) {
       // When no bitmap can be loaded, the panel keeps the background it had.
       if (Gdiplus::Bitmap* bitmap = LoadBitmapFromFile(ResolveSkinPath(v))) p.SetBackgroundBitmap(bitmap);
     }},
    {u"Stretch", P,
     [](CZmlObject&, CxSkinPanel& p, Value v) {
       if (const int mode = zml::StretchMode(v)) p.SetStretchMode(mode);
     }},
    {u"Scroll.cx", P, [](CZmlObject&, CxSkinPanel& p, Value v) { p.SetScrollSize(zml::Integer(v), FALSE); }},
    {u"Scroll.cy", P, [](CZmlObject&, CxSkinPanel& p, Value v) { p.SetScrollSize(zml::Integer(v), TRUE); }},
    {u"Page.cx", P, [](CZmlObject&, CxSkinPanel& p, Value v) { p.SetPageSize(zml::Integer(v), FALSE); }},
    {u"Page.cy", P, [](CZmlObject&, CxSkinPanel& p, Value v) { p.SetPageSize(zml::Integer(v), TRUE); }},
    {u"Animate.Style", P,
     [](CZmlObject&, CxSkinPanel& p, Value v) { p.SetAnimateStyle(v == u"D3D" ? 2 : v == u"2D" ? 1 : 0); }},
    {u"Visibility", P, [](CZmlObject&, CxSkinPanel& p, Value v) { p.SetVisible(v != u"Hidden", TRUE); }},
};

// The element is its own target here: the rows only store fields, and nothing is loaded or placed
// until OnAttributesComplete reads them.
const zml::Row<CZmlEmbed> kEmbedRows[] = {
    {u"Name", P, [](CZmlObject&, CZmlEmbed& e, Value v) { e.m_strName = v; }},
    {u"Left", P, [](CZmlObject&, CZmlEmbed& e, Value v) { e.m_nLeft = zml::Coordinate(zml::Integer(v)); }},
    {u"Top", P, [](CZmlObject&, CZmlEmbed& e, Value v) { e.m_nTop = zml::Coordinate(zml::Integer(v)); }},
    {u"Width", P, [](CZmlObject&, CZmlEmbed& e, Value v) { e.m_nWidth = zml::Side(zml::Integer(v)); }},
    {u"Height", P, [](CZmlObject&, CZmlEmbed& e, Value v) { e.m_nHeight = zml::Side(zml::Integer(v)); }},
    {u"Visibility", P, [](CZmlObject&, CZmlEmbed& e, Value v) { e.m_bVisible = v != u"Hidden"; }},
};

// The handler above the object (its own sink, else the nearest above it) when it is of kind Host.
template <class Host>
Host* FindHost(IxSkinObject* start) {
  // A null start stays null through the cast. The search ends at the sink that FindEventSink
  // returns: if that one is not a Host the answer is null, and no sink further up is tried.
  auto* object = dynamic_cast<CxSkinObject*>(start);
  return dynamic_cast<Host*>(object != nullptr ? FindEventSink(object) : nullptr);
}

// The main window's handler: the sink of the window the object lies in, when it shows device panels.
IDevicePanelHost* FindDevicePanelHost(IxSkinObject* start) {
  auto* object = dynamic_cast<CxSkinObject*>(start);
  // Goes from the object to its layer, the root layer and that layer's own skin object, so
  // handlers in between are passed over, unlike in FindHost. A missing link gives null.
  CLayerWnd* root = object != nullptr && object->m_pLayer != nullptr ? object->m_pLayer->GetRoot() : nullptr;
  CxSkinObject* window = root != nullptr ? root->GetSkinObject() : nullptr;
  return window != nullptr ? dynamic_cast<IDevicePanelHost*>(window->m_pEventSink) : nullptr;
}

}  // namespace

void zml::AppendWindowAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kWindowRows, out); }
void zml::AppendCanvasAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kCanvasRows, out); }
void zml::AppendEmbedAttributes(std::vector<ZmlAttributeInfo>* out) { AppendNames(kEmbedRows, out); }

// ---- window ------------------------------------------------------------------------------------

int CZmlWindow::SetAttribute(const std::u16string& name, const std::u16string& value) {
  auto* dialog = dynamic_cast<CxSkinDialog*>(m_pControl);
  // The window does not go through the common setter. With no dialog or an empty value it answers
  // 1, as if handled, where the embed answers 0 for an empty value.
  if (dialog == nullptr || value.empty()) return 1;
  return zml::Apply(kWindowRows, *this, *dialog, name, value);
}

// ---- canvas ------------------------------------------------------------------------------------

void CZmlCanvas::CreateControl() {
  // A control that is already there is kept, so a repeated call makes no second panel.
  if (m_pControl == nullptr) AdoptControl(new CxSkinPanel());
}

int CZmlCanvas::SetAttribute(const std::u16string& name, const std::u16string& value) {
  // The common setter's answer does not stop the canvas's own row, as it would in OwnRow: a name
  // that both know, such as one in the canvas table, acts in both.
  const int common = CZmlObject::SetAttribute(name, value);
  auto* panel = dynamic_cast<CxSkinPanel*>(m_pControl);
  if (panel == nullptr || value.empty()) return common;
  return zml::ApplyCatching(kCanvasRows, *this, *panel, name, value);
}

// ---- embed -------------------------------------------------------------------------------------

int CZmlEmbed::SetAttribute(const std::u16string& name, const std::u16string& value) {
  if (value.empty()) return 0;
  // Passed twice, as element and as target. The common setter is not called, so an embed knows
  // only the names in its table.
  return zml::Apply(kEmbedRows, *this, *this, name, value);
}

// Must run before OnAttributesComplete, which needs the parent to load content and the parent's
// control to look for a host. A null parent leaves the embed unattached.
void CZmlEmbed::AttachToParent(IZmlObject* parent) {
  if (parent == nullptr) return;
  m_pParent = parent;
  if (auto* base = dynamic_cast<CZmlObject*>(parent)) base->AddChild(this);
  m_pParentControl = parent->GetControl();
}

RECT CZmlEmbed::Rect() const {
  // Each sum is made in 64 bits and then brought back into range, because left plus width can pass
  // the largest int. A left of 10 and a width of 200 give a right edge of 210.
  return RECT{m_nLeft, m_nTop, zml::Saturated(std::int64_t{m_nLeft} + m_nWidth),
              zml::Saturated(std::int64_t{m_nTop} + m_nHeight)};
}

// Runs once the name, place and size are set, and picks who fills the rectangle: the device panel
// host, the profile list host or a markup file. The answer is 1 even when no host is found or
// nothing loads.
int CZmlEmbed::OnAttributesComplete() {
  const RECT rect = Rect();
  if (m_strName == kFrameContent) {
    if (IDevicePanelHost* host = FindDevicePanelHost(m_pParentControl)) host->ShowInitialDevicePanel(m_pParentControl, rect);
  } else if (m_strName == kProfileListContent) {
    if (auto* host = FindHost<IProfileListHost>(m_pParentControl)) host->FillProfileList(m_pParentControl, rect);
  } else {
    LoadContent(rect);
  }
  return 1;
}

void CZmlEmbed::LoadContent(const RECT& rect) {
  if (m_pController == nullptr || m_pParent == nullptr) return;
  // The name comes from the markup and becomes part of a path, so it has to pass this test before
  // the path is built. A refused name is logged and the embed stays empty.
  if (!IsSkinRelativeName(m_strName)) {
    ZmlLog(u"an embed names no file of the skin folder: \"" + m_strName + u"\"");
    return;
  }
  std::u16string path;
  // The format puts no separator between folder and name and adds the extension itself, so a name
  // is written without ".zml".
  FormatString(path, u"%s%s.zml", CurrentSkinFolder(), m_strName);
  IxSkinObject* content = m_pController->LoadInto(path, m_pParent, rect);
  auto* object = dynamic_cast<CxSkinObject*>(content);
  // The layer exists only after loading, so visibility comes last: a "Hidden" embed is loaded in
  // full and then hidden. Content that failed to load, or has no layer, is passed over.
  if (object != nullptr && object->m_pLayer != nullptr) object->m_pLayer->SetVisible(m_bVisible, TRUE);
}
