#pragma once
// The lifetime rule of loaded panel trees. A handler's listener may run a modal loop (a message box, a
// dialog); that loop runs the program's other messages too, a device removal among them, after which
// the panel's owner wants the panel gone. When the loop ends, the listener goes on in its handler and
// returns into the control that called it. So no tree is destroyed while a handler of it (the event
// sink of any of its layers) runs a modal loop: its owner hands the detached tree to a CPanelDisposer,
// which destroys it at once when no such loop runs, and else hides and keeps it until the last of those
// loops has ended and the owner's work, posted at that end, has come back from the message loop.
//
// Handlers run their modal loops through CBaseHandler::ShowMessageBox and CBaseHandler::RunDialog,
// which mark them (CModalLoopMark). Everything here runs on the user-interface thread.

#include <cstddef>
#include <functional>
#include <vector>

class CLayerWnd;
class IHandler;

// While it lives, the handler counts as running a modal loop; its end wakes every disposer that keeps
// a tree.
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

class CPanelDisposer {
 public:
  // `wake` asks for Reap once the message loop has come back: the owner posts itself work. It is
  // called at the end of every modal loop while a tree is kept.
  explicit CPanelDisposer(std::function<void()> wake);
  // Destroys the trees still kept (the owner's end: no loop of theirs runs any more).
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
