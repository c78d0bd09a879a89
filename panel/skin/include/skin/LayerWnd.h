#pragma once
// The layer tree: every skinned window's content is a tree of windowless layers under one root (the
// layered dialog). A layer is a rectangle in its parent, visible and enabled flags and an ordered list
// of children (index 0 bottom-most: painted first, hit last); input, painting and invalidation travel
// through the tree by the rules below.
//
// Safety: every live layer is in a registry, so that a posted message naming a deleted layer can be
// dropped (IsLive), and input routing that calls into a layer checks afterwards that the layers it
// still touches are alive (handlers may destroy panels or end dialogs from a click). A layer deleted
// without RemoveChild takes itself out of its parent; a deleted parent detaches its children. However
// a layer is deleted, its root forgets it and every layer still below it (those can no longer reach
// the root): no focus, capture, hover or tooltip tool is left pointing at them.

#include <cstddef>
#include <vector>

#include "mfc/afxwnd.h"
#include "win32/window.h"

class CItemAnimation;
class CxSkinObject;
struct AnimationMatrix;

class CLayerWnd : public CObject {
  DECLARE_DYNAMIC(CLayerWnd)
 public:
  CLayerWnd();
  ~CLayerWnd() override;
  CLayerWnd(const CLayerWnd&) = delete;
  CLayerWnd& operator=(const CLayerWnd&) = delete;

  // Whether the pointer is a layer that has not been deleted (from any thread).
  static bool IsLive(const CLayerWnd* layer);
  // How many layers are alive (leak checks).
  static std::size_t LiveCount();

  // ---- virtual operations, with the plain layer's behaviour --------------------------------------
  // Repaints this layer at once through the root (nothing when detached).
  virtual void UpdateWindow();
  // Copies the rectangle, stores id and parent, appends itself on top of the parent's children.
  virtual BOOL Create(const RECT* rect, CLayerWnd* parent, int id);
  // Each child's children, then the child itself, are deleted; the list is emptied. Each child keeps
  // its parent link until it is deleted, so that it still reaches the root to be forgotten.
  virtual void DestroyChildren();
  // Paints the visible children (bottom first) whose rectangle in the root meets `clip` (root
  // coordinates; null for all), each with the DC's viewport origin at its bound rectangle's top-left.
  virtual void Paint(CDC* dc, const RECT* clip);
  virtual void GetClientRect(RECT* rect);
  virtual void GetRect(RECT* rect);
  virtual void GetBoundRect(RECT* rect);
  // Rule A: the top-most visible child, enabled with its ancestors, that takes presses and that the
  // point hits gets the call with the point in its own coordinates. A press (either button, or the
  // second of a double click) first gives that child the focus when it takes the keyboard.
  virtual void OnLButtonDown(UINT flags, POINT point);
  virtual void OnRButtonDown(UINT flags, POINT point);
  // Rule B: every visible, enabled child from the top: containers always get the move; a hit control
  // is hovered and gets it; a hovered control that is not hit gets OnMouseOut.
  virtual void OnMouseMove(UINT flags, POINT point);
  virtual void OnLButtonUp(UINT flags, POINT point);
  virtual void OnLButtonDblClk(UINT flags, POINT point);
  virtual void OnRButtonUp(UINT flags, POINT point);
  // Every hovered, visible, enabled child gets OnMouseOut.
  virtual void OnMouseLeave();
  // Clears hover (the arguments are not used).
  virtual void OnMouseOut(UINT flags, POINT point);
  // Rule C: FALSE when invisible or disabled; else the children from the top, the first TRUE wins.
  virtual BOOL OnMouseWheel(UINT flags, short delta, POINT point);
  virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
  // Offered to every visible, enabled child from the top; always FALSE.
  virtual BOOL PreTranslateMessage(MSG* message);
  virtual void OnKillFocus(CLayerWnd* newFocus);
  // The window was deactivated (FALSE) or activated again (TRUE) while this layer holds its focus: the
  // layer keeps the focus through both (an edit box hides its caret meanwhile, keeping its text, caret
  // position and selection); the plain layer does nothing.
  virtual void OnWindowActivation(BOOL active);
  // The point (parent coordinates) lies in GetRect.
  virtual BOOL HitTest(POINT point);
  // Passes the area (own coordinates) up to the root; while an animation with a matrix or a fade runs,
  // the whole area the layer covered when it started.
  virtual void InvalidateRect(const RECT* rect, BOOL whole);
  virtual void SetFocus();
  virtual void KillFocus();
  virtual void ReleaseCapture();
  // Paints this layer alone into a DC covering the whole window.
  virtual void PaintInPlace(CDC* dc);
  // The deepest visible non-container layer under the point (own coordinates), or null.
  virtual CLayerWnd* ChildFromPoint(POINT* point);
  virtual BOOL IsContainer();
  virtual void SetFocusLayer(CLayerWnd* layer);
  virtual CLayerWnd* GetFocusLayer();
  virtual void SetCaptureLayer(CLayerWnd* layer);
  virtual CLayerWnd* GetCaptureLayer();
  virtual BOOL NeedsAnimationRedraw();
  virtual LRESULT OnPostedMessage(UINT message, LPARAM lParam, int reserved);
  // Whether this layer, while it holds the focus, wants the window's keyboard and input-method
  // messages offered to its PreTranslateMessage before the dialog's own rules (an edit box does).
  virtual BOOL WantsKeyboardFirst();
  // Stops work this layer runs on other threads (timers, workers) before the window goes away; the
  // plain layer runs none. Controls that run some also call it from their destructors.
  virtual void StopBackgroundWork();
  // Whether this layer takes the keyboard focus (an edit box, a button of any kind, a slider, a combo
  // box): Tab stops at it and a press of the mouse on it gives it the focus; the plain layer does not.
  virtual BOOL IsTabStop();
  // Whether a press of the mouse on this layer is its own. A label, a picture or a shape takes none: a
  // press on one is a press on what lies under it (the window's background drags the window), so that it
  // neither takes nor drops the keyboard focus. The plain layer takes them (a container routes them on).
  virtual BOOL TakesPress();
  // Takes the focus that Tab or Shift+Tab moved here (an edit box also selects its text, so that what
  // is typed replaces it); the plain layer's SetFocus.
  virtual void FocusByKeyboard();
  // On a root: whether the focused control shows its focus mark (the focus came from the keyboard).
  virtual BOOL ShowsFocusCues();
  // Whether Enter, while this layer holds the focus, is its own (a push button is pressed by it) rather
  // than the window's default button's; the plain layer's is not.
  virtual BOOL TakesEnter();
  // Whether this is a default button: Enter presses the window's first shown, enabled one while the
  // focus is on no layer that takes Enter itself; the plain layer is none.
  virtual BOOL IsDefaultButton();
  // Whether this is a switch (a check box, a radio button): an on/off choice that Space changes, which
  // in a box with a default button ("do not show again") stands beside the box's answer rather than
  // being it. The plain layer is none.
  virtual BOOL IsSwitch();

  // ---- for roots: what the root layer of a window adds ---------------------------------------------
  // Repaints one layer now (the root's UpdateWindow of that layer).
  virtual void RepaintLayer(CLayerWnd* layer);
  // Forgets a layer that is being deleted or cut off from the root: as focus and capture layer and, in
  // a window, as hovered layer and tooltip tool.
  virtual void ForgetLayer(CLayerWnd* layer);
  // The skin object that stands for this layer (a panel or dialog), or null.
  virtual CxSkinObject* GetSkinObject();

  // ---- the rest ------------------------------------------------------------------------------------
  CLayerWnd* GetRoot();
  CWnd* GetOwnerWnd();
  // PostMessage to the owner window; 0 when there is none.
  BOOL PostOwnerMessage(UINT message, WPARAM wParam, LPARAM lParam);
  CDC* GetDC();
  void ReleaseDC(CDC* dc);
  void SetCapture();
  void SetHover(BOOL hover) { m_bHover = hover; }
  BOOL IsHovered() const { return m_bHover; }
  BOOL IsEnabled(BOOL checkParents = FALSE) const;
  BOOL IsVisible() const { return m_bVisible; }
  BOOL IsCreated() const { return m_bCreated; }
  void Enable(BOOL enabled) { m_bEnabled = enabled; }
  void SetVisible(BOOL visible, BOOL redraw);
  void ShowWindow(int command) { SetVisible(command == SW_SHOW, TRUE); }
  void SetRect(const RECT* rect, BOOL redraw);
  void MoveTo(int x, int y);
  POINT GetPos();
  void GetRectInRoot(RECT* rect);
  void ClientToScreen(POINT* point);
  void RectToScreen(RECT* rect);
  void Invalidate(BOOL whole);
  void AddChild(CLayerWnd* child);
  void RemoveChild(CLayerWnd* child);
  void MoveChildToBottom(CLayerWnd* child);
  CLayerWnd* GetChild(int index) const;
  int GetChildCount() const { return static_cast<int>(m_children.size()); }
  CLayerWnd* GetFirstChild() const { return GetChild(0); }
  CLayerWnd* GetChildAfter(const CLayerWnd* child) const;
  CLayerWnd* GetNextSibling() const;
  CLayerWnd* GetParent() const { return m_pParent; }
  // Searches the children, descending into containers only.
  BOOL IsDescendant(const CLayerWnd* layer);
  // Whether a visible child that takes presses lies under the point (the top-level children alone when
  // shallow, else into containers).
  BOOL IsPointOnChild(POINT point, BOOL shallow);
  // StopBackgroundWork of every layer below this one, each before its children.
  void StopBackgroundWorkBelow();
  // With skip FALSE: every visible child loses hover and gets OnMouseOut; containers recursively.
  void ClearHover(BOOL skip);
  void CollectAnimatingLayers(std::vector<CLayerWnd*>& layers);
  // Runs the show (fade) or hide (the stored hide preset) animation to its end, mouse locked out.
  void AnimateShowHide(BOOL show);

  int GetID() const { return m_nID; }

  // Root state (meaningful on a root).
  BOOL m_bInputLocked = FALSE;
  int m_nBackgroundStretch = 0;
  // Animation state, written by CItemAnimation.
  AnimationMatrix* m_pAnimMatrix = nullptr;
  CItemAnimation* m_pAnimation = nullptr;
  RECT m_rcSaved{};
  int m_nAnimTransparency = 0;  // percent, 0 opaque
  int m_nHideAnimationType = 0;
  CxSkinObject* m_pOwnerObject = nullptr;
  CWnd* m_pOwnerWnd = nullptr;  // set on a root only

 protected:
  // Rule A for one operation; `press` for the presses, which give the focus.
  void RouteButton(UINT flags, POINT point, void (CLayerWnd::*operation)(UINT, POINT), bool press);
  // Whether the routing may go on after calling into `child`: this layer and the child are alive and
  // the child is still this layer's child.
  bool StillHolds(const CLayerWnd* child) const;
  // Visits a copy of the children (top first or bottom first) that are still held when their turn
  // comes, until `visit` answers true (then true) or this layer is gone (then false).
  template <class Visit>
  bool WalkChildren(bool topFirst, Visit visit);

  int m_nID = 0;
  std::u16string m_strName;
  BOOL m_bHover = FALSE;
  BOOL m_bVisible = TRUE;
  std::vector<CLayerWnd*> m_children;
  BOOL m_bCreated = FALSE;
  RECT m_rect{};
  CLayerWnd* m_pParent = nullptr;
  BOOL m_bEnabled = TRUE;
};
