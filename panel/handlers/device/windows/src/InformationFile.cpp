// "Information.info": module lines read as a 256-byte line buffer reads them, each module turned into
// three strings.

#include <optional>

#include "windows/InfoHandler.h"
#include "win32/text.h"

namespace {

constexpr std::size_t kLineBytes = 255;  // a longer line ends the reading
constexpr std::size_t kShortLine = 13;   // lines this short hold no module
constexpr std::string_view kModuleMarker = "<Module Name=\"";
constexpr std::string_view kVersionMarker = "Version=\"";
constexpr std::string_view kDateMarker = "ModifiedDate=\"";

std::u16string FromAnsi(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  std::u16string text(static_cast<std::size_t>(units > 0 ? units : 0), u'\0');
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), units);
  return text;
}

struct Quoted {
  std::string_view value;
  std::size_t next;  // just after the closing quote
};

// The value after the first `marker` at or after `from`, up to the next quote; none without both.
std::optional<Quoted> Find(std::string_view line, std::string_view marker, std::size_t from) {
  const std::size_t at = line.find(marker, from);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t start = at + marker.size();
  const std::size_t end = line.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return Quoted{line.substr(start, end - start), end + 1};
}

void ParseModuleLine(std::string_view line, std::vector<std::u16string>* modules) {
  if (line.size() <= kShortLine) return;
  const std::optional<Quoted> name = Find(line, kModuleMarker, 0);
  if (!name) return;
  const std::optional<Quoted> version = Find(line, kVersionMarker, name->next);
  const std::optional<Quoted> date = Find(line, kDateMarker, version ? version->next : name->next);
  modules->push_back(FromAnsi(name->value));
  modules->push_back(version ? FromAnsi(version->value) : std::u16string());
  modules->push_back(date ? FromAnsi(date->value) : std::u16string());
}

}  // namespace

ModuleLineReader::ModuleLineReader(std::vector<std::u16string>* modules) : modules_(modules) {
  line_.reserve(kLineBytes);
}

bool ModuleLineReader::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (ended_) break;
    line_.push_back(c);
    if (c == '\n') {
      Flush();
    } else if (line_.size() == kLineBytes) {
      Flush();
      ended_ = true;
    }
  }
  return !ended_;
}

void ModuleLineReader::Finish() {
  if (!ended_ && !line_.empty()) Flush();
  ended_ = true;
}

void ModuleLineReader::Flush() {
  // A line is its bytes up to a zero byte, as a C string.
  const std::string_view line(line_.data(), std::min(line_.size(), line_.find('\0')));
  ParseModuleLine(line, modules_);
  line_.clear();
}

void AppendInformationModules(std::string_view bytes, std::vector<std::u16string>* modules) {
  ModuleLineReader reader(modules);
  reader.Feed(bytes);
  reader.Finish();
}
