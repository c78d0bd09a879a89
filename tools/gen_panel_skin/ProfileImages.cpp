// The profile list's tiles and pictures.

#include "Draw.h"

namespace panelskin {
namespace {

// A profile tile: a button face over a clear band where the profile's name is written (two lines of
// the tile's text, which the "ProfileItem" style's padding keeps in the band); the checked one carries
// a two-pixel accent ring, so that the picture on it keeps its contrast.
constexpr double kTilePlate = 52;  // the face's height; the band below it holds the name
constexpr double kPicture = 40;    // a picture's side, at the top of its image

DrawFn TileFace(Face f, bool checked) {
  return [f, checked](cairo_t* cr, double w, double) {
    Plate(cr, w, kTilePlate, 8, f.top, f.bottom, f.line);
    if (!checked) return;
    RoundRect(cr, 1.5, 1.5, w - 3, kTilePlate - 3, 7);
    Source(cr, 0xFF4FD0C0);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
}

// A picture in the top square of a taller clear image: the tile centres the image on the whole tile,
// which puts the picture in the middle of the face above the name band.
DrawFn OnFace(void (*picture)(cairo_t*, double, double)) {
  return [picture](cairo_t* cr, double, double) { picture(cr, kPicture, kPicture); };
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

}  // namespace

void AddProfileImages(std::vector<Image>& images) {
  images.insert(images.end(), {
    {"profile_tile.png", 72, 82, TileFace(kIdle, false)},
    {"profile_tile_over.png", 72, 82, TileFace(kOver, false)},
    {"profile_tile_on.png", 72, 82, TileFace(kIdle, true)},
    {"profile_tile_on_over.png", 72, 82, TileFace(kOver, true)},
    // 82 - 71 + 1 = 2 x 6: the picture's middle at 6 + 20 = 26, the face's.
    {"profile_game.png", 40, 71, OnFace(GameIcon)},
    {"profile_movie.png", 40, 71, OnFace(MovieIcon)},
    {"profile_music.png", 40, 71, OnFace(MusicIcon)},
    {"profile_user.png", 40, 71, OnFace(UserIcon)},
    {"profile_custom.png", 40, 71, OnFace(CustomIcon)},
  });
}

}  // namespace panelskin
