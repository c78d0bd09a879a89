/*
 * Keeps a tree of layers inside one window and carries painting, mouse and keyboard input down it.
 * A layer's rectangle is relative to its parent; the root is the nearest layer upwards with an
 * owner window, and focus, capture and repainting go through it. Children are listed bottom first,
 * so painting runs forwards and presses run backwards. Handlers may destroy layers, so routing
 * walks a copy of the list and checks a process-wide registry before touching a layer again.
 * Showing and hiding run their frames in place while the root's input is locked.
 */
#include "skin/LayerWnd.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "panel/Messages.h"
#include "skin/ItemAnimation.h"

namespace {

// Every live layer: other threads post messages naming layers, and routing re-checks layers after it
// called into them.
struct Registry {
  std::mutex lock;
  std::unordered_set<const CLayerWnd*> live;
};
Registry& Layers() {
  // Deliberately not deleted, so layers destroyed while the program shuts down still find it.
  static auto* registry = new Registry();
  return *registry;
}

POINT Relative(POINT p, const RECT& r) { return POINT{p.x - r.left, p.y - r.top}; }

// The root forgets the layer and every layer listed below it.
void ForgetSubtree(CLayerWnd* root, CLayerWnd* layer) {
  root->ForgetLayer(layer);
  for (int i = 0; i < layer->GetChildCount(); ++i) ForgetSubtree(root, layer->GetChild(i));
}

}  // namespace

IMPLEMENT_DYNAMIC(CLayerWnd, CObject)

CLayerWnd::CLayerWnd() {
  std::lock_guard<std::mutex> guard(Layers().lock);
  Layers().live.insert(this);
}

// Unregisters first, then has the root drop its links to this layer and those below, and last
// leaves the tree. The root is found through the parent link, so that link must still be set here.
CLayerWnd::~CLayerWnd() {
  {
    std::lock_guard<std::mutex> guard(Layers().lock);
    Layers().live.erase(this);
  }
  if (CLayerWnd* root = GetRoot(); root != nullptr && root != this) ForgetSubtree(root, this);
  // Finds nothing when DestroyChildren has already emptied the parent's list, which is fine.
  if (m_pParent != nullptr && IsLive(m_pParent)) m_pParent->RemoveChild(this);
  // Children are not deleted here, only cut loose; one that has since gone to another parent keeps
  // that link.
  for (CLayerWnd* child : m_children)
    if (child->m_pParent == this) child->m_pParent = nullptr;
}

// Only compares the address, so it may be asked about a layer that has already been destroyed.
bool CLayerWnd::IsLive(const CLayerWnd* layer) {
  if (layer == nullptr) return false;
  std::lock_guard<std::mutex> guard(Layers().lock);
  return Layers().live.count(layer) != 0;
}

std::size_t CLayerWnd::LiveCount() {
  std::lock_guard<std::mutex> guard(Layers().lock);
  return Layers().live.size();
}

// True only while both are alive and the child is still listed here. This layer is checked first,
// as its list cannot be read once it is gone.
bool CLayerWnd::StillHolds(const CLayerWnd* child) const {
  if (!IsLive(this) || !IsLive(child)) return false;
  return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

void CLayerWnd::UpdateWindow() {
  if (CLayerWnd* root = GetRoot()) root->RepaintLayer(this);
}

BOOL CLayerWnd::Create(const RECT* rect, CLayerWnd* parent, int id) {
  m_rect = *rect;
  m_nID = id;
  m_pParent = parent;
  // Added last, which puts the new layer on top of its siblings.
  if (parent != nullptr) parent->m_children.push_back(this);
  m_bCreated = TRUE;
  return TRUE;
}

// Calls visit for each child until one returns true, and returns whether one did. It runs on a
// copy, so handlers may change the list: children removed meanwhile are skipped, and those added
// are not visited.
template <class Visit>
bool CLayerWnd::WalkChildren(bool topFirst, Visit visit) {
  std::vector<CLayerWnd*> children = m_children;
  if (topFirst) std::reverse(children.begin(), children.end());
  for (CLayerWnd* child : children) {
    if (!IsLive(this)) return false;  // an earlier call destroyed this layer
    if (StillHolds(child) && visit(child)) return true;
  }
  return false;
}

void CLayerWnd::DestroyChildren() {
  std::vector<CLayerWnd*> children;
  // The list is emptied before anything is deleted, as each child's destructor calls RemoveChild
  // and would otherwise change the list being walked.
  children.swap(m_children);
  for (CLayerWnd* child : children) {
    child->DestroyChildren();
    delete child;  // still linked to this layer (whose list no longer holds it): it reaches the root
  }
}

void CLayerWnd::Paint(CDC* dc, const RECT* clip) {
  WalkChildren(false, [&](CLayerWnd* child) {
    if (!child->m_bVisible) return false;
    RECT inRoot, common;
    child->GetRectInRoot(&inRoot);
    // The clip is in root coordinates, so the child's rectangle is brought there before they are
    // compared.
    if (clip != nullptr && !::IntersectRect(&common, clip, &inRoot)) return false;
    RECT bound;
    child->GetBoundRect(&bound);
    const POINT previous = dc->SetViewportOrg(bound.left, bound.top);
    // A child that touches the clip is painted in full, with no clip passed on; the region set on
    // the DC cuts off the rest.
    child->Paint(dc, nullptr);
    dc->SetViewportOrg(previous);
    return false;
  });
}

// The same size as the layer's rectangle, but counted from its own corner: 30 to 80 becomes 0 to
// 50.
void CLayerWnd::GetClientRect(RECT* rect) { *rect = RECT{0, 0, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top}; }
void CLayerWnd::GetRect(RECT* rect) { *rect = m_rect; }
void CLayerWnd::GetBoundRect(RECT* rect) { GetRect(rect); }

// Gives a button event to the topmost child under the point that is visible, enabled and takes
// presses, then stops. The point is made relative to that child: 50, 25 over a child at 30, 10
// arrives as 20, 15.
void CLayerWnd::RouteButton(UINT flags, POINT point, void (CLayerWnd::*operation)(UINT, POINT), bool press) {
  WalkChildren(true, [&](CLayerWnd* child) {
    if (!child->m_bVisible || !child->IsEnabled(TRUE) || !child->TakesPress() || !child->HitTest(point)) return false;
    // The focus comes first, whatever the control makes of the press (a radio button already chosen,
    // a read-only box, a press its state ignores): the next key goes where the user pressed.
    if (press && child->IsTabStop()) {
      child->SetFocus();
      if (!StillHolds(child)) return true;  // the old focus's handler took the tree down
    }
    RECT r;
    child->GetRect(&r);
    (child->*operation)(flags, Relative(point, r));
    return true;  // nothing of this layer or the child is touched after the call
  });
}

void CLayerWnd::OnLButtonDown(UINT flags, POINT point) { RouteButton(flags, point, &CLayerWnd::OnLButtonDown, true); }
void CLayerWnd::OnRButtonDown(UINT flags, POINT point) { RouteButton(flags, point, &CLayerWnd::OnRButtonDown, true); }
void CLayerWnd::OnLButtonUp(UINT flags, POINT point) { RouteButton(flags, point, &CLayerWnd::OnLButtonUp, false); }
// Windows sends a double click in place of the second press, so it moves the focus as a press
// does.
void CLayerWnd::OnLButtonDblClk(UINT flags, POINT point) {
  RouteButton(flags, point, &CLayerWnd::OnLButtonDblClk, true);
}
void CLayerWnd::OnRButtonUp(UINT flags, POINT point) { RouteButton(flags, point, &CLayerWnd::OnRButtonUp, false); }

// Visits every child rather than stopping at the first hit, so that one the mouse has left is told
// too.
void CLayerWnd::OnMouseMove(UINT flags, POINT point) {
  WalkChildren(true, [&](CLayerWnd* child) {
    if (!child->m_bVisible || !child->IsEnabled(TRUE)) return false;
    RECT r;
    child->GetRect(&r);
    // A container gets the move even when the point is outside it, since a layer within it may
    // still be hovered.
    if (child->IsContainer()) {
      child->OnMouseMove(flags, Relative(point, r));
    } else if (child->HitTest(point)) {
      child->SetHover(TRUE);
      child->OnMouseMove(flags, Relative(point, r));
    } else if (child->IsHovered()) {
      child->OnMouseOut(flags, Relative(point, r));
    }
    return false;
  });
}

void CLayerWnd::OnMouseLeave() {
  WalkChildren(false, [](CLayerWnd* child) {
    if (child->IsHovered() && child->m_bVisible && child->IsEnabled(TRUE)) child->OnMouseOut(0, POINT{0, 0});
    return false;
  });
}

void CLayerWnd::OnMouseOut(UINT, POINT) { m_bHover = FALSE; }

// Offers the wheel to the children from the top until one takes it. There is no hit test here and
// the point is passed on unconverted, so a layer that cares about the position must check it
// itself.
BOOL CLayerWnd::OnMouseWheel(UINT flags, short delta, POINT point) {
  if (!m_bVisible || !IsEnabled(TRUE)) return FALSE;
  return WalkChildren(true, [&](CLayerWnd* child) { return child->OnMouseWheel(flags, delta, point) != FALSE; });
}

// The key goes to every visible, enabled child, and none of them can stop it for the others.
void CLayerWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  WalkChildren(true, [&](CLayerWnd* child) {
    if (child->m_bVisible && child->IsEnabled(TRUE)) child->OnKeyDown(key, repeat, flags);
    return false;
  });
}

BOOL CLayerWnd::PreTranslateMessage(MSG* message) {
  WalkChildren(true, [&](CLayerWnd* child) {
    if (child->m_bVisible && child->IsEnabled(TRUE)) child->PreTranslateMessage(message);
    return false;
  });
  // What the children answer is ignored, so at this level the message is never reported as
  // handled.
  return FALSE;
}

void CLayerWnd::OnKillFocus(CLayerWnd*) {}
void CLayerWnd::OnWindowActivation(BOOL) {}

BOOL CLayerWnd::HitTest(POINT point) {
  RECT r;
  GetRect(&r);
  // The point is in the parent's coordinates. The right and bottom edges are outside: a layer from
  // 10 to 20 is hit at 10 but not at 20.
  return ::PtInRect(&r, point);
}

// Passes the area upwards, shifted into the parent's coordinates at each level, until a root that
// overrides this paints it. A layer without a parent does nothing.
void CLayerWnd::InvalidateRect(const RECT* rect, BOOL whole) {
  if (m_pParent == nullptr) return;
  RECT area = rect != nullptr ? *rect : RECT{};
  ::OffsetRect(&area, m_rect.left, m_rect.top);
  // During an animation the layer may be moved or transformed, so the rectangle saved at its start
  // is used, already in the parent's coordinates.
  if (m_pAnimation != nullptr && (m_pAnimMatrix != nullptr || m_nAnimTransparency > 0)) area = m_rcSaved;
  m_pParent->InvalidateRect(&area, whole);
}

void CLayerWnd::SetFocus() {
  if (CLayerWnd* root = GetRoot()) root->SetFocusLayer(this);
}
// Clears the root's focus whichever layer holds it; ReleaseCapture does the same for the capture.
void CLayerWnd::KillFocus() {
  if (CLayerWnd* root = GetRoot()) root->SetFocusLayer(nullptr);
}
void CLayerWnd::ReleaseCapture() {
  if (CLayerWnd* root = GetRoot()) root->SetCaptureLayer(nullptr);
}
void CLayerWnd::SetCapture() {
  if (CLayerWnd* root = GetRoot()) root->SetCaptureLayer(this);
}

void CLayerWnd::PaintInPlace(CDC* dc) {
  RECT inRoot;
  GetRectInRoot(&inRoot);
  // The origin moves to the layer's place in the root, so that Paint can draw from 0, 0, and is
  // put back afterwards.
  const POINT previous = dc->SetViewportOrg(inRoot.left, inRoot.top);
  Paint(dc, &m_rect);
  dc->SetViewportOrg(previous);
}

// Finds the topmost visible layer under the point that is not a container. A container with
// nothing at that point is looked through, and the search goes on with the siblings beneath it.
// Disabled layers are found as well, so callers check that themselves.
CLayerWnd* CLayerWnd::ChildFromPoint(POINT* point) {
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    CLayerWnd* child = *it;
    if (!child->m_bVisible || !child->HitTest(*point)) continue;
    if (!child->IsContainer()) return child;
    RECT r;
    child->GetRect(&r);
    POINT inner = Relative(*point, r);
    if (CLayerWnd* found = child->ChildFromPoint(&inner)) return found;
  }
  return nullptr;
}

BOOL CLayerWnd::IsContainer() { return TRUE; }
// Focus and capture do nothing at this level; a root has to override these for SetFocus and
// SetCapture to have an effect.
void CLayerWnd::SetFocusLayer(CLayerWnd*) {}
CLayerWnd* CLayerWnd::GetFocusLayer() { return nullptr; }
void CLayerWnd::SetCaptureLayer(CLayerWnd*) {}
CLayerWnd* CLayerWnd::GetCaptureLayer() { return nullptr; }
BOOL CLayerWnd::NeedsAnimationRedraw() { return FALSE; }
BOOL CLayerWnd::WantsKeyboardFirst() { return FALSE; }
LRESULT CLayerWnd::OnPostedMessage(UINT, LPARAM, int) { return 0; }
void CLayerWnd::StopBackgroundWork() {}
BOOL CLayerWnd::IsTabStop() { return FALSE; }
BOOL CLayerWnd::TakesPress() { return TRUE; }
void CLayerWnd::FocusByKeyboard() { SetFocus(); }
BOOL CLayerWnd::ShowsFocusCues() { return FALSE; }
BOOL CLayerWnd::TakesEnter() { return FALSE; }
BOOL CLayerWnd::IsDefaultButton() { return FALSE; }
BOOL CLayerWnd::IsSwitch() { return FALSE; }

void CLayerWnd::StopBackgroundWorkBelow() {
  // Walks the list itself, not a copy, so StopBackgroundWork must not add or remove children here.
  for (CLayerWnd* child : m_children) {
    child->StopBackgroundWork();
    child->StopBackgroundWorkBelow();
  }
}
void CLayerWnd::RepaintLayer(CLayerWnd*) {}
void CLayerWnd::ForgetLayer(CLayerWnd* layer) {
  // Compared first, so that forgetting one layer does not take the capture or focus from another.
  if (GetCaptureLayer() == layer) SetCaptureLayer(nullptr);
  if (GetFocusLayer() == layer) SetFocusLayer(nullptr);
}
CxSkinObject* CLayerWnd::GetSkinObject() { return nullptr; }

// The search starts with this layer, so a root returns itself. The result is null while the branch
// is not attached to a window.
CLayerWnd* CLayerWnd::GetRoot() {
  for (CLayerWnd* layer = this; layer != nullptr; layer = layer->m_pParent)
    if (layer->m_pOwnerWnd != nullptr) return layer;
  return nullptr;
}

CWnd* CLayerWnd::GetOwnerWnd() {
  CLayerWnd* root = GetRoot();
  return root != nullptr ? root->m_pOwnerWnd : nullptr;
}

BOOL CLayerWnd::PostOwnerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* owner = GetOwnerWnd();
  // FALSE also when there is no window, so the caller can tell that nothing was posted.
  return owner != nullptr ? owner->PostMessage(message, wParam, lParam) : FALSE;
}

CDC* CLayerWnd::GetDC() {
  CWnd* owner = GetOwnerWnd();
  return owner != nullptr ? owner->GetDC() : nullptr;
}

void CLayerWnd::ReleaseDC(CDC* dc) {
  if (CWnd* owner = GetOwnerWnd()) owner->ReleaseDC(dc);
}

// With checkParents a layer counts as enabled only if all its ancestors are too; their own flags
// are not changed.
BOOL CLayerWnd::IsEnabled(BOOL checkParents) const {
  if (!m_bEnabled) return FALSE;
  if (!checkParents) return TRUE;
  for (const CLayerWnd* p = m_pParent; p != nullptr; p = p->m_pParent)
    if (!p->m_bEnabled) return FALSE;
  return TRUE;
}

void CLayerWnd::SetVisible(BOOL visible, BOOL redraw) {
  // Compared as truth values, so different non-zero values count as the same state.
  if ((m_bVisible != FALSE) == (visible != FALSE)) return;
  m_bVisible = visible;
  if (redraw) Invalidate(FALSE);
}

void CLayerWnd::SetRect(const RECT* rect, BOOL redraw) {
  m_rect = *rect;
  // Asks for a whole repaint, because the place the layer has left must be drawn again too.
  if (redraw) Invalidate(TRUE);
}

// Keeps the size and asks for no repaint; that is left to the caller, as in the animation's Step.
void CLayerWnd::MoveTo(int x, int y) { ::OffsetRect(&m_rect, x - m_rect.left, y - m_rect.top); }

POINT CLayerWnd::GetPos() {
  RECT r;
  GetRect(&r);
  return POINT{r.left, r.top};
}

// Adds up the offsets from the root down: a child at 5, 5 in a parent at 20, 30 lies at 25, 35.
void CLayerWnd::GetRectInRoot(RECT* rect) {
  if (m_pOwnerWnd != nullptr) {
    GetClientRect(rect);
    return;
  }
  // Nothing is written for an unattached layer, which is why ClientToScreen starts with a zeroed
  // rectangle.
  if (m_pParent == nullptr) return;
  m_pParent->GetRectInRoot(rect);
  const LONG left = rect->left;
  const LONG top = rect->top;
  *rect = m_rect;
  ::OffsetRect(rect, left, top);
}

void CLayerWnd::ClientToScreen(POINT* point) {
  RECT inRoot{};
  GetRectInRoot(&inRoot);
  point->x += inRoot.left;
  point->y += inRoot.top;
  if (CWnd* owner = GetOwnerWnd()) owner->ClientToScreen(point);
}

void CLayerWnd::RectToScreen(RECT* rect) {
  POINT origin{0, 0};
  ClientToScreen(&origin);
  ::OffsetRect(rect, origin.x, origin.y);
}

void CLayerWnd::Invalidate(BOOL whole) {
  RECT r;
  GetClientRect(&r);
  InvalidateRect(&r, whole);
}

void CLayerWnd::AddChild(CLayerWnd* child) {
  // Goes on top of its siblings. A former parent's list is not touched.
  m_children.push_back(child);
  // A child attached again to the parent it kept (a cached panel shown again) keeps its link unwritten:
  // other threads walk the parent links to find the window to post to.
  if (child->m_pParent != this) child->m_pParent = this;
}

void CLayerWnd::RemoveChild(CLayerWnd* child) {
  const auto it = std::find(m_children.begin(), m_children.end(), child);
  // The child keeps its parent link, so a layer taken out this way can still find the root.
  if (it != m_children.end()) m_children.erase(it);
}

void CLayerWnd::MoveChildToBottom(CLayerWnd* child) {
  const auto it = std::find(m_children.begin(), m_children.end(), child);
  if (it == m_children.end()) return;
  m_children.erase(it);
  // First in the list is painted first and asked last, so the siblings cover it.
  m_children.insert(m_children.begin(), child);
}

CLayerWnd* CLayerWnd::GetChild(int index) const {
  return index >= 0 && index < GetChildCount() ? m_children[static_cast<size_t>(index)] : nullptr;
}

CLayerWnd* CLayerWnd::GetChildAfter(const CLayerWnd* child) const {
  const auto it = std::find(m_children.begin(), m_children.end(), child);
  // Null both for the last child and for a layer that is not in the list.
  return (it == m_children.end() || it + 1 == m_children.end()) ? nullptr : *(it + 1);
}

CLayerWnd* CLayerWnd::GetNextSibling() const { return m_pParent != nullptr ? m_pParent->GetChildAfter(this) : nullptr; }

BOOL CLayerWnd::IsDescendant(const CLayerWnd* layer) {
  for (CLayerWnd* child : m_children)
    if (child == layer || (child->IsContainer() && child->IsDescendant(layer))) return TRUE;
  return FALSE;
}

// Whether a press at the point would meet a child. A container on the first level does not count
// itself, only its children; on that second level the hit test alone decides and nothing deeper is
// examined.
BOOL CLayerWnd::IsPointOnChild(POINT point, BOOL shallow) {
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
    CLayerWnd* child = *it;
    if (!child->m_bVisible || !child->TakesPress()) continue;
    if (shallow || !child->IsContainer()) {
      if (child->HitTest(point)) return TRUE;
      continue;
    }
    RECT r;
    child->GetRect(&r);
    if (child->IsPointOnChild(Relative(point, r), TRUE)) return TRUE;
  }
  return FALSE;
}

void CLayerWnd::ClearHover(BOOL skip) {
  if (skip) return;
  WalkChildren(false, [this](CLayerWnd* child) {
    if (!child->m_bVisible) return false;
    child->SetHover(FALSE);
    child->OnMouseOut(0, POINT{0, 0});
    // Checked again, as OnMouseOut may have removed or destroyed the child.
    if (StillHolds(child) && child->IsContainer()) child->ClearHover(FALSE);
    return false;
  });
}

void CLayerWnd::CollectAnimatingLayers(std::vector<CLayerWnd*>& layers) {
  for (CLayerWnd* child : m_children) {
    // A layer that needs a redraw is listed without those below it, since its own painting
    // includes them.
    if (child->NeedsAnimationRedraw()) layers.push_back(child);
    else if (child->IsContainer()) child->CollectAnimatingLayers(layers);
  }
}

// Plays the whole animation before returning, one step per frame. Handlers may destroy the layer
// meanwhile, so it is checked before each frame and again before its members are reset.
void CLayerWnd::AnimateShowHide(BOOL show) {
  CLayerWnd* root = GetRoot();
  if (root != nullptr) root->m_bInputLocked = TRUE;
  GetRect(&m_rcSaved);
  const int type = show ? kPresetFade : m_nHideAnimationType;
  // Another hide type therefore lasts only until the next show.
  if (show) m_nHideAnimationType = kPresetFade;
  auto* animation = new CItemAnimation();
  m_pAnimation = animation;
  animation->Attach(this);
  animation->SetType(type);
  animation->SetHide(!show);
  // The preset must be selected before the keys are built and the frame count is read, since both
  // use it.
  CItemAnimation::SelectPreset(!show, type);
  CItemAnimation::BuildPresetKeys(animation, !show, type);
  const int frames = CItemAnimation::GetFrameCount();
  // Counts from 1 so that the last step is exactly 1: ten frames run from 0.1 to 1.0 and reach the
  // closing keys.
  for (int i = 1; i <= frames && IsLive(this); ++i) {
    std::vector<CLayerWnd*> animating;
    if (root != nullptr) root->CollectAnimatingLayers(animating);
    // This loop holds up the caller, so it also keeps the other animated layers moving.
    for (CLayerWnd* layer : animating) layer->Invalidate(FALSE);
    animation->Step(static_cast<float>(i) / static_cast<float>(frames));
  }
  if (IsLive(this)) {
    // The matrix lives inside the animation, so both links go before it is deleted.
    m_pAnimMatrix = nullptr;
    m_pAnimation = nullptr;
  }
  // Deleted here even if the layer is gone, as this method still owns it.
  delete animation;
  // IsLive also turns down null, which covers a layer that had no root.
  if (IsLive(root)) root->m_bInputLocked = FALSE;
  FlushMouseMessages();
}
