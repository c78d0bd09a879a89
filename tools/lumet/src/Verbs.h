#pragma once
// The lumet program's script verbs beyond the window verbs of the script runner (uitest/Script.h).
// Every area offers its verbs as rows of a table in a source file of its own, and lists the table
// once in Verbs.cpp; a row whose name is a window verb replaces it.

#include <span>
#include <string>

#include "Session.h"
#include "uitest/Script.h"

namespace lumet {

struct VerbRow {
  const char* name;
  const char* usage;  // "device unplug|plug|default KIND": the README's line
  // Does the line; answers why it cannot be done, or "" when it was.
  std::string (*run)(Session& session, const uitest::ScriptLine& line);
};
using VerbTable = std::span<const VerbRow>;

// The shell's: png, device, tray, instance, window.
VerbTable ShellVerbs();
// The profile windows': fail, device set (the rest of "device" stays the shell's).
VerbTable ProfileVerbs();
// The surround panels': sound end, speaker.
VerbTable SurroundVerbs();
// The device panels': panel, log.
VerbTable DevicePanelVerbs();
// The device list and dialogs': file, show.
VerbTable DeviceWindowVerbs();
// The refusing device's: refuse.
VerbTable RefuseVerbs();
// The language switch's: labels.
VerbTable LanguageVerbs();
// The status panel's: watch.
VerbTable StatusVerbs();

// Every area's rows added to the runner, bound to the session.
void AddVerbs(uitest::Script& script, Session& session);

}  // namespace lumet
