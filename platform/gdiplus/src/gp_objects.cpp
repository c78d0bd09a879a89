// GDI+ matrices, paths, regions, pens, brushes, fonts, string formats and image attributes.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gdi_internal.h"

using namespace Gdiplus;
using gdiint::Affine;

namespace gdiint {

// Points are row vectors, so the result takes a point through this matrix first and through b
// second. Scaling by 2 and then moving by 10 gives m[0] = 2 and m[4] = 0 * 2 + 10 = 10, so x = 3
// lands on 16; with the operands swapped m[4] is 20 and x lands on 26.
Affine Affine::Then(const Affine& b) const {
  const double* a = m;
  Affine r;
  r.m[0] = a[0] * b.m[0] + a[1] * b.m[2];
  r.m[1] = a[0] * b.m[1] + a[1] * b.m[3];
  r.m[2] = a[2] * b.m[0] + a[3] * b.m[2];
  r.m[3] = a[2] * b.m[1] + a[3] * b.m[3];
  r.m[4] = a[4] * b.m[0] + a[5] * b.m[2] + b.m[4];
  r.m[5] = a[4] * b.m[1] + a[5] * b.m[3] + b.m[5];
  return r;
}

// Both results are worked out from the old coordinates before either is stored; writing *x first
// would feed the new x into the y formula.
void Affine::Apply(double* x, double* y) const {
  const double nx = *x * m[0] + *y * m[2] + m[4];
  const double ny = *x * m[1] + *y * m[3] + m[5];
  *x = nx;
  *y = ny;
}

// Answers false and leaves out untouched when the determinant is nearly zero or not finite. The
// finite test is needed because NaN would slip past the comparison. The result is built in a
// local, so out may be this same object.
bool Affine::Invert(Affine* out) const {
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  Affine r;
  r.m[0] = m[3] / det;
  r.m[1] = -m[1] / det;
  r.m[2] = -m[2] / det;
  r.m[3] = m[0] / det;
  // The offset is undone after the linear part, so it has to go through the inverted terms
  // computed just above. For scale 2 and offset 10, r.m[0] is 0.5 and r.m[4] is -(10 * 0.5) = -5,
  // which takes 16 back to 3.
  r.m[4] = -(m[4] * r.m[0] + m[5] * r.m[2]);
  r.m[5] = -(m[4] * r.m[1] + m[5] * r.m[3]);
  *out = r;
  return true;
}

// The six values go over in the same order: cairo too multiplies x by the first pair, y by the
// second and adds the third.
cairo_matrix_t Affine::ToCairo() const {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m[0], m[1], m[2], m[3], m[4], m[5]);
  return c;
}

bool Affine::IsIdentity() const { return m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0; }

// Adds to whatever path the context already holds, so a caller wanting just this path must start
// from an empty one. The context's fill rule is changed as well, to match the path's fill mode.
void AppendPath(cairo_t* cr, const GraphicsPath& path) {
  const auto& nodes = path.Nodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = nodes[i];
    // The low bits hold the kind of point and the close mark is a separate flag, so the kind has
    // to be masked out before it is compared.
    const BYTE type = n.type & PathPointTypePathTypeMask;
    if (type == PathPointTypeStart) {
      cairo_move_to(cr, n.point.X, n.point.Y);
    } else if (type == PathPointTypeBezier && i + 2 < nodes.size()) {
      const auto& b = nodes[i + 1];
      const auto& c = nodes[i + 2];
      // A curve takes three nodes, two controls and the end, and starts at cairo's current point.
      // The loop's own increment covers the first node and the += 2 the others. The close flag
      // sits on the end node c, so it is tested here and the test at the foot of the loop is
      // skipped.
      cairo_curve_to(cr, n.point.X, n.point.Y, b.point.X, b.point.Y, c.point.X, c.point.Y);
      i += 2;
      if (c.type & PathPointTypeCloseSubpath) cairo_close_path(cr);
      continue;
    } else {
      // Also reached by a Bezier node with fewer than two nodes after it, which keeps the
      // lookahead inside the array.
      cairo_line_to(cr, n.point.X, n.point.Y);
    }
    if (n.type & PathPointTypeCloseSubpath) cairo_close_path(cr);
  }
  cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// The source path stays as it was. Control points are mapped like the others, which is exact for
// an affine map of a Bezier curve.
std::shared_ptr<GraphicsPath> TransformedCopy(const GraphicsPath& path, const Affine& affine) {
  std::shared_ptr<GraphicsPath> copy(path.Clone());
  Matrix m(float(affine.m[0]), float(affine.m[1]), float(affine.m[2]), float(affine.m[3]), float(affine.m[4]),
           float(affine.m[5]));
  copy->Transform(&m);
  return copy;
}

// The elements pass through REAL, so the result is the matrix rounded to float and not its stored
// doubles.
Affine AffineOf(const Matrix& matrix) {
  REAL e[6];
  matrix.GetElements(e);
  Affine a;
  std::copy(e, e + 6, a.m);
  return a;
}

// A null format gives the defaults of TextFormat.
TextFormat FormatOf(const StringFormat* format) {
  TextFormat f;
  if (format == nullptr) return f;
  f.align = format->GetAlignment();
  f.lineAlign = format->GetLineAlignment();
  f.flags = format->GetFormatFlags();
  f.trimming = format->GetTrimming();
  f.typographic = format->IsTypographic();
  return f;
}

}  // namespace gdiint

namespace {

// Marks an object made or not made by the failure injection.
bool Make(wgdi::Kind kind, Status* status) {
  // Constructors keep the returned flag in valid_, and their destructors report Destroyed only
  // when it is set, so a refused object is not taken off the count. On success the status is left
  // as it was.
  if (gdiint::Created(kind)) return true;
  *status = OutOfMemory;
  return false;
}

// Shared objects that live for the whole process are not counted as live.
template <typename T>
T* Shared(T* object, wgdi::Kind kind) {
  // The count is lowered once, here, while the object stays alive. Deleting such an object would
  // lower it a second time through the destructor, so callers must leave it alone.
  gdiint::Destroyed(kind);
  return object;
}

constexpr double kPi = std::numbers::pi;

}  // namespace

// ---- Matrix ---------------------------------------------------------------------------------------------------
Matrix::Matrix() : e_{1, 0, 0, 1, 0, 0} { valid_ = Make(wgdi::Kind::Matrix, &lastStatus_); }
Matrix::Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) : e_{m11, m12, m21, m22, dx, dy} {
  valid_ = Make(wgdi::Kind::Matrix, &lastStatus_);
}
Matrix::~Matrix() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::Matrix);
}
// The copy is made through the float constructor, so it has its own entry in the count, can be
// refused by itself, and holds the elements rounded to float. The caller owns it.
Matrix* Matrix::Clone() const {
  return new Matrix(float(e_[0]), float(e_[1]), float(e_[2]), float(e_[3]), float(e_[4]), float(e_[5]));
}
Status Matrix::GetElements(REAL* elements) const {
  if (elements == nullptr) return SetStatus(InvalidParameter);
  for (int i = 0; i < 6; ++i) elements[i] = static_cast<REAL>(e_[i]);
  return Ok;
}
Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
  const double v[6] = {m11, m12, m21, m22, dx, dy};
  std::copy(v, v + 6, e_);
  return Ok;
}
Status Matrix::Reset() { return SetElements(1, 0, 0, 1, 0, 0); }
// Prepend makes op act on a point before what the matrix already does, append makes it act
// afterwards. op may be this matrix's own e_, as when Multiply is given the same object, so both
// operands are copied before e_ is written.
Status Matrix::Combine(const double op[6], MatrixOrder order) {
  if (!valid_) return SetStatus(lastStatus_);
  Affine self, other;
  std::copy(e_, e_ + 6, self.m);
  std::copy(op, op + 6, other.m);
  const Affine r = order == MatrixOrderPrepend ? other.Then(self) : self.Then(other);
  std::copy(r.m, r.m + 6, e_);
  return Ok;
}
Status Matrix::Multiply(const Matrix* other, MatrixOrder order) {
  if (other == nullptr) return SetStatus(InvalidParameter);
  return Combine(other->e_, order);
}
Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order) {
  const double op[6] = {1, 0, 0, 1, dx, dy};
  return Combine(op, order);
}
Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order) {
  const double op[6] = {sx, 0, 0, sy, 0, 0};
  return Combine(op, order);
}
// With y pointing down a positive angle turns clockwise: at 90 degrees op is about {0, 1, -1, 0},
// which takes (1, 0) to (0, 1).
Status Matrix::Rotate(REAL degrees, MatrixOrder order) {
  const double r = degrees * kPi / 180.0, c = std::cos(r), s = std::sin(r);
  const double op[6] = {c, s, -s, c, 0, 0};
  return Combine(op, order);
}
Status Matrix::RotateAt(REAL degrees, const PointF& centre, MatrixOrder order) {
  if (order == MatrixOrderPrepend) {
    // A prepended step acts before the earlier ones, so the calls run backwards: the last one,
    // moving the centre to the origin, reaches a point first. The calls without an order need the
    // default to be prepend, as in GDI+. The append branch below lists the same three steps in the
    // order they act.
    Translate(centre.X, centre.Y);
    Rotate(degrees);
    return Translate(-centre.X, -centre.Y);
  }
  Translate(-centre.X, -centre.Y, MatrixOrderAppend);
  Rotate(degrees, MatrixOrderAppend);
  return Translate(centre.X, centre.Y, MatrixOrderAppend);
}
// x gains shearX * y and y gains shearY * x, which is why shearY comes first in op. With shearX
// 0.5 and shearY 0 the point (0, 10) goes to (5, 10).
Status Matrix::Shear(REAL shearX, REAL shearY, MatrixOrder order) {
  const double op[6] = {1, shearY, shearX, 1, 0, 0};
  return Combine(op, order);
}
// A matrix that has no inverse keeps its elements and answers InvalidParameter.
Status Matrix::Invert() {
  Affine self, inverse;
  std::copy(e_, e_ + 6, self.m);
  if (!self.Invert(&inverse)) return SetStatus(InvalidParameter);
  std::copy(inverse.m, inverse.m + 6, e_);
  return Ok;
}
Status Matrix::TransformPoints(PointF* points, INT count) const {
  if (points == nullptr || count < 0) return SetStatus(InvalidParameter);
  Affine self;
  std::copy(e_, e_ + 6, self.m);
  for (INT i = 0; i < count; ++i) {
    double x = points[i].X, y = points[i].Y;
    self.Apply(&x, &y);
    points[i] = PointF(float(x), float(y));
  }
  return Ok;
}
// Integer points are mapped as floats and rounded to the nearest integer, halves away from zero:
// 2.5 becomes 3 and -2.5 becomes -3.
Status Matrix::TransformPoints(Point* points, INT count) const {
  if (points == nullptr || count < 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) {
    PointF p(float(points[i].X), float(points[i].Y));
    TransformPoints(&p, 1);
    points[i] = Point(static_cast<INT>(std::lround(p.X)), static_cast<INT>(std::lround(p.Y)));
  }
  return Ok;
}
// The comparison is exact. A full turn by Rotate(360) leaves a sine of about -2.4e-16 in the
// matrix, so it does not count as the identity.
BOOL Matrix::IsIdentity() const {
  return e_[0] == 1 && e_[1] == 0 && e_[2] == 0 && e_[3] == 1 && e_[4] == 0 && e_[5] == 0;
}
// Runs the same inversion as Invert, so the two agree on which matrices can be inverted.
BOOL Matrix::IsInvertible() const {
  Affine self, inverse;
  std::copy(e_, e_ + 6, self.m);
  return self.Invert(&inverse);
}
BOOL Matrix::Equals(const Matrix* other) const { return other != nullptr && std::equal(e_, e_ + 6, other->e_); }

// ---- GraphicsPath ------------------------------------------------------------------------------------------------
GraphicsPath::GraphicsPath(FillMode fillMode) : fillMode_(fillMode) { valid_ = Make(wgdi::Kind::Path, &lastStatus_); }
GraphicsPath::~GraphicsPath() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::Path);
}
// newFigure_ is copied too, so adding to the copy continues an open figure just as adding to the
// original would.
GraphicsPath* GraphicsPath::Clone() const {
  auto* copy = new GraphicsPath(fillMode_);
  copy->points_ = points_;
  copy->newFigure_ = newFigure_;
  return copy;
}
// The fill mode goes back to alternate as well, whatever the constructor or SetFillMode chose.
Status GraphicsPath::Reset() {
  points_.clear();
  newFigure_ = true;
  fillMode_ = FillModeAlternate;
  return Ok;
}
Status GraphicsPath::SetFillMode(FillMode mode) {
  fillMode_ = mode;
  return Ok;
}
// Nothing is stored yet: the flag makes the next Append write a start point. The figure before it
// stays open, since its last point gets no close mark.
Status GraphicsPath::StartFigure() {
  newFigure_ = true;
  return Ok;
}
// The close mark goes on the figure's last point. Once newFigure_ is set, a second call finds no
// current figure and marks nothing.
Status GraphicsPath::CloseFigure() {
  if (!points_.empty() && !newFigure_) points_.back().type |= PathPointTypeCloseSubpath;
  newFigure_ = true;
  return Ok;
}
Status GraphicsPath::CloseAllFigures() {
  for (std::size_t i = 0; i < points_.size(); ++i) {
    // A point ends its figure when it is the last of all or when the next one is a start point.
    // For start, line, start, line the marks go on points 1 and 3.
    const bool lastOfFigure = i + 1 == points_.size() || (points_[i + 1].type & PathPointTypePathTypeMask) == PathPointTypeStart;
    if (lastOfFigure) points_[i].type |= PathPointTypeCloseSubpath;
  }
  newFigure_ = true;
  return Ok;
}
// A pending new figure replaces the given type, flags included, with a start point. Callers can
// therefore pass a line type for their first point without knowing whether a figure is open. A
// curve must lead with such a point, or its first control would become the start.
void GraphicsPath::Append(PointF p, BYTE type) {
  if (newFigure_) {
    type = PathPointTypeStart;
    newFigure_ = false;
  }
  points_.push_back(Node{p, type});
}
// In an open figure the first point is joined to the current end by a line. Points that coincide
// are kept: (0,0)-(10,0) followed by (10,0)-(10,10) stores four points.
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  if (!valid_) return SetStatus(lastStatus_);
  Append(PointF(x1, y1), PathPointTypeLine);
  Append(PointF(x2, y2), PathPointTypeLine);
  return Ok;
}
Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2) { return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2)); }
// A count of 1 is allowed, and AddText relies on it to add one point at a time.
Status GraphicsPath::AddLines(const PointF* points, INT count) {
  if (points == nullptr || count <= 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) Append(points[i], PathPointTypeLine);
  return Ok;
}
// Bezier segments of at most 90 degrees along the ellipse; angles are geometric angles in degrees,
// clockwise on the screen, as GDI+ gives them.
void GraphicsPath::ArcBeziers(double cx, double cy, double rx, double ry, double start, double sweep) {
  // Turns the angle seen from the centre into the ellipse's parameter, which differs unless rx
  // equals ry. For rx 2, ry 1 and 45 degrees it is atan2(2, 1), about 63.4 degrees, and the point
  // there is (0.894, 0.894), which does lie on the 45 degree line.
  auto parametric = [rx, ry](double degrees) {
    const double a = degrees * kPi / 180.0;
    return std::atan2(rx * std::sin(a), ry * std::cos(a));
  };
  const double t0 = parametric(start);
  // atan2 answers within half a turn either way, so the plain difference can have the wrong sign.
  // On a circle, start 90 and sweep 180 give -90 - 90 = -180 degrees, and the loop below adds a
  // turn to make 180.
  double delta = parametric(start + sweep) - t0;  // brought to the sweep's direction and size
  // After a full turn both ends have the same parameter and the difference would be about zero, so
  // the turn is set outright. Larger sweeps are cut to one turn.
  if (std::fabs(sweep) >= 360) delta = sweep > 0 ? 2 * kPi : -2 * kPi;
  while (sweep > 0 && delta < 0) delta += 2 * kPi;
  while (sweep < 0 && delta > 0) delta -= 2 * kPi;
  const double t1 = t0 + delta;
  // The small allowance stops rounding noise on an exact multiple of 90 degrees from adding a
  // segment, and the minimum of 1 keeps the division below defined for a zero sweep. On a circle a
  // sweep of 100 gives two segments of 50 degrees.
  const int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (kPi / 2) - 1e-9)));
  const double step = (t1 - t0) / segments;
  // Length of the control arms relative to the radii, about 0.5523 for a 90 degree segment. The
  // controls lie on the tangents at the segment's ends, so neighbouring segments join smoothly.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  auto at = [&](double t) { return PointF(float(cx + rx * std::cos(t)), float(cy + ry * std::sin(t))); };
  // In an open figure this point draws a line from the current end to the arc; otherwise Append
  // turns it into the figure's start.
  Append(at(t0), PathPointTypeLine);
  for (int i = 0; i < segments; ++i) {
    const double a = t0 + step * i, b = a + step;
    Append(PointF(float(cx + rx * (std::cos(a) - k * std::sin(a))), float(cy + ry * (std::sin(a) + k * std::cos(a)))),
           PathPointTypeBezier);
    Append(PointF(float(cx + rx * (std::cos(b) + k * std::sin(b))), float(cy + ry * (std::sin(b) - k * std::cos(b)))),
           PathPointTypeBezier);
    Append(at(b), PathPointTypeBezier);
  }
}
Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle) {
  if (!valid_) return SetStatus(lastStatus_);
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(width > 0) || !(height > 0)) return SetStatus(InvalidParameter);
  ArcBeziers(x + width / 2.0, y + height / 2.0, width / 2.0, height / 2.0, startAngle, sweepAngle);
  return Ok;
}
Status GraphicsPath::AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
  return AddArc(REAL(x), REAL(y), REAL(width), REAL(height), startAngle, sweepAngle);
}
Status GraphicsPath::AddArc(const RectF& r, REAL startAngle, REAL sweepAngle) {
  return AddArc(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
}
// p1 is stored as a line point, then the three curve nodes follow, which is the grouping that
// AppendPath reads back.
Status GraphicsPath::AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4) {
  if (!valid_) return SetStatus(lastStatus_);
  Append(p1, PathPointTypeLine);
  Append(p2, PathPointTypeBezier);
  Append(p3, PathPointTypeBezier);
  Append(p4, PathPointTypeBezier);
  return Ok;
}
Status GraphicsPath::AddRectangle(const RectF& r) {
  if (!valid_) return SetStatus(lastStatus_);
  // A rectangle without width or height succeeds and adds nothing, unlike AddArc and AddEllipse,
  // which refuse such sizes.
  if (r.Width == 0 || r.Height == 0) return Ok;
  const PointF corners[4] = {{r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X + r.Width, r.Y + r.Height}, {r.X, r.Y + r.Height}};
  return AddPolygon(corners, 4);
}
Status GraphicsPath::AddRectangle(const Rect& r) { return AddRectangle(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height))); }
Status GraphicsPath::AddRectangles(const RectF* rects, INT count) {
  if (rects == nullptr || count <= 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) AddRectangle(rects[i]);
  return Ok;
}
Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
  if (!valid_) return SetStatus(lastStatus_);
  if (!(width > 0) || !(height > 0)) return SetStatus(InvalidParameter);
  // Starting a new figure keeps the ellipse from being joined to an open one. The full turn then
  // gives one start point and four curves, 13 points in all, and CloseFigure leaves the next
  // addition to start afresh.
  newFigure_ = true;
  ArcBeziers(x + width / 2.0, y + height / 2.0, width / 2.0, height / 2.0, 0, 360);
  return CloseFigure();
}
Status GraphicsPath::AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
// The closing edge comes from the close mark, not from a repeated first point, so a rectangle is
// four points. An open figure before the polygon is left unjoined and unclosed.
Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
  if (!valid_) return SetStatus(lastStatus_);
  if (points == nullptr || count < 2) return SetStatus(InvalidParameter);
  newFigure_ = true;
  for (INT i = 0; i < count; ++i) Append(points[i], PathPointTypeLine);
  return CloseFigure();
}
Status GraphicsPath::AddPolygon(const Point* points, INT count) {
  // Checked here as well as in the overload it calls, because the points are read for conversion
  // first.
  if (points == nullptr || count < 2) return SetStatus(InvalidParameter);
  std::vector<PointF> f;
  for (INT i = 0; i < count; ++i) f.emplace_back(REAL(points[i].X), REAL(points[i].Y));
  return AddPolygon(f.data(), count);
}
Status GraphicsPath::AddPath(const GraphicsPath* other, BOOL connect) {
  if (other == nullptr) return SetStatus(InvalidParameter);
  const auto nodes = other->points_;  // `other` may be this path
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    BYTE type = nodes[i].type;
    // With connect, the first point becomes a line from the current end and keeps its flags. Later
    // start points still begin their own figures by way of newFigure_, so at most the first figure
    // is joined.
    if (i == 0 && connect && !newFigure_) type = (type & ~PathPointTypePathTypeMask) | PathPointTypeLine;
    else if ((type & PathPointTypePathTypeMask) == PathPointTypeStart) newFigure_ = true;
    Append(nodes[i].point, type);
  }
  // If the added path ended in an open figure, what is added next continues it.
  newFigure_ = other->newFigure_;
  return Ok;
}
namespace {
// Lays the text out as a cairo path, then replays that path into the GraphicsPath element by
// element. The caller records the returned status.
Status AddText(GraphicsPath* path, const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
               const gdiint::TextBox& box, const StringFormat* format) {
  if (text == nullptr || family == nullptr) return InvalidParameter;
  // A negative length means the text ends at its terminating zero; otherwise exactly that many
  // characters are read.
  const std::u16string s = length < 0 ? std::u16string(text) : std::u16string(text, static_cast<std::size_t>(length));
  gdiint::TextLayout layout(s, gdiint::FontSpec{family->Name(), emSize, style}, box, gdiint::FormatOf(format));
  // A cairo context needs a surface even to build a path. One pixel is enough, since nothing is
  // painted.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  layout.AppendPath(cr);
  cairo_path_t* outline = cairo_copy_path(cr);
  path->StartFigure();
  // A cairo path element is a header followed by its points, and header.length counts both: 2 for
  // a move, 4 for a curve. That is the step to the next element, and why the points begin at index
  // 1.
  for (int i = 0; i < outline->num_data; i += outline->data[i].header.length) {
    const cairo_path_data_t* d = &outline->data[i];
    auto p = [d](int k) { return PointF(float(d[k].point.x), float(d[k].point.y)); };
    switch (d->header.type) {
      case CAIRO_PATH_MOVE_TO: {
        const PointF a = p(1);
        path->StartFigure();
        path->AddLines(&a, 1);
        break;
      }
      case CAIRO_PATH_LINE_TO: {
        const PointF a = p(1);
        path->AddLines(&a, 1);
        break;
      }
      case CAIRO_PATH_CURVE_TO:
        // AddBezier stores its starting point too, so the current end is repeated ahead of each
        // curve. This adds a line of no length and leaves the shape unchanged.
        path->AddBezier(path->Nodes().empty() ? p(1) : path->Nodes().back().point, p(1), p(2), p(3));
        break;
      case CAIRO_PATH_CLOSE_PATH: path->CloseFigure(); break;
    }
  }
  cairo_path_destroy(outline);
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  // Keeps whatever is added after the text from being joined to its last outline.
  path->StartFigure();
  return Ok;
}
}  // namespace
Status GraphicsPath::AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                               const PointF& origin, const StringFormat* format) {
  return SetStatus(AddText(this, text, length, family, style, emSize, gdiint::TextBox{origin.X, origin.Y, 0, 0}, format));
}
Status GraphicsPath::AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                               const RectF& layout, const StringFormat* format) {
  return SetStatus(
      AddText(this, text, length, family, style, emSize, gdiint::TextBox{layout.X, layout.Y, layout.Width, layout.Height}, format));
}
// A null matrix counts as no change and succeeds.
Status GraphicsPath::Transform(const Matrix* matrix) {
  if (matrix == nullptr) return Ok;
  for (auto& n : points_) matrix->TransformPoints(&n.point, 1);
  return Ok;
}
// The box covers the stored points, curve controls included, so it can be larger than the curve
// itself. An empty path gives a zero rectangle and Ok.
Status GraphicsPath::GetBounds(RectF* bounds, const Matrix* matrix, const Pen* pen) const {
  if (bounds == nullptr) return SetStatus(InvalidParameter);
  *bounds = RectF();
  if (points_.empty()) return Ok;
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  for (const auto& n : points_) {
    PointF p = n.point;
    if (matrix != nullptr) matrix->TransformPoints(&p, 1);
    left = std::min(left, p.X);
    top = std::min(top, p.Y);
    right = std::max(right, p.X);
    bottom = std::max(bottom, p.Y);
  }
  // Half the pen's width is added on every side, without passing through the matrix: points from 0
  // to 10 with a pen of 4 give X = -2 and a width of 14.
  const float grow = pen != nullptr ? pen->GetWidth() / 2 : 0.0f;
  *bounds = RectF(left - grow, top - grow, right - left + 2 * grow, bottom - top + 2 * grow);
  return Ok;
}
// The buffer must hold at least GetPointCount() entries; a null one is reported as too small.
// GetPathTypes follows the same rule, and entry i of both describes the same point.
Status GraphicsPath::GetPathPoints(PointF* points, INT count) const {
  if (points == nullptr || count < GetPointCount()) return SetStatus(InsufficientBuffer);
  for (std::size_t i = 0; i < points_.size(); ++i) points[i] = points_[i].point;
  return Ok;
}
Status GraphicsPath::GetPathTypes(BYTE* types, INT count) const {
  if (types == nullptr || count < GetPointCount()) return SetStatus(InsufficientBuffer);
  for (std::size_t i = 0; i < points_.size(); ++i) types[i] = points_[i].type;
  return Ok;
}
// cairo answers from the path alone, without painting, by the fill rule that AppendPath sets. Open
// figures are tested as if closed, as when filling.
BOOL GraphicsPath::IsVisible(REAL x, REAL y, const Graphics*) const {
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(scratch);
  gdiint::AppendPath(cr, *this);
  const BOOL inside = cairo_in_fill(cr, x, y) ? TRUE : FALSE;
  cairo_destroy(cr);
  cairo_surface_destroy(scratch);
  return inside;
}

// ---- Region ------------------------------------------------------------------------------------------------------
namespace {
// A rectangle without area gives an empty path, which contains no point, so a region holding it
// shows nothing.
std::shared_ptr<const GraphicsPath> RectPath(const RectF& r) {
  auto path = std::make_shared<GraphicsPath>();
  path->AddRectangle(r);
  return path;
}
// The edges are worked out before out is written, so out may be one of the inputs, as in
// Region::GetBounds. Rectangles that just touch, one ending at 10 and the other starting there, do
// not intersect and give a size of zero.
bool Intersects(const RectF& a, const RectF& b, RectF* out) {
  const float l = std::max(a.X, b.X), t = std::max(a.Y, b.Y);
  const float r = std::min(a.GetRight(), b.GetRight()), btm = std::min(a.GetBottom(), b.GetBottom());
  *out = RectF(l, t, std::max(0.0f, r - l), std::max(0.0f, btm - t));
  return r > l && btm > t;
}
constexpr float kInfinite = 4194304.0f;  // the bounds GDI+ reports for an infinite region
}  // namespace

// A region is the intersection of its parts. With no parts and the empty flag unset it is the
// whole plane, which is how a new region starts.
Region::Region() { valid_ = Make(wgdi::Kind::ClipRegion, &lastStatus_); }
Region::Region(const RectF& rect) : Region() { data_.parts.push_back(RectPath(rect)); }
Region::Region(const Rect& r) : Region(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height))) {}
Region::Region(const GraphicsPath* path) : Region() {
  if (path == nullptr) {
    SetStatus(InvalidParameter);
    return;
  }
  // The region keeps its own copy, so later changes to the caller's path do not reach it.
  data_.parts.push_back(std::shared_ptr<const GraphicsPath>(path->Clone()));
}
Region::~Region() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::ClipRegion);
}
// The copy shares the part paths by pointer. That works because parts are const and replaced, not
// edited, when a region is transformed.
Region* Region::Clone() const {
  auto* copy = new Region();
  copy->data_ = data_;
  return copy;
}
Status Region::MakeInfinite() {
  data_ = Data{};
  return Ok;
}
// Emptiness has its own flag, because an empty list of parts already means infinite.
Status Region::MakeEmpty() {
  data_ = Data{true, {}};
  return Ok;
}
Status Region::Intersect(const RectF& rect) {
  data_.parts.push_back(RectPath(rect));
  return Ok;
}
Status Region::Intersect(const Rect& r) { return Intersect(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height))); }
Status Region::Intersect(const GraphicsPath* path) {
  if (path == nullptr) return SetStatus(InvalidParameter);
  data_.parts.push_back(std::shared_ptr<const GraphicsPath>(path->Clone()));
  return Ok;
}
Status Region::Intersect(const Region* region) {
  if (region == nullptr) return SetStatus(InvalidParameter);
  // Copied first because region may be this one, and a vector cannot insert a range of its own
  // elements.
  const Data other = region->data_;
  data_.empty = data_.empty || other.empty;
  data_.parts.insert(data_.parts.end(), other.parts.begin(), other.parts.end());
  return Ok;
}
// A list of intersected parts cannot express a union in general. Two cases can be answered: an
// infinite region already covers the rectangle, and one flagged empty becomes the rectangle.
Status Region::Union(const RectF& rect) {
  if (IsInfinite()) return Ok;
  if (data_.empty) {
    data_ = Data{false, {RectPath(rect)}};
    return Ok;
  }
  return SetStatus(NotImplemented);
}
Status Region::Exclude(const RectF&) { return SetStatus(NotImplemented); }
Status Region::Transform(const Matrix* matrix) {
  if (matrix == nullptr) return SetStatus(InvalidParameter);
  // The part's pointer is replaced by a transformed copy; clones that share the old path keep it
  // unchanged.
  for (auto& part : data_.parts) part = gdiint::TransformedCopy(*part, gdiint::AffineOf(*matrix));
  return Ok;
}
Status Region::Translate(REAL dx, REAL dy) {
  Matrix m(1, 0, 0, 1, dx, dy);
  return Transform(&m);
}
BOOL Region::IsInfinite(const Graphics*) const { return !data_.empty && data_.parts.empty(); }
// Judged from the bounding boxes, so parts whose boxes overlap count as not empty even where the
// shapes themselves do not meet.
BOOL Region::IsEmpty(const Graphics*) const {
  RectF bounds;
  GetBounds(&bounds);
  return data_.empty || (!data_.parts.empty() && bounds.IsEmptyArea());
}
// A point must lie in every part. An infinite region has none to fail, so it contains all points.
BOOL Region::IsVisible(REAL x, REAL y, const Graphics*) const {
  if (data_.empty) return FALSE;
  for (const auto& part : data_.parts)
    if (!part->IsVisible(x, y)) return FALSE;
  return TRUE;
}
Status Region::GetBounds(RectF* bounds, const Graphics*) const {
  if (bounds == nullptr) return SetStatus(InvalidParameter);
  // Starts from the infinite bounds and narrows them by each part's box: parts spanning 0 to 10
  // and 5 to 20 leave 5 to 10.
  RectF r(-kInfinite, -kInfinite, 2 * kInfinite, 2 * kInfinite);
  if (data_.empty) r = RectF();
  for (const auto& part : data_.parts) {
    RectF b;
    part->GetBounds(&b);
    Intersects(r, b, &r);
  }
  *bounds = r;
  return Ok;
}

// ---- Brushes and pens ---------------------------------------------------------------------------------------------
Brush::Brush() { valid_ = Make(wgdi::Kind::GpBrush, &lastStatus_); }
Brush::~Brush() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::GpBrush);
}
// Counting is done by the Brush base constructor and destructor, so derived brushes add none of
// their own.
SolidBrush::SolidBrush(const Color& colour) : colour_(colour) {}
Brush* SolidBrush::Clone() const { return new SolidBrush(colour_); }
Status SolidBrush::GetColor(Color* colour) const {
  if (colour == nullptr) return SetStatus(InvalidParameter);
  *colour = colour_;
  return Ok;
}
Status SolidBrush::SetColor(const Color& colour) {
  colour_ = colour;
  return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : p1_(p1), p2_(p2), c1_(c1), c2_(c2) {
  if (p1.X == p2.X && p1.Y == p2.Y) SetStatus(OutOfMemory);  // as GDI+ answers for a zero-length gradient
}
// The mode is turned into a start and an end point and not stored. For a 100 by 50 rectangle at
// the origin, vertical runs from (0, 0) to (0, 50) and forward diagonal from (0, 0) to (100, 50).
LinearGradientBrush::LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, LinearGradientMode mode)
    : c1_(c1), c2_(c2) {
  switch (mode) {
    case LinearGradientModeVertical: p1_ = {r.X, r.Y}, p2_ = {r.X, r.GetBottom()}; break;
    case LinearGradientModeForwardDiagonal: p1_ = {r.X, r.Y}, p2_ = {r.GetRight(), r.GetBottom()}; break;
    case LinearGradientModeBackwardDiagonal: p1_ = {r.GetRight(), r.Y}, p2_ = {r.X, r.GetBottom()}; break;
    default: p1_ = {r.X, r.Y}, p2_ = {r.GetRight(), r.Y}; break;
  }
  if (r.IsEmptyArea()) SetStatus(OutOfMemory);
}
LinearGradientBrush::LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, LinearGradientMode mode)
    : LinearGradientBrush(RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height)), c1, c2, mode) {}
// The end points already carry the gradient mode, so they are enough to rebuild it; the wrap mode
// is no constructor argument and is copied separately.
Brush* LinearGradientBrush::Clone() const {
  auto* copy = new LinearGradientBrush(p1_, p2_, c1_, c2_);
  copy->wrap_ = wrap_;
  return copy;
}
Status LinearGradientBrush::SetWrapMode(WrapMode mode) {
  wrap_ = mode;
  return Ok;
}
Status LinearGradientBrush::GetLinearColors(Color* colours) const {
  if (colours == nullptr) return SetStatus(InvalidParameter);
  colours[0] = c1_;
  colours[1] = c2_;
  return Ok;
}

Pen::Pen(const Color& colour, REAL width) : colour_(colour), width_(width) { valid_ = Make(wgdi::Kind::GpPen, &lastStatus_); }
// A pen holds a colour, not a brush: a solid brush's colour is copied and the brush is not needed
// afterwards. Any other brush, or null, leaves the status NotImplemented.
Pen::Pen(const Brush* brush, REAL width) : Pen(Color(), width) {
  if (auto* solid = dynamic_cast<const SolidBrush*>(brush)) solid->GetColor(&colour_);
  else SetStatus(NotImplemented);
}
Pen::~Pen() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::GpPen);
}
Pen* Pen::Clone() const { return new Pen(colour_, width_); }
Status Pen::SetColor(const Color& colour) {
  colour_ = colour;
  return Ok;
}
Status Pen::GetColor(Color* colour) const {
  if (colour == nullptr) return SetStatus(InvalidParameter);
  *colour = colour_;
  return Ok;
}
Status Pen::SetWidth(REAL width) {
  width_ = width;
  return Ok;
}

// ---- Fonts --------------------------------------------------------------------------------------------------------
FontFamily::FontFamily() { valid_ = Make(wgdi::Kind::FontFamily, &lastStatus_); }
// The name is stored as given, without looking up whether such a font exists.
FontFamily::FontFamily(const WCHAR* name, void*) : FontFamily() {
  if (name == nullptr || *name == 0) {
    SetStatus(InvalidParameter);
    return;
  }
  name_ = name;
}
FontFamily::~FontFamily() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::FontFamily);
}
FontFamily* FontFamily::Clone() const { return new FontFamily(name_.c_str()); }
// Writes at most LF_FACESIZE - 1 characters and a terminating zero, so the buffer must have room
// for LF_FACESIZE. With that constant at 32, a name of 40 characters is cut to 31.
Status FontFamily::GetFamilyName(WCHAR* name, WORD) const {
  if (name == nullptr) return SetStatus(InvalidParameter);
  const std::size_t n = std::min<std::size_t>(name_.size(), LF_FACESIZE - 1);
  std::copy(name_.begin(), name_.begin() + n, name);
  name[n] = 0;
  return Ok;
}
// Made on the first call and returned by every later one; callers must not delete it.
const FontFamily* FontFamily::GenericSansSerif() {
  static const FontFamily* family = Shared(new FontFamily(u"Microsoft Sans Serif"), wgdi::Kind::FontFamily);
  return family;
}

// A null family is passed on as a null name, which the next constructor refuses with
// InvalidParameter.
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : Font(family != nullptr ? family->Name().c_str() : nullptr, emSize, style, unit) {}
Font::Font(const WCHAR* familyName, REAL emSize, INT style, Unit unit, const void*)
    : size_(emSize), style_(style), unit_(unit) {
  valid_ = Make(wgdi::Kind::GpFont, &lastStatus_);
  if (familyName == nullptr || *familyName == 0 || !(emSize > 0) || unit == UnitDisplay) {
    SetStatus(InvalidParameter);
    return;
  }
  family_ = familyName;
}
Font::Font(HDC, HFONT font) : size_(0), style_(0), unit_(UnitPixel) {
  valid_ = Make(wgdi::Kind::GpFont, &lastStatus_);
  LOGFONTW lf{};
  // A handle that does not yield a whole LOGFONTW is refused, leaving a font of size 0 with no
  // family. On success the size is in pixels, which is why the unit is UnitPixel from the start.
  if (GetObjectW(font, sizeof lf, &lf) != sizeof lf) {
    SetStatus(InvalidParameter);
    return;
  }
  const gdiint::FontSpec spec = gdiint::FontOf(lf);
  family_ = spec.family;
  size_ = static_cast<REAL>(spec.pixelSize);
  style_ = spec.style;
}
Font::~Font() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::GpFont);
}
Font* Font::Clone() const { return new Font(family_.c_str(), size_, style_, unit_); }
double Font::PixelSize(double dpi) const { return gdiint::ToPixels(size_, unit_, dpi); }
// The size is first turned into pixels at this dpi, so the height returned is in pixels too,
// whatever the font's unit.
REAL Font::GetHeight(REAL dpi) const {
  return static_cast<REAL>(gdiint::MeasureFont(gdiint::FontSpec{family_, PixelSize(dpi), style_}).lineHeight);
}
REAL Font::GetHeight(const Graphics* graphics) const {
  return GetHeight(graphics != nullptr ? graphics->GetDpiY() : static_cast<REAL>(wgdi::Dpi()));
}

// ---- String formats -------------------------------------------------------------------------------------------------
StringFormat::StringFormat(INT flags, WORD) : flags_(flags) { valid_ = Make(wgdi::Kind::StringFormat, &lastStatus_); }
// Copying from null gives a format with no flags and default settings. Flags go through the
// delegated constructor, so a new setting must be added to the copies below.
StringFormat::StringFormat(const StringFormat* other) : StringFormat(other != nullptr ? other->flags_ : 0) {
  if (other == nullptr) return;
  align_ = other->align_;
  lineAlign_ = other->lineAlign_;
  trimming_ = other->trimming_;
  typographic_ = other->typographic_;
}
StringFormat::~StringFormat() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::StringFormat);
}
StringFormat* StringFormat::Clone() const { return new StringFormat(this); }
const StringFormat* StringFormat::GenericDefault() {
  static const StringFormat* format = Shared(new StringFormat(0), wgdi::Kind::StringFormat);
  return format;
}
const StringFormat* StringFormat::GenericTypographic() {
  // The lambda lets the extra settings be made once, before the shared pointer becomes visible to
  // callers as const.
  static const StringFormat* format = [] {
    auto* f = Shared(new StringFormat(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip),
                     wgdi::Kind::StringFormat);
    f->trimming_ = StringTrimmingNone;
    f->typographic_ = true;
    return f;
  }();
  return format;
}
Status StringFormat::SetFormatFlags(INT flags) {
  flags_ = flags;
  return Ok;
}
Status StringFormat::SetAlignment(StringAlignment align) {
  align_ = align;
  return Ok;
}
Status StringFormat::SetLineAlignment(StringAlignment align) {
  lineAlign_ = align;
  return Ok;
}
Status StringFormat::SetTrimming(StringTrimming trimming) {
  trimming_ = trimming;
  return Ok;
}

// ---- Image attributes -------------------------------------------------------------------------------------------------
ImageAttributes::ImageAttributes() { valid_ = Make(wgdi::Kind::ImageAttributes, &lastStatus_); }
ImageAttributes::~ImageAttributes() {
  if (valid_) gdiint::Destroyed(wgdi::Kind::ImageAttributes);
}
// hasMatrix_ has to go along with matrix_, since it tells whether the values are in use.
ImageAttributes* ImageAttributes::Clone() const {
  auto* copy = new ImageAttributes();
  copy->matrix_ = matrix_;
  copy->hasMatrix_ = hasMatrix_;
  return copy;
}
// One matrix serves both the default and the bitmap type, so setting either replaces the other. A
// refused call leaves the earlier matrix in place.
Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags, ColorAdjustType type) {
  if (matrix == nullptr || flags != ColorMatrixFlagsDefault) return SetStatus(matrix == nullptr ? InvalidParameter : NotImplemented);
  if (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap) return Ok;  // brushes are not drawn with attributes
  matrix_ = *matrix;
  hasMatrix_ = true;
  return Ok;
}
// Dropping the flag is enough; the type is ignored because there is a single matrix.
Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
  hasMatrix_ = false;
  return Ok;
}
