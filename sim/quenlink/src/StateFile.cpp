// The state file: the whole model as UTF-8 text, one field per line, so that tests and tools can read
// what the panel did to the device and start a library from it again. Everything read from a file is
// checked: counts, numbers, text lengths, keys (known and available on the endpoint) and values (in
// range), with the line of the first fault.
//
//   quenlink-state 1
//   next-number 3
//   endpoint 1
//   kind 7
//   ...
//   value VolumeScalarControl -1 0.750000
//   end

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "Library.h"
#include "win32/text.h"

namespace simql::detail {
namespace {

constexpr const char* kMagic = "quenlink-state 1";
constexpr size_t kMaxEndpoints = 64;
// One unit less than the property buffer holds, so that a text of full length still leaves room
// for a terminating zero. The limit counts UTF-16 units after unescaping, not bytes of the file.
constexpr size_t kMaxTextUnits = quenlink::kPropertyBufferBytes / sizeof(char16_t) - 1;
constexpr size_t kMaxListItems = 16;
constexpr std::int64_t kMaxListValue = 384000;
constexpr double kMaxLimit = 1e9;
constexpr std::u16string_view kChannelCountKey = u"DevChannelNumControl";

// A line break inside a text would end its field, so it is written as two characters, and a
// backslash is doubled so that a real backslash followed by n does not read back as a line break.
// Going through the UTF-8 byte by byte works because these ASCII bytes do not occur inside longer
// sequences.
std::string Escape(std::u16string_view text) {
  std::string out;
  for (char c : wtext::ToUtf8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// Undoes Escape. A backslash before any character but n or r yields that character, which covers
// the doubled backslash; a lone backslash at the very end is kept, since nothing follows it.
std::u16string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return wtext::FromUtf8(out);
}

std::string List(const std::vector<std::int32_t>& values) {
  std::string text;
  for (std::int32_t value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

void WriteEndpoint(std::ostringstream& out, const State& s, const Endpoint& e) {
  const EndpointSpec& spec = e.spec;
  std::uint32_t roles = 0;
  // One bit for each role in which this endpoint is its flow's default: roles 0 and 2 together
  // give 1 + 4 = 5.
  for (std::int32_t role = 0; role <= quenlink::kRoleCommunications; ++role)
    if (s.defaults[spec.flow == quenlink::kFlowCapture][role] == e.number) roles |= 1u << role;
  out << "endpoint " << e.number << "\nkind " << spec.kind << "\nflow " << spec.flow << "\nstate " << spec.state
      << "\nname " << Escape(spec.name) << "\nid " << Escape(spec.deviceId) << "\nwords " << spec.words[0] << " "
      << spec.words[1] << " " << spec.words[2] << "\ncaps " << spec.caps << "\nchannels " << List(spec.channelCounts)
      << "\nrates " << List(spec.sampleRates) << "\nbits " << List(spec.bitDepths) << "\nterminals " << spec.terminals
      << "\nsurround-guid "
      << Escape(spec.surroundGuid) << "\nlistening " << (e.listening ? 1 : 0) << "\ndefault-roles " << roles << "\n";
  for (const EndpointSpec::Limits& limits : spec.limits)
    out << "limits " << Escape(limits.key) << " " << wtext::ToUtf8(FormatFloat(limits.min)) << " "
        << wtext::ToUtf8(FormatFloat(limits.max)) << " " << wtext::ToUtf8(FormatFloat(limits.step)) << "\n";
  // The value goes last because ApplyValue takes everything after the second space as the value,
  // further spaces included.
  for (const auto& [key, slots] : e.values)
    for (const auto& [slot, value] : slots) out << "value " << Escape(key) << " " << slot << " " << Escape(value) << "\n";
  out << "end\n";
}

// ---- reading -----------------------------------------------------------------------------------------
struct Reader {
  Reader(State& state, std::string* message) : s(state), error(message) {}

  State& s;
  std::string* error;
  // Counts from 1. While it is 0 nothing has been read yet, which is how Deserialise tells the
  // magic line from the rest.
  int line = 0;
  Endpoint endpoint;
  bool inEndpoint = false;
  // The default-roles bits wait here until the endpoint ends, because storing them needs the flow,
  // whose line may come later.
  std::uint32_t roles = 0;
  // The value lines of the endpoint read so far, applied once it is complete; a fault is told at the
  // value's own line.
  struct ValueLine {
    int line;
    std::string text;
  };
  std::vector<ValueLine> values;

  // Returns false so that a caller can report a fault and leave in one statement. The message
  // pointer is written without a test, so it must not be null.
  bool Fail(const std::string& message) { return FailAt(line, message); }
  bool FailAt(int at, const std::string& message) {
    *error = "line " + std::to_string(at) + ": " + message;
    return false;
  }

  bool Number(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t* value) {
    return ParseIntText(std::u16string(text.begin(), text.end()), value) && *value >= min && *value <= max;
  }

  // Parses into 64 bits so that the range is checked before narrowing: 4294967297 would otherwise
  // become 1 in a 32-bit field. On failure the field keeps what it had.
  template <typename T>
  bool Field(std::string_view text, std::int64_t min, std::int64_t max, T* field) {
    std::int64_t value = 0;
    if (!Number(text, min, max, &value)) return false;
    *field = static_cast<T>(value);
    return true;
  }

  bool Text(std::string_view text, std::u16string* field) {
    *field = Unescape(text);
    return field->size() <= kMaxTextUnits;
  }

  // The list is cleared first, so a repeated line replaces the earlier one and an empty rest gives
  // an empty list. A seventeenth item, or one outside 1 to max, refuses the line.
  bool NumberList(std::string_view text, std::int64_t max, std::vector<std::int32_t>* list) {
    list->clear();
    std::istringstream items{std::string(text)};
    for (std::string item; items >> item;) {
      std::int32_t value = 0;
      if (list->size() == kMaxListItems || !Field(item, 1, max, &value)) return false;
      list->push_back(value);
    }
    return true;
  }

  // The comparison is false for a NaN, so a NaN is refused together with numbers beyond the limit.
  bool Real(const std::string& text, double* value) {
    return ParseFloatText(std::u16string(text.begin(), text.end()), value) && std::fabs(*value) <= kMaxLimit;
  }

  // "limits KEY MIN MAX STEP": a known key once, min <= max, a step of 0 or more.
  bool LimitsLine(std::string_view text, std::vector<EndpointSpec::Limits>* list) {
    std::istringstream items{std::string(text)};
    std::string key, min, max, step, extra;
    items >> key >> min >> max >> step;
    EndpointSpec::Limits limits{Unescape(key), 0, 0, 0};
    // The fifth read has to fail, or the line has a word too many. Too few words get past this
    // test but leave the step empty, which Real then refuses.
    if (!(items >> extra).fail() || FindRow(limits.key) == nullptr || list->size() == kMaxListItems) return false;
    if (!Real(min, &limits.min) || !Real(max, &limits.max) || !Real(step, &limits.step)) return false;
    if (limits.min > limits.max || limits.step < 0) return false;
    for (const EndpointSpec::Limits& other : *list)
      if (other.key == limits.key) return false;
    list->push_back(std::move(limits));
    return true;
  }

  bool EndpointField(const std::string& word, std::string_view rest) {
    EndpointSpec& spec = endpoint.spec;
    if (word == "kind") return Field(rest, INT32_MIN, INT32_MAX, &spec.kind) && IsEndpointKind(spec.kind);
    if (word == "flow") return Field(rest, 0, 1, &spec.flow);
    if (word == "state") return Field(rest, 1, 15, &spec.state);
    if (word == "name") return Text(rest, &spec.name);
    if (word == "id") return Text(rest, &spec.deviceId);
    if (word == "surround-guid") return Text(rest, &spec.surroundGuid);
    if (word == "caps") return Field(rest, 0, 0xFFFF, &spec.caps);
    if (word == "terminals") return Field(rest, 0, 7, &spec.terminals);
    if (word == "listening") return Field(rest, 0, 1, &endpoint.listening);
    if (word == "default-roles") return Field(rest, 0, 7, &roles);
    if (word == "channels") return NumberList(rest, kMaxChannels, &spec.channelCounts);
    if (word == "rates") return NumberList(rest, kMaxListValue, &spec.sampleRates);
    if (word == "bits") return NumberList(rest, kMaxListValue, &spec.bitDepths);
    if (word == "limits") return LimitsLine(rest, &spec.limits);
    if (word == "words") {
      std::istringstream items{std::string(rest)};
      std::string w[3];
      items >> w[0] >> w[1] >> w[2];
      for (int i = 0; i < 3; ++i)
        if (!Field(w[i], INT32_MIN, INT32_MAX, &spec.words[i])) return false;
      return true;
    }
    if (word == "value") {
      values.push_back({line, std::string(rest)});
      return true;
    }
    return false;
  }

  static std::u16string KeyOf(const std::string& text) { return Unescape(text.substr(0, text.find(' '))); }

  // Splits a line such as "VolumeScalarControl -1 0.750000" at its first two spaces, then tests
  // key, slot and value in that order. Whether a key or slot exists depends on the endpoint's
  // other fields, so this must run after all of them are read.
  bool ApplyValue(const ValueLine& value) {
    const std::string& text = value.text;
    const auto fail = [&](const std::string& message) { return FailAt(value.line, message); };
    const size_t keyEnd = text.find(' ');
    const size_t slotEnd = keyEnd == std::string::npos ? keyEnd : text.find(' ', keyEnd + 1);
    std::int32_t slot = 0;
    const std::string_view slotText =
        slotEnd == std::string::npos ? std::string_view() : std::string_view(text).substr(keyEnd + 1, slotEnd - keyEnd - 1);
    if (slotEnd == std::string::npos || !Field(slotText, INT32_MIN, INT32_MAX, &slot))
      return fail("a value needs a key, a slot and a value");
    const PropertyRow* row = FindRow(KeyOf(text));
    if (row == nullptr || !Available(*row, endpoint)) return fail("no key " + text.substr(0, keyEnd) + " here");
    // Only slots the library's calls can name: a value elsewhere would be written back where no read
    // finds it, or where the next read of the file refuses it.
    if (!SlotExists(*row, endpoint, slot))
      return fail("no slot " + std::string(slotText) + " of " + text.substr(0, keyEnd) + " here");
    if (!StoreText(s, endpoint, *row, slot, Unescape(text.substr(slotEnd + 1)))) return fail("value refused: " + text);
    return true;
  }

  // The endpoint joins the list last, after its values and number have passed. Clearing endpoint,
  // roles and values afterwards keeps anything from carrying over into the next one.
  bool EndEndpoint() {
    if (endpoint.spec.kind == 0) return Fail("an endpoint needs a kind");
    if (s.endpoints.size() == kMaxEndpoints) return Fail("more than 64 endpoints");
    // The channel count decides which channel levels exist, so it is taken before every other value
    // wherever its line stands: a level for a channel the count removes is refused in either order.
    for (const bool count : {true, false})
      for (const ValueLine& value : values)
        if ((KeyOf(value.text) == kChannelCountKey) == count && !ApplyValue(value)) return false;
    if (FindEndpoint(s, endpoint.number) != nullptr || endpoint.number >= s.nextNumber)
      return Fail("endpoint number used twice or not below next-number");
    // Where two endpoints of one flow claim the same role, the one that ends later in the file
    // gets it.
    for (std::int32_t role = 0; role <= quenlink::kRoleCommunications; ++role)
      if ((roles & (1u << role)) != 0) s.defaults[endpoint.spec.flow][role] = endpoint.number;
    s.endpoints.push_back(std::move(endpoint));
    endpoint = Endpoint();
    roles = 0;
    values.clear();
    inEndpoint = false;
    return true;
  }

  // Blank lines are skipped but still counted, so reported line numbers match an editor's. The
  // text splits at the first space only; what follows may hold more spaces, as names do.
  bool Line(std::string_view text) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (text.empty()) return true;
    const size_t space = text.find(' ');
    const std::string word(text.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (inEndpoint) {
      if (word == "end") return EndEndpoint();
      return EndpointField(word, rest) || Fail("bad endpoint line: " + std::string(text));
    }
    if (word == "next-number") return Field(rest, 1, INT32_MAX, &s.nextNumber) || Fail("bad next-number");
    if (word != "endpoint") return Fail("unknown line: " + std::string(text));
    inEndpoint = true;
    endpoint.spec = EndpointSpec();
    // Emptied so that a file without these lines gives empty lists and not whatever a new spec
    // starts with.
    endpoint.spec.channelCounts.clear();
    endpoint.spec.sampleRates.clear();
    endpoint.spec.bitDepths.clear();
    // The top number is left out because EndEndpoint wants the number below next-number, which
    // itself goes no higher than INT32_MAX.
    return Field(rest, 1, INT32_MAX - 1, &endpoint.number) || Fail("bad endpoint number");
  }
};

}  // namespace

// next-number comes before the endpoints because EndEndpoint compares every endpoint's number with
// it.
std::string Serialise(const State& s) {
  std::ostringstream out;
  out << kMagic << "\nnext-number " << s.nextNumber << "\n";
  for (const Endpoint& endpoint : s.endpoints) WriteEndpoint(out, s, endpoint);
  return out.str();
}

// Fills s as it reads, so after a failure s may hold the endpoints before the fault, and the
// caller must discard it.
bool Deserialise(std::string_view text, State& s, std::string* error) {
  Reader reader(s, error);
  for (size_t start = 0; start < text.size();) {
    // A last line without a line break ends at the end of the text. A final line break adds no
    // empty line, because start then equals the size and the loop stops.
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (reader.line == 0) {
      ++reader.line;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line != kMagic) return reader.Fail("not a Quenlink state file");
      continue;
    }
    if (!reader.Line(line)) return false;
  }
  if (reader.line == 0) return reader.Fail("not a Quenlink state file");
  if (reader.inEndpoint) return reader.Fail("the last endpoint has no end");
  // Runs after the last endpoint, since until then a later one could still claim a role that has
  // no default.
  AssignMissingDefaults(s);
  return true;
}

}  // namespace simql::detail
