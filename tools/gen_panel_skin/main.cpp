// Draws the images of the panel's skin "Panorel": a dark slate headset panel with teal accents. Every
// image is made here with cairo (gradients, rounded plates, chevrons, simple icons); nothing is copied
// from any other skin. Deterministic: the same program writes the same files.
//
//   gen_panel_skin OUTPUT_FOLDER     (the images go into OUTPUT_FOLDER/Images)

#include <cstdio>
#include <string>
#include <vector>

#include "Draw.h"

namespace {

using panelskin::Image;

std::vector<Image> Images() {
  std::vector<Image> images;
  panelskin::AddControlImages(images);
  panelskin::AddProfileImages(images);
  panelskin::AddTextMenuSpeakerImages(images);
  panelskin::AddStatusImages(images);
  panelskin::AddGainImages(images);
  panelskin::AddEffectImages(images);
  panelskin::AddSurroundImages(images);
  panelskin::AddDeviceWindowImages(images);
  panelskin::AddDevicePanelImages(images);
  panelskin::AddTuningImages(images);
  return images;
}

bool Draw(const Image& image, const std::string& folder) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  cairo_t* cr = cairo_create(surface);
  image.draw(cr, image.width, image.height);
  cairo_destroy(cr);
  const std::string path = folder + "/" + image.file;
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "gen_panel_skin: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_panel_skin OUTPUT_FOLDER\n");
    return 2;
  }
  for (const Image& image : Images())
    if (!Draw(image, std::string(argv[1]) + "/Images")) return 1;
  return panelskin::WriteShellIcons(argv[1]) ? 0 : 1;
}
