// Adds the Direct3D stand-in to the panel test main: a test that leaves a Direct3D object alive
// fails, and every test starts with the defaults and "D3D9.DLL" registered.

#include "d3d9/control.h"
#include "win32/testing.h"

namespace {

std::string Report() { return wd3d::LiveReport(); }
void ResetLayer() { wd3d::Reset(); }

const bool registered = [] {
  wtesting::AddLayer({"direct3d", &Report, &ResetLayer});
  return true;
}();

}  // namespace
