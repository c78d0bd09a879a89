#pragma once
// The report as text for people and as one JSON document (its fields are in the README).

#include <string>

#include "ProbeReport.h"

namespace probe {

std::string FormatText(const Report& report, const std::vector<ActionResult>& actions);
std::string FormatJson(const Report& report, const std::vector<ActionResult>& actions);

}  // namespace probe
