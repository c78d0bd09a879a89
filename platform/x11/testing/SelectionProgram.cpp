/*
 * Runs a program and judges its state from outside, by polling the X server for the selection's
 * owner over a separate connection. Start opens that connection before it launches the program;
 * Stop ends the program first, then waits on the same connection and closes it.
 */
#include "SelectionProgram.h"

#include <chrono>

namespace {

// Waits until the selection is owned and the program answers (or the selection has no owner); false
// at the bound.
bool AwaitOwner(Display* display, Atom selection, bool owned, const SelectionProgram::Answers& answers = {}) {
  return AwaitDesktop(std::chrono::steady_clock::now() + kDesktopPatience, [&] {
    // The owner is checked first, so `answers` runs only while the selection is owned.
    const bool served = XGetSelectionOwner(display, selection) != None && (!answers || answers(display, selection));
    return served == owned;
  });
}

}  // namespace

bool SelectionProgram::Start(const std::string& display, const std::string& selection, bool perScreen,
                             const std::vector<std::string>& arguments, const std::string& silence,
                             std::string* error, Answers answers) {
  watcher_ = XOpenDisplay(display.c_str());
  if (watcher_ == nullptr) {
    *error = "cannot open " + display;
    return false;
  }
  const std::string name = perScreen ? selection + std::to_string(DefaultScreen(watcher_)) : selection;
  selection_ = XInternAtom(watcher_, name.c_str(), False);
  if (!program_.Start(display, arguments, error)) return false;
  if (!AwaitOwner(watcher_, selection_, true, answers)) {
    *error = silence;
    Stop();
    return false;
  }
  return true;
}

void SelectionProgram::Stop() {
  // Ended before the wait below, which would otherwise run to its bound while the program still
  // owns the selection.
  program_.Stop();
  if (watcher_ == nullptr) return;
  AwaitOwner(watcher_, selection_, false);
  XCloseDisplay(watcher_);
  watcher_ = nullptr;
}
