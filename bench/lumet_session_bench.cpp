// A long scripted session of the lumet program: the program run on the "full" fixture with a script
// of 1,000 and of 10,000 lines (the master volume muted, unmuted and dragged, the clock moved on,
// over and over), each in a process of its own. `ms_per_line` (wall time over the lines),
// `cpu_ms_per_line` (processor time of the whole process, every thread's, user and system) and
// `peak_rss_mb` (the process's largest resident size) stay the same from the shorter session to the
// ten times longer one when neither the program nor the simulated library keeps or copies more per
// line. `cores_busy` (processor time over wall time) stays at most 1: the program's threads take turns
// with the one that runs the lines, none of them spins while it waits. `reads_per_line` is the property
// reads the program asked of the library over the lines (the script's last line logs their count): what
// a device whose every property query reaches its driver would pay.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The welcome message of a first start dismissed, then a block of lines repeated to the length, then the
// count of the library's reads logged.
constexpr const char* kFirstLine = "click Dialog_WelcomeMsg/BtnExit\n";
constexpr const char* kLastLine = "log reads\n";
constexpr const char* kReadsLine = "reads ";
constexpr const char* kBlock[] = {"click SpeakerMute\n", "click SpeakerMute\n", "drag SpeakerVol 0.3\n",
                                  "drag SpeakerVol 0.7\n", "wait 50\n",          "wait 50\n",
                                  "wait 50\n",          "wait 50\n"};
constexpr double kKilobytesPerMegabyte = 1024;

struct Run {
  bool ran = false;
  double seconds = 0;
  double cpuSeconds = 0;  // processor time of the whole process, user and system
  long peakKilobytes = 0;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::string WriteScript(const fs::path& folder, long lines) {
  const fs::path path = folder / "session.script";
  std::ofstream out(path);
  out << kFirstLine;
  for (long line = 1; line < lines; ++line) out << kBlock[(line - 1) % std::size(kBlock)];
  out << kLastLine;
  return path.string();
}

// The count the session's last "reads N" line holds; -1 without one.
long LoggedReads(const fs::path& log) {
  std::ifstream in(log);
  long reads = -1;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(kReadsLine, 0) == 0) reads = std::stol(line.substr(std::char_traits<char>::length(kReadsLine)));
  return reads;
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
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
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
  const long reads = LoggedReads(folder / "session.log");
  fs::remove_all(folder);
  if (!run.ran) {
    state.SkipWithError("the session did not run to its end with status 0");
    return;
  }
  state.counters["ms_per_line"] = run.seconds * 1000 / static_cast<double>(lines);
  state.counters["cpu_ms_per_line"] = run.cpuSeconds * 1000 / static_cast<double>(lines);
  state.counters["reads_per_line"] = static_cast<double>(reads) / static_cast<double>(lines);
  state.counters["cores_busy"] = run.seconds > 0 ? run.cpuSeconds / run.seconds : 0;
  state.counters["peak_rss_mb"] = static_cast<double>(run.peakKilobytes) / kKilobytesPerMegabyte;
}
BENCHMARK(BM_LumetSession)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
