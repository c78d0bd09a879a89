// The device panels' images: the cards of the level groups and panels, the vertical level slider, the
// balance lock, the speaker room with its speakers (idle, pointed at, playing) and the pictures of
// the current sampling rate and bit depth.

#include <string>

#include "Draw.h"

namespace panelskin {
namespace {

constexpr std::uint32_t kAccent = 0xFF4FD0C0;
constexpr std::uint32_t kAccentDark = 0xFF1FA393;
constexpr std::uint32_t kInk = 0xFFE6EDF3;
constexpr std::uint32_t kMuted = 0xFF8FA3B5;

// A card of the size it is shown at (a stretched card would stretch its corners).
void DeviceCard(cairo_t* cr, double w, double h) { Plate(cr, w, h, 10, 0xFF253140, 0xFF1C2530, 0xFF34424F); }

// An upright groove: its ends rounded by half its width.
DrawFn UprightGroove(std::uint32_t top, std::uint32_t bottom, std::uint32_t line) {
  return [=](cairo_t* cr, double w, double h) { Plate(cr, w, h, w / 2, top, bottom, line); };
}

// The vertical slider's thumb: a light knob lying across the groove, with a teal grip line.
void VerticalThumb(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 4, 0xFFE6EDF3, 0xFFB8C4CF, 0xFF7D8C99);
  Source(cr, kAccentDark);
  cairo_rectangle(cr, w * 0.25, h / 2 - 1, w * 0.5, 2);
  cairo_fill(cr);
}

// The balance lock: a chain of two links, joined (teal) when the pair is locked, apart when not.
DrawFn LockFace(Face f, bool locked) {
  return [f, locked](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 4, f.top, f.bottom, f.line);
    Source(cr, locked ? 0xFFF2FBFA : kMuted);
    cairo_set_line_width(cr, 1.6);
    const double gap = locked ? 0 : w * 0.08;
    RoundRect(cr, w * 0.16 - gap, h * 0.36, w * 0.38, h * 0.28, h * 0.14);
    RoundRect(cr, w * 0.46 + gap, h * 0.36, w * 0.38, h * 0.28, h * 0.14);
    cairo_stroke(cr);
  };
}

// The room of the speaker test: a floor of rings around the listener, seen from above.
void Room(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 12, 0xFF1F2934, 0xFF18202A, 0xFF34424F);
  const double cx = w / 2, cy = h / 2;
  cairo_set_line_width(cr, 1);
  for (const double r : {0.22, 0.36}) {
    cairo_arc(cr, cx, cy, h * r, 0, 2 * kPi);
    Source(cr, 0x5534424F);
    cairo_stroke(cr);
  }
  // The listener: a head with its nose to the front (up) and two ears.
  cairo_arc(cr, cx, cy, h * 0.08, 0, 2 * kPi);
  Source(cr, 0xFF3B4A5A);
  cairo_fill_preserve(cr);
  Source(cr, kMuted);
  cairo_stroke(cr);
  cairo_move_to(cr, cx - h * 0.03, cy - h * 0.075);
  cairo_line_to(cr, cx, cy - h * 0.11);
  cairo_line_to(cr, cx + h * 0.03, cy - h * 0.075);
  cairo_close_path(cr);
  cairo_fill(cr);
  for (const double side : {-1.0, 1.0}) {
    cairo_arc(cr, cx + side * h * 0.085, cy, h * 0.022, 0, 2 * kPi);
    cairo_fill(cr);
  }
}

// A speaker seen from the front: a cabinet with a tweeter and a cone; playing, the cone glows teal
// and the cabinet has an accent ring. The subwoofer is one large cone.
DrawFn SpeakerFace(Face f, bool playing, bool woofer) {
  return [f, playing, woofer](cairo_t* cr, double w, double h) {
    Plate(cr, w, h, 5, f.top, f.bottom, playing ? kAccent : f.line);
    const std::uint32_t cone = playing ? kAccent : kMuted;
    cairo_set_line_width(cr, 1.4);
    if (woofer) {
      cairo_arc(cr, w / 2, h / 2, w * 0.32, 0, 2 * kPi);
      Source(cr, cone);
      cairo_stroke(cr);
      cairo_arc(cr, w / 2, h / 2, w * 0.12, 0, 2 * kPi);
      cairo_fill(cr);
      return;
    }
    cairo_arc(cr, w / 2, h * 0.27, w * 0.09, 0, 2 * kPi);
    Source(cr, cone);
    cairo_fill(cr);
    cairo_arc(cr, w / 2, h * 0.64, w * 0.24, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2, h * 0.64, w * 0.08, 0, 2 * kPi);
    cairo_fill(cr);
  };
}

// A frame for the format pictures.
void PictureFrame(cairo_t* cr, double w, double h) {
  Plate(cr, w, h, 6, 0xFF1A222B, 0xFF161D24, 0xFF2C3845);
  Source(cr, 0x3334424F);
  cairo_set_line_width(cr, 1);
  for (int i = 1; i < 4; ++i) {
    cairo_move_to(cr, 8, h * i / 4 + 0.5);
    cairo_line_to(cr, w - 8, h * i / 4 + 0.5);
  }
  cairo_stroke(cr);
}

// The current sampling rate: one period of a wave with its samples; the higher the rate, the denser
// the samples.
DrawFn RatePicture(int samples) {
  return [samples](cairo_t* cr, double w, double h) {
    PictureFrame(cr, w, h);
    const double left = 10, right = w - 10, mid = h / 2, amplitude = h * 0.34;
    const auto y = [&](double t) { return mid - amplitude * std::sin(2 * kPi * t); };
    Source(cr, 0x884FD0C0);
    cairo_set_line_width(cr, 1.2);
    for (int i = 0; i <= 80; ++i) {
      const double t = i / 80.0;
      if (i == 0) cairo_move_to(cr, left + (right - left) * t, y(t));
      else cairo_line_to(cr, left + (right - left) * t, y(t));
    }
    cairo_stroke(cr);
    Source(cr, kInk);
    for (int i = 0; i <= samples; ++i) {
      const double t = static_cast<double>(i) / samples;
      const double x = left + (right - left) * t;
      cairo_move_to(cr, x, mid);
      cairo_line_to(cr, x, y(t));
      cairo_stroke(cr);
      cairo_arc(cr, x, y(t), samples > 40 ? 1.0 : 1.8, 0, 2 * kPi);
      cairo_fill(cr);
    }
  };
}

// The current bit depth: a rising ramp held to its quantisation steps; the deeper, the finer.
DrawFn DepthPicture(int steps) {
  return [steps](cairo_t* cr, double w, double h) {
    PictureFrame(cr, w, h);
    const double left = 10, right = w - 10, bottom = h - 8, top = 8;
    Source(cr, 0x884FD0C0);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, left, bottom);
    cairo_line_to(cr, right, top);
    cairo_stroke(cr);
    Source(cr, kAccent);
    const double stepWidth = (right - left) / steps, stepHeight = (bottom - top) / steps;
    cairo_move_to(cr, left, bottom);
    for (int i = 0; i < steps; ++i) {
      cairo_line_to(cr, left + stepWidth * (i + 1), bottom - stepHeight * i);
      cairo_line_to(cr, left + stepWidth * (i + 1), bottom - stepHeight * (i + 1));
    }
    cairo_stroke(cr);
  };
}

// The cards of the panels, each at the size it is shown at.
struct CardSize {
  int width, height;
};
constexpr CardSize kCards[] = {{210, 308}, {92, 280}, {98, 280}, {260, 308}, {236, 308}, {300, 308}, {196, 308}};

// The well the speaker panel's channel cards lie on: a shade darker than the panel, no border, so that
// the cards drawn to its middle (fewer channels) read as centred in it.
void Well(cairo_t* cr, double w, double h) {
  RoundRect(cr, 0, 0, w, h, 12);
  Source(cr, 0xFF141B22);
  cairo_fill(cr);
}

}  // namespace

void AddDevicePanelImages(std::vector<Image>& images) {
  // The images keep pointers to their file names: the names live as long as the program.
  static const std::vector<std::string> cardNames = [] {
    std::vector<std::string> names;
    for (const CardSize& card : kCards)
      names.push_back("device_card_" + std::to_string(card.width) + "x" + std::to_string(card.height) + ".png");
    return names;
  }();
  for (std::size_t i = 0; i < std::size(kCards); ++i)
    images.push_back({cardNames[i].c_str(), kCards[i].width, kCards[i].height, DeviceCard});
  images.insert(images.end(), {
    {"device_well_412x284.png", 412, 284, Well},
    {"device_vslider_bar.png", 6, 210, UprightGroove(0xFF161D24, 0xFF1E2731, 0xFF3A4856)},
    {"device_vslider_fill.png", 4, 208, UprightGroove(0xFF4FD0C0, 0xFF1FA393, 0xFF1FA393)},
    {"device_vslider_bar_disable.png", 6, 210, UprightGroove(0xFF272D33, 0xFF272D33, 0xFF343C44)},
    {"device_vslider_thumb.png", 30, 14, VerticalThumb},
    {"device_lock_off.png", 20, 20, LockFace(kIdle, false)},
    {"device_lock_off_over.png", 20, 20, LockFace(kOver, false)},
    {"device_lock_on.png", 20, 20, LockFace(kOn, true)},
    {"device_lock_on_over.png", 20, 20, LockFace(kOnOver, true)},
    {"device_speaker_room.png", 230, 210, Room},
    {"device_speaker_off.png", 30, 36, SpeakerFace(kIdle, false, false)},
    {"device_speaker_off_over.png", 30, 36, SpeakerFace(kOver, false, false)},
    {"device_speaker_on.png", 30, 36, SpeakerFace(kIdle, true, false)},
    {"device_speaker_on_over.png", 30, 36, SpeakerFace(kOver, true, false)},
    {"device_woofer_off.png", 32, 32, SpeakerFace(kIdle, false, true)},
    {"device_woofer_off_over.png", 32, 32, SpeakerFace(kOver, false, true)},
    {"device_woofer_on.png", 32, 32, SpeakerFace(kIdle, true, true)},
    {"device_woofer_on_over.png", 32, 32, SpeakerFace(kOver, true, true)},
    {"device_rate_44100.png", 200, 64, RatePicture(8)},
    {"device_rate_48000.png", 200, 64, RatePicture(9)},
    {"device_rate_88200.png", 200, 64, RatePicture(16)},
    {"device_rate_96000.png", 200, 64, RatePicture(17)},
    {"device_rate_176400.png", 200, 64, RatePicture(32)},
    {"device_rate_192000.png", 200, 64, RatePicture(35)},
    {"device_rate_384000.png", 200, 64, RatePicture(70)},
    {"device_depth_16.png", 200, 64, DepthPicture(4)},
    {"device_depth_24.png", 200, 64, DepthPicture(8)},
    {"device_depth_32.png", 200, 64, DepthPicture(16)},
  });
}

}  // namespace panelskin
