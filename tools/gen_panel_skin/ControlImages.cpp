// The window, card, icon and control images: buttons, check boxes, radio buttons, sliders, repeat
// arrows, the combo box and its drop list.

#include "Draw.h"

namespace panelskin {
namespace {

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


// The slider's thumb: a light rounded knob with a grip line.
void Thumb(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 4, 0xFFE6EDF3, 0xFFB8C4CF, 0xFF7D8C99);
  Source(cr, 0xFF1FA393);
  cairo_rectangle(cr, w / 2 - 1, h * 0.25, 2, h * 0.5);
  cairo_fill(cr);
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
void ItemSelected(cairo_t* cr, double w, double h) { Plate(cr, w, h, 3, kOn.top, kOn.bottom, kOn.top); }

void ScrollBackground(cairo_t* cr, double w, double h) { Plate(cr, w, h, w / 2, 0xFF1A222B, 0xFF1A222B, 0xFF2C3845); }
void ScrollThumb(cairo_t* cr, double w, double h) { Plate(cr, w, h, w / 2, 0xFF6F8597, 0xFF556677, 0xFF6F8597); }

}  // namespace

void AddControlImages(std::vector<Image>& images) {
  images.insert(images.end(), {
    {"window_background.png", 480, 320, Background},
    {"card.png", 210, 150, Card},
    {"button_normal.png", 96, 30, ButtonFace(kIdle)},
    {"button_over.png", 96, 30, ButtonFace(kOver)},
    {"button_down.png", 96, 30, ButtonFace(kDown)},
    {"button_disable.png", 96, 30, ButtonFace(kDisabled)},
    {"button_selected.png", 96, 30, ButtonFace(kOn)},
    {"button_selected_over.png", 96, 30, ButtonFace(kOnOver)},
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
  });
}

}  // namespace panelskin
