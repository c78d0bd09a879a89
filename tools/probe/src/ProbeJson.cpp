/*
 * Writes a report and the action results as one JSON object on a single line. FormatJson emits the
 * sections in order and leaves engines, filters and actions to the Write functions, which append
 * to the same Json builder. The builder keeps only the text so far and a flag that says whether
 * the next item needs a comma. It does not check nesting, so each Open needs its matching Close
 * and each Key needs a value after it.
 */
#include <cstdio>

#include "ProbeWriters.h"

namespace probe {

namespace {

// A small JSON builder: values are appended in order; commas are placed by the builder.
class Json {
 public:
  // The comma belongs to the bracket as an item of its parent; the flag is then set so that the
  // first item inside gets none.
  Json& Open(char bracket) {
    Comma();
    m_Out += bracket;
    m_First = true;
    return *this;
  }
  Json& Close(char bracket) {
    m_Out += bracket;
    // The closed bracket was itself an item, so the next sibling needs a comma, even after an
    // empty "[]".
    m_First = false;
    return *this;
  }
  Json& Key(const char* key) {
    Comma();
    m_Out += Quote(key) + ":";
    // Setting the flag again keeps a comma from landing between the colon and the value.
    // Open('{').Key("id").Num(1).Key("type").Num(2) gives {"id":1,"type":2 with the one comma
    // placed by the second Key.
    m_First = true;
    return *this;
  }
  Json& Str(const std::string& value) { return Raw(Quote(value)); }
  Json& Num(long long value) { return Raw(std::to_string(value)); }
  Json& Bool(bool value) { return Raw(value ? "true" : "false"); }
  Json& Nums(const std::vector<ULONG>& values) {
    Open('[');
    for (ULONG v : values) Num(v);
    return Close(']');
  }
  Json& Strs(const std::vector<std::string>& values) {
    Open('[');
    for (const std::string& v : values) Str(v);
    return Close(']');
  }
  std::string Text() const { return m_Out + "\n"; }

 private:
  // The text goes out unescaped, so it has to be valid JSON already; strings pass through Quote
  // first.
  Json& Raw(const std::string& text) {
    Comma();
    m_Out += text;
    return *this;
  }
  void Comma() {
    if (!m_First) m_Out += ',';
    m_First = false;
  }
  static std::string Quote(const std::string& text) {
    std::string out = "\"";
    // The loop variable is unsigned because a signed char of 0x80 or more would be negative and
    // fall into the control-character branch. Such bytes are copied unchanged.
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  }
  std::string m_Out;
  bool m_First = true;
};

// Writes one engine as a complete object; the caller has already opened the array around it.
void WriteEngine(Json& j, const Engine& e) {
  j.Open('{').Key("index").Num(e.index).Key("name").Str(e.name).Key("direction").Str(e.capture ? "capture" : "render");
  j.Key("interface").Num(e.interfaceNumber).Key("endpointType").Str(e.endpointType);
  j.Key("capabilities").Nums(e.capabilities).Key("formats").Open('[');
  for (const Format& f : e.formats) {
    j.Open('{').Key("channels").Num(f.channels).Key("bits").Num(f.bits).Key("validBits").Num(f.validBits);
    j.Key("rate").Num(f.rate).Key("subFormat").Str(f.subFormat).Key("alternateSetting").Num(f.alternateSetting);
    j.Close('}');
  }
  j.Close(']').Close('}');
}

void WriteFilter(Json& j, const Filter& f) {
  j.Open('{').Key("name").Str(f.name).Key("kind").Str(f.topology ? "topology" : "wave").Key("pins").Open('[');
  for (const Pin& p : f.pins) {
    j.Open('{').Key("id").Num(p.id).Key("dataFlow").Str(p.dataFlow).Key("category").Str(p.category);
    j.Key("dataRanges").Open('[');
    for (const DataRange& r : p.ranges) {
      j.Open('{').Key("subFormat").Str(r.subFormat);
      // Ranges that are not audio carry only zeros in these fields, so the keys are left out and a
      // reader must not expect them.
      if (r.audio) {
        j.Key("maxChannels").Num(r.maxChannels).Key("minBits").Num(r.minBits).Key("maxBits").Num(r.maxBits);
        j.Key("minRate").Num(r.minRate).Key("maxRate").Num(r.maxRate);
      }
      j.Close('}');
    }
    j.Close(']').Close('}');
  }
  j.Close(']').Key("nodes").Open('[');
  for (const Node& n : f.nodes) j.Open('{').Key("id").Num(n.id).Key("type").Str(n.type).Close('}');
  j.Close(']').Key("connections").Open('[');
  for (const Connection& c : f.connections) {
    j.Open('{').Key("fromNode").Num(c.fromNode == kFilterPin ? -1 : c.fromNode).Key("fromPin").Num(c.fromPin);
    j.Key("toNode").Num(c.toNode == kFilterPin ? -1 : c.toNode).Key("toPin").Num(c.toPin).Close('}');
  }
  j.Close(']').Close('}');
}

void WriteAction(Json& j, const ActionResult& a) {
  // The cast makes a failure a positive number: 0xC000000D is written as 3221225485, not as a
  // negative value.
  j.Open('{').Key("action").Str(a.action).Key("status").Num(static_cast<ULONG>(a.status));
  // The key is absent when no level was read back, which sets that case apart from a level of 0.
  if (a.hasValue) j.Key("value").Num(a.value);
  j.Key("controlChanges").Nums(a.controlChanges).Key("waveFilters").Strs(a.waveFilters).Close('}');
}

}  // namespace

std::string FormatJson(const Report& report, const std::vector<ActionResult>& actions) {
  Json j;
  j.Open('{').Key("device").Open('{').Key("vendorId").Num(report.vendorId).Key("productId").Num(report.productId);
  j.Key("deviceClass").Str(report.deviceClass).Key("highSpeed").Bool(report.highSpeed).Close('}');
  j.Key("entities").Open('[');
  for (const Entity& e : report.entities)
    j.Open('{').Key("id").Num(e.id).Key("type").Num(e.type).Key("kind").Str(e.kind).Key("sources").Nums(e.sources).Close('}');
  j.Close(']').Key("engines").Open('[');
  for (const Engine& e : report.engines) WriteEngine(j, e);
  j.Close(']').Key("filters").Open('[');
  for (const Filter& f : report.filters) WriteFilter(j, f);
  j.Close(']').Key("physicalConnections").Open('[');
  for (const PhysicalConnection& c : report.physicalConnections) {
    j.Open('{').Key("from").Str(c.from).Key("fromPin").Num(c.fromPin).Key("to").Str(c.to).Key("toPin").Num(c.toPin);
    j.Close('}');
  }
  // The array is written even without actions, as "actions":[], so the key is present in every
  // report.
  j.Close(']').Key("actions").Open('[');
  for (const ActionResult& a : actions) WriteAction(j, a);
  j.Close(']').Close('}');
  return j.Text();
}

}  // namespace probe
