// The effect panels' images: flat diagrams of what each effect does, in an on and an off form, the
// warning sign, the highlight frame of a chosen output and the plate the logos' texts sit on.
// Diagrams are drawn on a dark stage; what the effect adds is teal, what it leaves or removes grey.

#include "Draw.h"

namespace panelskin {
namespace {

constexpr std::uint32_t kAccent = 0xFF4FD0C0;
constexpr std::uint32_t kAccentDim = 0xFF1F6F66;
constexpr std::uint32_t kInk = 0xFFE6EDF3;
constexpr std::uint32_t kMuted = 0xFF6F8597;
constexpr std::uint32_t kFaint = 0xFF3E4C5A;
constexpr std::uint32_t kStageTop = 0xFF1B232C;
constexpr std::uint32_t kStageBottom = 0xFF161D24;
constexpr std::uint32_t kStageLine = 0xFF2C3845;

void Stage(cairo_t* cr, double w, double h) { Plate(cr, w, h, 8, kStageTop, kStageBottom, kStageLine); }

void Stroke(cairo_t* cr, std::uint32_t colour, double width) {
  Source(cr, colour);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

void Dot(cairo_t* cr, double x, double y, double r, std::uint32_t colour) {
  cairo_arc(cr, x, y, r, 0, 2 * kPi);
  Source(cr, colour);
  cairo_fill(cr);
}

// A listener seen from above: a round head with a small nose pointing up (or down, facing the
// bottom of the picture).
void Head(cairo_t* cr, double x, double y, double r, std::uint32_t colour, bool facingDown = false) {
  Dot(cr, x, y, r, colour);
  const double side = facingDown ? -1 : 1;
  cairo_move_to(cr, x - r * 0.35, y - side * r * 0.85);
  cairo_line_to(cr, x, y - side * r * 1.35);
  cairo_line_to(cr, x + r * 0.35, y - side * r * 0.85);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Headphones over a head seen from above: a band across and a cup on each side.
void Headphones(cairo_t* cr, double x, double y, double r, std::uint32_t colour) {
  cairo_move_to(cr, x - r * 1.25, y);
  cairo_line_to(cr, x + r * 1.25, y);
  Stroke(cr, colour, r * 0.22);
  for (const double side : {-1.0, 1.0}) {
    RoundRect(cr, x + side * r * 1.15 - r * 0.3, y - r * 0.5, r * 0.6, r, r * 0.2);
    Source(cr, colour);
    cairo_fill(cr);
  }
}

// A loudspeaker seen from the front: a box with a cone.
void Box(cairo_t* cr, double x, double y, double size, std::uint32_t colour, bool outline = false) {
  RoundRect(cr, x - size / 2, y - size * 0.6, size, size * 1.2, size * 0.15);
  if (outline) {
    Stroke(cr, colour, 1.2);
  } else {
    Source(cr, colour);
    cairo_fill(cr);
  }
  cairo_arc(cr, x, y + size * 0.12, size * 0.28, 0, 2 * kPi);
  Source(cr, outline ? colour : 0xFF1B232C);
  if (outline) cairo_stroke(cr);
  else cairo_fill(cr);
}

// Sound waves from a point toward an angle (radians, 0 to the right).
void Waves(cairo_t* cr, double x, double y, double angle, double spread, int count, double step, std::uint32_t colour) {
  for (int i = 1; i <= count; ++i) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, step * i, angle - spread, angle + spread);
    Stroke(cr, colour, 1.6);
  }
}

// A microphone: a capsule on a short stand.
void Microphone(cairo_t* cr, double x, double y, double size, std::uint32_t colour) {
  RoundRect(cr, x - size * 0.22, y - size * 0.6, size * 0.44, size * 0.75, size * 0.22);
  Source(cr, colour);
  cairo_fill(cr);
  cairo_new_sub_path(cr);
  cairo_arc(cr, x, y - size * 0.05, size * 0.36, 0, kPi);
  cairo_move_to(cr, x, y + size * 0.31);
  cairo_line_to(cr, x, y + size * 0.55);
  cairo_move_to(cr, x - size * 0.2, y + size * 0.55);
  cairo_line_to(cr, x + size * 0.2, y + size * 0.55);
  Stroke(cr, colour, size * 0.08);
}

// A short noise squiggle.
void Squiggle(cairo_t* cr, double x, double y, double length, std::uint32_t colour) {
  cairo_move_to(cr, x, y);
  const int steps = 6;
  for (int i = 1; i <= steps; ++i) cairo_line_to(cr, x + length * i / steps, y + ((i % 2) != 0 ? -3.0 : 3.0));
  Stroke(cr, colour, 1.4);
}

// Dolby headphone rooms: the listener in headphones inside a room that grows with the mode, the
// virtual speakers on the room's circle.
DrawFn HeadphoneRoom(int room) {
  return [room](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double cx = w / 2, cy = h / 2 + 2;
    const double half = 40 + room * 24.0, tall = 16 + room * 6.0;
    RoundRect(cr, cx - half, cy - tall, 2 * half, 2 * tall, 6);
    Stroke(cr, kAccentDim, 1.4);
    for (int i = 0; i < 5; ++i) {
      const double a = kPi * (0.15 + 0.175 * i);
      Dot(cr, cx - std::cos(a) * (half - 10), cy - std::sin(a) * (tall - 4) + 2, 3.2, kAccent);
    }
    Head(cr, cx, cy + 6, 8, kInk);
    Headphones(cr, cx, cy + 6, 8, kAccent);
  };
}

// Dolby virtual speakers: two real speakers in front and the wider sound field they make.
DrawFn VirtualSpeakerField(bool large) {
  return [large](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double cx = w / 2, cy = h - 14;
    const double spread = large ? 0.95 : 0.45;
    for (int i = 1; i <= 3; ++i) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, 14.0 * i + (large ? 6 : 0), -kPi / 2 - spread, -kPi / 2 + spread);
      Stroke(cr, i == 3 ? kAccent : kAccentDim, 1.6);
    }
    Box(cr, cx - 52, h / 2 - 6, 14, kInk);
    Box(cr, cx + 52, h / 2 - 6, 14, kInk);
    if (large) {
      Box(cr, cx - 90, h / 2 + 6, 12, kAccent, true);
      Box(cr, cx + 90, h / 2 + 6, 12, kAccent, true);
    }
    Head(cr, cx, cy, 7, kInk);
  };
}

// DTS Surround Sensation's output: two speakers, or headphones, and the widened sound stage.
DrawFn SoundStage(bool headphone) {
  return [headphone](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double cx = w / 2, cy = h - 16;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, h * 0.62, -kPi + 0.35, -0.35);
    Stroke(cr, kAccent, 1.6);
    if (headphone) {
      Head(cr, cx, cy, 8, kInk);
      Headphones(cr, cx, cy, 8, kAccent);
      return;
    }
    Box(cr, cx - 30, cy - 22, 13, kInk);
    Box(cr, cx + 30, cy - 22, 13, kInk);
    Head(cr, cx, cy, 8, kInk);
  };
}

// Echo cancellation: the far voice from the speaker reaches the microphone, or is held back.
DrawFn EchoPath(bool on) {
  return [on](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double y = h / 2;
    Box(cr, w * 0.78, y, 26, kInk);
    Microphone(cr, w * 0.22, y, 40, kInk);
    Waves(cr, w * 0.78 - 16, y, kPi, 0.45, 4, 16, on ? kMuted : kAccent);
    if (on) {
      cairo_move_to(cr, w * 0.42, y - 30);
      cairo_line_to(cr, w * 0.42, y + 30);
      Stroke(cr, kAccent, 5);
    } else {
      Waves(cr, w * 0.22 + 14, y, 0, 0.35, 2, 14, kAccent);
    }
  };
}

// Beam forming: the microphone array listens in a narrow beam toward the talker, or all around.
DrawFn Beam(bool on) {
  return [on](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double cx = w / 2, base = h - 22;
    Head(cr, cx, 24, 10, kInk, true);
    if (on) {
      cairo_move_to(cr, cx, base);
      cairo_line_to(cr, cx - 26, 44);
      cairo_line_to(cr, cx + 26, 44);
      cairo_close_path(cr);
      Source(cr, 0x664FD0C0);
      cairo_fill_preserve(cr);
      Stroke(cr, kAccent, 1.4);
    } else {
      for (int i = 1; i <= 3; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, base, 18.0 * i, -kPi, 0);
        Stroke(cr, kMuted, 1.4);
      }
    }
    for (const double dx : {-18.0, 0.0, 18.0}) Dot(cr, cx + dx, base + 6, 4, on ? kAccent : kInk);
    Squiggle(cr, 24, base - 10, 30, on ? kFaint : kMuted);
    Squiggle(cr, w - 54, base - 14, 30, on ? kFaint : kMuted);
  };
}

// Noise cancellation: the voice reaches the microphone through the room's noise, which goes away.
DrawFn NoiseAround(bool on) {
  return [on](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double cx = w / 2, cy = h / 2;
    const std::uint32_t noise = on ? kFaint : kMuted;
    const double spots[][2] = {{0.14, 0.28}, {0.12, 0.70}, {0.74, 0.22}, {0.76, 0.74}, {0.30, 0.86}, {0.62, 0.12}};
    for (const auto& spot : spots) Squiggle(cr, w * spot[0], h * spot[1], 32, noise);
    Microphone(cr, cx, cy, 44, kInk);
    if (on) {
      cairo_arc(cr, cx, cy, 38, 0, 2 * kPi);
      Stroke(cr, kAccent, 2);
    }
    Waves(cr, cx - 60, cy, 0, 0.4, 2, 12, kAccent);
  };
}

// Noise reduction: a noisy line becomes a clean wave.
DrawFn Waveform(bool on) {
  return [on](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double y = h / 2, left = 20, right = w - 20;
    unsigned seed = 7;
    cairo_move_to(cr, left, y);
    for (double x = left; x <= right; x += 2) {
      seed = seed * 1103515245u + 12345u;
      const double noise = on ? 0 : (static_cast<double>((seed >> 16) % 17) - 8) * 1.6;
      cairo_line_to(cr, x, y + std::sin((x - left) / (right - left) * 6 * kPi) * h * 0.22 + noise);
    }
    Stroke(cr, on ? kAccent : kMuted, 1.6);
  };
}

// Channel copy: the listener, the two front speakers and the speakers the front channels are copied
// to (4, 6 or 8 in all); off, only the front pair plays.
DrawFn ChannelCopy(int speakers) {
  return [speakers](cairo_t* cr, double w, double h) {
    Stage(cr, w, h);
    const double cx = w / 2, cy = h / 2 + 6;
    Head(cr, cx, cy, 9, kInk);
    Box(cr, cx - 40, cy - 42, 13, kInk);
    Box(cr, cx + 40, cy - 42, 13, kInk);
    struct Place {
      double dx, dy;
      int from;  // the count from which the speaker plays
    };
    const Place places[] = {{-80, 30, 4}, {80, 30, 4}, {-96, -6, 6}, {96, -6, 6}, {-40, 48, 8}, {40, 48, 8}};
    for (const Place& p : places) {
      const bool plays = speakers >= p.from;
      Box(cr, cx + p.dx, cy + p.dy, 12, plays ? kAccent : kFaint, !plays);
    }
    if (speakers == 8) Box(cr, cx, cy - 48, 11, kAccent);
  };
}

// Dolby Headphone V2: the listener in headphones with the virtual speakers all around.
void HeadphoneSurround(cairo_t* cr, double w, double h) {
  Stage(cr, w, h);
  const double cx = w / 2, cy = h / 2;
  cairo_arc(cr, cx, cy, h * 0.36, 0, 2 * kPi);
  Stroke(cr, kAccentDim, 1.4);
  for (int i = 0; i < 7; ++i) {
    const double a = -kPi / 2 + i * 2 * kPi / 7;
    Dot(cr, cx + std::cos(a) * h * 0.36, cy + std::sin(a) * h * 0.36, 4, kAccent);
  }
  Head(cr, cx, cy, 10, kInk);
  Headphones(cr, cx, cy, 10, kAccent);
}

// The frame around the chosen output of the Dolby panel.
void ChosenFrame(cairo_t* cr, double w, double h) {
  RoundRect(cr, 1, 1, w - 2, h - 2, 10);
  Source(cr, 0x1A4FD0C0);
  cairo_fill_preserve(cr);
  Stroke(cr, kAccent, 1.5);
}

// A warning sign: an amber triangle with an exclamation mark.
void Warning(cairo_t* cr, double w, double h) {
  cairo_move_to(cr, w / 2, 2);
  cairo_line_to(cr, w - 2, h - 2);
  cairo_line_to(cr, 2, h - 2);
  cairo_close_path(cr);
  Source(cr, 0xFFE8B040);
  cairo_fill(cr);
  Source(cr, 0xFF1C2530);
  RoundRect(cr, w / 2 - 2, h * 0.32, 4, h * 0.36, 2);
  cairo_fill(cr);
  cairo_arc(cr, w / 2, h * 0.80, 2.6, 0, 2 * kPi);
  cairo_fill(cr);
}

// A card the size of the panel's width, for a group of controls.
void Card(cairo_t* cr, double w, double h) { Plate(cr, w, h, 10, 0xFF253140, 0xFF1C2530, 0xFF34424F); }

// The plate a logo's text is written on.
void LogoPlate(cairo_t* cr, double w, double h) { Plate(cr, w, h, h / 2, 0xFF2C3845, 0xFF232D38, kAccentDim); }

}  // namespace

void AddEffectImages(std::vector<Image>& images) {
  images.insert(images.end(), {
    {"effect_hp_room1.png", 214, 70, HeadphoneRoom(0)},
    {"effect_hp_room2.png", 214, 70, HeadphoneRoom(1)},
    {"effect_hp_room3.png", 214, 70, HeadphoneRoom(2)},
    {"effect_vs_small.png", 214, 70, VirtualSpeakerField(false)},
    {"effect_vs_large.png", 214, 70, VirtualSpeakerField(true)},
    {"effect_dts_speaker.png", 234, 74, SoundStage(false)},
    {"effect_dts_headphone.png", 234, 74, SoundStage(true)},
    {"effect_aec_on.png", 300, 130, EchoPath(true)},
    {"effect_aec_off.png", 300, 130, EchoPath(false)},
    {"effect_beam_on.png", 300, 130, Beam(true)},
    {"effect_beam_off.png", 300, 130, Beam(false)},
    {"effect_enc_on.png", 300, 130, NoiseAround(true)},
    {"effect_enc_off.png", 300, 130, NoiseAround(false)},
    {"effect_nr_on.png", 300, 130, Waveform(true)},
    {"effect_nr_off.png", 300, 130, Waveform(false)},
    {"effect_ao_off.png", 260, 140, ChannelCopy(2)},
    {"effect_ao_4.png", 260, 140, ChannelCopy(4)},
    {"effect_ao_6.png", 260, 140, ChannelCopy(6)},
    {"effect_ao_8.png", 260, 140, ChannelCopy(8)},
    {"effect_hp_surround.png", 300, 140, HeadphoneSurround},
    {"effect_chosen_frame.png", 248, 248, ChosenFrame},
    {"effect_warning.png", 40, 36, Warning},
    {"effect_logo_plate.png", 180, 26, LogoPlate},
    {"effect_card_180.png", 488, 180, Card},
    {"effect_card_100.png", 488, 100, Card},
    {"effect_card_60.png", 488, 60, Card},
  });
}

}  // namespace panelskin
