// GDI drawing: bit-block copies, rectangle fills and frames, polygons and text.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "gdi_internal.h"

using namespace gdiint;

namespace {

// Runs `draw` with a cairo context on the DC's bitmap: viewport origin applied, clipped to the DC's
// clip region, no anti-aliasing (GDI draws whole pixels). A DC without pixels draws nothing.
template <typename F>
bool WithCanvas(HDC dc, F&& draw) {
  // False means that the DC could not be resolved; a DC without a bitmap counts as success, so
  // callers report it as drawn.
  DcTarget t;
  if (!GetDcTarget(dc, &t)) return false;
  if (t.surface == nullptr) return true;
  cairo_t* cr = cairo_create(t.surface->surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // The clip is in device coordinates and must be set before the translation, or it would move
  // with the viewport origin.
  if (t.hasClip) {
    cairo_rectangle(cr, t.clip.left, t.clip.top, t.clip.right - t.clip.left, t.clip.bottom - t.clip.top);
    cairo_clip(cr);
  }
  // From here `draw` works in logical coordinates: with the origin at (10, 5), a rectangle at (0,
  // 0) lands on pixel (10, 5).
  cairo_translate(cr, t.origin.x, t.origin.y);
  draw(cr);
  cairo_destroy(cr);
  return true;
}

// Null stands both for a handle that is no brush and for a hollow brush. FillRect and FrameRect
// look the handle up again to tell failure from nothing to paint.
std::shared_ptr<BrushObject> SolidBrushOf(HBRUSH brush) {
  auto b = FindAs<BrushObject>(brush);
  return (b == nullptr || b->hollow) ? nullptr : b;
}

// What a DC draws with, copied out of it. The shared pointers keep the brush and pen alive while
// drawing goes on after the lock is released.
struct DcDrawing {
  std::shared_ptr<BrushObject> brush;
  std::shared_ptr<PenObject> pen;
  LOGFONTW font{};
  COLORREF textColour = 0;
};

// Reads all settings under one hold of the GDI lock. If the font is not found, `out->font` keeps
// its zeroes, which FontOf turns into the default face at 12 pixels.
bool DrawingOf(HDC dc, DcDrawing* out) {
  std::lock_guard<std::recursive_mutex> guard(GdiLock());
  auto d = FindAs<DcObject>(dc);
  if (d == nullptr) return false;
  out->brush = SolidBrushOf(d->brush);
  out->pen = FindAs<PenObject>(d->pen);
  if (auto f = FindAs<FontObject>(d->font)) out->font = f->logFont;
  out->textColour = d->textColour;
  return true;
}

// The text up to `length` units (-1: up to the first NUL); without DT_NOPREFIX "&&" is one '&' and
// a single '&' disappears.
std::u16string TextOf(LPCWSTR text, int length, UINT format) {
  // With a length given the text need not end in a NUL; with a negative one it must.
  std::u16string raw = length < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(length));
  if (format & DT_NOPREFIX) return raw;
  std::u16string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Skips the '&' and keeps whatever follows it, so "A && E&xit" becomes "A & Exit". A '&' at
    // the very end has no follower and is dropped by the next branch.
    if (raw[i] == u'&' && i + 1 < raw.size()) ++i;
    else if (raw[i] == u'&') continue;
    out.push_back(raw[i]);
  }
  return out;
}

// Translates DT_ flags for TextLayout. DT_CENTER wins over DT_RIGHT and DT_VCENTER over DT_BOTTOM
// when both are set.
TextFormat GdiTextFormat(UINT format) {
  TextFormat f;
  f.typographic = true;
  f.align = (format & DT_CENTER) ? Gdiplus::StringAlignmentCenter
            : (format & DT_RIGHT) ? Gdiplus::StringAlignmentFar
                                  : Gdiplus::StringAlignmentNear;
  // Vertical alignment counts only together with DT_SINGLELINE; otherwise the text stays at the
  // top.
  if (format & DT_SINGLELINE) {
    f.lineAlign = (format & DT_VCENTER) ? Gdiplus::StringAlignmentCenter
                  : (format & DT_BOTTOM) ? Gdiplus::StringAlignmentFar
                                         : Gdiplus::StringAlignmentNear;
  }
  f.flags = Gdiplus::StringFormatFlagsMeasureTrailingSpaces;
  // Lines wrap only with DT_WORDBREAK and without DT_SINGLELINE, which overrides it.
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) f.flags |= Gdiplus::StringFormatFlagsNoWrap;
  if (format & DT_NOCLIP) f.flags |= Gdiplus::StringFormatFlagsNoClip;
  f.trimming = (format & DT_END_ELLIPSIS) ? Gdiplus::StringTrimmingEllipsisCharacter : Gdiplus::StringTrimmingNone;
  return f;
}

}  // namespace

namespace gdiint {

FontSpec FontOf(const LOGFONTW& font) {
  FontSpec spec;
  // The search stops at LF_FACESIZE, so a name that fills the whole array without a NUL is still
  // read within bounds.
  spec.family.assign(font.lfFaceName, std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, u'\0'));
  if (spec.family.empty()) spec.family = u"MS Shell Dlg 2";
  spec.style = (font.lfWeight >= 600 ? Gdiplus::FontStyleBold : 0) | (font.lfItalic ? Gdiplus::FontStyleItalic : 0) |
               (font.lfUnderline ? Gdiplus::FontStyleUnderline : 0) | (font.lfStrikeOut ? Gdiplus::FontStyleStrikeout : 0);
  constexpr double kDefaultPixels = 12.0;
  // A negative height is the em size itself: -16 gives 16 pixels.
  if (font.lfHeight < 0) {
    spec.pixelSize = -static_cast<double>(font.lfHeight);
  } else if (font.lfHeight > 0) {
    // A cell height: the em is the part of ascent plus descent that one em takes.
    FontSpec unit = spec;
    // Measures the same face and style at 100 pixels and scales from there. If ascent plus descent
    // come to 125, a cell height of 20 gives 20 * 100 / 125 = 16 pixels. A font that measures 0
    // takes the height as its em size.
    unit.pixelSize = 100.0;
    const FontMetrics m = MeasureFont(unit);
    const double cell = m.ascent + m.descent;
    spec.pixelSize = cell > 0 ? font.lfHeight * 100.0 / cell : font.lfHeight;
  } else {
    spec.pixelSize = kDefaultPixels;
  }
  return spec;
}

}  // namespace gdiint

// Copies whole 32-bit pixels, alpha included, without blending or scaling. Only SRCCOPY is
// accepted. An empty size or a DC without a bitmap is a success that copies nothing.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  DcTarget d, s;
  if (rop != SRCCOPY || !GetDcTarget(dest, &d) || !GetDcTarget(source, &s)) return FALSE;
  if (d.surface == nullptr || s.surface == nullptr || width <= 0 || height <= 0) return TRUE;
  // Device coordinates on both sides; the copy is cut to both bitmaps and the destination's clip.
  long long dx = static_cast<long long>(x) + d.origin.x, dy = static_cast<long long>(y) + d.origin.y;
  long long sx = static_cast<long long>(sourceX) + s.origin.x, sy = static_cast<long long>(sourceY) + s.origin.y;
  // `dx - sx` is the destination column where the source bitmap's column 0 would fall. With dx 10,
  // sx -3, width 20 and a source 8 wide, that column is 13: the copy runs from 13 up to, not
  // including, 13 + 8 = 21, if the destination reaches that far. 64-bit arithmetic keeps extreme
  // coordinates from overflowing.
  long long left = std::max({dx, 0LL, dx - sx}), top = std::max({dy, 0LL, dy - sy});
  long long right = std::min({dx + width, static_cast<long long>(d.surface->width), dx - sx + s.surface->width});
  long long bottom = std::min({dy + height, static_cast<long long>(d.surface->height), dy - sy + s.surface->height});
  if (d.hasClip) {
    left = std::max<long long>(left, d.clip.left);
    top = std::max<long long>(top, d.clip.top);
    right = std::min<long long>(right, d.clip.right);
    bottom = std::min<long long>(bottom, d.clip.bottom);
  }
  if (left >= right || top >= bottom) return TRUE;
  // The pixels are accessed directly below, so cairo must first finish what it has pending on both
  // surfaces.
  cairo_surface_flush(s.surface->surface);
  cairo_surface_flush(d.surface->surface);
  const std::size_t bytes = static_cast<std::size_t>(right - left) * sizeof(std::uint32_t);
  // When moving down by 2 within one bitmap, row 2 is written from row 0 and row 4 from row 2.
  // Going top first, row 4 would get the pixels just written to row 2.
  const bool upward = d.surface == s.surface && dy > sy;  // overlapping copy downwards: last row first
  for (long long i = 0; i < bottom - top; ++i) {
    const long long row = upward ? bottom - 1 - i : top + i;
    std::uint32_t* to = d.surface->Row(static_cast<int>(row)) + left;
    const std::uint32_t* from = s.surface->Row(static_cast<int>(row - dy + sy)) + (left - dx + sx);
    // memmove, because source and destination overlap within a row when a bitmap is shifted
    // sideways onto itself.
    std::memmove(to, from, bytes);
  }
  cairo_surface_mark_dirty(d.surface->surface);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto b = SolidBrushOf(brush);
  // An unknown brush fails, while a hollow one succeeds without painting.
  if (rect == nullptr || FindAs<BrushObject>(brush) == nullptr) return 0;
  if (b == nullptr) return 1;
  return WithCanvas(dc, [&](cairo_t* cr) {
           SetSourceColorRef(cr, b->colour);
           cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
           cairo_fill(cr);
         })
             ? 1
             : 0;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  auto b = SolidBrushOf(brush);
  if (rect == nullptr || FindAs<BrushObject>(brush) == nullptr) return 0;
  if (b == nullptr || IsRectEmpty(rect)) return 1;
  return WithCanvas(dc, [&](cairo_t* cr) {
           SetSourceColorRef(cr, b->colour);
           const double w = rect->right - rect->left, h = rect->bottom - rect->top;
           cairo_rectangle(cr, rect->left, rect->top, w, h);
           // The second rectangle lies one pixel inside the first, and the even-odd rule leaves
           // only the ring between them: a 10 x 6 frame has an 8 x 4 hole. For sides of 1 or 2 the
           // hole shrinks to nothing and the whole rectangle is filled; unclamped, a side of 1
           // would give a negative size.
           cairo_rectangle(cr, rect->left + 1, rect->top + 1, std::max(w - 2, 0.0), std::max(h - 2, 0.0));
           cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
           cairo_fill(cr);
         })
             ? 1
             : 0;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  DcDrawing drawing;
  if (points == nullptr || count < 2 || !DrawingOf(dc, &drawing)) return FALSE;
  return WithCanvas(dc, [&](cairo_t* cr) {
    // The half pixel moves points to pixel centres, so a horizontal or vertical line of width 1
    // covers exactly one row or column. The first call has no current point and acts as a move.
    for (int i = 0; i < count; ++i) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    cairo_close_path(cr);
    if (drawing.brush != nullptr) {
      SetSourceColorRef(cr, drawing.brush->colour);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      // Keeps the path, since the outline is stroked along it afterwards and so lies over the
      // fill.
      cairo_fill_preserve(cr);
    }
    if (drawing.pen != nullptr && !drawing.pen->hollow) {
      SetSourceColorRef(cr, drawing.pen->colour);
      cairo_set_line_width(cr, drawing.pen->width);
      cairo_stroke(cr);
    }
    cairo_new_path(cr);
  });
}

// Returns the text height rounded up, whether it draws or only measures. A DC without a bitmap
// still gets that height.
int DrawTextW(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
  DcDrawing drawing;
  if (text == nullptr || rect == nullptr || !DrawingOf(dc, &drawing)) return 0;
  const TextFormat f = GdiTextFormat(format);
  TextBox box{double(rect->left), double(rect->top), double(rect->right - rect->left), double(rect->bottom - rect->top)};
  // When measuring, the height passed in is ignored, and so is the width if lines do not wrap.
  // With wrapping the width stays, as it decides where lines break.
  if (format & DT_CALCRECT) box.height = 0;
  if ((format & DT_CALCRECT) && (f.flags & Gdiplus::StringFormatFlagsNoWrap)) box.width = 0;
  TextLayout layout(TextOf(text, length, format), FontOf(drawing.font), box, f);
  const Gdiplus::RectF& r = layout.Result().box;
  // Only the right and bottom edges are changed. Rounding up keeps the last partly covered pixel
  // inside: a width of 40.2 gives 41.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + static_cast<LONG>(std::ceil(r.Width));
    rect->bottom = rect->top + static_cast<LONG>(std::ceil(r.Height));
    return static_cast<int>(std::ceil(r.Height));
  }
  WithCanvas(dc, [&](cairo_t* cr) {
    // WithCanvas turned smoothing off for shapes; text gets it back.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    SetSourceColorRef(cr, drawing.textColour);
    layout.Draw(cr);
  });
  return static_cast<int>(std::ceil(r.Height));
}

// Takes '&' as an ordinary character, and trailing spaces count towards the width. The height
// comes from the font and not from the layout, so an empty string still has the height of a line.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int length, SIZE* size) {
  DcDrawing drawing;
  if (text == nullptr || size == nullptr || length < 0 || !DrawingOf(dc, &drawing)) return FALSE;
  TextFormat f = GdiTextFormat(DT_SINGLELINE | DT_NOPREFIX);
  const FontSpec font = FontOf(drawing.font);
  TextLayout layout(std::u16string(text, static_cast<std::size_t>(length)), font, TextBox{}, f);
  const FontMetrics m = MeasureFont(font);
  size->cx = static_cast<LONG>(std::ceil(layout.Result().box.Width));
  size->cy = static_cast<LONG>(std::ceil(m.ascent + m.descent));
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  DcDrawing drawing;
  if (metrics == nullptr || !DrawingOf(dc, &drawing)) return FALSE;
  const FontSpec font = FontOf(drawing.font);
  const FontMetrics m = MeasureFont(font);
  *metrics = TEXTMETRICW{};
  metrics->tmAscent = static_cast<LONG>(std::ceil(m.ascent));
  metrics->tmDescent = static_cast<LONG>(std::ceil(m.descent));
  // Built from the two rounded values so that ascent plus descent equals the height exactly: 10.4
  // and 2.3 become 11 + 3 = 14.
  metrics->tmHeight = metrics->tmAscent + metrics->tmDescent;
  // The part of the height beyond the em size: 14 with a 12 pixel font gives 2. It is held at 0
  // for fonts whose cell is smaller than their em.
  metrics->tmInternalLeading = std::max<LONG>(0, metrics->tmHeight - static_cast<LONG>(std::lround(font.pixelSize)));
  metrics->tmAveCharWidth = static_cast<LONG>(std::lround(m.averageWidth));
  metrics->tmMaxCharWidth = static_cast<LONG>(std::ceil(m.maxWidth));
  // A weight of 0 in a LOGFONTW means no preference, so it is reported as normal.
  metrics->tmWeight = drawing.font.lfWeight == 0 ? FW_NORMAL : drawing.font.lfWeight;
  metrics->tmItalic = drawing.font.lfItalic;
  metrics->tmUnderlined = drawing.font.lfUnderline;
  metrics->tmStruckOut = drawing.font.lfStrikeOut;
  metrics->tmFirstChar = 0x20;
  metrics->tmLastChar = 0xFFFC;
  metrics->tmDefaultChar = 0x1F;
  metrics->tmBreakChar = 0x20;
  metrics->tmDigitizedAspectX = metrics->tmDigitizedAspectY = wgdi::Dpi();
  return TRUE;
}
