/*
 * Turns a collected report and the results of the actions into plain text with two-space indents.
 * The helpers in the unnamed namespace come in two sorts: some return a short piece of a line, and
 * the Append functions add whole lines to a string passed in by reference. FormatText and
 * FormatFilter share AppendFilter, so a filter reads the same in the full report and alone. No
 * state is kept between calls.
 */
#include <cstdio>

#include "ProbeWriters.h"

namespace probe {

namespace {

// The width is a minimum, padded with zeros: Hex(0x1F, 4) gives "001F", and a value with more
// digits is not cut.
std::string Hex(ULONG value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// An empty list gives "-", so the field after a label is never blank; {3, 5} gives "3 5".
std::string List(const std::vector<ULONG>& values) {
  if (values.empty()) return "-";
  std::string out;
  for (ULONG v : values) out += (out.empty() ? "" : " ") + std::to_string(v);
  return out;
}

// A node equal to kFilterPin marks the filter's own pin, so {kFilterPin, 0, 2, 1} prints as "pin 0
// -> node 2 pin 1".
std::string End(ULONG node, ULONG pin) {
  return node == kFilterPin ? "pin " + std::to_string(pin) : "node " + std::to_string(node) + " pin " + std::to_string(pin);
}

// Without the audio flag the numeric fields are not set, so the sub-format stands alone.
std::string Range(const DataRange& r) {
  if (!r.audio) return r.subFormat;
  return r.subFormat + " " + std::to_string(r.maxChannels) + " ch " + std::to_string(r.minBits) + "-" +
         std::to_string(r.maxBits) + " bit " + std::to_string(r.minRate) + "-" + std::to_string(r.maxRate) + " Hz";
}

void AppendEngine(std::string& out, const Engine& e) {
  out += "  " + std::to_string(e.index) + "  " + e.name + "  " + (e.capture ? "capture" : "render") + "  interface " +
         std::to_string(e.interfaceNumber) + "  endpoint " + e.endpointType + "\n    capabilities";
  for (ULONG dword : e.capabilities) out += " " + Hex(dword, 8);
  out += "\n";
  // Bits are shown as container/valid, such as "32/24"; a negative alternate setting prints as
  // "-".
  for (const Format& f : e.formats)
    out += "    format " + std::to_string(f.channels) + " ch " + std::to_string(f.bits) + "/" +
           std::to_string(f.validBits) + " bit " + std::to_string(f.rate) + " Hz " + f.subFormat + "  alternate " +
           (f.alternateSetting < 0 ? "-" : std::to_string(f.alternateSetting)) + "\n";
}

void AppendFilter(std::string& out, const Filter& f) {
  out += "filter " + f.name + (f.topology ? " (topology)" : " (wave)") + "\n  pins\n";
  for (const Pin& p : f.pins) {
    out += "    " + std::to_string(p.id) + "  " + p.dataFlow + "  " + p.category;
    // An empty communication means the pin properties were not read, so the name is left out with
    // it.
    if (!p.communication.empty()) out += "  " + p.communication + "  " + p.name;
    out += "\n";
    for (const DataRange& r : p.ranges) out += "      range " + Range(r) + "\n";
  }
  // The headings for nodes and connections appear only when there are entries; "pins" is always
  // printed.
  if (!f.nodes.empty()) out += "  nodes\n";
  for (const Node& n : f.nodes) out += "    " + std::to_string(n.id) + "  " + n.type + "\n";
  if (!f.connections.empty()) out += "  connections\n";
  for (const Connection& c : f.connections)
    out += "    " + End(c.fromNode, c.fromPin) + " -> " + End(c.toNode, c.toPin) + "\n";
}

void AppendAction(std::string& out, const ActionResult& a) {
  // The cast makes a negative NTSTATUS print as its eight unsigned digits, for example C0000001
  // for STATUS_UNSUCCESSFUL.
  out += "action " + a.action + "\n  status " + Hex(static_cast<ULONG>(a.status), 8) + "\n";
  if (a.hasValue) out += "  value " + std::to_string(a.value) + "\n";
  out += "  control changes " + List(a.controlChanges) + "\n  wave filters";
  for (const std::string& name : a.waveFilters) out += " " + name;
  out += (a.waveFilters.empty() ? " -\n" : "\n");
}

}  // namespace

std::string FormatFilter(const Filter& filter) {
  std::string out;
  AppendFilter(out, filter);
  return out;
}

std::string FormatText(const Report& report, const std::vector<ActionResult>& actions) {
  std::string out = "device\n  vendor " + Hex(report.vendorId, 4) + "  product " + Hex(report.productId, 4) +
                    "  class " + report.deviceClass + "  high speed " + (report.highSpeed ? "yes" : "no") +
                    "\nentities\n";
  for (const Entity& e : report.entities)
    out += "  " + std::to_string(e.id) + "  " + e.kind + "  sources " + List(e.sources) + "\n";
  out += "engines\n";
  for (const Engine& e : report.engines) AppendEngine(out, e);
  for (const Filter& f : report.filters) AppendFilter(out, f);
  out += "physical connections\n";
  for (const PhysicalConnection& c : report.physicalConnections)
    out += "  " + c.from + " pin " + std::to_string(c.fromPin) + " -> " + c.to + " pin " + std::to_string(c.toPin) + "\n";
  for (const ActionResult& a : actions) AppendAction(out, a);
  return out;
}

}  // namespace probe
