// Adds the markup machinery to the panel test main: a test fails when it leaves an element or a layer
// alive, and every test starts with the first control id, no handler factory and the standard log.

#include <string>

#include "markup/ZmlController.h"
#include "markup/ZmlObject.h"
#include "markup/ZmlServices.h"
#include "skin/LayerWnd.h"
#include "win32/testing.h"

namespace {

std::string LiveMarkup() {
  std::string report;
  if (const std::size_t elements = CZmlObject::LiveCount()) report += std::to_string(elements) + " markup element(s)\n";
  if (const std::size_t layers = CLayerWnd::LiveCount()) report += std::to_string(layers) + " layer(s)\n";
  return report;
}

void ResetMarkup() {
  ResetControlIds();
  SetZmlHandlerFactory(nullptr);
  SetZmlLogSink(nullptr);
}

const bool registered = [] {
  wtesting::AddLayer({"markup", &LiveMarkup, &ResetMarkup});
  return true;
}();

}  // namespace
