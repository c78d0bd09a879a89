// The surround panels' images: the speaker-test icons (a loudspeaker on a plate, teal while its
// channel plays), the headphone and speaker surround diagrams in an on and an off form, and the
// up-mixers' fan, which the panel clips to a sector from its bottom centre.

#include "Draw.h"

namespace panelskin {
namespace {

constexpr std::uint32_t kAccent = 0xFF4FD0C0;
constexpr std::uint32_t kInk = 0xFFE6EDF3;
constexpr std::uint32_t kMuted = 0xFF6F8597;
constexpr std::uint32_t kFaint = 0xFF3E4C5A;
constexpr std::uint32_t kStageTop = 0xFF1B232C;
constexpr std::uint32_t kStageBottom = 0xFF161D24;
constexpr std::uint32_t kStageLine = 0xFF2C3845;

void Fill(cairo_t* cr, std::uint32_t colour) {
  Source(cr, colour);
  cairo_fill(cr);
}

void Line(cairo_t* cr, std::uint32_t colour, double width) {
  Source(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// A loudspeaker from the front at (x, y): a rounded box, a cone and a tweeter.
void Loudspeaker(cairo_t* cr, double x, double y, double size, std::uint32_t body, std::uint32_t cone) {
  RoundRect(cr, x - size * 0.38, y - size * 0.5, size * 0.76, size, size * 0.12);
  Fill(cr, body);
  cairo_arc(cr, x, y + size * 0.14, size * 0.24, 0, 2 * kPi);
  Fill(cr, cone);
  cairo_arc(cr, x, y - size * 0.28, size * 0.09, 0, 2 * kPi);
  Fill(cr, cone);
}

// The speaker-test icon: a plate (teal while playing) with a loudspeaker on it.
DrawFn SpeakerIcon(Face face, bool playing) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 6, face.top, face.bottom, face.line);
    Loudspeaker(cr, w / 2, h / 2, h * 0.62, playing ? 0xFF0F4F48 : 0xFF1B232C, playing ? kInk : kMuted);
  };
}

// The listener seen from above with headphones, eight virtual speakers around (teal when on).
DrawFn HeadphoneRoom(bool on) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 8, kStageTop, kStageBottom, kStageLine);
    const double cx = w / 2, cy = h / 2, r = h * 0.36;
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    Line(cr, on ? 0xFF1F6F66 : kFaint, 1.5);
    for (int i = 0; i < 8; ++i) {
      const double a = i * kPi / 4;
      cairo_arc(cr, cx + r * std::sin(a), cy - r * std::cos(a), h * 0.05, 0, 2 * kPi);
      Fill(cr, on ? kAccent : kMuted);
    }
    cairo_arc(cr, cx, cy, h * 0.1, 0, 2 * kPi);
    Fill(cr, kInk);
    cairo_move_to(cr, cx - h * 0.14, cy);
    cairo_line_to(cr, cx + h * 0.14, cy);
    Line(cr, on ? kAccent : kMuted, h * 0.03);
    for (const double side : {-1.0, 1.0}) {
      RoundRect(cr, cx + side * h * 0.14 - h * 0.035, cy - h * 0.06, h * 0.07, h * 0.12, h * 0.02);
      Fill(cr, on ? kAccent : kMuted);
    }
  };
}

// Two real speakers in front of the listener and the wide field they make (teal arcs when on).
DrawFn SpeakerField(bool on) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 8, kStageTop, kStageBottom, kStageLine);
    const double cx = w / 2, cy = h * 0.78;
    for (int ring = 1; ring <= 3; ++ring) {
      cairo_arc(cr, cx, cy, h * 0.2 * ring, -kPi * 0.92, -kPi * 0.08);
      Line(cr, on ? kAccent : kFaint, 1.5);
    }
    Loudspeaker(cr, cx - w * 0.2, h * 0.3, h * 0.26, kMuted, kStageTop);
    Loudspeaker(cr, cx + w * 0.2, h * 0.3, h * 0.26, kMuted, kStageTop);
    cairo_arc(cr, cx, cy, h * 0.09, 0, 2 * kPi);
    Fill(cr, kInk);
  };
}

// The up-mixer's fan: a half disc of teal fading outward from the bottom centre.
void Fan(cairo_t* cr, double w, double h) {
  cairo_pattern_t* p = cairo_pattern_create_radial(w / 2, h, 0, w / 2, h, h);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.31, 0.82, 0.75, 0.85);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.31, 0.82, 0.75, 0.15);
  cairo_move_to(cr, w / 2, h);
  cairo_arc(cr, w / 2, h, h, kPi, 2 * kPi);
  cairo_close_path(cr);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

}  // namespace

void AddSurroundImages(std::vector<Image>& images) {
  const std::vector<Image> mine = {
      {"surround_speaker.png", 34, 34, SpeakerIcon(kIdle, false)},
      {"surround_speaker_over.png", 34, 34, SpeakerIcon(kOver, false)},
      {"surround_speaker_on.png", 34, 34, SpeakerIcon(kOn, true)},
      {"surround_speaker_on_over.png", 34, 34, SpeakerIcon(kOnOver, true)},
      {"surround_hp_on.png", 220, 120, HeadphoneRoom(true)},
      {"surround_hp_off.png", 220, 120, HeadphoneRoom(false)},
      {"surround_spk_on.png", 220, 120, SpeakerField(true)},
      {"surround_spk_off.png", 220, 120, SpeakerField(false)},
      {"upmix_fan.png", 200, 100, Fan},
  };
  images.insert(images.end(), mine.begin(), mine.end());
}

}  // namespace panelskin
