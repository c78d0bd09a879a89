// Draws the images of the panel's skin "Panorel": a dark slate headset panel with teal accents. Every
// image is made here with cairo (gradients, rounded plates, chevrons, simple icons); nothing is copied
// from any other skin. Deterministic: the same program writes the same files.
//
//   gen_panel_skin OUTPUT_FOLDER     (the images go into OUTPUT_FOLDER/Images)

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979;

struct Rgb {
  double r, g, b, a = 1.0;
};

Rgb Hex(std::uint32_t argb) {
  return Rgb{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0};
}

void Source(cairo_t* cr, std::uint32_t argb) {
  const Rgb c = Hex(argb);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A vertical gradient from `top` to `bottom` as the current source.
void Vertical(cairo_t* cr, double height, std::uint32_t top, std::uint32_t bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
  const Rgb a = Hex(top), b = Hex(bottom);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, b.a);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// A rounded plate: gradient fill and a one-pixel outline.
void Plate(cairo_t* cr, double w, double h, double radius, std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
  Vertical(cr, h, top, bottom);
  cairo_fill_preserve(cr);
  Source(cr, line);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

struct Image {
  const char* file;
  int width, height;
  std::function<void(cairo_t*, double, double)> draw;
};

// Button faces: idle, pointer over, pressed, disabled, and the selected (on) state.
struct Face {
  std::uint32_t top, bottom, line;
};
constexpr Face kIdle{0xFF3B4A5A, 0xFF2C3845, 0xFF556677};
constexpr Face kOver{0xFF46596C, 0xFF354454, 0xFF6F8597};
constexpr Face kDown{0xFF232D38, 0xFF2B3744, 0xFF4A5A6A};
constexpr Face kDisabled{0xFF303840, 0xFF2A3138, 0xFF3C454E};
constexpr Face kOn{0xFF1FA393, 0xFF168074, 0xFF4FD0C0};
constexpr Face kOnOver{0xFF27B8A6, 0xFF1A9082, 0xFF70E0D2};

std::function<void(cairo_t*, double, double)> ButtonFace(Face f) {
  return [f](cairo_t* cr, double w, double h) { Plate(cr, w, h, 6, f.top, f.bottom, f.line); };
}

std::function<void(cairo_t*, double, double)> CheckFace(Face f, bool tick) {
  return [f, tick](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 4, f.top, f.bottom, f.line);
    if (!tick) return;
    Source(cr, 0xFFF2FBFA);
    cairo_set_line_width(cr, 2.2);
    cairo_move_to(cr, w * 0.25, h * 0.52);
    cairo_line_to(cr, w * 0.43, h * 0.70);
    cairo_line_to(cr, w * 0.76, h * 0.30);
    cairo_stroke(cr);
  };
}

std::function<void(cairo_t*, double, double)> RadioFace(Face f, bool dot) {
  return [f, dot](cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, w / 2 - 0.5, 0, 2 * kPi);
    Vertical(cr, h, f.top, f.bottom);
    cairo_fill_preserve(cr);
    Source(cr, f.line);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!dot) return;
    cairo_arc(cr, w / 2, h / 2, w / 5, 0, 2 * kPi);
    Source(cr, 0xFFF2FBFA);
    cairo_fill(cr);
  };
}

void Background(cairo_t* cr, double w, double h) {
  Vertical(cr, h, 0xFF1E2833, 0xFF121920);
  cairo_paint(cr);
  // A soft teal glow at the top left, where the title sits.
  cairo_pattern_t* glow = cairo_pattern_create_radial(w * 0.15, 0, 0, w * 0.15, 0, w * 0.6);
  cairo_pattern_add_color_stop_rgba(glow, 0, 0.12, 0.64, 0.58, 0.22);
  cairo_pattern_add_color_stop_rgba(glow, 1, 0.12, 0.64, 0.58, 0.0);
  cairo_set_source(cr, glow);
  cairo_paint(cr);
  cairo_pattern_destroy(glow);
}

void Card(cairo_t* cr, double w, double h) { Plate(cr, w, h, 10, 0xFF253140, 0xFF1C2530, 0xFF34424F); }

// A headset: a head band and two ear cups.
void Headset(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF4FD0C0);
  cairo_set_line_width(cr, w * 0.09);
  cairo_arc(cr, w / 2, h * 0.55, w * 0.36, kPi, 2 * kPi);
  cairo_stroke(cr);
  RoundRect(cr, w * 0.08, h * 0.50, w * 0.22, h * 0.38, w * 0.06);
  RoundRect(cr, w * 0.70, h * 0.50, w * 0.22, h * 0.38, w * 0.06);
  cairo_fill(cr);
}

// A speaker with two sound waves.
void Speaker(cairo_t* cr, double w, double h) {
  Source(cr, 0xFFE6EDF3);
  cairo_move_to(cr, w * 0.10, h * 0.38);
  cairo_line_to(cr, w * 0.28, h * 0.38);
  cairo_line_to(cr, w * 0.50, h * 0.18);
  cairo_line_to(cr, w * 0.50, h * 0.82);
  cairo_line_to(cr, w * 0.28, h * 0.62);
  cairo_line_to(cr, w * 0.10, h * 0.62);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_line_width(cr, w * 0.07);
  for (double r : {0.18, 0.32}) {
    cairo_arc(cr, w * 0.50, h * 0.5, w * r, -kPi / 4, kPi / 4);
    cairo_stroke(cr);
  }
}

// A play triangle.
void Play(cairo_t* cr, double w, double h) {
  Source(cr, 0xFFF2FBFA);
  cairo_move_to(cr, w * 0.28, h * 0.18);
  cairo_line_to(cr, w * 0.82, h * 0.5);
  cairo_line_to(cr, w * 0.28, h * 0.82);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A slider's groove, its teal fill and its disabled groove: rounded bars the slider stretches.
std::function<void(cairo_t*, double, double)> Groove(std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  return [=](cairo_t* cr, double w, double h) { Plate(cr, w, h, h / 2, top, bottom, line); };
}

// The slider's thumb: a light rounded knob with a grip line.
void Thumb(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 4, 0xFFE6EDF3, 0xFFB8C4CF, 0xFF7D8C99);
  Source(cr, 0xFF1FA393);
  cairo_rectangle(cr, w / 2 - 1, h * 0.25, 2, h * 0.5);
  cairo_fill(cr);
}

// A chevron pointing up or down in the middle of the image.
void Chevron(cairo_t* cr, double w, double h, bool up, std::uint32_t colour) {
  const double half = std::min(w, h) * 0.22;
  const double cx = w / 2, cy = h / 2;
  Source(cr, colour);
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx - half, up ? cy + half / 2 : cy - half / 2);
  cairo_line_to(cr, cx, up ? cy - half / 2 : cy + half / 2);
  cairo_line_to(cr, cx + half, up ? cy + half / 2 : cy - half / 2);
  cairo_stroke(cr);
}

// A repeat button's face: a button plate with a chevron.
std::function<void(cairo_t*, double, double)> ArrowFace(Face f, bool up, std::uint32_t colour = 0xFFE6EDF3) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 4, f.top, f.bottom, f.line);
    Chevron(cr, w, h, up, colour);
  };
}

// The combo box's drop button content: a chevron alone.
std::function<void(cairo_t*, double, double)> DropChevron(bool up, std::uint32_t colour) {
  return [=](cairo_t* cr, double w, double h) { Chevron(cr, w, h, up, colour); };
}

// The combo box's label: a rounded field with a divider before the drop button (its right 26 pixels).
void ComboLabel(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 5, 0xFF2C3845, 0xFF232D38, 0xFF556677);
  Source(cr, 0xFF3E4C5A);
  cairo_rectangle(cr, w - 27, 5, 1, h - 10);
  cairo_fill(cr);
}

// The drop list's frame: a dark card whose bottom strip (6 pixels) is drawn apart.
void DropListBackground(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 6, 0xFF26313D, 0xFF1D2630, 0xFF4A5A6A);
}

// The highlight of the item under the pointer or the keys.
void ItemSelected(cairo_t* cr, double w, double h) { Plate(cr, w, h, 3, 0xFF1FA393, 0xFF178476, 0xFF1FA393); }

void ScrollBackground(cairo_t* cr, double w, double h) { Plate(cr, w, h, w / 2, 0xFF1A222B, 0xFF1A222B, 0xFF2C3845); }
void ScrollThumb(cairo_t* cr, double w, double h) { Plate(cr, w, h, w / 2, 0xFF6F8597, 0xFF556677, 0xFF6F8597); }

// A profile tile: a button face; the checked one carries a two-pixel accent ring, so that the picture
// on it keeps its contrast.
std::function<void(cairo_t*, double, double)> TileFace(Face f, bool checked) {
  return [f, checked](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 8, f.top, f.bottom, f.line);
    if (!checked) return;
    RoundRect(cr, 1.5, 1.5, w - 3, h - 3, 7);
    Source(cr, 0xFF4FD0C0);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
}

// Profile pictures, drawn in the accent colour on a transparent square, shown on a profile tile.
void GameIcon(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF4FD0C0);
  RoundRect(cr, w * 0.10, h * 0.30, w * 0.80, h * 0.40, h * 0.18);
  cairo_fill(cr);
  Source(cr, 0xFF1C2530);
  cairo_set_line_width(cr, w * 0.06);
  cairo_move_to(cr, w * 0.22, h * 0.50);
  cairo_line_to(cr, w * 0.38, h * 0.50);
  cairo_move_to(cr, w * 0.30, h * 0.42);
  cairo_line_to(cr, w * 0.30, h * 0.58);
  cairo_stroke(cr);
  for (const double x : {0.64, 0.76}) {
    cairo_arc(cr, w * x, h * (x < 0.7 ? 0.55 : 0.45), w * 0.045, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

void MovieIcon(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF4FD0C0);
  RoundRect(cr, w * 0.14, h * 0.22, w * 0.72, h * 0.56, w * 0.05);
  cairo_fill(cr);
  Source(cr, 0xFF1C2530);
  for (int i = 0; i < 5; ++i) {
    for (const double y : {0.27, 0.67}) {
      cairo_rectangle(cr, w * (0.19 + i * 0.135), h * y, w * 0.07, h * 0.06);
      cairo_fill(cr);
    }
  }
  Source(cr, 0xFFF2FBFA);
  cairo_move_to(cr, w * 0.44, h * 0.40);
  cairo_line_to(cr, w * 0.60, h * 0.50);
  cairo_line_to(cr, w * 0.44, h * 0.60);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void MusicIcon(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF4FD0C0);
  cairo_set_line_width(cr, w * 0.06);
  cairo_move_to(cr, w * 0.38, h * 0.72);
  cairo_line_to(cr, w * 0.38, h * 0.24);
  cairo_line_to(cr, w * 0.74, h * 0.16);
  cairo_line_to(cr, w * 0.74, h * 0.64);
  cairo_stroke(cr);
  cairo_arc(cr, w * 0.30, h * 0.72, w * 0.10, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, w * 0.66, h * 0.64, w * 0.10, 0, 2 * kPi);
  cairo_fill(cr);
}

void UserIcon(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF4FD0C0);
  cairo_arc(cr, w * 0.5, h * 0.34, w * 0.15, 0, 2 * kPi);
  cairo_fill(cr);
  cairo_arc(cr, w * 0.5, h * 0.86, w * 0.30, kPi, 2 * kPi);
  cairo_fill(cr);
}

// Three sliders: settings of the user's own.
void CustomIcon(cairo_t* cr, double w, double h) {
  cairo_set_line_width(cr, w * 0.05);
  for (int i = 0; i < 3; ++i) {
    const double x = w * (0.28 + i * 0.22);
    Source(cr, 0xFF8FA3B5);
    cairo_move_to(cr, x, h * 0.18);
    cairo_line_to(cr, x, h * 0.82);
    cairo_stroke(cr);
    Source(cr, 0xFF4FD0C0);
    RoundRect(cr, x - w * 0.08, h * (0.30 + 0.16 * ((i + 1) % 3)), w * 0.16, h * 0.10, w * 0.03);
    cairo_fill(cr);
  }
}

// Edit boxes, menus and the speaker room.
void TextBoxField(cairo_t* cr, double w, double h) { Plate(cr, w, h, 4, 0xFFE4EBF0, 0xFFF4F7F9, 0xFF4C6A80); }
void MenuBackground(cairo_t* cr, double w, double h) {
  cairo_rectangle(cr, 0, 0, w, h);
  Vertical(cr, h, 0xFF26323E, 0xFF1C2530);
  cairo_fill(cr);
}
void MenuHover(cairo_t* cr, double w, double h) { Plate(cr, w, h, 3, 0xFF1FA393, 0xFF168074, 0xFF4FD0C0); }
void MenuSeparator(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF3A4856);
  cairo_rectangle(cr, 0, h / 2 - 0.5, w, 1);
  cairo_fill(cr);
}
void MenuCheck(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF4FD0C0);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, w * 0.18, h * 0.55);
  cairo_line_to(cr, w * 0.42, h * 0.78);
  cairo_line_to(cr, w * 0.84, h * 0.24);
  cairo_stroke(cr);
}
void MenuArrow(cairo_t* cr, double w, double h) {
  Source(cr, 0xFF8FA3B5);
  cairo_move_to(cr, w * 0.25, h * 0.2);
  cairo_line_to(cr, w * 0.8, h * 0.5);
  cairo_line_to(cr, w * 0.25, h * 0.8);
  cairo_close_path(cr);
  cairo_fill(cr);
}
// The listening room fills the panel's background rectangle (the panel less 10 pixels a side); the
// rings lie at radius 1.0 and 0.38 of the placement square, 20 pixels inside the image.
std::function<void(cairo_t*, double, double)> Room(std::uint32_t floor, std::uint32_t ring) {
  return [=](cairo_t* cr, double w, double h) {
    const double c = w / 2, outer = (w - 40) / 2;
    cairo_arc(cr, c, h / 2, c - 1, 0, 2 * kPi);
    cairo_pattern_t* p = cairo_pattern_create_radial(c, h / 2, 0, c, h / 2, c);
    const Rgb a = Hex(floor);
    cairo_pattern_add_color_stop_rgba(p, 0, a.r * 1.25, a.g * 1.25, a.b * 1.25, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, a.r, a.g, a.b, 1);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_fill(cr);
    Source(cr, ring);
    cairo_set_line_width(cr, 1.2);
    for (double r : {outer, outer * 0.38}) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, c, h / 2, r, 0, 2 * kPi);
    }
    cairo_stroke(cr);
  };
}
std::function<void(cairo_t*, double, double)> Head(std::uint32_t face, std::uint32_t line) {
  return [=](cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * kPi);
    Source(cr, face);
    cairo_fill_preserve(cr);
    Source(cr, line);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    Source(cr, line);  // the nose, pointing ahead
    cairo_move_to(cr, w / 2 - 3, 3);
    cairo_line_to(cr, w / 2, 0.5);
    cairo_line_to(cr, w / 2 + 3, 3);
    cairo_fill(cr);
  };
}
// A speaker: a rounded box in its colour with a light cone pointing up (so that a turn shows).
std::function<void(cairo_t*, double, double)> SpeakerIcon(std::uint32_t colour) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 4, colour, colour, 0xFF1C2530);
    Source(cr, 0xFFF2F6F9);
    cairo_move_to(cr, w / 2, h * 0.2);
    cairo_line_to(cr, w * 0.76, h * 0.72);
    cairo_line_to(cr, w * 0.24, h * 0.72);
    cairo_close_path(cr);
    cairo_fill(cr);
  };
}

const std::vector<Image>& Images() {
  static const std::vector<Image> images = {
      {"window_background.png", 480, 320, Background},
      {"card.png", 210, 150, Card},
      {"button_normal.png", 96, 30, ButtonFace(kIdle)},
      {"button_over.png", 96, 30, ButtonFace(kOver)},
      {"button_down.png", 96, 30, ButtonFace(kDown)},
      {"button_disable.png", 96, 30, ButtonFace(kDisabled)},
      {"button_selected.png", 96, 30, ButtonFace(kOn)},
      {"check_off.png", 20, 20, CheckFace(kIdle, false)},
      {"check_off_over.png", 20, 20, CheckFace(kOver, false)},
      {"check_on.png", 20, 20, CheckFace(kOn, true)},
      {"check_on_over.png", 20, 20, CheckFace(kOnOver, true)},
      {"radio_off.png", 20, 20, RadioFace(kIdle, false)},
      {"radio_off_over.png", 20, 20, RadioFace(kOver, false)},
      {"radio_on.png", 20, 20, RadioFace(kOn, true)},
      {"radio_on_over.png", 20, 20, RadioFace(kOnOver, true)},
      {"icon_headset.png", 48, 48, Headset},
      {"icon_speaker.png", 18, 18, Speaker},
      {"icon_play.png", 14, 14, Play},
      {"slider_bar.png", 160, 6, Groove(0xFF161D24, 0xFF1E2731, 0xFF3A4856)},
      {"slider_fill.png", 158, 4, Groove(0xFF4FD0C0, 0xFF1FA393, 0xFF1FA393)},
      {"slider_bar_disable.png", 160, 6, Groove(0xFF272D33, 0xFF272D33, 0xFF343C44)},
      {"slider_thumb.png", 12, 18, Thumb},
      {"arrow_up.png", 24, 20, ArrowFace(kIdle, true)},
      {"arrow_up_over.png", 24, 20, ArrowFace(kOver, true)},
      {"arrow_up_down.png", 24, 20, ArrowFace(kDown, true)},
      {"arrow_up_disable.png", 24, 20, ArrowFace(kDisabled, true, 0xFF5A6670)},
      {"arrow_down.png", 24, 20, ArrowFace(kIdle, false)},
      {"arrow_down_over.png", 24, 20, ArrowFace(kOver, false)},
      {"arrow_down_down.png", 24, 20, ArrowFace(kDown, false)},
      {"arrow_down_disable.png", 24, 20, ArrowFace(kDisabled, false, 0xFF5A6670)},
      {"combo_label.png", 160, 26, ComboLabel},
      {"drop_normal.png", 16, 16, DropChevron(false, 0xFFB8C4CF)},
      {"drop_over.png", 16, 16, DropChevron(false, 0xFFF2F6F9)},
      {"drop_selected.png", 16, 16, DropChevron(true, 0xFF4FD0C0)},
      {"drop_disable.png", 16, 16, DropChevron(false, 0xFF5A6670)},
      {"droplist_background.png", 160, 140, DropListBackground},
      {"item_selected.png", 140, 22, ItemSelected},
      {"scroll_background.png", 8, 60, ScrollBackground},
      {"scroll_thumb.png", 8, 20, ScrollThumb},
      {"scroll_up.png", 8, 10, DropChevron(true, 0xFF8FA3B5)},
      {"scroll_down.png", 8, 10, DropChevron(false, 0xFF8FA3B5)},
      {"profile_tile.png", 72, 72, TileFace(kIdle, false)},
      {"profile_tile_over.png", 72, 72, TileFace(kOver, false)},
      {"profile_tile_on.png", 72, 72, TileFace(kIdle, true)},
      {"profile_tile_on_over.png", 72, 72, TileFace(kOver, true)},
      {"profile_game.png", 48, 48, GameIcon},
      {"profile_movie.png", 48, 48, MovieIcon},
      {"profile_music.png", 48, 48, MusicIcon},
      {"profile_user.png", 48, 48, UserIcon},
      {"profile_custom.png", 48, 48, CustomIcon},
      {"textbox_background.png", 160, 24, TextBoxField},
      {"menu_background.png", 120, 80, MenuBackground},
      {"menu_hover.png", 120, 24, MenuHover},
      {"menu_separator.png", 100, 6, MenuSeparator},
      {"menu_check.png", 12, 12, MenuCheck},
      {"menu_arrow.png", 8, 10, MenuArrow},
      {"speaker_room.png", 236, 236, Room(0xFF1E2A35, 0xFF3F5566)},
      {"speaker_room_disable.png", 236, 236, Room(0xFF262B30, 0xFF3A4046)},
      {"speaker_head.png", 26, 26, Head(0xFFD9E2E8, 0xFF4FD0C0)},
      {"speaker_head_disable.png", 26, 26, Head(0xFF59616B, 0xFF3C454E)},
      {"speaker_c.png", 22, 22, SpeakerIcon(0xFFE0664F)},
      {"speaker_l.png", 22, 22, SpeakerIcon(0xFF4F9FE0)},
      {"speaker_lb.png", 22, 22, SpeakerIcon(0xFF3DB37A)},
      {"speaker_ls.png", 22, 22, SpeakerIcon(0xFFD9A93A)},
      {"speaker_r.png", 22, 22, SpeakerIcon(0xFF9A63D0)},
      {"speaker_rb.png", 22, 22, SpeakerIcon(0xFF2BB8B8)},
      {"speaker_rs.png", 22, 22, SpeakerIcon(0xFFD872AC)},
      {"speaker_sw.png", 22, 22, SpeakerIcon(0xFF8C944A)},
      {"speaker_disable.png", 22, 22, SpeakerIcon(0xFF4A535C)},
  };
  return images;
}

bool Draw(const Image& image, const std::string& folder) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_t* cr = cairo_create(surface);
  image.draw(cr, image.width, image.height);
  cairo_destroy(cr);
  const std::string path = folder + "/" + image.file;
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "gen_panel_skin: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_panel_skin OUTPUT_FOLDER\n");
    return 2;
  }
  for (const Image& image : Images())
    if (!Draw(image, std::string(argv[1]) + "/Images")) return 1;
  return 0;
}
