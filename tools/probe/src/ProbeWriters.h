#pragma once
// The report as text for people and as one JSON document (its fields are in the README).

#include <string>

#include "ProbeReport.h"

namespace probe {

std::string FormatText(const Report& report, const std::vector<ActionResult>& actions);
// One filter's section of the text.
std::string FormatFilter(const Filter& filter);
std::string FormatJson(const Report& report, const std::vector<ActionResult>& actions);

}  // namespace probe
