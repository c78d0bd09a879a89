#pragma once
// The actions of lumet-devices: what a user of the headset does that is no plain property read or
// write (a headset button pressed, the start-up restore, the speaker test, monitoring, the ASIO
// panel), each run through the device-access object on the simulated libraries and the manual clock
// and printed as one section.

#include <cstdint>
#include <string>
#include <vector>

class CDriverInstance;

struct Action {
  enum class Kind { Press, Restore, Play, Listen, Asio };
  Kind kind;
  std::string text;                    // the option as given ("--press 105")
  std::int32_t code = 0;               // Press: the button; Listen: the endpoint kind
  std::int32_t on = 0;                 // Listen
  std::vector<std::int32_t> channels;  // Play
  std::string file;                    // Asio: the host file installed as "ASIO.ini"
};

// The usage lines of the actions.
extern const char* const kActionUsage;
// -1 when the option is no action, else the number of values it takes (0 or 1).
int ActionValues(const std::string& option);
// The action of an option and its value (null for none); false when the value is bad.
bool ParseAction(const std::string& option, const char* value, Action* action);

// Before the enumeration: the manual clock, and the ASIO file of an --asio action beside the program.
void PrepareActions(const std::vector<Action>& actions);
// After the enumeration: opens the headset's buttons, runs the actions in order and answers their
// sections, followed by the library's property log of the actions.
std::string RunActions(CDriverInstance& driver, const std::vector<Action>& actions);
