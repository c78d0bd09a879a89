// lumet-devices: installs the simulated configuration library with a fixture (or a state file), binds
// it through the panel's real device-access object, enumerates, and prints what the panel sees:
// the device list, the feature support of every endpoint, the handlers' keys read through the
// device-access object, the test sounds, and the library's property log. With actions it prints their
// sections instead (Actions.h).


#include <cstdio>
#include <memory>
#include <string>

#include "Actions.h"
#include "LumetData.h"
#include "Report.h"
#include "app/PanorelApp.h"
#include "buttons/SimButtons.h"
#include "framework/DriverInstance.h"
#include "quenlink/SimQuenlink.h"
#include "win32/file.h"

namespace {

constexpr const char* kUsage =
    "Usage: lumet-devices [--fixture NAME | --state FILE] [--save-state FILE]\n"
    "  --fixture NAME     headset (default), full, empty, one-inactive, fresh or remembered\n"
    "  --state FILE       start the library from a state file written by --save-state\n"
    "  --save-state FILE  write the library's state to FILE after every change the panel makes\n";

void PrintUsage(FILE* out) { std::fprintf(out, "%s%s", kUsage, kActionUsage); }

struct Options {
  std::string fixture = "headset";
  std::string state;
  std::string saveState;
  std::vector<Action> actions;
};

// 0 when the arguments are read, else the exit status.
int ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      PrintUsage(stdout);
      return -1;
    }
    if (const int values = ActionValues(argument); values >= 0) {
      Action action;
      const char* value = values > 0 && i + 1 < argc ? argv[++i] : nullptr;
      if ((values > 0 && value == nullptr) || !ParseAction(argument, value, &action)) {
        std::fprintf(stderr, "lumet-devices: bad or missing value of %s\n", argument.c_str());
        PrintUsage(stderr);
        return 2;
      }
      options->actions.push_back(std::move(action));
      continue;
    }
    const bool takesValue = argument == "--fixture" || argument == "--state" || argument == "--save-state";
    if (!takesValue || i + 1 == argc) {
      std::fprintf(stderr, "lumet-devices: unknown or incomplete argument %s\n", argument.c_str());
      PrintUsage(stderr);
      return 2;
    }
    std::string& field = argument == "--fixture" ? options->fixture : argument == "--state" ? options->state
                                                                                          : options->saveState;
    field = argv[++i];
  }
  if (options->state.empty() && !simql::FixtureFromName(options->fixture)) {
    std::fprintf(stderr, "lumet-devices: no fixture %s\n", options->fixture.c_str());
    PrintUsage(stderr);
    return 2;
  }
  return 0;
}

int Run(const Options& options) {
  std::string error;
  if (!options.state.empty()) {
    if (!simql::InstallFromStateFile(options.state, &error)) {
      std::fprintf(stderr, "lumet-devices: %s: %s\n", options.state.c_str(), error.c_str());
      return 1;
    }
  } else {
    simql::Install(*simql::FixtureFromName(options.fixture));
  }
  if (!options.saveState.empty()) simql::SetStateFile(options.saveState);
  simbtn::Install();
  std::string linkError;
  lumetdata::LinkProgramImage(wfile::Root(), CORVANE_PROGRAM_IMAGE, &linkError);  // the test sounds among them
  if (!options.actions.empty()) PrepareActions(options.actions);

  CPanorelApp app;
  app.InitFolders();
  app.SetSettings(std::make_unique<CSettingFile>(app.GetDataFolder()));
  CDriverInstance* driver = GetDriverInstance();
  if (driver == nullptr) return 1;
  driver->EnumerateDevices();
  // One section after the other: the log comes last, so that it holds every call the report made.
  std::string report = "Lumet device access on the simulated library (";
  report += options.state.empty() ? "fixture " + options.fixture + ")\n\n" : std::string("state file)\n\n");
  if (!options.actions.empty()) {
    report += RunActions(*driver, options.actions);
  } else {
    report += DeviceReport(*driver) + "\n";
    report += SoundReport() + "\n";
    report += "Property log of the library\n" + simql::FormatLog();
  }
  std::fputs(report.c_str(), stdout);
  driver->Release();
  simbtn::Reset();
  simql::Reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const int status = ParseArguments(argc, argv, &options); status != 0) return status < 0 ? 0 : status;
  const wfile::ScratchRoot root("lumet-devices");  // "C:\" of the panel for this run
  if (!root.Ok()) {
    std::fprintf(stderr, "lumet-devices: cannot make a scratch folder\n");
    return 1;
  }
  return Run(options);
}
