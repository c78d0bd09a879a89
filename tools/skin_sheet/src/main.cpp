// lumet-skin-sheet: renders the contact sheet of the skin drawing helpers to a PNG file.

#include <cstdio>
#include <string>

#include "ContactSheet.h"

int main(int argc, char** argv) {
  const std::string out = argc > 1 ? argv[1] : "skin-sheet.png";
  if (argc > 2 || out == "--help" || out == "-h") {
    std::printf("usage: lumet-skin-sheet [OUTPUT.png]\n");
    return argc > 2 ? 2 : 0;
  }
  if (!wgdi::WritePng(out, RenderContactSheet())) {
    std::fprintf(stderr, "lumet-skin-sheet: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}
