// Draws the test skins: every image a flat fill in a colour of its own with a darker one-pixel
// border, so that the colour at a point names the image. Three-slice images have caps in colours of
// their own, "mark" images carry an asymmetric mark (rotation and stretch modes show), one image has
// partial alpha; the speaker room is a disc with its two rings, speaker icons carry an up arrow, menu
// arrows point right, the check image a tick. Writes the PNGs and a header naming every colour and
// file. Deterministic.
//
//   gen_test_skins OUTPUT_FOLDER HEADER

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Kind { Flat, Slice, Mark, Alpha, Room, Pointer, Disc, ArrowRight, Tick };

struct Skin {
  const char* symbol;  // kButtonNormal -> "button_normal.png"
  const char* file;
  int width;
  int height;
  std::uint32_t colour;  // straight 0xAARRGGBB of the fill
  Kind kind;
  std::uint32_t left = 0;   // caps of a three-slice image
  std::uint32_t right = 0;
};

constexpr int kCap = 15;           // the button's three-slice caps
constexpr std::uint32_t kMarkColour = 0xFFF4F1E8;
constexpr double kBorderShade = 0.6;  // the border is the fill at 60 %

// A dark slate panel with blue controls, green for the selected (power) states.
const std::vector<Skin>& Skins() {
  static const std::vector<Skin> skins = {
      {"kDialogBackground", "dialog_background.png", 64, 64, 0xFF1C242D, Kind::Flat},
      {"kPanelBackground", "panel_background.png", 64, 64, 0xFF26313C, Kind::Flat},
      {"kButtonNormal", "button_normal.png", 60, 24, 0xFF3A6EA5, Kind::Flat},
      {"kButtonOver", "button_over.png", 60, 24, 0xFF4F8CCB, Kind::Flat},
      {"kButtonDown", "button_down.png", 60, 24, 0xFF27507B, Kind::Flat},
      {"kButtonDisable", "button_disable.png", 60, 24, 0xFF59616B, Kind::Flat},
      {"kPowerNormal", "power_normal.png", 60, 24, 0xFF2E8B57, Kind::Flat},
      {"kPowerOver", "power_over.png", 60, 24, 0xFF40AD6E, Kind::Flat},
      {"kPowerDown", "power_down.png", 60, 24, 0xFF1F6641, Kind::Flat},
      {"kPowerDisable", "power_disable.png", 60, 24, 0xFF4F6B5C, Kind::Flat},
      {"kContent", "content.png", 14, 14, 0xFFE8B341, Kind::Flat},
      {"kContentOver", "content_over.png", 14, 14, 0xFFF6D27A, Kind::Flat},
      {"kContentDown", "content_down.png", 14, 14, 0xFFB4862B, Kind::Flat},
      {"kContentDisable", "content_disable.png", 14, 14, 0xFF8F8A80, Kind::Flat},
      {"kCheckOff", "check_off.png", 18, 18, 0xFF44505C, Kind::Flat},
      {"kCheckOffOver", "check_off_over.png", 18, 18, 0xFF586878, Kind::Flat},
      {"kCheckOn", "check_on.png", 18, 18, 0xFF35A265, Kind::Flat},
      {"kCheckOnOver", "check_on_over.png", 18, 18, 0xFF4CC07F, Kind::Flat},
      {"kCheckDisable", "check_disable.png", 18, 18, 0xFF3A4047, Kind::Flat},
      {"kSliceMiddle", "slice.png", 60, 24, 0xFF3A6EA5, Kind::Slice, 0xFF8E5BB5, 0xFFC7704A},
      {"kMark", "mark.png", 60, 30, 0xFF6A5AA8, Kind::Mark},
      {"kAlpha", "alpha.png", 40, 40, 0x803A6EA5, Kind::Alpha},
      {"kStaticImage", "static_image.png", 48, 32, 0xFFC0703A, Kind::Flat},
      // Text boxes, menus and the speaker panel. The room's rings lie at radius 1.0 and 0.38 of the
      // placement square when the room fills the panel's background rectangle (20 pixels around the
      // square); speakers point up (rotation shows) in a colour each.
      {"kTextBoxBackground", "textbox_background.png", 120, 24, 0xFFE9EEF2, Kind::Flat},
      {"kMenuBackground", "menu_background.png", 80, 60, 0xFF2F3B47, Kind::Flat},
      {"kMenuIcon", "menu_icon.png", 14, 14, 0xFFE8B341, Kind::Flat},
      {"kMenuCheck", "menu_check.png", 12, 12, 0xFF35A265, Kind::Tick},
      {"kMenuArrow", "menu_arrow.png", 8, 10, 0xFF8FA3B5, Kind::ArrowRight},
      {"kMenuSeparator", "menu_separator.png", 60, 4, 0xFF56677A, Kind::Flat},
      {"kMenuContent", "menu_content.png", 14, 14, 0xFFC0703A, Kind::Flat},
      {"kMenuContentOver", "menu_content_over.png", 14, 14, 0xFFF09A5A, Kind::Flat},
      {"kMenuHover", "menu_hover.png", 60, 22, 0xFF3A6EA5, Kind::Flat},
      {"kSpeakerRoom", "speaker_room.png", 200, 200, 0xFF24303B, Kind::Room},
      {"kSpeakerRoomDisable", "speaker_room_disable.png", 200, 200, 0xFF3A3D40, Kind::Room},
      {"kSpeakerHead", "speaker_head.png", 24, 24, 0xFFD9DEE3, Kind::Disc},
      {"kSpeakerHeadDisable", "speaker_head_disable.png", 24, 24, 0xFF6E7378, Kind::Disc},
      {"kSpeakerC", "speaker_c.png", 20, 20, 0xFFE05A47, Kind::Pointer},
      {"kSpeakerL", "speaker_l.png", 20, 20, 0xFF4FA3E0, Kind::Pointer},
      {"kSpeakerLb", "speaker_lb.png", 20, 20, 0xFF3BB273, Kind::Pointer},
      {"kSpeakerLs", "speaker_ls.png", 20, 20, 0xFFE0B43A, Kind::Pointer},
      {"kSpeakerR", "speaker_r.png", 20, 20, 0xFF9B59D0, Kind::Pointer},
      {"kSpeakerRb", "speaker_rb.png", 20, 20, 0xFF2EC4C4, Kind::Pointer},
      {"kSpeakerRs", "speaker_rs.png", 20, 20, 0xFFE07BB5, Kind::Pointer},
      {"kSpeakerSw", "speaker_sw.png", 20, 20, 0xFF8A8F3C, Kind::Pointer},
      {"kSpeakerCDisable", "speaker_c_disable.png", 20, 20, 0xFF6B5F5D, Kind::Pointer},
      {"kSpeakerLDisable", "speaker_l_disable.png", 20, 20, 0xFF5D656B, Kind::Pointer},
      {"kSpeakerLbDisable", "speaker_lb_disable.png", 20, 20, 0xFF5D6B62, Kind::Pointer},
      {"kSpeakerLsDisable", "speaker_ls_disable.png", 20, 20, 0xFF6B675D, Kind::Pointer},
      {"kSpeakerRDisable", "speaker_r_disable.png", 20, 20, 0xFF665D6B, Kind::Pointer},
      {"kSpeakerRbDisable", "speaker_rb_disable.png", 20, 20, 0xFF5D6B6B, Kind::Pointer},
      {"kSpeakerRsDisable", "speaker_rs_disable.png", 20, 20, 0xFF6B5D66, Kind::Pointer},
      {"kSpeakerSwDisable", "speaker_sw_disable.png", 20, 20, 0xFF65665D, Kind::Pointer},
  };
  return skins;
}

void SetSource(cairo_t* cr, std::uint32_t argb, double shade = 1.0) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0 * shade, ((argb >> 8) & 0xFF) / 255.0 * shade,
                        (argb & 0xFF) / 255.0 * shade, (argb >> 24) / 255.0);
}

// A flat area with its darker border, pixel-aligned.
void Plate(cairo_t* cr, int x, int y, int w, int h, std::uint32_t colour) {
  SetSource(cr, colour, kBorderShade);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
  SetSource(cr, colour);
  cairo_rectangle(cr, x + 1, y + 1, w - 2, h - 2);
  cairo_fill(cr);
}

constexpr double kTurn = 6.283185307;
constexpr int kRoomMargin = 20;        // between the room image's edge and the placement square
constexpr double kInnerRing = 0.38;

// A light triangle in the middle, pointing up (`up`) or to the right.
void Triangle(cairo_t* cr, int w, int h, bool up) {
  const double cx = w / 2.0, cy = h / 2.0, half = std::min(w, h) / 3.0;
  SetSource(cr, kMarkColour);
  if (up) {
    cairo_move_to(cr, cx, cy - half);
    cairo_line_to(cr, cx + half * 0.8, cy + half * 0.6);
    cairo_line_to(cr, cx - half * 0.8, cy + half * 0.6);
  } else {
    cairo_move_to(cr, cx + half, cy);
    cairo_line_to(cr, cx - half * 0.6, cy - half);
    cairo_line_to(cr, cx - half * 0.6, cy + half);
  }
  cairo_close_path(cr);
  cairo_fill(cr);
}

// The listening room: a disc with the two rings the speakers are held between.
void Room(cairo_t* cr, const Skin& skin) {
  const double c = skin.width / 2.0, outer = (skin.width - 2 * kRoomMargin) / 2.0;
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  SetSource(cr, skin.colour);
  cairo_arc(cr, c, c, c - 1, 0, kTurn);
  cairo_fill(cr);
  SetSource(cr, skin.colour, 1.6);
  cairo_set_line_width(cr, 1.5);
  for (double r : {outer, outer * kInnerRing}) {
    cairo_arc(cr, c, c, r, 0, kTurn);
    cairo_stroke(cr);
  }
}

bool Draw(const Skin& skin, const std::string& folder) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, skin.width, skin.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  Plate(cr, 0, 0, skin.width, skin.height, skin.colour);
  if (skin.kind == Kind::Room) {
    Room(cr, skin);
  } else if (skin.kind == Kind::Disc) {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    SetSource(cr, skin.colour);
    cairo_arc(cr, skin.width / 2.0, skin.height / 2.0, std::min(skin.width, skin.height) / 2.0, 0, kTurn);
    cairo_fill(cr);
  } else if (skin.kind == Kind::Pointer || skin.kind == Kind::ArrowRight) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    Triangle(cr, skin.width, skin.height, skin.kind == Kind::Pointer);
  } else if (skin.kind == Kind::Tick) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    SetSource(cr, kMarkColour);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, skin.width * 0.2, skin.height * 0.55);
    cairo_line_to(cr, skin.width * 0.42, skin.height * 0.78);
    cairo_line_to(cr, skin.width * 0.82, skin.height * 0.25);
    cairo_stroke(cr);
  } else if (skin.kind == Kind::Slice) {
    Plate(cr, 0, 0, kCap, skin.height, skin.left);
    Plate(cr, skin.width - kCap, 0, kCap, skin.height, skin.right);
  } else if (skin.kind == Kind::Mark) {
    // A light block in the top-left corner and a bar along the top: upside down or mirrored shows.
    SetSource(cr, kMarkColour);
    cairo_rectangle(cr, 4, 4, skin.width / 4, skin.height / 3);
    cairo_rectangle(cr, 4, 2, skin.width - 8, 1);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  const std::string path = folder + "/" + skin.file;
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "gen_test_skins: cannot write %s\n", path.c_str());
  return ok;
}

bool WriteHeader(const std::string& path) {
  std::ofstream out(path);
  out << "#pragma once\n// Written by gen_test_skins: the test skins' files and fill colours (straight ARGB).\n\n"
         "#include <cstdint>\n\nnamespace testskin {\n\n";
  char line[160];
  for (const Skin& s : Skins()) {
    std::snprintf(line, sizeof line, "constexpr std::uint32_t %s = 0x%08X;\nconstexpr const char* %sFile = \"%s\";\n",
                  s.symbol, s.colour, s.symbol, s.file);
    out << line;
    if (s.kind == Kind::Slice) {
      std::snprintf(line, sizeof line, "constexpr std::uint32_t %sLeft = 0x%08X;\nconstexpr std::uint32_t %sRight = 0x%08X;\n",
                    s.symbol, s.left, s.symbol, s.right);
      out << line;
    }
  }
  std::snprintf(line, sizeof line, "constexpr std::uint32_t kMarkColour = 0x%08X;\nconstexpr int kSliceCap = %d;\n",
                kMarkColour, kCap);
  out << line << "constexpr const char* kAllFiles[] = {";
  for (const Skin& s : Skins()) out << "\n    \"" << s.file << "\",";
  out << "\n};\n\n}  // namespace testskin\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_test_skins OUTPUT_FOLDER HEADER\n");
    return 2;
  }
  for (const Skin& skin : Skins())
    if (!Draw(skin, argv[1])) return 1;
  if (!WriteHeader(argv[2])) {
    std::fprintf(stderr, "gen_test_skins: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
