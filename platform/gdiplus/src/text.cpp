// The one text layout path of the layer: pango over the panel's own font configuration. GDI+ strings,
// path outlines and GDI text are all laid out here, so measuring and drawing agree.

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "gdiplus/control.h"
#include "internal.h"
#include "win32/text.h"

#ifndef CORVANE_FONTS_CONF
#error "CORVANE_FONTS_CONF names the build's font configuration"
#endif

namespace gdiint {
namespace {

constexpr double kTextDpi = 96.0;
// At an em of 12 pixels this is 2 pixels at each end.
constexpr double kPaddingPerEm = 1.0 / 6.0;  // GDI+ pads each end of a line by a sixth of the em size

// A text shaped in a font at a width: the part of a layout that does not depend on where it goes.
struct ShapedText {
  // Owned: the destructor gives up this one reference, which is why copying is deleted.
  PangoLayout* layout = nullptr;
  // In pango units, PANGO_SCALE to the pixel.
  PangoRectangle logical{};
  int lines = 0;
  ShapedText() = default;
  ShapedText(const ShapedText&) = delete;
  ShapedText& operator=(const ShapedText&) = delete;
  ~ShapedText() {
    if (layout != nullptr) g_object_unref(layout);
  }
};

// Shaped texts kept at most; past that the cache starts again (a window shows a few hundred).
constexpr std::size_t kMaxShapedTexts = 1024;

// The process-wide pango state. `lock` guards the context, the cache and the layouts made from
// them; it is recursive, so a thread that already holds it can enter again.
struct Engine {
  std::recursive_mutex lock;
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  bool ready = false;
  // Shaping is most of the cost of drawing a string, and a window repaints the same strings: shaped
  // texts are kept by everything that shapes them (under `lock`; never changed once made).
  std::unordered_map<std::string, std::shared_ptr<const ShapedText>> shaped;
};

Engine& TheEngine() {
  // Deliberately not destroyed, so a TextLayout that goes away during process exit still finds the
  // lock.
  static Engine* engine = new Engine();
  return *engine;
}

bool Start(Engine& e) {
  // A value already in the environment wins; the build's configuration is only the fallback.
  if (std::getenv("FONTCONFIG_FILE") == nullptr) setenv("FONTCONFIG_FILE", CORVANE_FONTS_CONF, 0);
  const char* file = std::getenv("FONTCONFIG_FILE");
  FcConfig* config = FcConfigCreate();
  if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file), FcTrue) || !FcConfigBuildFonts(config)) {
    std::fprintf(stderr, "drawing layer: cannot load the font configuration %s\n", file);
    FcConfigDestroy(config);
    return false;
  }
  // The FreeType kind of font map is a fontconfig one, which the cast on the next line relies on.
  e.fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(e.fontMap), config);
  FcConfigDestroy(config);  // the font map holds its own reference
  e.context = pango_font_map_create_context(e.fontMap);
  // Hinting and metric rounding are off, and glyph positions are left unrounded below, so advances
  // stay fractional and widths scale evenly with the font size.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(e.context, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(e.context, kTextDpi);
  pango_context_set_round_glyph_positions(e.context, FALSE);
  return true;
}

// The engine, started on first use; null when the fonts cannot be set up.
Engine* Ready() {
  // A failed start is remembered too: later calls return null without trying again.
  static std::once_flag once;
  Engine& e = TheEngine();
  std::call_once(once, [&e] { e.ready = Start(e); });
  return e.ready ? &e : nullptr;
}

std::string ToUtf8(const std::u16string& text) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // The first call only asks for the size, the second fills the buffer. The explicit length lets a
  // NUL inside the text through and keeps a terminator out of the result.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
  return out;
}

// Without MeasureTrailingSpaces the blanks at the end of each line take no room.
std::string DropTrailingBlanks(const std::string& text) {
  // Blanks are held back as a count and written only once another character of the same line
  // follows. "ab  \nc d " becomes "ab\nc d": the two before the break and the one at the end go,
  // the one between c and d stays. Tabs count as ordinary characters.
  std::string out;
  std::size_t blanks = 0;
  for (char c : text) {
    if (c == ' ') {
      ++blanks;
      continue;
    }
    if (c != '\n' && c != '\r') out.append(blanks, ' ');
    blanks = 0;
    out.push_back(c);
  }
  return out;
}

// The caller frees the description. The size is absolute, in pixels times PANGO_SCALE, so the
// context's resolution does not scale it again; a negative size is taken as 0.
PangoFontDescription* Describe(const FontSpec& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, ToUtf8(font.family).c_str());
  pango_font_description_set_absolute_size(d, std::max(font.pixelSize, 0.0) * PANGO_SCALE);
  pango_font_description_set_weight(d, (font.style & Gdiplus::FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, (font.style & Gdiplus::FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

// The attributes are inserted without a range and so cover the whole text. The layout takes its
// own reference to the list, hence the unref.
void SetDecorations(PangoLayout* layout, int style) {
  PangoAttrList* attributes = pango_attr_list_new();
  if (style & Gdiplus::FontStyleUnderline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (style & Gdiplus::FontStyleStrikeout) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
}

PangoAlignment ToPango(int align) {
  return align == Gdiplus::StringAlignmentCenter ? PANGO_ALIGN_CENTER
         : align == Gdiplus::StringAlignmentFar  ? PANGO_ALIGN_RIGHT
                                                  : PANGO_ALIGN_LEFT;
}

bool Ellipsizes(int trimming) {
  return trimming == Gdiplus::StringTrimmingEllipsisCharacter || trimming == Gdiplus::StringTrimmingEllipsisWord ||
         trimming == Gdiplus::StringTrimmingEllipsisPath;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Where an extent of `size` starts in a box from `start` of `room` (unbounded: anchored at start).
double Place(double start, double room, double size, int align) {
  // With start 10, room 100 and size 40, near gives 10, centre 40 and far 70. Without room the
  // same text is centred on the start (-10) or ends at it (-30). Text larger than the room makes
  // `free` negative and sticks out, on both sides when centred.
  const double free = room > 0 ? room - size : -size;
  if (align == Gdiplus::StringAlignmentCenter) return start + free / 2;
  if (align == Gdiplus::StringAlignmentFar) return room > 0 ? start + free : start - size;
  return start;
}

}  // namespace

// The shared pointer keeps the layout alive when the cache is emptied while a TextLayout still
// uses it.
struct LaidOutText {
  std::shared_ptr<const ShapedText> shaped;
  PangoLayout* layout = nullptr;  // the shaped text's
  double x = 0;  // where the layout's origin goes
  double y = 0;
};

namespace {

// How a text is shaped: everything pango is told, nothing of where the text goes.
struct ShapeSpec {
  std::string utf8;
  FontSpec font;
  int width = -1;   // pango units; -1 unbounded
  int height = 0;   // pango units; 0 unset
  PangoEllipsizeMode ellipsizeMode = PANGO_ELLIPSIZE_NONE;
  PangoAlignment alignment = PANGO_ALIGN_LEFT;
};

// Appends the raw bytes of a value, so T has to be a plain number or enum without pointers or
// padding.
template <typename T>
void AppendBytes(std::string* key, const T& value) {
  key->append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Everything in ShapeSpec that affects shaping has to be in the key: a field left out would let
// two different texts share one layout. The zero bytes part text and family, so that "ab" with "c"
// does not read like "a" with "bc".
std::string KeyOf(const ShapeSpec& spec) {
  std::string key = spec.utf8;
  key.push_back('\0');
  key += ToUtf8(spec.font.family);
  key.push_back('\0');
  AppendBytes(&key, spec.font.pixelSize);
  AppendBytes(&key, spec.font.style);
  AppendBytes(&key, spec.width);
  AppendBytes(&key, spec.height);
  AppendBytes(&key, spec.ellipsizeMode);
  AppendBytes(&key, spec.alignment);
  return key;
}

std::shared_ptr<const ShapedText> Shape(Engine& e, const ShapeSpec& spec) {
  auto shaped = std::make_shared<ShapedText>();
  PangoLayout* layout = pango_layout_new(e.context);
  shaped->layout = layout;
  pango_layout_set_text(layout, spec.utf8.c_str(), static_cast<int>(spec.utf8.size()));
  PangoFontDescription* description = Describe(spec.font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  SetDecorations(layout, spec.font.style);
  // Lines break between words, and inside a word only when it is too long for a line by itself.
  if (spec.width >= 0) {
    pango_layout_set_width(layout, spec.width);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  if (spec.ellipsizeMode != PANGO_ELLIPSIZE_NONE) {
    pango_layout_set_ellipsize(layout, spec.ellipsizeMode);
    // Pango heeds a height only while ellipsizing. Left unset, each paragraph is cut to a single
    // line; set, as many lines as fit are shown before the ellipsis.
    if (spec.height != 0) pango_layout_set_height(layout, spec.height);
  }
  pango_layout_set_alignment(layout, spec.alignment);
  // Asking for the extents makes pango do the layout now, so the cached entry already holds its
  // measurements.
  pango_layout_get_extents(layout, nullptr, &shaped->logical);
  // Pango reports one line even for empty text; callers are to see none.
  shaped->lines = spec.utf8.empty() ? 0 : pango_layout_get_line_count(layout);
  return shaped;
}

// The shaped text of `spec`, made once (the caller holds the engine's lock).
std::shared_ptr<const ShapedText> ShapedFor(Engine& e, const ShapeSpec& spec) {
  std::string key = KeyOf(spec);
  if (const auto found = e.shaped.find(key); found != e.shaped.end()) return found->second;
  std::shared_ptr<const ShapedText> shaped = Shape(e, spec);
  // The cache is emptied before the new entry goes in, so the text just shaped stays. Entries in
  // use elsewhere survive through their shared pointers.
  if (e.shaped.size() >= kMaxShapedTexts) e.shaped.clear();
  e.shaped.emplace(std::move(key), shaped);
  return shaped;
}

}  // namespace

bool InitialiseFonts() { return Ready() != nullptr; }

}  // namespace gdiint

void wgdi::ForgetShapedTexts() {
  // Goes past Ready, so forgetting does not start the fonts when nothing has been drawn yet.
  gdiint::Engine& e = gdiint::TheEngine();
  std::lock_guard<std::recursive_mutex> guard(e.lock);
  e.shaped.clear();
}

namespace gdiint {

// At 96 dpi, 12 points, 50 document units and 4.2333 millimetres each come to about 16 pixels.
// Units without a case here pass through unchanged.
double ToPixels(double size, Gdiplus::Unit unit, double dpi) {
  switch (unit) {
    case Gdiplus::UnitPoint: return size * dpi / 72.0;
    case Gdiplus::UnitInch: return size * dpi;
    case Gdiplus::UnitDocument: return size * dpi / 300.0;
    case Gdiplus::UnitMillimeter: return size * dpi / 25.4;
    default: return size;
  }
}

// Shapes the text, or finds it shaped, and then works out the position, which stays outside the
// cache so that the same string in another place is not shaped again. If the fonts cannot start,
// the layout stays null and the drawing methods do nothing.
TextLayout::TextLayout(const std::u16string& text, const FontSpec& font, const TextBox& box, const TextFormat& format)
    : laid_(std::make_unique<LaidOutText>()), box_(box) {
  Engine* e = Ready();
  if (e == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(e->lock);
  ShapeSpec spec;
  spec.utf8 = ToUtf8(text);
  if (!(format.flags & Gdiplus::StringFormatFlagsMeasureTrailingSpaces)) spec.utf8 = DropTrailingBlanks(spec.utf8);
  spec.font = font;

  const double pad = format.typographic ? 0.0 : font.pixelSize * kPaddingPerEm;
  // Zero means unbounded from here on, so a box narrower than its padding keeps 1 pixel of room
  // instead of turning unbounded. A 12 pixel font in a box of 100 leaves 96, which is 98304 pango
  // units.
  const double room = box.width > 0 ? std::max(box.width - 2 * pad, 1.0) : 0.0;
  const bool wraps = room > 0 && !(format.flags & Gdiplus::StringFormatFlagsNoWrap);
  const bool ellipsis = room > 0 && Ellipsizes(format.trimming);
  const bool bounded = wraps || ellipsis;
  if (bounded) spec.width = static_cast<int>(room * PANGO_SCALE);
  if (ellipsis) {
    spec.ellipsizeMode =
        format.trimming == Gdiplus::StringTrimmingEllipsisPath ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END;
    // Without wrapping the height stays unset, which keeps an ellipsized paragraph on one line
    // whatever the box's height.
    if (wraps && box.height > 0) spec.height = static_cast<int>(box.height * PANGO_SCALE);
  }
  spec.alignment = ToPango(format.align);
  laid_->shaped = ShapedFor(*e, spec);
  laid_->layout = laid_->shaped->layout;

  const PangoRectangle& logical = laid_->shaped->logical;
  const double lx = logical.x / double(PANGO_SCALE), lw = logical.width / double(PANGO_SCALE);
  const double lh = logical.height / double(PANGO_SCALE);
  // With a layout width pango places the lines itself; otherwise the whole block is placed here.
  laid_->x = bounded ? box.x + pad : Place(box.x + pad, room, lw, format.align) - lx;
  laid_->y = Place(box.y, box.height, lh, format.lineAlign);
  const bool empty = spec.utf8.empty();
  result_.box = Gdiplus::RectF(static_cast<float>(laid_->x + lx - (empty ? 0 : pad)), static_cast<float>(laid_->y),
                               static_cast<float>(empty ? 0 : lw + 2 * pad), static_cast<float>(empty ? 0 : lh));
  // Counts UTF-16 units of the whole text passed in, including dropped blanks and anything an
  // ellipsis hides.
  result_.codepointsFitted = static_cast<int>(text.size());
  result_.linesFilled = laid_->shaped->lines;
  clip_ = box.width > 0 && box.height > 0 && !(format.flags & Gdiplus::StringFormatFlagsNoClip);
}

TextLayout::~TextLayout() {
  Engine& e = TheEngine();
  std::lock_guard<std::recursive_mutex> guard(e.lock);
  // Released by hand while the lock is held: this may be the last reference to the layout, and the
  // member's own destruction would come only after the guard had let go.
  laid_.reset();
}

void TextLayout::Draw(cairo_t* cr) const {
  if (laid_->layout == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(TheEngine().lock);
  // Save and restore confine the clip to this text. The colour is whatever source the caller has
  // set.
  cairo_save(cr);
  if (clip_) {
    cairo_rectangle(cr, box_.x, box_.y, box_.width, box_.height);
    cairo_clip(cr);
  }
  cairo_move_to(cr, laid_->x, laid_->y);
  pango_cairo_show_layout(cr, laid_->layout);
  cairo_restore(cr);
}

// Adds the outlines to the caller's current path and leaves filling or stroking to it. The clip is
// not applied here.
void TextLayout::AppendPath(cairo_t* cr) const {
  if (laid_->layout == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(TheEngine().lock);
  cairo_move_to(cr, laid_->x, laid_->y);
  pango_cairo_layout_path(cr, laid_->layout);
}

// Gives one x for each UTF-16 unit plus one for the end. `text` must be the string the layout was
// made from, since its units are matched to the layout's characters by count. Without a layout all
// positions are the left edge of the measured box.
std::vector<double> TextLayout::CaretPositions(const std::u16string& text) const {
  std::vector<double> x(text.size() + 1, static_cast<double>(result_.box.X));
  PangoLayout* layout = laid_->layout;
  if (layout == nullptr || text.empty()) return x;
  std::lock_guard<std::recursive_mutex> guard(TheEngine().lock);
  // The start of each code point in UTF-16 units (a lone surrogate became one U+FFFD).
  std::vector<std::size_t> unitOf;
  unitOf.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    unitOf.push_back(i);
    // A surrogate pair is one code point: for "a", a pair and "b" the starts are 0, 1 and 3.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
  }
  const char* utf8 = pango_layout_get_text(layout);
  // Edges by code point: each run gives its characters' widths in logical order.
  std::vector<double> edge(unitOf.size() + 1, -1.0);
  std::vector<int> widths;
  PangoLayoutIter* it = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(it);
    // A null run marks the end of a line; in this do loop, continue still goes on to the next run.
    if (run == nullptr) continue;
    PangoRectangle logical;
    pango_layout_iter_get_run_extents(it, nullptr, &logical);
    // The item's offset is in bytes, while the edges are counted in characters.
    const long first = g_utf8_pointer_to_offset(utf8, utf8 + run->item->offset);
    const int count = run->item->num_chars;
    widths.assign(static_cast<std::size_t>(count), 0);
    pango_glyph_item_get_logical_widths(run, utf8, widths.data());
    // An odd bidi level means right to left: the walk then starts at the run's right edge and
    // moves left.
    const bool rtl = (run->item->analysis.level & 1) != 0;
    double at = rtl ? logical.x + logical.width : logical.x;
    for (int k = 0; k < count; ++k) {
      const auto cp = static_cast<std::size_t>(first + k);
      // A left-to-right run at 0 with widths 5, 7 and 6 gives the edges 0, 5, 12 and 18. A start
      // already set by a neighbouring run's end is kept. The bounds checks matter because an edge
      // is indexed by the layout's characters, not the caller's.
      if (cp < edge.size() && edge[cp] < 0) edge[cp] = at / PANGO_SCALE;
      at += rtl ? -widths[static_cast<std::size_t>(k)] : widths[static_cast<std::size_t>(k)];
      if (cp + 1 < edge.size()) edge[cp + 1] = at / PANGO_SCALE;
    }
  } while (pango_layout_iter_next_run(it));
  pango_layout_iter_free(it);
  double last = edge[0] < 0 ? 0 : edge[0];
  for (std::size_t cp = 0; cp < unitOf.size(); ++cp) {
    // Characters without a run, such as line breaks and dropped blanks, take the last known edge.
    if (edge[cp] >= 0) last = edge[cp];
    const std::size_t end = cp + 1 < unitOf.size() ? unitOf[cp + 1] : text.size();
    // Both halves of a surrogate pair get the same x. Edges count from the layout's origin, hence
    // the added laid_->x.
    for (std::size_t u = unitOf[cp]; u < end; ++u) x[u] = laid_->x + last;
  }
  if (edge.back() >= 0) last = edge.back();
  x[text.size()] = laid_->x + last;
  return x;
}

FontMetrics MeasureFont(const FontSpec& font) {
  FontMetrics m;
  Engine* e = Ready();
  if (e == nullptr) return m;
  std::lock_guard<std::recursive_mutex> guard(e->lock);
  PangoFontDescription* description = Describe(font);
  PangoFontMetrics* metrics = pango_context_get_metrics(e->context, description, nullptr);
  m.ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
  m.descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
  m.lineHeight = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
  // Falls back to ascent plus descent when pango reports no line height.
  if (m.lineHeight <= 0) m.lineHeight = m.ascent + m.descent;
  m.averageWidth = pango_font_metrics_get_approximate_char_width(metrics) / double(PANGO_SCALE);
  // An estimate, twice the width of a digit: digits 7 pixels wide give 14.
  m.maxWidth = pango_font_metrics_get_approximate_digit_width(metrics) / double(PANGO_SCALE) * 2;
  pango_font_metrics_unref(metrics);
  pango_font_description_free(description);
  return m;
}

}  // namespace gdiint
