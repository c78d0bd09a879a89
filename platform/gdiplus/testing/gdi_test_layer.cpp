// Adds the drawing layer to the panel test main: a test that leaves a GDI handle, a GDI+ object or a
// GDI+ start-up behind fails, and every test starts with the layer's defaults.

#include "gdiplus/control.h"
#include "win32/testing.h"

namespace {

std::string Report() { return wgdi::LiveReport(); }
void ResetLayer() { wgdi::Reset(); }

const bool registered = [] {
  wtesting::AddLayer({"drawing", &Report, &ResetLayer});
  return true;
}();

}  // namespace

// fontconfig keeps its configuration and patterns for the whole process in structures the leak
// checker cannot follow (the same suppression as lsan.supp, built into every drawing test binary).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
