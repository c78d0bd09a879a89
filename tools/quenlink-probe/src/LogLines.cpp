#include "LogLines.h"

#include <cstdio>

#include "contract/QuenlinkApi.h"
#include "framework/EndpointKinds.h"
#include "win32/text.h"

namespace lumetdata {
namespace {

// The endpoint's kind as the panel names it: an S/PDIF input is reported with the output's kind or
// the RCA input's, and the panel lists it as SPDIFIn.
std::string EndpointOf(std::int32_t number) {
  for (const simql::EndpointInfo& endpoint : simql::Endpoints()) {
    if (endpoint.number != number) continue;
    const bool digitalInput = endpoint.flow == quenlink::kFlowCapture &&
                              (endpoint.kind == kEndpointSPDIFOut || endpoint.kind == kEndpointSPDIFInRCA);
    return wtext::ToUtf8(EndpointKindName(digitalInput ? kEndpointSPDIFIn : endpoint.kind)) + "#" +
           std::to_string(number);
  }
  return "#" + std::to_string(number);
}

}  // namespace

std::string WriteLine(const simql::LogEntry& entry) {
  if (entry.set != 1 || entry.exportName != quenlink::kPropertyControl) return "";
  std::string line = "write " + EndpointOf(entry.device) + " " + wtext::ToUtf8(entry.key);
  if (!entry.args.empty() && entry.args != u"-") line += "[" + wtext::ToUtf8(entry.args) + "]";
  line += " " + (entry.value.empty() ? std::string("-") : wtext::ToUtf8(entry.value));
  if (entry.result != 0) {
    char code[32];
    std::snprintf(code, sizeof code, " refused 0x%X", static_cast<unsigned>(entry.result));
    line += code;
  }
  return line + "\n";
}

std::string TakeWriteLines() {
  std::string lines;
  for (const simql::LogEntry& entry : simql::Log()) lines += WriteLine(entry);
  simql::ClearLog();
  return lines;
}

}  // namespace lumetdata
