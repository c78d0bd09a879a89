// The list of every area's verb table.

#include "Verbs.h"

namespace lumet {

namespace {

// One line per area.
constexpr VerbTable (*kAreaTables[])() = {
    &ShellVerbs,
    &ProfileVerbs,
    &SurroundVerbs,
    &DevicePanelVerbs,
    &DeviceWindowVerbs,
    &RefuseVerbs,
    &LanguageVerbs,
    &StatusVerbs,
};

}  // namespace

void AddVerbs(uitest::Script& script, Session& session) {
  for (auto table : kAreaTables)
    for (const VerbRow& row : table())
      script.SetVerb(row.name, [&session, run = row.run](const uitest::ScriptLine& line) { return run(session, line); });
}

}  // namespace lumet
