// The refusing device's verb: the simulated library refuses a key's reads or writes from now on, as a
// device that no longer takes a setting, until the line with "off" for that key.

#include <array>

#include "Verbs.h"
#include "quenlink/SimQuenlink.h"
#include "win32/text.h"

namespace lumet {

namespace {

// refuse KEY read|write|off
std::string Refuse(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 2) return "refuse takes a KEY and read, write or off";
  const std::u16string key = wtext::FromUtf8(line.words[0]);
  const std::string& what = line.words[1];
  if (what == "off") {
    simql::ClearKeyFaults(key);
    return "";
  }
  if (what != "read" && what != "write") return "refuse takes read, write or off, not \"" + what + "\"";
  const simql::Access access = what == "read" ? simql::Access::Reads : simql::Access::Writes;
  simql::FailKey(key, simql::KeyFault{.code = simql::kErrInjected, .access = access});
  return "";
}

constexpr std::array<VerbRow, 1> kRefuseRows = {{
    {"refuse", "refuse KEY read|write|off", &Refuse},
}};

}  // namespace

VerbTable RefuseVerbs() { return kRefuseRows; }

}  // namespace lumet
