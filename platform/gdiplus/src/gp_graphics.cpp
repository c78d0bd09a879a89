// GDI+ graphics over cairo: transforms, clips, fills, outlines, images and text.

#include <algorithm>
#include <cmath>

#include "gdi_internal.h"

using namespace Gdiplus;
using gdiint::Affine;

namespace Gdiplus {

struct GraphicsImpl {
  std::shared_ptr<SurfaceHolder> target;  // null: draws nothing (a DC without pixels)
  cairo_t* cr = nullptr;
  Affine device;  // device origin (the DC's viewport origin)
  bool hasBaseClip = false;
  RECT baseClip{0, 0, 0, 0};
  // The part that Save copies and Restore brings back. The target, the device origin and the base
  // clip stay outside it, so Restore cannot change them.
  struct State {
    Affine world;
    std::vector<std::shared_ptr<const GraphicsPath>> clip;  // device coordinates, intersected
    bool clipEmpty = false;
    SmoothingMode smoothing = SmoothingModeNone;
    InterpolationMode interpolation = InterpolationModeBilinear;
    TextRenderingHint textHint = TextRenderingHintSystemDefault;
    CompositingMode compositing = CompositingModeSourceOver;
  } state;
  std::vector<State> saved;

  ~GraphicsImpl() {
    // Runs before the members are destroyed, so the context goes while target still holds the
    // surface.
    if (cr != nullptr) cairo_destroy(cr);
  }
  // The world transform applies first, then the DC origin. With a world scale of 2 and the origin
  // at (10, 5), the point (3, 4) lands on (16, 13).
  Affine ToDevice() const { return state.world.Then(device); }
};

}  // namespace Gdiplus

namespace {

bool Antialiased(SmoothingMode mode) { return mode == SmoothingModeAntiAlias || mode == SmoothingModeHighQuality; }

// Sets the clip, the transform and the operator for one drawing call; false when nothing can be
// drawn (no pixels, an empty clip, a transform that cannot be inverted).
bool Begin(GraphicsImpl& g) {
  // A null target also means that cr was never created, so this test must come before any cairo
  // call.
  if (g.target == nullptr || g.state.clipEmpty) return false;
  Affine inverse;
  const Affine toDevice = g.ToDevice();
  // Tested before cairo sees the matrix, because cairo puts a context into a lasting error state
  // when given one it cannot invert, such as a scale of 0.
  if (!toDevice.Invert(&inverse)) return false;
  cairo_t* cr = g.cr;
  // Paired with the cairo_restore in End. A caller that got true must reach End, or the clip and
  // matrix would leak into the next call.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // The DC's clip is in device pixels, so it is applied under the identity matrix and ignores both
  // the viewport origin and the world transform.
  if (g.hasBaseClip) {
    const RECT& r = g.baseClip;
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
  }
  for (const auto& part : g.state.clip) {
    gdiint::AppendPath(cr, *part);
    // Intersects with the clip so far and also clears the path, so the next part starts from an
    // empty one.
    cairo_clip(cr);
  }
  const cairo_matrix_t m = toDevice.ToCairo();
  // Set only after the clips, which are already in device coordinates and would otherwise be
  // transformed twice.
  cairo_set_matrix(cr, &m);
  cairo_set_antialias(cr, Antialiased(g.state.smoothing) ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, g.state.compositing == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  // The default for shapes; FillPolygon overrides it from inside its callback, and End undoes
  // that.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  return true;
}

void End(GraphicsImpl& g) {
  // The current path is not part of the state that cairo saves and restores, so a leftover one
  // would join the next shape.
  cairo_new_path(g.cr);
  cairo_restore(g.cr);
}

// Call it after Begin: cairo ties a pattern to the matrix in force when it becomes the source, so
// gradient points are read in world coordinates.
Status SetBrush(cairo_t* cr, const Brush* brush) {
  if (brush == nullptr || !brush->IsValid()) return InvalidParameter;
  if (auto* solid = dynamic_cast<const SolidBrush*>(brush)) {
    Color c;
    solid->GetColor(&c);
    gdiint::SetSourceArgb(cr, c.GetValue());
    return Ok;
  }
  if (auto* gradient = dynamic_cast<const LinearGradientBrush*>(brush)) {
    Color c[2];
    gradient->GetLinearColors(c);
    const PointF a = gradient->StartPoint(), b = gradient->EndPoint();
    cairo_pattern_t* pattern = cairo_pattern_create_linear(a.X, a.Y, b.X, b.Y);
    // The index doubles as the stop position: colour 0 sits at the start point and colour 1 at the
    // end point.
    for (int i = 0; i < 2; ++i)
      cairo_pattern_add_color_stop_rgba(pattern, i, c[i].GetR() / 255.0, c[i].GetG() / 255.0, c[i].GetB() / 255.0,
                                        c[i].GetA() / 255.0);
    const WrapMode wrap = gradient->GetWrapMode();
    // Clamp holds the end colours and Tile starts the gradient over. The flipping modes all mirror
    // it, since a linear gradient varies along one axis only.
    cairo_pattern_set_extend(pattern, wrap == WrapModeClamp ? CAIRO_EXTEND_PAD
                                      : wrap == WrapModeTile ? CAIRO_EXTEND_REPEAT
                                                             : CAIRO_EXTEND_REFLECT);
    cairo_set_source(cr, pattern);
    // Drops this function's reference; the context holds its own while the pattern is the source.
    cairo_pattern_destroy(pattern);
    return Ok;
  }
  return NotImplemented;
}

void SetPen(cairo_t* cr, const Pen* pen) {
  Color c;
  pen->GetColor(&c);
  gdiint::SetSourceArgb(cr, c.GetValue());
  double width = pen->GetWidth();
  // The negated test also catches a NaN width, which a test for width <= 0 would let through.
  if (!(width > 0)) {  // a zero-width pen is one device pixel wide
    double dx = 1, dy = 0;
    // Needs the matrix set by Begin. At a scale of 4, one device pixel is 0.25 units long, so the
    // line width becomes 0.25.
    cairo_device_to_user_distance(cr, &dx, &dy);
    width = std::hypot(dx, dy);
  }
  cairo_set_line_width(cr, width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// True when the colour matrix only scales alpha: the drawing then fades the image exactly.
bool AlphaOnly(const ColorMatrix& m, double* alpha) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c)
      if (!(r == 3 && c == 3) && m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
  *alpha = std::clamp(static_cast<double>(m.m[3][3]), 0.0, 1.0);
  return true;
}

// Rounds, then limits: 0.5 gives 127.5 and so 128, while 1.2 gives 306 and so 255.
std::uint8_t ClampChannel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// A copy of the surface with the colour matrix applied to every straight colour.
std::shared_ptr<SurfaceHolder> Recolour(const SurfaceHolder& source, const ColorMatrix& m) {
  auto out = gdiint::NewSurface(source.width, source.height);
  if (out == nullptr) return nullptr;
  // Finishes pending cairo drawing, so that the direct reads below see the final pixels.
  cairo_surface_flush(source.surface);
  for (int y = 0; y < source.height; ++y) {
    const std::uint32_t* from = source.Row(y);
    std::uint32_t* to = out->Row(y);
    for (int x = 0; x < source.width; ++x) {
      // The matrix is meant for straight colours, while the surface stores them multiplied by
      // alpha. They are converted here and back again after the sum.
      const Color c(gdiint::Unpremultiply(from[x]));
      const double in[5] = {c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0, 1.0};
      double v[4];
      for (int k = 0; k < 4; ++k) {
        v[k] = 0;
        // The colour is a row vector times the matrix. in[4] is 1, so row 4 adds a constant: 0.2
        // in its first column raises red by 51 of 255.
        for (int r = 0; r < 5; ++r) v[k] += in[r] * m.m[r][k];
      }
      to[x] = gdiint::Premultiply(Color::MakeARGB(ClampChannel(v[3]), ClampChannel(v[0]), ClampChannel(v[1]), ClampChannel(v[2])));
    }
  }
  // The pixels were written behind cairo's back, so it has to be told to drop whatever it had
  // cached for this surface.
  cairo_surface_mark_dirty(out->surface);
  return out;
}

// The part of the image the source rectangle covers, in whole pixels.
struct SourcePart {
  std::shared_ptr<SurfaceHolder> surface;
  double offsetX = 0, offsetY = 0;  // where the source rectangle starts inside `surface`
};

// Cuts the source down to whole pixels inside the image. For sx = 2.5 and sw = 3, columns 2 to 5
// are copied and offsetX is 0.5. The cut also keeps a smoothing filter from picking up pixels
// outside the source part, such as a neighbouring frame in a strip.
SourcePart PartOf(const std::shared_ptr<SurfaceHolder>& image, double sx, double sy, double sw, double sh) {
  const int left = std::clamp(static_cast<int>(std::floor(sx)), 0, image->width);
  const int top = std::clamp(static_cast<int>(std::floor(sy)), 0, image->height);
  const int right = std::clamp(static_cast<int>(std::ceil(sx + sw)), 0, image->width);
  const int bottom = std::clamp(static_cast<int>(std::ceil(sy + sh)), 0, image->height);
  // The whole image needs no copy. The surface is then shared with the image, so callers must not
  // write to it.
  if (left == 0 && top == 0 && right == image->width && bottom == image->height) return {image, sx, sy};
  // The rectangle misses the image; the null surface tells DrawImage that there is nothing to
  // draw.
  if (right <= left || bottom <= top) return {};
  auto part = gdiint::NewSurface(right - left, bottom - top);
  if (part == nullptr) return {};
  cairo_surface_flush(image->surface);
  for (int y = top; y < bottom; ++y) std::copy(image->Row(y) + left, image->Row(y) + right, part->Row(y - top));
  cairo_surface_mark_dirty(part->surface);
  // The offset is measured from the clamped edge, so it is negative when the rectangle starts left
  // of or above the image.
  return {part, sx - left, sy - top};
}

bool IsWhole(double v) { return v == std::floor(v); }

cairo_filter_t FilterFor(InterpolationMode mode) {
  switch (mode) {
    case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQuality:
    case InterpolationModeHighQualityBicubic:
    case InterpolationModeHighQualityBilinear:
    case InterpolationModeBicubic: return CAIRO_FILTER_GOOD;  // BEST is far too slow for animations
    default: return CAIRO_FILTER_BILINEAR;
  }
}


}  // namespace

// ---- construction --------------------------------------------------------------------------------------------------
Graphics::Graphics(HDC dc) : impl_(std::make_unique<GraphicsImpl>()) {
  if (!gdiint::Created(wgdi::Kind::Graphics)) {
    // Without impl_ the setters and drawing calls report lastStatus_, and the destructor does not
    // call Destroyed for an object that was refused.
    impl_.reset();
    lastStatus_ = OutOfMemory;
    return;
  }
  gdiint::DcTarget t;
  // On failure impl_ is kept but has no target, so settings can still be stored while drawing does
  // nothing.
  if (!gdiint::GetDcTarget(dc, &t)) {
    SetStatus(InvalidParameter);
    return;
  }
  // The DC's state is taken over once, here. Selecting another bitmap or moving the origin
  // afterwards does not affect this object.
  impl_->target = t.surface;
  impl_->device.m[4] = t.origin.x;
  impl_->device.m[5] = t.origin.y;
  impl_->hasBaseClip = t.hasClip;
  impl_->baseClip = t.clip;
}

Graphics::Graphics(Image* image) : impl_(std::make_unique<GraphicsImpl>()) {
  if (!gdiint::Created(wgdi::Kind::Graphics)) {
    impl_.reset();
    lastStatus_ = OutOfMemory;
    return;
  }
  if (image == nullptr || image->surface_ == nullptr) {
    SetStatus(InvalidParameter);
    return;
  }
  // Shares ownership, so the pixels outlive the Image if it is destroyed first.
  impl_->target = image->surface_;
}

Graphics* Graphics::FromHDC(HDC dc) { return new Graphics(dc); }
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Graphics::~Graphics() {
  // Matches the successful Created call; impl_ is null exactly when that call was refused.
  if (impl_ != nullptr) gdiint::Destroyed(wgdi::Kind::Graphics);
}

namespace {
// Creates the cairo context at the first call that needs it. With no target it stays null, which
// is fine because Begin stops before using it.
GraphicsImpl* Usable(const std::unique_ptr<GraphicsImpl>& impl) {
  if (impl == nullptr) return nullptr;
  if (impl->cr == nullptr && impl->target != nullptr) impl->cr = cairo_create(impl->target->surface);
  return impl.get();
}
}  // namespace

// Declares the variable and may return from the enclosing method, so it belongs at the start of
// one that returns Status. The recorded error is reported if there is one, otherwise OutOfMemory.
#define CV_GRAPHICS_OR_FAIL(g)              \
  GraphicsImpl* g = Usable(impl_);          \
  if (g == nullptr) return SetStatus(lastStatus_ == Ok ? OutOfMemory : lastStatus_)

// ---- settings ------------------------------------------------------------------------------------------------------
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  CV_GRAPHICS_OR_FAIL(g);
  if (mode == SmoothingModeInvalid) return SetStatus(InvalidParameter);
  g->state.smoothing = mode;
  return Ok;
}
SmoothingMode Graphics::GetSmoothingMode() const { return impl_ ? impl_->state.smoothing : SmoothingModeInvalid; }
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  CV_GRAPHICS_OR_FAIL(g);
  if (mode == InterpolationModeInvalid) return SetStatus(InvalidParameter);
  g->state.interpolation = mode;
  return Ok;
}
InterpolationMode Graphics::GetInterpolationMode() const {
  return impl_ ? impl_->state.interpolation : InterpolationModeInvalid;
}
Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  CV_GRAPHICS_OR_FAIL(g);
  g->state.textHint = hint;
  return Ok;
}
TextRenderingHint Graphics::GetTextRenderingHint() const { return impl_ ? impl_->state.textHint : TextRenderingHintSystemDefault; }
Status Graphics::SetCompositingMode(CompositingMode mode) {
  CV_GRAPHICS_OR_FAIL(g);
  g->state.compositing = mode;
  return Ok;
}
CompositingMode Graphics::GetCompositingMode() const { return impl_ ? impl_->state.compositing : CompositingModeSourceOver; }
// ToDevice holds no unit scale, so only the units that equal one pixel here can be accepted.
Status Graphics::SetPageUnit(Unit unit) { return unit == UnitPixel || unit == UnitDisplay ? Ok : SetStatus(NotImplemented); }
REAL Graphics::GetDpiX() const { return static_cast<REAL>(wgdi::Dpi()); }
REAL Graphics::GetDpiY() const { return static_cast<REAL>(wgdi::Dpi()); }

// ---- transform ----------------------------------------------------------------------------------------------------
Status Graphics::SetTransform(const Matrix* matrix) {
  CV_GRAPHICS_OR_FAIL(g);
  if (matrix == nullptr) return SetStatus(InvalidParameter);
  g->state.world = gdiint::AffineOf(*matrix);
  return Ok;
}
Status Graphics::GetTransform(Matrix* matrix) const {
  if (impl_ == nullptr || matrix == nullptr) return SetStatus(InvalidParameter);
  const double* e = impl_->state.world.m;
  // The transform is kept in double and narrowed to float here, so reading it and setting it back
  // can lose precision.
  return matrix->SetElements(float(e[0]), float(e[1]), float(e[2]), float(e[3]), float(e[4]), float(e[5]));
}
Status Graphics::ResetTransform() {
  CV_GRAPHICS_OR_FAIL(g);
  g->state.world = Affine{};
  return Ok;
}
Status Graphics::MultiplyTransform(const Matrix* matrix, MatrixOrder order) {
  CV_GRAPHICS_OR_FAIL(g);
  if (matrix == nullptr) return SetStatus(InvalidParameter);
  const Affine op = gdiint::AffineOf(*matrix);
  // Prepend applies the new matrix before the current one, append after it. With a current scale
  // of 2, prepending a move by 10 shifts the drawing by 20 pixels, and appending it shifts by 10.
  g->state.world = order == MatrixOrderPrepend ? op.Then(g->state.world) : g->state.world.Then(op);
  return Ok;
}
Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  Matrix m(1, 0, 0, 1, dx, dy);
  return MultiplyTransform(&m, order);
}
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
  Matrix m(sx, 0, 0, sy, 0, 0);
  return MultiplyTransform(&m, order);
}
Status Graphics::RotateTransform(REAL degrees, MatrixOrder order) {
  Matrix m;
  m.Rotate(degrees);
  return MultiplyTransform(&m, order);
}

// ---- clipping -----------------------------------------------------------------------------------------------------
Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
  CV_GRAPHICS_OR_FAIL(g);
  if (path == nullptr) return SetStatus(InvalidParameter);
  if (mode != CombineModeReplace && mode != CombineModeIntersect) return SetStatus(NotImplemented);
  // Fixed in device coordinates now, so later transform changes do not move the clip.
  auto device = gdiint::TransformedCopy(*path, g->ToDevice());
  // Replace drops the earlier parts and the empty flag. Intersect keeps both, so a clip that is
  // already empty stays empty. The DC's base clip applies in either case.
  if (mode == CombineModeReplace) {
    g->state.clip.clear();
    g->state.clipEmpty = false;
  }
  g->state.clip.push_back(std::move(device));
  return Ok;
}
Status Graphics::SetClip(const RectF& rect, CombineMode mode) {
  GraphicsPath path;
  path.AddRectangle(rect);
  if (rect.IsEmptyArea()) {
    CV_GRAPHICS_OR_FAIL(g);
    // An empty rectangle is recorded as a flag that makes Begin refuse to draw, not as a path
    // without area.
    if (mode == CombineModeReplace || mode == CombineModeIntersect) g->state.clipEmpty = true;
    return Ok;
  }
  return SetClip(&path, mode);
}
Status Graphics::SetClip(const Rect& r, CombineMode mode) { return SetClip(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), mode); }
Status Graphics::SetClip(const Region* region, CombineMode mode) {
  CV_GRAPHICS_OR_FAIL(g);
  if (region == nullptr) return SetStatus(InvalidParameter);
  if (mode != CombineModeReplace && mode != CombineModeIntersect) return SetStatus(NotImplemented);
  if (mode == CombineModeReplace) {
    g->state.clip.clear();
    g->state.clipEmpty = false;
  }
  const Region::Data& data = region->Parts();
  // Either side being empty makes the intersection empty. After a replace the flag was just
  // cleared, so the region alone decides.
  g->state.clipEmpty = g->state.clipEmpty || data.empty;
  // A region is a list of paths that are intersected, so its parts can simply be added to the
  // clip's own list.
  for (const auto& part : data.parts) g->state.clip.push_back(gdiint::TransformedCopy(*part, g->ToDevice()));
  return Ok;
}
Status Graphics::IntersectClip(const RectF& rect) { return SetClip(rect, CombineModeIntersect); }
Status Graphics::ResetClip() {
  CV_GRAPHICS_OR_FAIL(g);
  g->state.clip.clear();
  g->state.clipEmpty = false;
  return Ok;
}
Status Graphics::GetClip(Region* region) const {
  if (impl_ == nullptr || region == nullptr) return SetStatus(InvalidParameter);
  Affine toWorld;
  // The parts are stored in device coordinates and go back through the inverse, so the region
  // comes out in the current world coordinates.
  if (!impl_->ToDevice().Invert(&toWorld)) return SetStatus(InvalidParameter);
  Region::Data data;
  data.empty = impl_->state.clipEmpty;
  for (const auto& part : impl_->state.clip) data.parts.push_back(gdiint::TransformedCopy(*part, toWorld));
  region->Assign(std::move(data));
  return Ok;
}
Status Graphics::GetClipBounds(RectF* rect) const {
  if (impl_ == nullptr || rect == nullptr) return SetStatus(InvalidParameter);
  Region clip;
  GetClip(&clip);
  if (impl_->target != nullptr) {
    Affine toWorld;
    impl_->ToDevice().Invert(&toWorld);
    GraphicsPath whole;
    whole.AddRectangle(RectF(0, 0, REAL(impl_->target->width), REAL(impl_->target->height)));
    // Limits the answer to the surface. The surface rectangle is in device pixels and must be
    // brought into world coordinates before the two can be intersected.
    clip.Intersect(gdiint::TransformedCopy(whole, toWorld).get());
  }
  return clip.GetBounds(rect);
}
BOOL Graphics::IsClipEmpty() const {
  RectF bounds;
  // The cheap flag is tested first. The bounds then catch a clip whose parts do not overlap or lie
  // outside the surface.
  return impl_ == nullptr || impl_->state.clipEmpty || (GetClipBounds(&bounds) == Ok && bounds.IsEmptyArea());
}

GraphicsState Graphics::Save() {
  if (impl_ == nullptr) return 0;
  impl_->saved.push_back(impl_->state);
  // The token is the stack depth after the push, so the first one is 1 and 0 is left to mean
  // failure.
  return static_cast<GraphicsState>(impl_->saved.size());
}
Status Graphics::Restore(GraphicsState state) {
  CV_GRAPHICS_OR_FAIL(g);
  // Also rejects a token whose entry was already dropped by an earlier Restore, as long as no
  // newer Save has reached that depth again.
  if (state == 0 || state > g->saved.size()) return SetStatus(InvalidParameter);
  g->state = g->saved[state - 1];
  // Drops the restored entry and those saved after it. With three entries, Restore(2) brings back
  // the second and leaves one on the stack.
  g->saved.resize(state - 1);
  return Ok;
}

// ---- filling and outlining --------------------------------------------------------------------------------------------
namespace {
template <typename Shape>
Status FillShape(GraphicsImpl* g, const Brush* brush, Shape&& shape) {
  if (brush == nullptr) return InvalidParameter;
  // Having nothing to draw on, or an empty clip, counts as success.
  if (!Begin(*g)) return Ok;
  Status status = SetBrush(g->cr, brush);
  if (status == Ok) {
    shape(g->cr);
    cairo_fill(g->cr);
  }
  // Reached even when SetBrush failed, because Begin has already saved the cairo state.
  End(*g);
  return status;
}
template <typename Shape>
Status StrokeShape(GraphicsImpl* g, const Pen* pen, Shape&& shape) {
  if (pen == nullptr) return InvalidParameter;
  if (!Begin(*g)) return Ok;
  SetPen(g->cr, pen);
  shape(g->cr);
  cairo_stroke(g->cr);
  End(*g);
  return Ok;
}
void EllipsePath(cairo_t* cr, const RectF& r) {
  GraphicsPath path;
  path.AddEllipse(r);
  gdiint::AppendPath(cr, path);
}
void PolygonPath(cairo_t* cr, const PointF* points, INT count) {
  // With no current point, cairo treats the first line_to as a move_to, so no separate start is
  // needed.
  for (INT i = 0; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
  cairo_close_path(cr);
}
std::vector<PointF> ToFloat(const Point* points, INT count) {
  std::vector<PointF> f;
  for (INT i = 0; i < count; ++i) f.emplace_back(REAL(points[i].X), REAL(points[i].Y));
  return f;
}
}  // namespace

Status Graphics::Clear(const Color& colour) {
  CV_GRAPHICS_OR_FAIL(g);
  if (!Begin(*g)) return Ok;
  // Overrides the compositing mode from Begin: the colour replaces what is there, alpha included,
  // instead of blending. The clip still limits the area.
  cairo_set_operator(g->cr, CAIRO_OPERATOR_SOURCE);
  gdiint::SetSourceArgb(g->cr, colour.GetValue());
  cairo_paint(g->cr);
  End(*g);
  return Ok;
}
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  CV_GRAPHICS_OR_FAIL(g);
  return SetStatus(FillShape(g, brush, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); }));
}
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  return FillRectangle(brush, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
  CV_GRAPHICS_OR_FAIL(g);
  // An empty ellipse succeeds without drawing, and this comes before the brush is checked.
  if (r.IsEmptyArea()) return Ok;
  return SetStatus(FillShape(g, brush, [&](cairo_t* cr) { EllipsePath(cr, r); }));
}
Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillEllipse(brush, RectF(x, y, width, height));
}
Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode) {
  CV_GRAPHICS_OR_FAIL(g);
  if (points == nullptr || count < 3) return SetStatus(InvalidParameter);
  return SetStatus(FillShape(g, brush, [&](cairo_t* cr) {
    PolygonPath(cr, points, count);
    // Takes effect because cairo reads the rule at the fill that follows the callback. The restore
    // in End puts the old rule back.
    cairo_set_fill_rule(cr, mode == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  }));
}
Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode) {
  if (points == nullptr) return SetStatus(InvalidParameter);
  const auto f = ToFloat(points, count);
  return FillPolygon(brush, f.data(), count, mode);
}
Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  CV_GRAPHICS_OR_FAIL(g);
  if (path == nullptr) return SetStatus(InvalidParameter);
  return SetStatus(FillShape(g, brush, [&](cairo_t* cr) { gdiint::AppendPath(cr, *path); }));
}
Status Graphics::FillRegion(const Brush* brush, const Region* region) {
  CV_GRAPHICS_OR_FAIL(g);
  if (region == nullptr || brush == nullptr) return SetStatus(InvalidParameter);
  const Region::Data& data = region->Parts();
  if (data.empty) return Ok;
  if (!Begin(*g)) return Ok;
  const Status status = SetBrush(g->cr, brush);
  if (status == Ok) {
    for (const auto& part : data.parts) {
      gdiint::AppendPath(g->cr, *part);
      // Clipping to each part in turn leaves their intersection, which the paint below then fills
      // with the brush. Filling the parts one by one would give their union. End removes these
      // clips.
      cairo_clip(g->cr);
    }
    cairo_paint(g->cr);
  }
  End(*g);
  return SetStatus(status);
}
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  CV_GRAPHICS_OR_FAIL(g);
  return SetStatus(StrokeShape(g, pen, [&](cairo_t* cr) {
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
  }));
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) { return DrawLine(pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  CV_GRAPHICS_OR_FAIL(g);
  return SetStatus(StrokeShape(g, pen, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); }));
}
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
  return DrawRectangle(pen, REAL(x), REAL(y), REAL(width), REAL(height));
}
Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
  CV_GRAPHICS_OR_FAIL(g);
  if (r.IsEmptyArea()) return Ok;
  return SetStatus(StrokeShape(g, pen, [&](cairo_t* cr) { EllipsePath(cr, r); }));
}
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
  return DrawEllipse(pen, RectF(x, y, width, height));
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
  CV_GRAPHICS_OR_FAIL(g);
  if (points == nullptr || count < 2) return SetStatus(InvalidParameter);
  return SetStatus(StrokeShape(g, pen, [&](cairo_t* cr) { PolygonPath(cr, points, count); }));
}
Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count) {
  if (points == nullptr) return SetStatus(InvalidParameter);
  const auto f = ToFloat(points, count);
  return DrawPolygon(pen, f.data(), count);
}
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  CV_GRAPHICS_OR_FAIL(g);
  if (path == nullptr) return SetStatus(InvalidParameter);
  return SetStatus(StrokeShape(g, pen, [&](cairo_t* cr) { gdiint::AppendPath(cr, *path); }));
}

// ---- images --------------------------------------------------------------------------------------------------------
Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
                           Unit unit, const ImageAttributes* attributes) {
  CV_GRAPHICS_OR_FAIL(g);
  if (image == nullptr || image->Surface() == nullptr) return SetStatus(InvalidParameter);
  // Source rectangles are taken in image pixels, so other units are turned down.
  if (unit != UnitPixel && unit != UnitWorld) return SetStatus(NotImplemented);
  // Empty sizes (and NaN) draw nothing: no division by a zero size below.
  if (!(srcWidth > 0) || !(srcHeight > 0) || !(dest.Width > 0) || !(dest.Height > 0)) return Ok;
  SourcePart part = PartOf(image->surface_, srcX, srcY, srcWidth, srcHeight);
  if (part.surface == nullptr) return Ok;
  double alpha = 1.0;
  const ColorMatrix* matrix = attributes != nullptr ? attributes->BitmapMatrix() : nullptr;
  // A matrix that only scales alpha skips the pixel copy and is applied by the paint call below.
  if (matrix != nullptr && !AlphaOnly(*matrix, &alpha)) {
    // Runs on the cut-out part, so the cost follows the source rectangle and not the whole image.
    // The result is a new surface, so the image itself stays unchanged.
    part.surface = Recolour(*part.surface, *matrix);
    if (part.surface == nullptr) return SetStatus(OutOfMemory);
  }
  if (!Begin(*g)) return Ok;
  cairo_t* cr = g->cr;
  // Source pixels per world unit, the inverse of the drawing scale: 40 source pixels across a
  // width of 20 give 2.
  const double sx = srcWidth / dest.Width, sy = srcHeight / dest.Height;
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part.surface->surface);
  cairo_matrix_t pm;
  // A cairo pattern matrix maps from the drawing to the pattern. With sx = 2, dest.X = 10 and
  // offsetX = 0, x = 10 reads source column 0 and x = 30 reads column 40.
  cairo_matrix_init(&pm, sx, 0, 0, sy, part.offsetX - dest.X * sx, part.offsetY - dest.Y * sy);
  cairo_pattern_set_matrix(pattern, &pm);
  // Repeats the border pixels outward, so smoothing at the edges does not blend with transparent
  // surroundings and leave a faded rim.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  const Affine toDevice = g->ToDevice();
  // True when source and device pixels coincide, which allows an exact copy without smoothing.
  // Scale and position both count: a device offset of 3.5 with dest.X = 0.5 and no part offset
  // adds up to 4 and qualifies.
  const bool oneToOne = sx == 1 && sy == 1 && toDevice.m[0] == 1 && toDevice.m[1] == 0 && toDevice.m[2] == 0 &&
                        toDevice.m[3] == 1 && IsWhole(toDevice.m[4] + dest.X - part.offsetX) &&
                        IsWhole(toDevice.m[5] + dest.Y - part.offsetY);
  cairo_pattern_set_filter(pattern, oneToOne ? CAIRO_FILTER_NEAREST : FilterFor(g->state.interpolation));
  cairo_set_antialias(cr, oneToOne ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_rectangle(cr, dest.X, dest.Y, dest.Width, dest.Height);
  // The destination is a clip and not a filled shape, because only a paint call accepts the extra
  // alpha.
  cairo_clip(cr);
  cairo_set_source(cr, pattern);
  cairo_paint_with_alpha(cr, alpha);
  cairo_pattern_destroy(pattern);
  End(*g);
  return Ok;
}
Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit,
                           const ImageAttributes* attributes) {
  return DrawImage(image, RectF(REAL(dest.X), REAL(dest.Y), REAL(dest.Width), REAL(dest.Height)), REAL(srcX), REAL(srcY),
                   REAL(srcWidth), REAL(srcHeight), unit, attributes);
}
Status Graphics::DrawImage(Image* image, const RectF& dest) {
  if (image == nullptr) return SetStatus(InvalidParameter);
  // The source is the whole image in pixels, stretched to the destination.
  return DrawImage(image, dest, 0, 0, REAL(image->GetWidth()), REAL(image->GetHeight()), UnitPixel);
}
Status Graphics::DrawImage(Image* image, const Rect& dest) {
  return DrawImage(image, RectF(REAL(dest.X), REAL(dest.Y), REAL(dest.Width), REAL(dest.Height)));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) { return DrawImage(image, RectF(x, y, width, height)); }
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  return DrawImage(image, RectF(REAL(x), REAL(y), REAL(width), REAL(height)));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  if (image == nullptr) return SetStatus(InvalidParameter);
  // The destination has the image's pixel size, so under a plain whole-pixel move DrawImage takes
  // its exact copy path.
  return DrawImage(image, RectF(x, y, REAL(image->GetWidth()), REAL(image->GetHeight())));
}
Status Graphics::DrawImage(Image* image, INT x, INT y) { return DrawImage(image, REAL(x), REAL(y)); }
Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit) {
  return DrawImage(image, RectF(REAL(x), REAL(y), REAL(srcWidth), REAL(srcHeight)), REAL(srcX), REAL(srcY), REAL(srcWidth),
                   REAL(srcHeight), unit);
}

// ---- text ----------------------------------------------------------------------------------------------------------
namespace {
std::unique_ptr<gdiint::TextLayout> LayOut(const Graphics& g, const WCHAR* text, INT length, const Font* font,
                                           const RectF& layout, const StringFormat* format) {
  // A negative length means the text ends at its null character; otherwise exactly that many
  // UTF-16 units are read.
  const std::u16string s = length < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(length));
  // The font size is turned into pixels here, and the world transform then scales the drawn text
  // further.
  const gdiint::FontSpec spec{font->FamilyName(), font->PixelSize(g.GetDpiY()), font->GetStyle()};
  const gdiint::TextBox box{layout.X, layout.Y, layout.Width, layout.Height};
  return std::make_unique<gdiint::TextLayout>(s, spec, box, gdiint::FormatOf(format));
}
bool Usable(const WCHAR* text, const Font* font) { return text != nullptr && font != nullptr && font->IsAvailable(); }
}  // namespace

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                            const Brush* brush) {
  CV_GRAPHICS_OR_FAIL(g);
  if (!Usable(text, font) || brush == nullptr) return SetStatus(InvalidParameter);
  // The layout does not use the cairo state, so it can be built before Begin. Draw then works with
  // the brush, clip and transform set for this call.
  const auto laidOut = LayOut(*this, text, length, font, layout, format);
  if (!Begin(*g)) return Ok;
  const Status status = SetBrush(g->cr, brush);
  if (status == Ok) laidOut->Draw(g->cr);
  End(*g);
  return SetStatus(status);
}
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  // A point becomes a layout rectangle of zero width and height at that position.
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}
Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* box, INT* codepointsFitted, INT* linesFilled) const {
  // Measuring needs no cairo context, so it checks impl_ directly and also works on an object that
  // has no target.
  if (impl_ == nullptr) return SetStatus(OutOfMemory);
  if (!Usable(text, font) || box == nullptr) return SetStatus(InvalidParameter);
  const auto laidOut = LayOut(*this, text, length, font, layout, format);
  *box = laidOut->Result().box;
  // Both counts are optional; the box is the one required output.
  if (codepointsFitted != nullptr) *codepointsFitted = laidOut->Result().codepointsFitted;
  if (linesFilled != nullptr) *linesFilled = laidOut->Result().linesFilled;
  return Ok;
}
Status Graphics::MeasureCaretPositions(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                                       const StringFormat* format, std::vector<REAL>* positions) const {
  if (impl_ == nullptr) return SetStatus(OutOfMemory);
  if (!Usable(text, font) || positions == nullptr) return SetStatus(InvalidParameter);
  const auto laidOut = LayOut(*this, text, length, font, layout, format);
  // Rebuilt by the same length rule as in LayOut, so the text passed to CaretPositions matches the
  // text that was laid out.
  const std::u16string s = length < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(length));
  const std::vector<double> x = laidOut->CaretPositions(s);
  // Replaces what the vector held and narrows the positions from double to REAL.
  positions->assign(x.begin(), x.end());
  return Ok;
}
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* box) const {
  return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, box);
}
Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, RectF* box) const {
  return MeasureString(text, length, font, layout, nullptr, box);
}
