// The shell's pictures: the notification-area icon "Main\SystemTray.ico" (a teal headset on a dark
// rounded plate, 16 and 32 pixels, each size a PNG entry of the icon file).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Draw.h"

namespace panelskin {

namespace {

// Renders the icon once per size with cairo, keeps each rendering in memory as PNG bytes, and
// packs them into one ICO file: header, directory entries, then the pictures. WriteShellIcons
// drives this, with PngOfIcon making the frames and Put16 and Put32 laying down the numbers.
// Frames must keep the order of kIconSizes, because the entries take their dimensions from it by
// index.
constexpr int kIconSizes[] = {16, 32};
constexpr std::uint16_t kIconType = 1;
constexpr std::size_t kHeaderBytes = 6, kEntryBytes = 16;

void DrawTrayIcon(cairo_t* cr, double side) {
  Plate(cr, side, side, side * 0.22, 0xFF2C3845, 0xFF1B232C, 0xFF4FD0C0);
  // The headset: a band over two ear cups.
  Source(cr, 0xFF4FD0C0);
  cairo_set_line_width(cr, side * 0.11);
  cairo_arc(cr, side / 2, side * 0.55, side * 0.30, kPi, 2 * kPi);
  cairo_stroke(cr);
  RoundRect(cr, side * 0.14, side * 0.50, side * 0.20, side * 0.32, side * 0.06);
  RoundRect(cr, side * 0.66, side * 0.50, side * 0.20, side * 0.32, side * 0.06);
  cairo_fill(cr);
}

// Cairo may deliver the PNG in several pieces, so each call adds to the end of the vector passed
// as closure.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
  bytes->insert(bytes->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

std::vector<unsigned char> PngOfIcon(int side) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cr = cairo_create(surface);
  DrawTrayIcon(cr, side);
  cairo_destroy(cr);
  std::vector<unsigned char> png;
  cairo_surface_write_to_png_stream(surface, &Append, &png);
  cairo_surface_destroy(surface);
  return png;
}

void Put16(std::vector<unsigned char>& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}
// Low half first, as ICO is little-endian: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<unsigned char>& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

bool WriteShellIcons(const std::string& skinFolder) {
  std::vector<std::vector<unsigned char>> frames;
  for (int side : kIconSizes) frames.push_back(PngOfIcon(side));
  std::vector<unsigned char> file;
  Put16(file, 0);
  Put16(file, kIconType);
  Put16(file, static_cast<std::uint32_t>(frames.size()));
  // Offsets count from the start of the file, so the first picture follows the whole directory: 6
  // + 16 * 2 = 38.
  std::uint32_t offset = static_cast<std::uint32_t>(kHeaderBytes + kEntryBytes * frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    file.push_back(static_cast<unsigned char>(kIconSizes[i]));  // width, height (0 would be 256)
    file.push_back(static_cast<unsigned char>(kIconSizes[i]));
    file.push_back(0);  // no palette
    file.push_back(0);
    Put16(file, 1);   // planes
    Put16(file, 32);  // bits per pixel
    Put32(file, static_cast<std::uint32_t>(frames[i].size()));
    Put32(file, offset);
    offset += static_cast<std::uint32_t>(frames[i].size());
  }
  for (const auto& frame : frames) file.insert(file.end(), frame.begin(), frame.end());
  // fopen creates no folders, so Main must already exist under skinFolder, or the result is false.
  const std::string path = skinFolder + "/Main/SystemTray.ico";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const bool ok = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out != nullptr) std::fclose(out);
  if (!ok) std::fprintf(stderr, "gen_panel_skin: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace panelskin
