// The surround panels' verbs: the playing test sound ends by itself, a speaker of a virtual room is
// dragged to a place with the mouse (in the kit's four moves), and the wait that lets the room's
// turning worker finish each step.

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "Verbs.h"
#include "quenlink/SimQuenlink.h"
#include "skin/PanelVirtualSpeaker.h"
#include "clock/clock.h"
#include "uitest/Find.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/text.h"

namespace lumet {

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979 / 180;
constexpr long long kMaxWaitMs = 3'600'000;
// How long a worker woken by the clock may take to sleep again before the clock moves on regardless.
constexpr auto kWorkerPatience = std::chrono::seconds(10);

std::string Sound(Session&, const uitest::ScriptLine& line) {
  if (line.words.size() != 1 || line.words[0] != "end") return "sound takes end";
  if (!simql::IsTestSoundPlaying()) return "no test sound plays";
  simql::FinishTestSound();
  simql::WaitForEvents();
  return "";
}

// A thread woken by the clock (the room's worker at the end of its period) sleeps again once its step
// is done; the clock moves on only then, so every step lands whole between the same two lines.
void LetWokenWorkersFinish(long sleepingBefore) {
  const auto end = std::chrono::steady_clock::now() + kWorkerPatience;
  while (wwin::TimedWaits() < sleepingBefore && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// A thread the last lines started (the room's turning worker) takes its first time-out from the clock
// when it first waits; the clock moves only once it has, however late the thread begins to run.
void LetNewThreadsReachTheirWait(std::chrono::steady_clock::time_point end) {
  while (wwin::StartingThreads() > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

std::string Wait(Session&, const uitest::ScriptLine& line) {
  char* end = nullptr;
  const long long ms = line.words.size() == 1 ? std::strtoll(line.words[0].c_str(), &end, 10) : -1;
  if (end == nullptr || *end != '\0' || ms < 0 || ms > kMaxWaitMs) return "wait takes MS (0 to 3600000)";
  uitest::Pump();
  const auto patience = std::chrono::steady_clock::now() + kWorkerPatience;
  for (long long done = 0; done < ms; ++done) {
    LetNewThreadsReachTheirWait(patience);
    const long sleeping = wwin::TimedWaits();
    sysclock::AdvanceMs(1);
    LetWokenWorkersFinish(sleeping);
    uitest::Pump();
  }
  return "";
}

bool Number(const std::string& word, double* value) {
  char* end = nullptr;
  *value = std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0' && std::isfinite(*value);
}

std::string Speaker(Session& session, const uitest::ScriptLine& line) {
  if (line.words.size() != 4) return "speaker takes PATH INDEX DEGREES RADIUS";
  double index = 0, degrees = 0, radius = 0;
  if (!Number(line.words[1], &index) || !Number(line.words[2], &degrees) || !Number(line.words[3], &radius))
    return "speaker takes numbers for INDEX, DEGREES and RADIUS";
  if (index < 0 || index >= speaker::kCount || index != std::floor(index)) return "speaker INDEX is 0 to 7";
  const uitest::Target target = uitest::FindShownControl(wtext::FromUtf8(line.words[0]));
  if (target.control == nullptr) return target.problem;
  auto* room = dynamic_cast<CPanelVirtualSpeaker*>(target.control);
  if (room == nullptr) return line.words[0] + " is not a speaker room";
  const POINT from = room->Speaker(static_cast<int>(index))->GetCentre();
  const POINT to = speaker::PolarToPoint(room->PlacementSquare(), static_cast<float>(degrees * kRadiansPerDegree),
                                         static_cast<float>(radius));
  // The kit's drag finds the room again after every move: a move may replace the panel.
  std::string why;
  return session.input.DragInside(wtext::FromUtf8(line.words[0]), from, to, &why) ? "" : why;
}

constexpr std::array<VerbRow, 3> kRows = {{
    {"sound", "sound end", &Sound},
    {"speaker", "speaker PATH INDEX DEGREES RADIUS", &Speaker},
    {"wait", "wait MS", &Wait},
}};

}  // namespace

VerbTable SurroundVerbs() { return kRows; }

}  // namespace lumet
