// The edit box's field, the menu's background, hover, separator, check and sub-menu arrow, and the
// speaker panel's room, listener and speakers (with their disabled forms).

#include "Draw.h"

namespace panelskin {
namespace {

void TextBoxField(cairo_t* cr, double w, double h) { Plate(cr, w, h, 4, 0xFFE4EBF0, 0xFFF4F7F9, 0xFF4C6A80); }
void MenuBackground(cairo_t* cr, double w, double h) {
  cairo_rectangle(cr, 0, 0, w, h);
  Vertical(cr, h, 0xFF26323E, 0xFF1C2530);
  cairo_fill(cr);
}
void MenuHover(cairo_t* cr, double w, double h) { Plate(cr, w, h, 3, kOn.top, kOn.bottom, kOn.line); }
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

// The subwoofer: a smaller round cabinet with its cone seen from above, so that it lies beside the
// centre speaker (15 degrees apart at the default distance) without covering it.
std::function<void(cairo_t*, double, double)> WooferIcon(std::uint32_t colour) {
  return [=](cairo_t* cr, double w, double h) {
    cairo_arc(cr, w / 2, h / 2, w / 2 - 0.5, 0, 2 * kPi);
    Source(cr, colour);
    cairo_fill_preserve(cr);
    Source(cr, 0xFF1C2530);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2, h / 2, w * 0.22, 0, 2 * kPi);
    Source(cr, 0xFFF2F6F9);
    cairo_fill(cr);
  };
}

}  // namespace

void AddTextMenuSpeakerImages(std::vector<Image>& images) {
  const std::vector<Image> mine = {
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
      // The room's speakers, smaller than the diagrams' so that neighbours at the default angles do not
      // overlap; the subwoofer smallest.
      {"room_speaker_c.png", 18, 18, SpeakerIcon(0xFFE0664F)},
      {"room_speaker_l.png", 18, 18, SpeakerIcon(0xFF4F9FE0)},
      {"room_speaker_lb.png", 18, 18, SpeakerIcon(0xFF3DB37A)},
      {"room_speaker_ls.png", 18, 18, SpeakerIcon(0xFFD9A93A)},
      {"room_speaker_r.png", 18, 18, SpeakerIcon(0xFF9A63D0)},
      {"room_speaker_rb.png", 18, 18, SpeakerIcon(0xFF2BB8B8)},
      {"room_speaker_rs.png", 18, 18, SpeakerIcon(0xFFD872AC)},
      {"room_speaker_sw.png", 12, 12, WooferIcon(0xFF8C944A)},
      {"room_speaker_disable.png", 18, 18, SpeakerIcon(0xFF4A535C)},
      {"room_speaker_sw_disable.png", 12, 12, WooferIcon(0xFF4A535C)},
  };
  images.insert(images.end(), mine.begin(), mine.end());
}

}  // namespace panelskin
