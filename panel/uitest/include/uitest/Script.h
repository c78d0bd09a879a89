#pragma once
// Scripts of user actions, one line each, run against whatever skinned windows are shown. The runner
// keeps a table of verbs; tools add their own or replace one (the one they replace stays reachable
// through `GetVerb`, so a new form can fall back to it). Blank lines and lines starting with "#" are
// skipped. A line that cannot be done stops the script with "<line number>: <reason>".
//
// The window verbs (PATH is a control's "Name" or "Window/Name", see uitest/Find.h):
//   click PATH | rclick PATH | dblclick PATH | hover PATH
//   click PATH WORDS         on the middle of the words (the rest of the line) where the window or
//                            control PATH, or a control inside it, draws them (a label, a check box's)
//   wheel PATH N             N notches, positive away from the user
//   key NAME                 "Enter", "Escape", "Down", "F5", "A", ... or a virtual-key number, with
//                            "Ctrl+", "Shift+", "Alt+" in front ("Ctrl+Shift+Tab")
//   type TEXT                the rest of the line, as characters
//   wait MS                  the manual clock moves MS milliseconds, window and multimedia timers
//                            firing at their times
//   drag PATH FRACTION       a slider's thumb to the track point of FRACTION (0 minimum .. 1 maximum)
//   drag PATH X1 Y1 X2 Y2    a drag inside a control, in its own coordinates (speaker icons)
//   hold PATH FRACTION       the first half of a drag: the thumb pressed (unless the button is held
//                            from an earlier hold) and moved to FRACTION, the button kept down
//   release                  the held button let go where the pointer is
//   choose PATH INDEX        item INDEX of the shown menu named PATH (separators counted), else a
//                            combo box opened by its label, item INDEX wheeled into view and clicked
//   choose PATH ITEM         the first item of that name of the shown menu named PATH
//   ime TEXT                 the rest of the line as an input-method result to the focus window
//   clipboard TEXT           the rest of the line put on the clipboard, as another program would

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uitest/Input.h"

namespace uitest {

struct ScriptLine {
  int number = 0;
  std::string verb;
  std::vector<std::string> words;  // after the verb
  std::string rest;                // the text after the verb and its blanks, as written
};

class Script {
 public:
  // Does the line; answers why it cannot be done, or "" when it was.
  using Verb = std::function<std::string(const ScriptLine& line)>;

  // The runner with the window verbs, acting through `input`.
  explicit Script(Input& input);

  // Adds a verb or replaces the one of that name.
  void SetVerb(const std::string& name, Verb verb);
  // The verb of that name, or an empty function.
  Verb GetVerb(const std::string& name) const;
  // Runs the lines in order, the first numbered `firstLine`; false, with "<line number>: <reason>" in
  // `error`, at the first line that cannot be done.
  bool Run(const std::string& text, std::string* error, int firstLine = 1);

  Input& UserInput() { return input_; }
  // Runs after each line that was done (a program pumps its other queues there).
  std::function<void()> afterLine;

 private:
  Input& input_;
  std::map<std::string, Verb> verbs_;
};

// A key by its script name ("Enter", "F5", "Q", "13"); 0 for a name it does not know.
UINT KeyByName(const std::string& name);

// Whether the runner acts on the line: false for a blank line and a comment (its first word begins
// with "#"). The line is its text, without its line break.
bool IsScriptLine(const std::string& line);

}  // namespace uitest
