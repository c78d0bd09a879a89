#pragma once
// The lifetime rule of loaded panel trees. A handler's listener may run a modal loop (a message box, a
// dialog); that loop runs the program's other messages too: a device removal, a panel switch or the
// program's quit among them, after which a panel, or the whole window, is to go. When the loop ends,
// the listener goes on in its handler and returns into the control that called it. So no tree is
// destroyed while a handler of it (the event sink of any of its layers) runs a modal loop, whoever
// asks:
// - an owner hands a detached tree to its CPanelDisposer, which destroys it at once when no such loop
//   runs, and else hides and keeps it until the last of those loops has ended and the owner's work,
//   posted at that end, has come back from the message loop;
// - what destroys every tree of a window at once (the program's quit) waits while any loop runs: it
//   ends the open boxes and dialogs and goes on from work AfterModalLoops posts once none is left;
// - an owner that ends while a tree it keeps is still in a loop leaves the tree to that loop: it is
//   destroyed once its loops have ended, when a loop begins or another handler's loop ends (by then
//   the listener of the ended loop has returned; in the program the owner's end, the quit, comes only
//   once no loop runs).
//
// Handlers run every modal loop through CBaseHandler::RunModal (ShowMessageBox and RunDialog use it),
// which marks them (CModalLoopMark). Everything here runs on the user-interface thread.

#include <cstddef>
#include <functional>
#include <vector>

class CLayerWnd;
class IHandler;

// While it lives, the handler counts as running a modal loop; its end wakes every disposer that keeps
// a tree, and the last loop's end runs the work waiting for AfterModalLoops.
class CModalLoopMark {
 public:
  explicit CModalLoopMark(const IHandler* handler);
  ~CModalLoopMark();
  CModalLoopMark(const CModalLoopMark&) = delete;
  CModalLoopMark& operator=(const CModalLoopMark&) = delete;

 private:
  const IHandler* handler_;
};

// Whether a handler of the tree (the event sink of the tree's root or of any layer below it) runs a
// modal loop.
bool IsTreeInModalLoop(CLayerWnd* tree);
// Whether any handler runs a modal loop.
bool IsModalLoopRunning();
// `then` at the end of the last modal loop that runs now, or at once when none runs. It runs inside
// the ending loop's mark, before the listener that ran the loop has returned: it may only post work.
void AfterModalLoops(std::function<void()> then);

class CPanelDisposer {
 public:
  // `wake` asks for Reap once the message loop has come back: the owner posts itself work. It is
  // called at the end of every modal loop while a tree is kept.
  explicit CPanelDisposer(std::function<void()> wake);
  // Destroys the kept trees whose loops have ended; one still in a loop is left to it (see above).
  ~CPanelDisposer();
  CPanelDisposer(const CPanelDisposer&) = delete;
  CPanelDisposer& operator=(const CPanelDisposer&) = delete;

  // The detached tree destroyed (its children, then itself; their handlers go with them), or, while a
  // handler of it runs a modal loop, hidden and kept.
  void Dispose(CLayerWnd* tree);
  // Destroys every kept tree whose handlers run no modal loop any more.
  void Reap();
  std::size_t Kept() const { return kept_.size(); }

 private:
  friend class CModalLoopMark;
  void Wake() { wake_(); }

  std::function<void()> wake_;
  std::vector<CLayerWnd*> kept_;
};
