// The images of the tuning panels (equaliser, karaoke, bass management, level effects): the
// equaliser's upright band slider, the cards of their sections, the dark field of their value boxes
// (its digits stay legible when the effect is off and the box is drawn faded) and the
// bass-management plan of the room with its small and large speakers and the subwoofer.

#include "Draw.h"

namespace panelskin {
namespace {

constexpr std::uint32_t kAccent = 0xFF4FD0C0;
constexpr std::uint32_t kMuted = 0xFF6F8597;

void Card(cairo_t* cr, double w, double h) { Plate(cr, w, h, 10, 0xFF253140, 0xFF1C2530, 0xFF34424F); }
void ValueField(cairo_t* cr, double w, double h) { Plate(cr, w, h, 4, 0xFF11181F, 0xFF18212A, 0xFF4C6A80); }

// The band slider's groove and fill: upright rounded bars.
DrawFn UprightGroove(std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  return [=](cairo_t* cr, double w, double h) { Plate(cr, w, h, w / 2, top, bottom, line); };
}

// The band slider's knob: a light bar across the groove with a teal notch.
void BandThumb(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 3, 0xFFE6EDF3, 0xFFB8C4CF, 0xFF7D8C99);
  Source(cr, 0xFF1FA393);
  cairo_rectangle(cr, w * 0.25, h / 2 - 1, w * 0.5, 2);
  cairo_fill(cr);
}

// The room seen from above: a dark floor with the listener in the middle.
void Room(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 12, 0xFF1B232C, 0xFF161D24, 0xFF2C3845);
  cairo_arc(cr, w / 2, h / 2 + 8, 13, 0, 2 * kPi);
  Source(cr, 0xFF8FA3B5);
  cairo_fill(cr);
  cairo_move_to(cr, w / 2 - 5, h / 2 - 3);
  cairo_line_to(cr, w / 2, h / 2 - 10);
  cairo_line_to(cr, w / 2 + 5, h / 2 - 3);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A loudspeaker from the front: a box with a woofer cone and a tweeter; large ones are teal.
DrawFn Speaker(std::uint32_t body, std::uint32_t cone) {
  return [=](cairo_t* cr, double w, double h) {
    RoundRect(cr, 1, 1, w - 2, h - 2, 4);
    Source(cr, body);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h * 0.66, w * 0.3, 0, 2 * kPi);
    Source(cr, cone);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h * 0.24, w * 0.12, 0, 2 * kPi);
    cairo_fill(cr);
  };
}

// The subwoofer: a wide box with one big cone.
void Woofer(cairo_t* cr, double w, double h) {
  RoundRect(cr, 1, 1, w - 2, h - 2, 4);
  Source(cr, kMuted);
  cairo_fill(cr);
  cairo_arc(cr, w / 2, h / 2, h * 0.34, 0, 2 * kPi);
  Source(cr, 0xFF1B232C);
  cairo_fill(cr);
  cairo_arc(cr, w / 2, h / 2, h * 0.12, 0, 2 * kPi);
  Source(cr, kAccent);
  cairo_fill(cr);
}

}  // namespace

void AddTuningImages(std::vector<Image>& images) {
  images.insert(images.end(), {
    {"band_bar.png", 6, 160, UprightGroove(0xFF161D24, 0xFF1E2731, 0xFF3A4856)},
    {"band_fill.png", 4, 158, UprightGroove(0xFF4FD0C0, 0xFF1FA393, 0xFF1FA393)},
    {"band_bar_disable.png", 6, 160, UprightGroove(0xFF272D33, 0xFF272D33, 0xFF343C44)},
    {"band_thumb.png", 18, 12, BandThumb},
    {"effect_card_112.png", 488, 112, Card},
    {"effect_card_80.png", 488, 80, Card},
    {"value_field.png", 56, 24, ValueField},
    {"gravelo_room.png", 220, 220, Room},
    {"gravelo_small.png", 24, 30, Speaker(kMuted, 0xFF1B232C)},
    {"gravelo_large.png", 34, 42, Speaker(kAccent, 0xFF16554E)},
    {"gravelo_woofer.png", 34, 30, Woofer},
  });
}

}  // namespace panelskin
