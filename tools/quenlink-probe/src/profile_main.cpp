// lumet-profile: the whole-device profiles of the control panel without a window. It installs the
// simulated configuration library with a fixture, a state file or a lumet data folder's saved state,
// binds it through the panel's real device-access object, and runs its commands in order on the one
// simulated device, printing the writes that reach the library and the engine's calls to the panel.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LumetData.h"
#include "ProfileTool.h"
#include "buttons/SimButtons.h"
#include "quenlink/SimQuenlink.h"

namespace {

// Printed to standard output for --help and to standard error after a usage error. The command
// names and value counts here have to stay in step with ValuesOf.
constexpr const char* kUsage =
    "Usage: lumet-profile [--fixture NAME | --state FILE] [--data DIR] COMMAND...\n"
    "  --fixture NAME        headset, full, empty, one-inactive, fresh or remembered\n"
    "  --state FILE          start the library from a state file\n"
    "  --data DIR            a lumet data folder: its \"C:\\\" and saved library state (followed by every change)\n"
    "                        (default: a scratch \"C:\\\" and the headset fixture)\n"
    "Commands, run in order:\n"
    "  --save NAME           write the default render endpoint's settings file NAME.profile and print it\n"
    "  --list                the profile list as it is filled: items, records and entries, the matching profile\n"
    "  --apply KEY           apply a listed profile (default profiles end in \"*\")\n"
    "  --factory             apply FactoryDefault.xml\n"
    "  --set KIND KEY VALUE  another program sets a property; the profile the device matches then\n"
    "  --check FILE          check a settings (\".profile\", \".xml\") or item (\".zml\") file:\n"
    "                        \"ok\", or \"refused: <reason>\" and status 1\n"
    "Writes print as \"write <endpoint> <key> <value>\", calls to the panel as \"report <call> <args>\".\n";

// An unset fixture and empty strings mean the option was not given, which is how a conflict
// between --fixture and --state is noticed. The commands keep their command-line order.
struct Options {
  std::optional<simql::Fixture> fixture;
  std::string state;
  std::string data;
  std::vector<ProfileCommand> commands;
};

// The number of values each command takes.
int ValuesOf(const std::string& command) {
  // The names come without their leading dashes. -1 marks an unknown command, since 0 is a valid
  // count.
  if (command == "list" || command == "factory") return 0;
  if (command == "set") return 3;
  if (command == "save" || command == "apply" || command == "check") return 1;
  return -1;
}

// Returns the exit status 2, so the parser can report and leave in one statement.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "lumet-profile: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// 0 when the arguments are read, -1 after --help, else the exit status.
int ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return -1;
    }
    if (argument == "--fixture" || argument == "--state" || argument == "--data") {
      if (i + 1 == argc) return UsageError(argument + " needs a value");
      // The next argument is taken whatever it looks like: "--data --list" names a folder
      // "--list". A repeated option keeps its last value.
      const std::string value = argv[++i];
      if (argument == "--data") {
        options->data = value;
      } else if (argument == "--state") {
        // The assignment is also the test: an unknown name leaves the optional empty and ends in
        // the usage error.
        options->state = value;
      } else if (!(options->fixture = simql::FixtureFromName(value))) {
        return UsageError("no fixture " + value);
      }
      continue;
    }
    // A word without the leading dashes gets -1 as well, so a bare "list" is refused.
    const int values = argument.starts_with("--") ? ValuesOf(argument.substr(2)) : -1;
    if (values < 0) return UsageError("unknown argument " + argument);
    // The last value sits at i + values, which must stay below argc. With "--set" at 2 and argc 5
    // only two values follow, and 2 + 3 >= 5 refuses it; argc 6 passes.
    if (i + values >= argc) return UsageError(argument + " needs " + std::to_string(values) + " value(s)");
    ProfileCommand command{argument.substr(2), {}};
    // This leaves i on the last value, and the outer loop then steps to the next argument.
    for (int v = 0; v < values; ++v) command.args.push_back(argv[++i]);
    options->commands.push_back(std::move(command));
  }
  // Checked after the loop, so the order of the two options does not matter.
  if (options->fixture && !options->state.empty()) return UsageError("--fixture and --state exclude each other");
  if (options->commands.empty()) return UsageError("no command");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, &options); status != 0) return status < 0 ? 0 : status;
  std::string error;
  // The drive is held until main returns, so it outlasts the commands and both resets below.
  const auto drive = options.data.empty()
                         ? lumetdata::ProgramDrive::OpenScratch("lumet-profile", CORVANE_PROGRAM_IMAGE, &error)
                         : lumetdata::ProgramDrive::OpenDataFolder(options.data, CORVANE_PROGRAM_IMAGE, &error);
  if (drive == nullptr) {
    std::fprintf(stderr, "lumet-profile: %s\n", error.c_str());
    return 1;
  }
  // This dereferences the drive, so the null check has to come first.
  if (!lumetdata::StartLibraries(options.fixture, options.state, *drive, &error)) {
    std::fprintf(stderr, "lumet-profile: %s\n", error.c_str());
    return 1;
  }
  // The status is kept so that both simulated libraries are reset even when a command failed.
  const int status = RunProfileCommands(options.commands);
  simbtn::Reset();
  simql::Reset();
  return status;
}
