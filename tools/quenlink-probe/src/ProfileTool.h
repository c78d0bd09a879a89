#pragma once
// lumet-profile's commands: the profile engine on the panel's real device-access object over the
// simulated library, each command's writes and host calls printed in the order they happen.

#include <string>
#include <vector>

struct ProfileCommand {
  std::string name;               // "save", "list", "apply", "factory", "set", "check"
  std::vector<std::string> args;  // its values
};

// Runs the commands in order on the started libraries and "C:\"; the exit status (0, or 1 when a
// command failed or a checked file was refused). Output to standard output, reasons to standard error.
int RunProfileCommands(const std::vector<ProfileCommand>& commands);
