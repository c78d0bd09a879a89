#pragma once
// The skinned label: a content image (fitted by the control's stretch mode, clipped to the control's
// wedge when it has one) or a background colour, one-pixel border lines on any of its sides, and its
// text. It takes no input and reports to no one.

#include <memory>
#include <string>

#include "skin/SkinCtrl.h"

class IxSkinStatic : public virtual IxSkinCtrl {
 public:
  virtual BOOL SetContentImage(std::u16string path) = 0;
  virtual BOOL SetTextWrapping(int flags) = 0;

 protected:
  ~IxSkinStatic() = default;
};

constexpr int kNoWrapping = 4096;  // StringFormatFlagsNoWrap

class CxSkinStatic : public CxSkinCtrl, public virtual IxSkinStatic {
 public:
  CxSkinStatic() = default;
  ~CxSkinStatic() override = default;

  using CxSkinCtrl::Create;
  BOOL Create() override;
  void Paint(CDC* dc, const RECT* clip) override;
  BOOL HitTest(POINT point) override { return m_bFreeze ? FALSE : CLayerWnd::HitTest(point); }
  // A label or a picture: a press on it is one on what lies under it.
  BOOL TakesPress() override { return FALSE; }
  CxSkinCtrl* Clone() override;
  void CopyTo(CxSkinCtrl* other) override;
  void SetText(const std::u16string& text) override;

  virtual void SetBorderLineColor(Gdiplus::ARGB colour) { m_crBorderLine = colour; }
  // "left,top,right,bottom": four integers, each non-zero draws that side's line; any other number
  // of parts changes nothing.
  virtual void SetBorderLine(const std::u16string& spec);
  // Copies the saved background to the DC; FALSE when there is none.
  virtual BOOL PaintSavedBackground(CDC* dc);

  // IxSkinStatic.
  BOOL SetContentImage(std::u16string path) override;
  BOOL SetTextWrapping(int flags) override {
    m_nFormatFlags = flags;
    return TRUE;
  }

  Gdiplus::Bitmap* ContentImage() const { return m_pContent.get(); }
  const std::u16string& BorderLine() const { return m_strBorderLine; }
  bool HasBorderSide(int side) const { return m_borders[side] != 0; }

 private:
  void DrawBorders(Gdiplus::Graphics* graphics) const;
  void DrawText(Gdiplus::Graphics* graphics) const;

  std::unique_ptr<Gdiplus::Bitmap> m_pContent;
  int m_nFormatFlags = kNoWrapping;
  Gdiplus::ARGB m_crBorderLine = 0xFFFFFFFF;
  std::u16string m_strBorderLine;
  int m_borders[4]{0, 0, 0, 0};  // left, top, right, bottom
};
