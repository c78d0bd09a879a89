// The refusing device's verb: the simulated library refuses a key's reads or writes from now on, as a
// device that no longer takes a setting, until the line with "off" for that key; or it refuses writes
// by their order, whatever their key, as a device that takes only part of what one press writes.

#include <array>

#include "Verbs.h"
#include "quenlink/SimQuenlink.h"
#include "win32/text.h"

namespace lumet {

namespace {

// refuse writes first|later|off: the first write from this line alone, or every write after it.
std::string RefuseByOrder(const std::string& what) {
  if (what == "first") simql::RefuseWrites(simql::WriteRefusal::OnlyFirst);
  else if (what == "later") simql::RefuseWrites(simql::WriteRefusal::AllButFirst);
  else if (what == "off") simql::RefuseWrites(simql::WriteRefusal::None);
  else return "refuse writes takes first, later or off, not \"" + what + "\"";
  return "";
}

// refuse KEY read|write|off
std::string Refuse(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 2) return "refuse takes a KEY and read, write or off, or writes and first, later or off";
  if (line.words[0] == "writes") return RefuseByOrder(line.words[1]);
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
    {"refuse", "refuse KEY read|write|off, refuse writes first|later|off", &Refuse},
}};

}  // namespace

VerbTable RefuseVerbs() { return kRefuseRows; }

}  // namespace lumet
