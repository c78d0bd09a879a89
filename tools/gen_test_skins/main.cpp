// Draws the test skins: every image a flat fill in a colour of its own with a darker one-pixel
// border, so that the colour at a point names the image. Three-slice images have caps in colours of
// their own, "mark" images carry an asymmetric mark (rotation and stretch modes show), arrows a light
// triangle, the drop-list background 15-pixel columns and a bottom strip in colours of their own,
// radio images are round (transparent corners), one image has partial alpha; the speaker room is a
// disc with its two rings, speaker icons carry an up arrow, menu arrows point right, the check image a
// tick. Writes the PNGs and a header naming every colour and file. Deterministic.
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

enum class Kind { Flat, Slice, Mark, Alpha, ArrowUp, ArrowDown, Columns, Round, Room, Pointer, ArrowRight, Tick };

struct Skin {
  const char* symbol;  // kButtonNormal -> "button_normal.png"
  const char* file;
  int width;
  int height;
  std::uint32_t colour;  // straight 0xAARRGGBB of the fill
  Kind kind;
  std::uint32_t left = 0;   // caps of a three-slice image, columns of the drop-list background
  std::uint32_t right = 0;
  std::uint32_t bottom = 0;  // the drop-list background's bottom strip
};

constexpr int kCap = 15;           // the button's three-slice caps, the drop list's columns
constexpr int kBottomStrip = 6;    // the drop-list background's bottom strip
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
      // Sliders: bars, fills, the disabled bar, thumbs in four states, a vertical thumb and one as
      // wide as its slider (60 pixels: no track left).
      {"kSliderBarH", "slider_bar_h.png", 120, 8, 0xFF3D4C5C, Kind::Flat},
      {"kSliderBarV", "slider_bar_v.png", 8, 120, 0xFF3D4C5C, Kind::Flat},
      {"kSliderFillH", "slider_fill_h.png", 120, 6, 0xFF2FA3C8, Kind::Flat},
      {"kSliderFillV", "slider_fill_v.png", 6, 120, 0xFF2FA3C8, Kind::Flat},
      {"kSliderBarDisable", "slider_bar_disable.png", 120, 8, 0xFF505459, Kind::Flat},
      {"kThumbNormal", "thumb_normal.png", 12, 20, 0xFFD9DEE3, Kind::Flat},
      {"kThumbOver", "thumb_over.png", 12, 20, 0xFFF2D16B, Kind::Flat},
      {"kThumbDown", "thumb_down.png", 12, 20, 0xFFE0913A, Kind::Flat},
      {"kThumbDisable", "thumb_disable.png", 12, 20, 0xFF7D8286, Kind::Flat},
      {"kThumbVertical", "thumb_vertical.png", 20, 12, 0xFFC9D3DC, Kind::Flat},
      {"kThumbWide", "thumb_wide.png", 60, 20, 0xFFB58BD0, Kind::Flat},
      // Repeat buttons: arrows in four states each way.
      {"kArrowUpNormal", "arrow_up_normal.png", 18, 14, 0xFF3A6EA5, Kind::ArrowUp},
      {"kArrowUpOver", "arrow_up_over.png", 18, 14, 0xFF4F8CCB, Kind::ArrowUp},
      {"kArrowUpDown", "arrow_up_down.png", 18, 14, 0xFF27507B, Kind::ArrowUp},
      {"kArrowUpDisable", "arrow_up_disable.png", 18, 14, 0xFF59616B, Kind::ArrowUp},
      {"kArrowDownNormal", "arrow_down_normal.png", 18, 14, 0xFF3A6EA5, Kind::ArrowDown},
      {"kArrowDownOver", "arrow_down_over.png", 18, 14, 0xFF4F8CCB, Kind::ArrowDown},
      {"kArrowDownDown", "arrow_down_down.png", 18, 14, 0xFF27507B, Kind::ArrowDown},
      {"kArrowDownDisable", "arrow_down_disable.png", 18, 14, 0xFF59616B, Kind::ArrowDown},
      // Combo boxes and their lists.
      {"kDropListBackground", "droplist_background.png", 100, 80, 0xFF2B3743, Kind::Columns, 0xFF6B4F8A, 0xFF8A5F4F, 0xFF4F8A66},
      {"kScrollBackground", "scroll_background.png", 10, 60, 0xFF1F2830, Kind::Flat},
      {"kScrollThumb", "scroll_thumb.png", 10, 14, 0xFF8FA3B5, Kind::Flat},
      {"kItemNormal", "item_normal.png", 80, 20, 0xFF2B3743, Kind::Flat},
      {"kItemSelected", "item_selected.png", 80, 20, 0xFF3A6EA5, Kind::Flat},
      {"kComboLabel", "combo_label.png", 100, 24, 0xFF33414F, Kind::Slice, 0xFF46586B, 0xFF52697F},
      {"kDropNormal", "drop_normal.png", 16, 16, 0xFF52697F, Kind::ArrowDown},
      {"kDropSelected", "drop_selected.png", 16, 16, 0xFF2E8B57, Kind::ArrowUp},
      {"kDropOver", "drop_over.png", 16, 16, 0xFF6A85A0, Kind::ArrowDown},
      {"kDropDisable", "drop_disable.png", 16, 16, 0xFF4A4F55, Kind::ArrowDown},
      // Radio buttons, round.
      {"kRadioOff", "radio_off.png", 18, 18, 0xFF44505C, Kind::Round},
      {"kRadioOffOver", "radio_off_over.png", 18, 18, 0xFF586878, Kind::Round},
      {"kRadioOn", "radio_on.png", 18, 18, 0xFF35A265, Kind::Round},
      {"kRadioOnOver", "radio_on_over.png", 18, 18, 0xFF4CC07F, Kind::Round},
      {"kRadioDisable", "radio_disable.png", 18, 18, 0xFF3A4047, Kind::Round},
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
      {"kSpeakerHead", "speaker_head.png", 24, 24, 0xFFD9DEE3, Kind::Round},
      {"kSpeakerHeadDisable", "speaker_head_disable.png", 24, 24, 0xFF6E7378, Kind::Round},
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

// A light triangle in the middle of the image, pointing up or down.
void Arrow(cairo_t* cr, int w, int h, bool up) {
  const double half = std::min(w, h) / 4.0;
  const double cx = w / 2.0, cy = h / 2.0;
  SetSource(cr, kMarkColour);
  cairo_move_to(cr, cx - half, up ? cy + half / 2 : cy - half / 2);
  cairo_line_to(cr, cx + half, up ? cy + half / 2 : cy - half / 2);
  cairo_line_to(cr, cx, up ? cy - half / 2 : cy + half / 2);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// A disc with its darker ring; the corners stay transparent.
void Disc(cairo_t* cr, int w, int h, std::uint32_t colour) {
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  SetSource(cr, colour, kBorderShade);
  cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 6.283185307);
  cairo_fill(cr);
  SetSource(cr, colour);
  cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 1.5, 0, 6.283185307);
  cairo_fill(cr);
}

constexpr double kTurn = 6.283185307;
constexpr int kRoomMargin = 20;  // between the room image's edge and the placement square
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

// A tick mark for check images.
void Tick(cairo_t* cr, int w, int h) {
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
  SetSource(cr, kMarkColour);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, w * 0.2, h * 0.55);
  cairo_line_to(cr, w * 0.42, h * 0.78);
  cairo_line_to(cr, w * 0.82, h * 0.25);
  cairo_stroke(cr);
}

bool Draw(const Skin& skin, const std::string& folder) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, skin.width, skin.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (skin.kind == Kind::Round) Disc(cr, skin.width, skin.height, skin.colour);
  else Plate(cr, 0, 0, skin.width, skin.height, skin.colour);
  if (skin.kind == Kind::Room) {
    Room(cr, skin);
  } else if (skin.kind == Kind::Pointer || skin.kind == Kind::ArrowRight) {
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    Triangle(cr, skin.width, skin.height, skin.kind == Kind::Pointer);
  } else if (skin.kind == Kind::Tick) {
    Tick(cr, skin.width, skin.height);
  } else if (skin.kind == Kind::ArrowUp || skin.kind == Kind::ArrowDown) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    Arrow(cr, skin.width, skin.height, skin.kind == Kind::ArrowUp);
  } else if (skin.kind == Kind::Columns) {
    Plate(cr, 0, 0, kCap, skin.height - kBottomStrip, skin.left);
    Plate(cr, skin.width - kCap, 0, kCap, skin.height - kBottomStrip, skin.right);
    Plate(cr, 0, skin.height - kBottomStrip, skin.width, kBottomStrip, skin.bottom);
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
  char line[256];
  for (const Skin& s : Skins()) {
    std::snprintf(line, sizeof line, "constexpr std::uint32_t %s = 0x%08X;\nconstexpr const char* %sFile = \"%s\";\n",
                  s.symbol, s.colour, s.symbol, s.file);
    out << line;
    if (s.kind == Kind::Slice || s.kind == Kind::Columns) {
      std::snprintf(line, sizeof line, "constexpr std::uint32_t %sLeft = 0x%08X;\nconstexpr std::uint32_t %sRight = 0x%08X;\n",
                    s.symbol, s.left, s.symbol, s.right);
      out << line;
    }
    if (s.kind == Kind::Columns) {
      std::snprintf(line, sizeof line, "constexpr std::uint32_t %sBottom = 0x%08X;\n", s.symbol, s.bottom);
      out << line;
    }
  }
  std::snprintf(line, sizeof line,
                "constexpr std::uint32_t kMarkColour = 0x%08X;\nconstexpr int kSliceCap = %d;\nconstexpr int kBottomStrip = %d;\n",
                kMarkColour, kCap, kBottomStrip);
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
