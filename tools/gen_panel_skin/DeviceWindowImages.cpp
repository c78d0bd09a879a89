// The device list's tiles, default marks and endpoint pictures, and the information dialog's logo
// plates (the markup writes each feature's name on its family's plate).

#include "Draw.h"

namespace panelskin {
namespace {

// Builds a set of small Cairo drawings and appends each to the caller's list as a file name, a
// pixel size and a draw function. Tiles, marks and plates come from factories that return a
// closure holding their colours and state, while the endpoint pictures are plain functions with
// the same signature. Positions are mostly fractions of the width and height, but line widths and
// most corner radii are fixed pixels, so another size changes the proportions. Each shape ends in
// a fill or stroke that empties the path, and the next shape relies on that; colour, width, cap
// and join stay set on the context.
constexpr std::uint32_t kInk = 0xFFD6E4EE;     // the pictures' line colour
constexpr std::uint32_t kAccent = 0xFF4FD0C0;  // their accent
constexpr std::uint32_t kDark = 0xFF1C2530;

// Consumes the path built so far, so the caller lays down the whole shape first; several subpaths
// can share one call, as in Mic.
void Stroke(cairo_t* cr, double width, std::uint32_t colour = kInk) {
  Source(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Needs an empty path on entry: cairo_arc joins an existing current point to the arc's start with
// a line, which would become part of the fill.
void Disc(cairo_t* cr, double x, double y, double r, std::uint32_t colour) {
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  Source(cr, colour);
  cairo_fill(cr);
}

// An endpoint's tile: a button plate, the checked one with an accent ring.
DrawFn DeviceTile(Face f, bool checked) {
  return [f, checked](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 8, f.top, f.bottom, f.line);
    if (!checked) return;
    // The two-pixel ring centred 1.5 in covers 0.5 to 2.5 pixels from the edge. Its radius of 7
    // shares corner centres with the plate's outline, since 1.5 + 7 = 0.5 + 8.
    RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 7);
    Source(cr, kAccent);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
}

// The default-device mark: a ring, or an accent disc with a tick.
DrawFn DefaultMark(bool on, bool over) {
  return [on, over](cairo_t* cr, double w, double h) {
    // At 16 pixels r is 6.5, so the 1.6-wide ring reaches 7.3 from the centre and stays inside the
    // image's 8; the disc's radius is 7.
    const double r = w / 2 - 1.5;
    if (!on) {
      cairo_arc(cr, w / 2, h / 2, r, 0, 2 * kPi);
      Stroke(cr, 1.6, over ? 0xFFD6E4EE : 0xFF9AAFC0);
      return;
    }
    Disc(cr, w / 2, h / 2, r + 0.5, over ? 0xFF70E0D2 : kAccent);
    cairo_move_to(cr, w * 0.28, h * 0.52);
    cairo_line_to(cr, w * 0.44, h * 0.68);
    cairo_line_to(cr, w * 0.73, h * 0.34);
    Stroke(cr, 1.8, kDark);
  };
}

// ---- endpoint pictures (32 x 32) --------------------------------------------------------------------

void SpeakerBox(cairo_t* cr, double x, double y, double w, double h) {
  RoundRect(cr, x, y, w, h, 2.5);
  Stroke(cr, 1.6);
  // The box has to be stroked before this arc, or a line would run from the box's closed outline
  // to the circle. Both radii are taken from w, which keeps the circles round in a tall box.
  cairo_arc(cr, x + w / 2, y + h * 0.64, w * 0.28, 0, 2 * kPi);
  Stroke(cr, 1.6, kAccent);
  Disc(cr, x + w / 2, y + h * 0.24, w * 0.12, kInk);
}

void Speaker(cairo_t* cr, double w, double h) { SpeakerBox(cr, w * 0.28, h * 0.12, w * 0.44, h * 0.76); }

void SpeakerRear(cairo_t* cr, double w, double h) {
  SpeakerBox(cr, w * 0.08, h * 0.24, w * 0.36, h * 0.60);
  SpeakerBox(cr, w * 0.56, h * 0.24, w * 0.36, h * 0.60);
  cairo_move_to(cr, w * 0.30, h * 0.12);
  cairo_line_to(cr, w * 0.70, h * 0.12);
  Stroke(cr, 1.4, kAccent);
}

void Headphone(cairo_t* cr, double w, double h) {
  // Cairo's y axis points down, so the sweep from pi to 2 pi passes over the top. The cups are
  // filled afterwards and cover the band's ends.
  cairo_arc(cr, w / 2, h * 0.56, w * 0.34, kPi, 2 * kPi);
  Stroke(cr, 2.0);
  for (const double x : {0.10, 0.74}) {
    RoundRect(cr, w * x, h * 0.50, w * 0.16, h * 0.32, 3);
    Source(cr, kAccent);
    cairo_fill(cr);
  }
}

void Hdmi(cairo_t* cr, double w, double h) {
  cairo_move_to(cr, w * 0.10, h * 0.34);
  cairo_line_to(cr, w * 0.90, h * 0.34);
  cairo_line_to(cr, w * 0.90, h * 0.52);
  cairo_line_to(cr, w * 0.78, h * 0.68);
  cairo_line_to(cr, w * 0.22, h * 0.68);
  cairo_line_to(cr, w * 0.10, h * 0.52);
  cairo_close_path(cr);
  Stroke(cr, 1.6);
  // The five contacts run from 0.25 to 0.74 of the width (0.25 + 4 * 0.11 + 0.05), which keeps
  // them inside the shell's 0.10 to 0.90.
  for (int i = 0; i < 5; ++i) {
    cairo_rectangle(cr, w * (0.25 + i * 0.11), h * 0.44, w * 0.05, h * 0.10);
    Source(cr, kAccent);
    cairo_fill(cr);
  }
}

// An optical port with an arrow leaving it (out) or entering it (in).
void Optical(cairo_t* cr, double w, double h, bool out) {
  RoundRect(cr, w * 0.10, h * 0.26, w * 0.46, h * 0.48, 3);
  Stroke(cr, 1.6);
  Disc(cr, w * 0.33, h * 0.50, w * 0.09, kAccent);
  const double from = out ? 0.62 : 0.94, to = out ? 0.92 : 0.64;
  cairo_move_to(cr, w * from, h * 0.50);
  cairo_line_to(cr, w * to, h * 0.50);
  // The barbs lie behind the tip, against the direction of travel: outward the tip is at 0.92 and
  // the barbs at 0.82, inward 0.64 and 0.74.
  const double tip = out ? -1 : 1;
  cairo_move_to(cr, w * to + tip * w * 0.10, h * 0.38);
  cairo_line_to(cr, w * to, h * 0.50);
  cairo_line_to(cr, w * to + tip * w * 0.10, h * 0.62);
  Stroke(cr, 1.8, kAccent);
}
void SpdifOut(cairo_t* cr, double w, double h) { Optical(cr, w, h, true); }
void SpdifIn(cairo_t* cr, double w, double h) { Optical(cr, w, h, false); }

void Capsule(cairo_t* cr, double cx, double top, double w, double h) {
  // A radius of half the width turns both ends into semicircles, so h must be at least w. cx is
  // the horizontal centre, but top is the upper edge.
  RoundRect(cr, cx - w / 2, top, w, h, w / 2);
  Source(cr, kAccent);
  cairo_fill(cr);
}

void Mic(cairo_t* cr, double w, double h) {
  Capsule(cr, w / 2, h * 0.10, w * 0.26, h * 0.46);
  // Sweeping from 0 to pi gives the lower half. In a square image its lowest point is 0.42 + 0.24
  // = 0.66 of the height, exactly where the stem starts.
  cairo_arc(cr, w / 2, h * 0.42, w * 0.24, 0, kPi);
  cairo_move_to(cr, w / 2, h * 0.66);
  cairo_line_to(cr, w / 2, h * 0.84);
  cairo_move_to(cr, w * 0.34, h * 0.86);
  cairo_line_to(cr, w * 0.66, h * 0.86);
  Stroke(cr, 1.6);
}

void DesktopMic(cairo_t* cr, double w, double h) {
  Capsule(cr, w * 0.60, h * 0.08, w * 0.22, h * 0.36);
  cairo_move_to(cr, w * 0.60, h * 0.46);
  // Each control point sits directly below or above its end point, so the stem leaves the capsule
  // and meets the base vertically.
  cairo_curve_to(cr, w * 0.60, h * 0.62, w * 0.40, h * 0.60, w * 0.40, h * 0.78);
  Stroke(cr, 1.6);
  RoundRect(cr, w * 0.18, h * 0.78, w * 0.44, h * 0.12, 2);
  Source(cr, kInk);
  cairo_fill(cr);
}

void LineIn(cairo_t* cr, double w, double h) {
  // A jack plug pointing into a socket ring.
  cairo_arc(cr, w * 0.74, h * 0.50, w * 0.16, 0, 2 * kPi);
  Stroke(cr, 1.6);
  RoundRect(cr, w * 0.08, h * 0.40, w * 0.30, h * 0.20, 2);
  Source(cr, kInk);
  cairo_fill(cr);
  // Starts at the plug body's right edge (0.08 + 0.30) and ends inside the ring, whose left side
  // is at 0.58.
  cairo_move_to(cr, w * 0.38, h * 0.50);
  cairo_line_to(cr, w * 0.66, h * 0.50);
  Stroke(cr, 2.6, kAccent);
}

void SpdifRca(cairo_t* cr, double w, double h) {
  cairo_arc(cr, w / 2, h / 2, w * 0.34, 0, 2 * kPi);
  Stroke(cr, 1.6);
  cairo_arc(cr, w / 2, h / 2, w * 0.20, 0, 2 * kPi);
  Stroke(cr, 1.6, kAccent);
  Disc(cr, w / 2, h / 2, w * 0.06, kInk);
}

void StereoMix(cairo_t* cr, double w, double h) {
  // Knob centres as fractions of the height; half the knob's height is subtracted below to get its
  // top edge.
  const double knobs[] = {0.36, 0.64, 0.46};
  for (int i = 0; i < 3; ++i) {
    const double x = w * (0.25 + i * 0.25);
    cairo_move_to(cr, x, h * 0.14);
    cairo_line_to(cr, x, h * 0.86);
    Stroke(cr, 1.4);
    RoundRect(cr, x - w * 0.08, h * knobs[i] - h * 0.05, w * 0.16, h * 0.10, 1.5);
    Source(cr, kAccent);
    cairo_fill(cr);
  }
}

// ---- logo plates (80 x 30: a 28-pixel plate above a 2-pixel gap) ------------------------------------

DrawFn LogoPlate(std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  // Captures by copy because the closure runs after LogoPlate has returned and its parameters are
  // gone.
  return [=](cairo_t* cr, double w, double h) {
    const double plate = h - 2;
    RoundRect(cr, 0.5, 0.5, w - 1, plate - 1, 5);
    // The gradient spans the plate and not the whole image, so the bottom colour is reached at the
    // plate's lower edge.
    Vertical(cr, plate, top, bottom);
    cairo_fill_preserve(cr);
    Source(cr, line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A quarter-opaque white highlight. At y 2.5 a one-pixel line fills a single pixel row, and
    // the 6-pixel inset clears the corner curves, which end at 5.5.
    cairo_move_to(cr, 6, 2.5);
    cairo_line_to(cr, w - 6, 2.5);
    Source(cr, 0x40FFFFFF);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  };
}

}  // namespace

// Nothing is drawn here: the factories run now, but their closures and the plain functions are
// only stored for a later call.
void AddDeviceWindowImages(std::vector<Image>& images) {
  images.insert(images.end(), {
    {"device_tile.png", 56, 46, DeviceTile(kIdle, false)},
    {"device_tile_over.png", 56, 46, DeviceTile(kOver, false)},
    {"device_tile_on.png", 56, 46, DeviceTile(kIdle, true)},
    {"device_tile_on_over.png", 56, 46, DeviceTile(kOver, true)},
    {"default_off.png", 16, 16, DefaultMark(false, false)},
    {"default_off_over.png", 16, 16, DefaultMark(false, true)},
    {"default_on.png", 16, 16, DefaultMark(true, false)},
    {"default_on_over.png", 16, 16, DefaultMark(true, true)},
    {"device_speaker.png", 32, 32, Speaker},
    {"device_speaker_rear.png", 32, 32, SpeakerRear},
    {"device_headphone.png", 32, 32, Headphone},
    {"device_hdmi.png", 32, 32, Hdmi},
    {"device_spdif_out.png", 32, 32, SpdifOut},
    {"device_mic.png", 32, 32, Mic},
    {"device_desktop_mic.png", 32, 32, DesktopMic},
    {"device_line_in.png", 32, 32, LineIn},
    {"device_spdif_in.png", 32, 32, SpdifIn},
    {"device_spdif_rca.png", 32, 32, SpdifRca},
    {"device_stereo_mix.png", 32, 32, StereoMix},
    // The badges carry white text: each plate dark enough for 4.5:1.
    {"logo_domira.png", 80, 30, LogoPlate(0xFF168275, 0xFF0F665C, 0xFF4FD0C0)},
    {"logo_karivo.png", 80, 30, LogoPlate(0xFF7A4FC4, 0xFF4E2F86, 0xFFA585E6)},
    {"logo_tovrel.png", 80, 30, LogoPlate(0xFFA8661A, 0xFF7A4A10, 0xFFE8B060)},
    {"logo_nerith.png", 80, 30, LogoPlate(0xFF2F6FC0, 0xFF1D4A85, 0xFF6A9CE0)},
    {"logo_surround.png", 80, 30, LogoPlate(0xFF38903F, 0xFF225C2A, 0xFF74C47C)},
    {"logo_ambiora.png", 80, 30, LogoPlate(0xFF22839B, 0xFF145868, 0xFF62C6DE)},
    {"logo_ormix.png", 80, 30, LogoPlate(0xFFC04A4A, 0xFF823030, 0xFFE07C7C)},
    {"logo_pro.png", 80, 30, LogoPlate(0xFF5A6878, 0xFF3A4552, 0xFF8C9AAA)},
    {"logo_morphel.png", 80, 30, LogoPlate(0xFFB8458C, 0xFF7A2C5C, 0xFFDC7CB6)},
  });
}

}  // namespace panelskin
