// The gain-control panel's picture: a microphone beside a level that rises and is held.

#include "Draw.h"

namespace panelskin {
namespace {

void GainIcon(cairo_t* cr, double w, double h) {
  // The microphone: a rounded capsule on a stand.
  Source(cr, 0xFF4FD0C0);
  RoundRect(cr, w * 0.12, h * 0.12, w * 0.26, h * 0.46, w * 0.13);
  cairo_fill(cr);
  cairo_set_line_width(cr, w * 0.06);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_arc(cr, w * 0.25, h * 0.42, w * 0.20, 0, kPi);
  cairo_stroke(cr);
  cairo_move_to(cr, w * 0.25, h * 0.62);
  cairo_line_to(cr, w * 0.25, h * 0.82);
  cairo_move_to(cr, w * 0.14, h * 0.86);
  cairo_line_to(cr, w * 0.36, h * 0.86);
  cairo_stroke(cr);
  // The level: bars that rise, then stay at one height.
  const double heights[] = {0.30, 0.50, 0.62, 0.62, 0.62};
  for (int i = 0; i < 5; ++i) {
    const double bar = h * heights[i];
    Source(cr, i < 2 ? 0xFF8FA3B5 : 0xFF4FD0C0);
    RoundRect(cr, w * (0.52 + i * 0.095), h * 0.86 - bar, w * 0.06, bar, w * 0.02);
    cairo_fill(cr);
  }
}

}  // namespace

void AddGainImages(std::vector<Image>& images) { images.push_back({"icon_agc.png", 32, 32, GainIcon}); }

}  // namespace panelskin
