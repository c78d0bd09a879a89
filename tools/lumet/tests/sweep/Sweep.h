#pragma once
// The sweep: every control of every view of the program pressed as a user presses it while the device
// refuses its writes, wholly and in part; right after the press (once nothing moves) the window must
// show, state and picture, what it shows once the view is shown anew as a user gets it: the view's own
// window, and the main window behind the tray's popup; and what the program keeps of listening (which
// no read shows) must be as the device listens.
//
// A press that wrote nothing (a button that only opens a window, closes or minimises one, or pages a
// list) is not judged; a start or stop of listening is a write. A press that wrote is judged with every write refused, and with the first write
// taken and the later ones refused (a press of one key: taken whole); one that wrote two keys or more
// also with the first write refused and the later ones taken. The device keeps what the rows leave it,
// so the rows run in a fixed order: the views' and, in each, the walk's.

#include <optional>
#include <string>
#include <vector>

#include "Viewer.h"

namespace sweep {

// How the device answers a press's writes.
enum class Refusal { Every, FirstTaken, FirstRefused };

class Sweep {
 public:
  Sweep(Program& program, std::string fixture);
  // Every control of the view in the walk's order, each with every write refused and, when it wrote,
  // with the first write taken and, when that wrote two keys or more, with the first refused.
  void Walk(const View& view);
  // One line per failing row: fixture, view, control, refusal, what differs.
  const std::vector<std::string>& Failures() const { return failures_; }
  // What was pressed and judged.
  std::string Summary() const;

 private:
  // One row: the press with the device answering by the refusal; the keys it wrote, -1 when there was
  // no press to make. A row that wrote enough keys is judged.
  int Row(const View& view, const std::u16string& path, Kind kind, Refusal refusal);
  // What the view's windows show (Viewer::WindowsOf) and what they were shown from: the device's state,
  // the program's files and the refusal.
  struct Look {
    std::string world;
    std::vector<Snapshot> looks;
  };
  // What differs between the windows right after a press and shown anew; "" when nothing. Neither the
  // device nor the program's files change when every write is refused: a press that then changed
  // nothing the windows show leaves them as they were, and needs no showing anew. The windows shown
  // anew are kept: a later press that leaves all they were shown from as it was and shows the same needs
  // no second showing either, which would show the same.
  std::string Judge(const View& view, const Look& before, const std::vector<Snapshot>& after, Refusal refusal);
  std::string World(Refusal refusal) const;
  // What differs between the device's listening to its inputs and what the program keeps of it.
  std::string ListeningKept() const;

  std::vector<std::string> failures_;
  Viewer viewer_;
  std::optional<Look> anew_;  // the view's last showing anew
  int controls_ = 0;
  int unjudged_ = 0;
  int unreachable_ = 0;
  int judged_[3] = {0, 0, 0};
};

}  // namespace sweep
