#pragma once
// A passive drawing control: a rectangle, ellipse or upward triangle, filled with one colour, filled
// with a banded linear gradient (one band per pair of stops), or only outlined. It draws inside its
// size less a 2-pixel border, so a side of 2 pixels or less draws nothing; gradient centres out of
// range are held to 0..1.

#include <memory>
#include <vector>

#include "skin/SkinCtrl.h"

class IxSkinShape : public virtual IxSkinCtrl {
 public:
  virtual void SetShapeType(int type) = 0;
  virtual void SetFillType(int type) = 0;
  virtual void SetSolidColor(Gdiplus::ARGB colour) = 0;
  virtual void SetGradientStartPoint(double fx, double fy) = 0;
  virtual void SetGradientEndPoint(double fx, double fy) = 0;
  virtual BOOL AddGradientStop(double offset, Gdiplus::ARGB colour) = 0;

 protected:
  ~IxSkinShape() = default;
};

class CGradientStop : public CObject {
 public:
  CGradientStop(double offset, Gdiplus::ARGB colour) : m_dOffset(offset), m_crColour(colour) {}
  double m_dOffset;
  Gdiplus::ARGB m_crColour;
};

enum ShapeType { kShapeRectangle = 0, kShapeEllipse = 1, kShapeTriangle = 2 };
enum ShapeFill { kFillOutline = 0, kFillSolid = 1, kFillGradient = 2 };
// Why a shape draws nothing at all (the skin checker warns of such shapes).
enum class ShapeBlank { None, NoArea, TooFewStops, Transparent };

class CxSkinShape : public CxSkinCtrl, public virtual IxSkinShape {
 public:
  // The border a shape leaves free on the right and at the bottom of its size.
  static constexpr int kInset = 2;

  CxSkinShape() = default;
  ~CxSkinShape() override = default;

  void Paint(CDC* dc, const RECT* clip) override;
  // A drawing: a press on it is one on what lies under it.
  BOOL TakesPress() override { return FALSE; }

  // IxSkinShape.
  void SetShapeType(int type) override { m_nShapeType = type; }
  void SetFillType(int type) override { m_nFillType = type; }
  void SetSolidColor(Gdiplus::ARGB colour) override { m_crColour = colour; }
  void SetGradientStartPoint(double fx, double fy) override { m_ptStart = Scaled(fx, fy); }
  void SetGradientEndPoint(double fx, double fy) override { m_ptEnd = Scaled(fx, fy); }
  BOOL AddGradientStop(double offset, Gdiplus::ARGB colour) override;

  // With exactly three stops: position - 0.4 (not below 0), position, position + 0.4 (not above 1).
  void SetGradientCenter(double position);

  const std::vector<std::unique_ptr<CGradientStop>>& Stops() const { return m_stops; }
  bool IsVerticalGradient() const;
  // ShapeBlank::None when the shape can draw something: its size less the border is not empty, a
  // gradient has two stops, a fill or outline colour is not fully transparent.
  ShapeBlank WhyBlank() const;

 private:
  POINT Scaled(double fx, double fy) const;
  void Fill(Gdiplus::Graphics* graphics, const Gdiplus::Brush* brush, float w, float h) const;
  void FillGradient(Gdiplus::Graphics* graphics, float w, float h) const;
  void Outline(Gdiplus::Graphics* graphics, float w, float h) const;

  int m_nShapeType = kShapeRectangle;
  int m_nFillType = kFillSolid;
  Gdiplus::ARGB m_crColour = 0;
  POINT m_ptStart{0, 0};
  POINT m_ptEnd{0, 0};
  std::vector<std::unique_ptr<CGradientStop>> m_stops;
};
