// The side panels' and message dialogs' images: the profile list's scroll buttons, the status panel's
// effect tag plate, its tray and mark, and the message box's three icons.

#include "Draw.h"

namespace panelskin {
namespace {

// A chevron pointing left or right in the middle of the image.
void SideChevron(cairo_t* cr, double w, double h, bool left, std::uint32_t colour) {
  const double half = std::min(w, h) * 0.24;
  const double cx = w / 2, cy = h / 2;
  Source(cr, colour);
  cairo_set_line_width(cr, 2.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, left ? cx + half / 2 : cx - half / 2, cy - half);
  cairo_line_to(cr, left ? cx - half / 2 : cx + half / 2, cy);
  cairo_line_to(cr, left ? cx + half / 2 : cx - half / 2, cy + half);
  cairo_stroke(cr);
}

// The profile list's page buttons: a tall plate with a chevron; the disabled one shows a dim chevron.
DrawFn PageFace(Face f, bool left, std::uint32_t chevron) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 6, f.top, f.bottom, f.line);
    SideChevron(cr, w, h, left, chevron);
  };
}

// An effect tag's plate: near black with a teal rim, under light teal text while the effect is on;
// the control draws plate and text fainter while it is off. Both stand out from the tray.
void TagPlate(cairo_t* cr, double w, double h) { Plate(cr, w, h, 3, 0xFF0D171B, 0xFF0B1418, 0xFF3FB5A8); }

// The tray the tags lie on: darker than the card, so that the faint "off" tags still read.
void TagTray(cairo_t* cr, double w, double h) { Plate(cr, w, h, 6, 0xFF0A0E12, 0xFF0A0E12, 0xFF2A3542); }

// The round face of a message icon with its outline.
void Disc(cairo_t* cr, double w, double h, std::uint32_t fill, std::uint32_t line) {
  cairo_arc(cr, w / 2, h / 2, w / 2 - 1.5, 0, 2 * kPi);
  Source(cr, fill);
  cairo_fill_preserve(cr);
  Source(cr, line);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// An error: a red disc with a white cross.
void ErrorIcon(cairo_t* cr, double w, double h) {
  Disc(cr, w, h, 0xFFC8454A, 0xFFE7787C);
  Source(cr, 0xFFFFFFFF);
  cairo_set_line_width(cr, w * 0.10);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const double s : {1.0, -1.0}) {
    cairo_move_to(cr, w * 0.5 - w * 0.17, h * 0.5 - s * h * 0.17);
    cairo_line_to(cr, w * 0.5 + w * 0.17, h * 0.5 + s * h * 0.17);
  }
  cairo_stroke(cr);
}

// A warning: an amber triangle with a dark exclamation mark.
void WarningIcon(cairo_t* cr, double w, double h) {
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_move_to(cr, w * 0.5, h * 0.07);
  cairo_line_to(cr, w * 0.95, h * 0.90);
  cairo_line_to(cr, w * 0.05, h * 0.90);
  cairo_close_path(cr);
  Source(cr, 0xFFE0A63A);
  cairo_fill_preserve(cr);
  Source(cr, 0xFFF2C66E);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  Source(cr, 0xFF1C2530);
  RoundRect(cr, w * 0.455, h * 0.34, w * 0.09, h * 0.33, w * 0.04);
  cairo_fill(cr);
  cairo_arc(cr, w * 0.5, h * 0.77, w * 0.055, 0, 2 * kPi);
  cairo_fill(cr);
}

// A question or information: a teal disc with a white "i".
void ConfirmIcon(cairo_t* cr, double w, double h) {
  Disc(cr, w, h, 0xFF1FA393, 0xFF4FD0C0);
  Source(cr, 0xFFFFFFFF);
  cairo_arc(cr, w * 0.5, h * 0.29, w * 0.065, 0, 2 * kPi);
  cairo_fill(cr);
  RoundRect(cr, w * 0.445, h * 0.42, w * 0.11, h * 0.36, w * 0.04);
  cairo_fill(cr);
}

}  // namespace

void AddStatusImages(std::vector<Image>& images) {
  images.insert(images.end(), {
    {"page_left.png", 22, 52, PageFace(kIdle, true, 0xFFE6EDF3)},
    {"page_left_over.png", 22, 52, PageFace(kOver, true, 0xFFF2F6F9)},
    {"page_left_down.png", 22, 52, PageFace(kDown, true, 0xFFE6EDF3)},
    {"page_left_disable.png", 22, 52, PageFace(kDisabled, true, 0xFF56626E)},
    {"page_right.png", 22, 52, PageFace(kIdle, false, 0xFFE6EDF3)},
    {"page_right_over.png", 22, 52, PageFace(kOver, false, 0xFFF2F6F9)},
    {"page_right_down.png", 22, 52, PageFace(kDown, false, 0xFFE6EDF3)},
    {"page_right_disable.png", 22, 52, PageFace(kDisabled, false, 0xFF56626E)},
    {"status_tag.png", 34, 15, TagPlate},
    {"status_tray.png", 372, 52, TagTray},
    {"message_error.png", 40, 40, ErrorIcon},
    {"message_warning.png", 40, 40, WarningIcon},
    {"message_confirm.png", 40, 40, ConfirmIcon},
  });
}

}  // namespace panelskin
