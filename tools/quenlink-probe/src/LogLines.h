#pragma once
// The lines of lumet's event log that the tools print too:
//   write <endpoint> <key>[<arguments>] <value>[ refused <code>]
// for a property write that reached the simulated library (endpoint: the panel's kind name, "#" and
// the library's device number; the arguments as the library decoded them, when the write had any).

#include <string>

#include "quenlink/SimQuenlink.h"

namespace lumetdata {

// The write line of a library log entry; "" for an entry that is not a property write.
std::string WriteLine(const simql::LogEntry& entry);
// The write lines of the library's log since the last call (or since it was cleared), which clears it.
std::string TakeWriteLines();

}  // namespace lumetdata
