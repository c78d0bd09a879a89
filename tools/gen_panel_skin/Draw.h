// The drawing helpers every image of the panel's skin is made with: colours, rounded plates, gradients,
// the faces of buttons, check boxes and radio buttons, grooves and chevrons. Each area of the skin
// draws its own images in a file of its own (ControlImages.cpp, ProfileImages.cpp, ...) and lists them
// through an Add...Images function that main.cpp calls.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace panelskin {

constexpr double kPi = 3.14159265358979;

struct Rgb {
  double r, g, b, a = 1.0;
};

inline Rgb Hex(std::uint32_t argb) {
  return Rgb{((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, (argb >> 24) / 255.0};
}

inline void Source(cairo_t* cr, std::uint32_t argb) {
  const Rgb c = Hex(argb);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

inline void RoundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

// A vertical gradient from `top` to `bottom` as the current source.
inline void Vertical(cairo_t* cr, double height, std::uint32_t top, std::uint32_t bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, height);
  const Rgb a = Hex(top), b = Hex(bottom);
  cairo_pattern_add_color_stop_rgba(p, 0, a.r, a.g, a.b, a.a);
  cairo_pattern_add_color_stop_rgba(p, 1, b.r, b.g, b.b, b.a);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

// A rounded plate: gradient fill and a one-pixel outline.
inline void Plate(cairo_t* cr, double w, double h, double radius, std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  RoundRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
  Vertical(cr, h, top, bottom);
  cairo_fill_preserve(cr);
  Source(cr, line);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}


using DrawFn = std::function<void(cairo_t*, double, double)>;

struct Image {
  const char* file;
  int width, height;
  DrawFn draw;
};

// Button faces: idle, pointer over, pressed, disabled, and the selected (on) state.
struct Face {
  std::uint32_t top, bottom, line;
};
constexpr Face kIdle{0xFF3B4A5A, 0xFF2C3845, 0xFF556677};
constexpr Face kOver{0xFF46596C, 0xFF354454, 0xFF6F8597};
constexpr Face kDown{0xFF232D38, 0xFF2B3744, 0xFF4A5A6A};
constexpr Face kDisabled{0xFF303840, 0xFF2A3138, 0xFF3C454E};
// The selected faces carry light text: dark enough a teal for 4.5:1.
constexpr Face kOn{0xFF168275, 0xFF0F665C, 0xFF4FD0C0};
constexpr Face kOnOver{0xFF198D80, 0xFF116C62, 0xFF70E0D2};

inline DrawFn ButtonFace(Face f) {
  return [f](cairo_t* cr, double w, double h) { Plate(cr, w, h, 6, f.top, f.bottom, f.line); };
}

inline DrawFn CheckFace(Face f, bool tick) {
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

inline DrawFn RadioFace(Face f, bool dot) {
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


// A slider's groove, its teal fill and its disabled groove: rounded bars the slider stretches.
inline DrawFn Groove(std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  return [=](cairo_t* cr, double w, double h) { Plate(cr, w, h, h / 2, top, bottom, line); };
}
// A chevron pointing up or down in the middle of the image.
inline void Chevron(cairo_t* cr, double w, double h, bool up, std::uint32_t colour) {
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
inline DrawFn ArrowFace(Face f, bool up, std::uint32_t colour = 0xFFE6EDF3) {
  return [=](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 4, f.top, f.bottom, f.line);
    Chevron(cr, w, h, up, colour);
  };
}

// The combo box's drop button content: a chevron alone.
inline DrawFn DropChevron(bool up, std::uint32_t colour) {
  return [=](cairo_t* cr, double w, double h) { Chevron(cr, w, h, up, colour); };
}

// The images of each area of the skin, appended in their order.
void AddControlImages(std::vector<Image>& images);
void AddProfileImages(std::vector<Image>& images);
void AddTextMenuSpeakerImages(std::vector<Image>& images);
void AddStatusImages(std::vector<Image>& images);
void AddGainImages(std::vector<Image>& images);
void AddEffectImages(std::vector<Image>& images);
void AddSurroundImages(std::vector<Image>& images);
void AddDeviceWindowImages(std::vector<Image>& images);
void AddDevicePanelImages(std::vector<Image>& images);
// Writes the notification-area icon SKIN_FOLDER/Main/SystemTray.ico; false when it cannot.
bool WriteShellIcons(const std::string& skinFolder);
void AddTuningImages(std::vector<Image>& images);

}  // namespace panelskin
