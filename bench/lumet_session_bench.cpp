// A long scripted session of the lumet program: the program run on the "full" fixture with a script
// of 1,000 and of 10,000 lines (the master volume muted, unmuted and dragged, the clock moved on,
// over and over), each in a process of its own. `ms_per_line` (wall time over the lines),
// `cpu_ms_per_line` (processor time of the thread that runs the lines, which the machine's load does
// not change) and `peak_rss_mb` (the process's largest resident size) stay the same from the shorter
// session to the ten times longer one when neither the program nor the simulated library keeps or
// copies more per line.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The welcome message of a first start dismissed, then a block of lines repeated to the length.
constexpr const char* kFirstLine = "click Dialog_WelcomeMsg/BtnExit\n";
constexpr const char* kBlock[] = {"click SpeakerMute\n", "click SpeakerMute\n", "drag SpeakerVol 0.3\n",
                                  "drag SpeakerVol 0.7\n", "wait 50\n",          "wait 50\n",
                                  "wait 50\n",          "wait 50\n"};
constexpr double kKilobytesPerMegabyte = 1024;
constexpr auto kPoll = std::chrono::milliseconds(50);

struct Run {
  bool ran = false;
  double seconds = 0;
  double mainThreadSeconds = 0;  // processor time of the program's user-interface thread, its last sample
  long peakKilobytes = 0;
};

// Processor time (user and system) of the process's first thread, the one that runs the lines; 0
// when it cannot be read. The program's other threads (the library's events, the clock's waker) and
// the machine's load stay out of it.
double MainThreadSeconds(pid_t process) {
  std::ifstream in("/proc/" + std::to_string(process) + "/task/" + std::to_string(process) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t name = text.rfind(')');  // the fields after the command name, which may hold blanks
  if (name == std::string::npos) return 0;
  std::istringstream fields(text.substr(name + 2));
  std::string field;
  constexpr int kFieldsBeforeUserTime = 11;  // state .. cmajflt; then utime, stime
  for (int i = 0; i < kFieldsBeforeUserTime; ++i) fields >> field;
  double user = 0, system = 0;
  if (!(fields >> user >> system)) return 0;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string WriteScript(const fs::path& folder, long lines) {
  const fs::path path = folder / "session.script";
  std::ofstream out(path);
  out << kFirstLine;
  for (long line = 1; line < lines; ++line) out << kBlock[(line - 1) % std::size(kBlock)];
  return path.string();
}

// The program on a fresh data and session folder under `folder`; its wall time and peak resident size.
Run RunProgram(const fs::path& folder, const std::string& script) {
  const std::string data = (folder / "data").string();
  const std::string log = (folder / "session.log").string();
  const std::string runtime = "LUMET_RUNTIME_DIR=" + (folder / "run").string();
  std::vector<std::string> arguments = {LUMET_PROGRAM, "--fixture", "full", "--data", data, "--script", script,
                                        "--log", log, "--png", folder.string()};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = {runtime};
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::string(*entry).rfind("LUMET_RUNTIME_DIR=", 0) != 0) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, LUMET_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
  int status = 0;
  rusage usage{};
  pid_t ended = 0;
  while ((ended = wait4(child, &status, WNOHANG, &usage)) == 0) {
    run.mainThreadSeconds = MainThreadSeconds(child);
    std::this_thread::sleep_for(kPoll);
  }
  if (ended != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKilobytes = usage.ru_maxrss;
  run.ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_LumetSession(benchmark::State& state) {
  const long lines = state.range(0);
  std::string pattern = (fs::temp_directory_path() / "lumet-session-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path folder = pattern;
  const std::string script = WriteScript(folder, lines);
  Run run;
  for (auto _ : state) {
    fs::remove_all(folder / "data");
    fs::remove_all(folder / "run");
    run = RunProgram(folder, script);
    state.SetIterationTime(run.seconds);
  }
  fs::remove_all(folder);
  if (!run.ran) {
    state.SkipWithError("the session did not run to its end with status 0");
    return;
  }
  state.counters["ms_per_line"] = run.seconds * 1000 / static_cast<double>(lines);
  state.counters["cpu_ms_per_line"] = run.mainThreadSeconds * 1000 / static_cast<double>(lines);
  state.counters["peak_rss_mb"] = static_cast<double>(run.peakKilobytes) / kKilobytesPerMegabyte;
}
BENCHMARK(BM_LumetSession)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
