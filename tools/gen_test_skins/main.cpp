// Draws the test skins: every image a flat fill in a colour of its own with a darker one-pixel
// border, so that the colour at a point names the image. Three-slice images have caps in colours of
// their own, "mark" images carry an asymmetric mark (rotation and stretch modes show), one image has
// partial alpha. Writes the PNGs and a header naming every colour and file. Deterministic.
//
//   gen_test_skins OUTPUT_FOLDER HEADER

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

enum class Kind { Flat, Slice, Mark, Alpha };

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

bool Draw(const Skin& skin, const std::string& folder) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, skin.width, skin.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  Plate(cr, 0, 0, skin.width, skin.height, skin.colour);
  if (skin.kind == Kind::Slice) {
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
