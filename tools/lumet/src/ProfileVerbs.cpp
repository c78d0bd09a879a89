// The profile windows' verbs: a file operation that fails from now on (a full or locked disk as the
// program meets it), a program the shell cannot start, and a property changed by another program,
// which the panels find as an outside change. "device set" joins the shell's "device" verb; its other
// actions stay the shell's.

#include <array>
#include <charconv>
#include <string_view>
#include <utility>

#include "Endpoints.h"
#include "Verbs.h"
#include "framework/EndpointKinds.h"
#include "quenlink/SimQuenlink.h"
#include "win32/file.h"
#include "win32/system.h"
#include "win32/text.h"

namespace lumet {

namespace {

constexpr std::pair<std::string_view, wfile::Op> kFileOperations[] = {
    {"open", wfile::Op::Open},     {"read", wfile::Op::Read}, {"write", wfile::Op::Write},
    {"size", wfile::Op::Size},     {"delete", wfile::Op::Delete},
    {"mkdir", wfile::Op::CreateDirectory}, {"find", wfile::Op::Find}, {"rename", wfile::Op::Rename},
};
constexpr long kUntilTheEnd = -1;
constexpr std::string_view kLaunch = "launch";
// What the shell answers for a program that is not there.
constexpr LONG_PTR kFileNotFound = 2;

// fail launch PATH: the shell cannot start the program at PATH (blanks included), as when it is missing.
std::string FailLaunch(const uitest::ScriptLine& line) {
  const std::string path = line.rest.size() > kLaunch.size() ? line.rest.substr(kLaunch.size() + 1) : "";
  if (path.empty()) return "fail launch takes a PATH";
  wsys::SetShellResult(wtext::FromUtf8(path).c_str(), kFileNotFound);
  return "";
}

// fail file OPERATION NAME [AFTER]: every such operation on a file of that name fails, access denied
// (once AFTER of them have succeeded).
std::string Fail(Session&, const uitest::ScriptLine& line) {
  if (!line.words.empty() && line.words[0] == kLaunch) return FailLaunch(line);
  if ((line.words.size() != 3 && line.words.size() != 4) || line.words[0] != "file")
    return "fail takes file, an OPERATION, a NAME and maybe AFTER, or launch and a PATH";
  long after = 0;
  if (line.words.size() == 4) {
    const std::string& text = line.words[3];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), after);
    if (error != std::errc() || end != text.data() + text.size() || after < 0) return "AFTER must be a count";
  }
  for (const auto& [name, op] : kFileOperations) {
    if (line.words[1] != name) continue;
    wfile::FailOperation(op, ERROR_ACCESS_DENIED, wtext::FromUtf8(line.words[2]).c_str(), kUntilTheEnd, after);
    return "";
  }
  return "no file operation \"" + line.words[1] + "\" (open, read, write, size, delete, mkdir, find, rename)";
}

// The shell's "device" row, which this one extends.
const VerbRow* ShellDevice() {
  for (const VerbRow& row : ShellVerbs())
    if (std::string_view(row.name) == "device") return &row;
  return nullptr;
}

bool ParseSlot(const std::string& text, std::int32_t* slot) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *slot);
  return error == std::errc() && end == text.data() + text.size();
}

// device set KIND KEY VALUE [SLOT]: the first endpoint of the kind gets the value from another program.
std::string Device(Session& session, const uitest::ScriptLine& line) {
  if (line.words.empty() || line.words[0] != "set") {
    const VerbRow* shell = ShellDevice();
    return shell != nullptr ? shell->run(session, line) : "device takes set";
  }
  if (line.words.size() != 4 && line.words.size() != 5) return "device set takes a KIND, a KEY, a VALUE and maybe a SLOT";
  // The slot a keyed value takes (a channel; -1 the master level), 0 without one.
  std::int32_t slot = 0;
  if (line.words.size() == 5 && !ParseSlot(line.words[4], &slot)) return "the SLOT must be a number";
  const std::int32_t kind = EndpointKindFromName(wtext::FromUtf8(line.words[1]));
  if (kind < 0) return "no endpoint kind \"" + line.words[1] + "\"";
  const std::optional<simql::EndpointInfo> endpoint = FirstOfKind(kind);
  if (!endpoint) return "no " + line.words[1] + " endpoint";
  if (!simql::ExternalChange(endpoint->number, wtext::FromUtf8(line.words[2]), slot, wtext::FromUtf8(line.words[3])))
    return "the " + line.words[1] + " endpoint refuses " + line.words[2] + " = " + line.words[3];
  simql::WaitForEvents();
  return "";
}

constexpr std::array<VerbRow, 2> kRows = {{
    {"fail", "fail file OPERATION NAME [AFTER]|launch PATH", &Fail},
    {"device", "device set KIND KEY VALUE [SLOT]", &Device},
}};

}  // namespace

VerbTable ProfileVerbs() { return kRows; }

}  // namespace lumet
