#pragma once
// GDI+ of the desktop stand-in: images, graphics, paths, regions, matrices, pens, brushes, fonts,
// string formats and image attributes, drawn in software (cairo, pango, stb_image).
//
// Colours and GetPixel are straight (non-premultiplied) ARGB at the interface; every surface stores
// premultiplied pixels. Each object remembers the status of its last failing call (GetLastStatus
// returns it and resets it to Ok). An object whose creation failed answers every call with that status.
//
// Pixel geometry: pixel (x, y) covers the square from (x, y) to (x + 1, y + 1), so a one-to-one draw at
// a whole-pixel position copies exactly.

#include <cstdint>
#include <memory>
#include <vector>

#include "gdiplus/gdi.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
};
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum CombineMode {
  CombineModeReplace = 0,
  CombineModeIntersect = 1,
  CombineModeUnion = 2,
  CombineModeXor = 3,
  CombineModeExclude = 4,
  CombineModeComplement = 5,
};
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsDirectionVertical = 0x0002,
  StringFormatFlagsNoFitBlackBox = 0x0004,
  StringFormatFlagsDisplayFormatControl = 0x0020,
  StringFormatFlagsNoFontFallback = 0x0400,
  StringFormatFlagsMeasureTrailingSpaces = 0x0800,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000,
};
enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5,
};
enum LinearGradientMode {
  LinearGradientModeHorizontal = 0,
  LinearGradientModeVertical = 1,
  LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3,
};
enum WrapMode { WrapModeTile = 0, WrapModeTileFlipX = 1, WrapModeTileFlipY = 2, WrapModeTileFlipXY = 3, WrapModeClamp = 4 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1, ColorAdjustTypeBrush = 2 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum PathPointType : BYTE {
  PathPointTypeStart = 0,
  PathPointTypeLine = 1,
  PathPointTypeBezier = 3,
  PathPointTypePathTypeMask = 0x07,
  PathPointTypeCloseSubpath = 0x80,
};

constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// ---- plain values ----------------------------------------------------------------------------------
struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  bool Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
};

class Color {
 public:
  Color() = default;
  explicit Color(ARGB argb) : argb_(argb) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB argb) { argb_ = argb; }
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }

 private:
  ARGB argb_ = 0xFF000000;
};

// Row-vector convention: a colour (r, g, b, a, 1) times m gives the new colour; m[3][3] scales alpha.
struct ColorMatrix {
  REAL m[5][5];
};

struct BitmapData {
  UINT Width;
  UINT Height;
  INT Stride;
  Gdiplus::PixelFormat PixelFormat;
  void* Scan0;
  UINT_PTR Reserved;
};

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
// Sets the panel's font configuration up (FONTCONFIG_FILE, when unset, names the build's own), once
// per process; every start-up must be matched by a shut-down with its token.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// Every object remembers the status of its last failing call.
class GdiplusBase {
 public:
  Status GetLastStatus() const {
    const Status s = lastStatus_;
    lastStatus_ = Ok;
    return s;
  }
  // Remembers a failing status (Ok changes nothing) and answers it.
  Status SetStatus(Status s) const {
    if (s != Ok) lastStatus_ = s;
    return s;
  }

 protected:
  mutable Status lastStatus_ = Ok;
};

// ---- Matrix ----------------------------------------------------------------------------------------
// An affine transform [m11 m12; m21 m22; dx dy] applied to row vectors: (x, y) becomes
// (x m11 + y m21 + dx, x m12 + y m22 + dy). Prepend (the default) applies the new operation first.
class Matrix : public GdiplusBase {
 public:
  Matrix();
  Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
  ~Matrix();
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  Matrix* Clone() const;

  Status GetElements(REAL* elements) const;  // six values
  Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
  REAL OffsetX() const { return e_[4]; }
  REAL OffsetY() const { return e_[5]; }
  Status Reset();
  Status Multiply(const Matrix* other, MatrixOrder order = MatrixOrderPrepend);
  Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status Rotate(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
  Status RotateAt(REAL degrees, const PointF& centre, MatrixOrder order = MatrixOrderPrepend);
  Status Shear(REAL shearX, REAL shearY, MatrixOrder order = MatrixOrderPrepend);
  Status Invert();
  Status TransformPoints(PointF* points, INT count = 1) const;
  Status TransformPoints(Point* points, INT count = 1) const;
  BOOL IsIdentity() const;
  BOOL IsInvertible() const;
  BOOL Equals(const Matrix* other) const;

 private:
  Status Combine(const double op[6], MatrixOrder order);
  double e_[6];
  bool valid_ = true;
};

// ---- GraphicsPath -------------------------------------------------------------------------------------
class FontFamily;
class StringFormat;
class Pen;

class GraphicsPath : public GdiplusBase {
 public:
  explicit GraphicsPath(FillMode fillMode = FillModeAlternate);
  ~GraphicsPath();
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;
  GraphicsPath* Clone() const;

  Status Reset();
  Status SetFillMode(FillMode mode);
  FillMode GetFillMode() const { return fillMode_; }
  Status StartFigure();
  Status CloseFigure();
  Status CloseAllFigures();
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(INT x1, INT y1, INT x2, INT y2);
  Status AddLines(const PointF* points, INT count);
  Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
  Status AddArc(const RectF& rect, REAL startAngle, REAL sweepAngle);
  Status AddBezier(const PointF& p1, const PointF& p2, const PointF& p3, const PointF& p4);
  Status AddRectangle(const RectF& rect);
  Status AddRectangle(const Rect& rect);
  Status AddRectangles(const RectF* rects, INT count);
  Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
  Status AddEllipse(const RectF& rect);
  Status AddPolygon(const PointF* points, INT count);
  Status AddPolygon(const Point* points, INT count);
  Status AddPath(const GraphicsPath* other, BOOL connect);
  // Outlines of the text laid out from `origin` (no layout box) or inside `layout`, em size in world
  // units, by the one text layout path of the layer.
  Status AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                   const PointF& origin, const StringFormat* format);
  Status AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                   const RectF& layout, const StringFormat* format);
  Status Transform(const Matrix* matrix);
  Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const;
  INT GetPointCount() const { return static_cast<INT>(points_.size()); }
  Status GetPathPoints(PointF* points, INT count) const;
  Status GetPathTypes(BYTE* types, INT count) const;
  BOOL IsVisible(REAL x, REAL y, const class Graphics* graphics = nullptr) const;

  struct Node {
    PointF point;
    BYTE type;
  };
  const std::vector<Node>& Nodes() const { return points_; }

 private:
  void Append(PointF p, BYTE type);
  void ArcBeziers(double cx, double cy, double rx, double ry, double start, double sweep);
  std::vector<Node> points_;
  FillMode fillMode_;
  bool newFigure_ = true;
  bool valid_ = true;
};

// ---- Region --------------------------------------------------------------------------------------------
// An area made of rectangles and paths combined by intersection (the combinations the panel uses);
// union, exclusion and XOR answer NotImplemented.
class Region : public GdiplusBase {
 public:
  Region();  // infinite
  explicit Region(const RectF& rect);
  explicit Region(const Rect& rect);
  explicit Region(const GraphicsPath* path);
  ~Region();
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  Region* Clone() const;

  Status MakeInfinite();
  Status MakeEmpty();
  Status Intersect(const RectF& rect);
  Status Intersect(const Rect& rect);
  Status Intersect(const GraphicsPath* path);
  Status Intersect(const Region* region);
  Status Union(const RectF& rect);
  Status Exclude(const RectF& rect);
  Status Transform(const Matrix* matrix);
  Status Translate(REAL dx, REAL dy);
  BOOL IsInfinite(const class Graphics* graphics = nullptr) const;
  BOOL IsEmpty(const class Graphics* graphics = nullptr) const;
  BOOL IsVisible(REAL x, REAL y, const class Graphics* graphics = nullptr) const;
  Status GetBounds(RectF* bounds, const class Graphics* graphics = nullptr) const;

  // The paths whose common part the region is; none: infinite (unless empty).
  struct Data {
    bool empty = false;
    std::vector<std::shared_ptr<const GraphicsPath>> parts;
  };
  const Data& Parts() const { return data_; }
  void Assign(Data data) { data_ = std::move(data); }

 private:
  Data data_;
  bool valid_ = true;
};

// ---- Pens and brushes -----------------------------------------------------------------------------------
class Brush : public GdiplusBase {
 public:
  virtual ~Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  virtual Brush* Clone() const = 0;
  bool IsValid() const { return valid_; }

 protected:
  Brush();
  bool valid_ = true;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& colour);
  Brush* Clone() const override;
  Status GetColor(Color* colour) const;
  Status SetColor(const Color& colour);

 private:
  Color colour_;
};

class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  Brush* Clone() const override;
  Status SetWrapMode(WrapMode mode);
  WrapMode GetWrapMode() const { return wrap_; }
  Status GetLinearColors(Color* colours) const;
  PointF StartPoint() const { return p1_; }
  PointF EndPoint() const { return p2_; }

 private:
  PointF p1_, p2_;
  Color c1_, c2_;
  WrapMode wrap_ = WrapModeTile;
};

class Pen : public GdiplusBase {
 public:
  Pen(const Color& colour, REAL width = 1.0f);
  explicit Pen(const Brush* brush, REAL width = 1.0f);
  ~Pen();
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  Pen* Clone() const;
  Status SetColor(const Color& colour);
  Status GetColor(Color* colour) const;
  Status SetWidth(REAL width);
  REAL GetWidth() const { return width_; }

 private:
  Color colour_;
  REAL width_;
  bool valid_ = true;
};

// ---- Fonts and string formats ------------------------------------------------------------------------------
class FontFamily : public GdiplusBase {
 public:
  FontFamily();
  explicit FontFamily(const WCHAR* name, void* collection = nullptr);
  ~FontFamily();
  FontFamily(const FontFamily&) = delete;
  FontFamily& operator=(const FontFamily&) = delete;
  FontFamily* Clone() const;
  Status GetFamilyName(WCHAR* name, WORD language = 0) const;  // LF_FACESIZE units
  BOOL IsAvailable() const { return valid_; }
  static const FontFamily* GenericSansSerif();
  const std::u16string& Name() const { return name_; }

 private:
  std::u16string name_;
  bool valid_ = true;
};

class Font : public GdiplusBase {
 public:
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const void* collection = nullptr);
  // The font a GDI font handle describes, in pixels.
  Font(HDC dc, HFONT font);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  Font* Clone() const;
  BOOL IsAvailable() const { return valid_; }
  REAL GetSize() const { return size_; }
  Unit GetUnit() const { return unit_; }
  INT GetStyle() const { return style_; }
  // Line spacing in pixels at the layer's resolution.
  REAL GetHeight(const class Graphics* graphics) const;
  REAL GetHeight(REAL dpi) const;
  const std::u16string& FamilyName() const { return family_; }
  // Em size in pixels at `dpi`.
  double PixelSize(double dpi) const;

 private:
  std::u16string family_;
  REAL size_;
  INT style_;
  Unit unit_;
  bool valid_ = true;
};

class StringFormat : public GdiplusBase {
 public:
  explicit StringFormat(INT flags = 0, WORD language = 0);
  StringFormat(const StringFormat* other);
  ~StringFormat();
  StringFormat(const StringFormat&) = delete;
  StringFormat& operator=(const StringFormat&) = delete;
  StringFormat* Clone() const;
  // Shared formats, as GDI+ has them: no padding and no trimming in the typographic one.
  static const StringFormat* GenericDefault();
  static const StringFormat* GenericTypographic();

  Status SetFormatFlags(INT flags);
  INT GetFormatFlags() const { return flags_; }
  Status SetAlignment(StringAlignment align);
  StringAlignment GetAlignment() const { return align_; }
  Status SetLineAlignment(StringAlignment align);
  StringAlignment GetLineAlignment() const { return lineAlign_; }
  Status SetTrimming(StringTrimming trimming);
  StringTrimming GetTrimming() const { return trimming_; }
  bool IsTypographic() const { return typographic_; }

 private:
  INT flags_;
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment lineAlign_ = StringAlignmentNear;
  StringTrimming trimming_ = StringTrimmingCharacter;
  bool typographic_ = false;
  bool valid_ = true;
};

// ---- Image attributes --------------------------------------------------------------------------------------
class ImageAttributes : public GdiplusBase {
 public:
  ImageAttributes();
  ~ImageAttributes();
  ImageAttributes(const ImageAttributes&) = delete;
  ImageAttributes& operator=(const ImageAttributes&) = delete;
  ImageAttributes* Clone() const;
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
  // The matrix applied to bitmaps, or null.
  const ColorMatrix* BitmapMatrix() const { return hasMatrix_ ? &matrix_ : nullptr; }

 private:
  ColorMatrix matrix_{};
  bool hasMatrix_ = false;
  bool valid_ = true;
};

// ---- Images -------------------------------------------------------------------------------------------------
struct SurfaceHolder;

class Image : public GdiplusBase {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  // Decodes a PNG, BMP, JPEG or GIF file read through the Windows-path file layer. Files over
  // kMaxImageFileBytes and pictures over kMaxImageSide on a side or kMaxImagePixels in all fail before
  // decoding (OutOfMemory); unreadable files give FileNotFound or Win32Error, corrupt ones (a PNG
  // chunk running past the end of the file among them) UnknownImageFormat.
  static Image* FromFile(const WCHAR* path, BOOL useIcm = FALSE);
  virtual Image* Clone() const;
  UINT GetWidth() const;
  UINT GetHeight() const;
  PixelFormat GetPixelFormat() const { return format_; }
  SurfaceHolder* Surface() const { return surface_.get(); }

 protected:
  Image();
  std::shared_ptr<SurfaceHolder> surface_;
  PixelFormat format_ = PixelFormat32bppARGB;
  bool counted_ = false;  // made (not refused by the failure injection)
  friend class Graphics;
};

class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* path, BOOL useIcm = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A bitmap whose pixel format suits drawing on `target` (32-bit premultiplied here).
  Bitmap(INT width, INT height, const class Graphics* target);
  // A bitmap of the pixels of a GDI bitmap (its alpha kept).
  Bitmap(HBITMAP bitmap, HPALETTE palette);
  static Bitmap* FromFile(const WCHAR* path, BOOL useIcm = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette);
  Image* Clone() const override;
  Bitmap* Clone(INT x, INT y, INT width, INT height, PixelFormat format) const;

  Status GetPixel(INT x, INT y, Color* colour) const;
  Status SetPixel(INT x, INT y, const Color& colour);
  // ARGB formats give straight pixels, PARGB premultiplied ones, as a copy written back on unlock
  // when locked for writing.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
  Status UnlockBits(BitmapData* data);
  // A new GDI bitmap (32-bit DIB section) of the pixels composed over `background`.
  Status GetHBITMAP(const Color& background, HBITMAP* out);

 private:
  Bitmap() = default;
  struct Lock;
  std::shared_ptr<Lock> lock_;
};

constexpr std::uint64_t kMaxImageFileBytes = 32ull * 1024 * 1024;
constexpr int kMaxImageSide = 8192;
constexpr std::uint64_t kMaxImagePixels = 16ull * 1024 * 1024;

// ---- Graphics -----------------------------------------------------------------------------------------------
using GraphicsState = UINT;
struct GraphicsImpl;

class Graphics : public GdiplusBase {
 public:
  // Draws into the bitmap selected in the DC at the time of the call, through the DC's viewport
  // origin and clip region.
  explicit Graphics(HDC dc);
  explicit Graphics(Image* image);
  static Graphics* FromHDC(HDC dc);
  static Graphics* FromImage(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const;
  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const;
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const;
  Status SetCompositingMode(CompositingMode mode);
  CompositingMode GetCompositingMode() const;
  Status SetPageUnit(Unit unit);
  REAL GetDpiX() const;
  REAL GetDpiY() const;

  Status SetTransform(const Matrix* matrix);
  Status GetTransform(Matrix* matrix) const;
  Status ResetTransform();
  Status MultiplyTransform(const Matrix* matrix, MatrixOrder order = MatrixOrderPrepend);
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend);

  // Clips are given in world coordinates and kept in device coordinates.
  Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
  Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace);
  Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
  Status SetClip(const Region* region, CombineMode mode = CombineModeReplace);
  Status IntersectClip(const RectF& rect);
  Status ResetClip();
  Status GetClip(Region* region) const;
  Status GetClipBounds(RectF* rect) const;
  BOOL IsClipEmpty() const;

  GraphicsState Save();
  Status Restore(GraphicsState state);

  Status Clear(const Color& colour);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillEllipse(const Brush* brush, const RectF& rect);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode mode = FillModeAlternate);
  Status FillPolygon(const Brush* brush, const Point* points, INT count, FillMode mode = FillModeAlternate);
  Status FillPath(const Brush* brush, const GraphicsPath* path);
  Status FillRegion(const Brush* brush, const Region* region);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawRectangle(const Pen* pen, const RectF& rect);
  Status DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height);
  Status DrawRectangle(const Pen* pen, const Rect& rect);
  Status DrawEllipse(const Pen* pen, const RectF& rect);
  Status DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height);
  Status DrawPolygon(const Pen* pen, const PointF* points, INT count);
  Status DrawPolygon(const Pen* pen, const Point* points, INT count);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);

  // At the image's own size.
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, REAL x, REAL y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const Rect& dest);
  Status DrawImage(Image* image, const RectF& dest);
  // The source part at its own size.
  Status DrawImage(Image* image, INT x, INT y, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit);
  Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth, INT srcHeight, Unit unit,
                   const ImageAttributes* attributes = nullptr);
  Status DrawImage(Image* image, const RectF& dest, REAL srcX, REAL srcY, REAL srcWidth, REAL srcHeight,
                   Unit unit, const ImageAttributes* attributes = nullptr);

  // Text: DrawString and MeasureString lay out with one function, so a measured box holds the ink.
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                    const StringFormat* format, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                    const StringFormat* format, const Brush* brush);
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                       const StringFormat* format, RectF* box, INT* codepointsFitted = nullptr,
                       INT* linesFilled = nullptr) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* box) const;
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, RectF* box) const;
  // The x of the caret at every position of the text (length + 1 values: before each UTF-16 unit and
  // after the last) from one layout of it, the same layout DrawString makes: an edit box measures,
  // hit-tests and paints with one lookup instead of a layout per position. For one line without
  // wrapping, with trailing spaces measured; both units of a surrogate pair share the pair's start.
  Status MeasureCaretPositions(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, std::vector<REAL>* positions) const;

  GraphicsImpl* Impl() const { return impl_.get(); }

 private:
  Graphics() = default;
  std::unique_ptr<GraphicsImpl> impl_;
};

}  // namespace Gdiplus

// ---- the flat interface, as the drawing helpers call it -----------------------------------------------------
using GpStatus = Gdiplus::Status;
using GpImage = Gdiplus::Image;
using GpBitmap = Gdiplus::Bitmap;
using GpGraphics = Gdiplus::Graphics;
using GpFont = Gdiplus::Font;
using GpStringFormat = Gdiplus::StringFormat;
using GpBrush = Gdiplus::Brush;
using GpPath = Gdiplus::GraphicsPath;

GpStatus GdipCreateBitmapFromFile(const WCHAR* path, GpBitmap** bitmap);
GpStatus GdipDisposeImage(GpImage* image);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
GpStatus GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* out, Gdiplus::ARGB background);
GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                           const Gdiplus::RectF* layout, const GpStringFormat* format, Gdiplus::RectF* box,
                           INT* codepointsFitted, INT* linesFilled);
