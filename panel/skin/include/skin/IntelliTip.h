#pragma once
// The slider's value tip: a small pop-up (a plain window of its own) that shows a short text with its
// top-right corner at an anchor point, in the system's status font on the tooltip colours, and hides
// itself 1000 ms after it was last shown or updated (window timer 2003, on the clock).

#include <string>

#include "mfc/afxwnd.h"

class CIntelliTip : public CWnd {
 public:
  CIntelliTip() = default;
  ~CIntelliTip() override;

  // A tool pop-up owned by `parent` (null: the desktop); FALSE when it cannot be made.
  BOOL Create(CWnd* parent);
  // Unchanged text does nothing; otherwise the size follows the text and a shown tip moves.
  void SetText(const std::u16string& text);
  // The top-right corner in screen coordinates; a shown tip moves.
  void SetAnchor(POINT anchor);
  // Shows the tip (or repaints a shown one) and restarts its hide timer.
  void Show();
  void Hide();

  const std::u16string& Text() const { return m_strText; }
  SIZE Size() const { return m_size; }
  POINT Anchor() const { return m_ptAnchor; }

  static constexpr UINT_PTR kHideTimer = 2003;
  static constexpr UINT kShownMs = 1000;
  static constexpr SIZE kPadding{8, 4};  // around the text
  static constexpr SIZE kInset{4, 2};    // from the frame to the text

 protected:
  int OnCreate(CREATESTRUCTW* create);
  void OnDestroy();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void Place(UINT flags);

  CWnd* m_pParent = nullptr;
  CFont m_font;
  POINT m_ptAnchor{0, 0};
  SIZE m_size{0, 0};
  std::u16string m_strText;
  CDC m_dc;  // the window's own DC, for measuring
};
