// Draws the images of the panel's skin "Panorel": a dark slate headset panel with teal accents. Every
// image is made here with cairo (gradients, rounded plates, simple icons); nothing is copied from any
// other skin. Deterministic: the same program writes the same files.
//
//   gen_panel_skin OUTPUT_FOLDER     (the images go into OUTPUT_FOLDER/Images)

#include <cairo.h>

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
      {"profile_tile.png", 72, 72, TileFace(kIdle, false)},
      {"profile_tile_over.png", 72, 72, TileFace(kOver, false)},
      {"profile_tile_on.png", 72, 72, TileFace(kIdle, true)},
      {"profile_tile_on_over.png", 72, 72, TileFace(kOver, true)},
      {"profile_game.png", 48, 48, GameIcon},
      {"profile_movie.png", 48, 48, MovieIcon},
      {"profile_music.png", 48, 48, MusicIcon},
      {"profile_user.png", 48, 48, UserIcon},
      {"profile_custom.png", 48, 48, CustomIcon},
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
