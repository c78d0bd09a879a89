// The lifetime rule of loaded panel trees: the handlers running a modal loop, and the disposers that
// keep a tree until those loops have ended.

#include "framework/PanelLifetime.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "skin/Handler.h"
#include "skin/LayerWnd.h"
#include "skin/SkinObject.h"

namespace {

struct ModalRuns {
  std::mutex lock;
  std::vector<const IHandler*> loops;     // one entry per modal loop running
  std::vector<CPanelDisposer*> keeping;  // disposers that keep a tree
};

ModalRuns& Runs() {
  static ModalRuns registry;
  return registry;
}

bool RunsLoop(CLayerWnd* layer, const std::vector<const IHandler*>& loops) {
  const CxSkinObject* object = layer->GetSkinObject();
  if (object != nullptr && std::find(loops.begin(), loops.end(), object->m_pEventSink) != loops.end()) return true;
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    if (RunsLoop(child, loops)) return true;
  return false;
}

void Destroy(CLayerWnd* tree) {
  tree->DestroyChildren();
  delete tree;
}

void SetKeeping(CPanelDisposer* disposer, bool keeping) {
  ModalRuns& runs = Runs();
  std::lock_guard<std::mutex> guard(runs.lock);
  std::erase(runs.keeping, disposer);
  if (keeping) runs.keeping.push_back(disposer);
}

}  // namespace

CModalLoopMark::CModalLoopMark(const IHandler* handler) : handler_(handler) {
  ModalRuns& runs = Runs();
  std::lock_guard<std::mutex> guard(runs.lock);
  runs.loops.push_back(handler_);
}

CModalLoopMark::~CModalLoopMark() {
  std::vector<CPanelDisposer*> keeping;
  {
    ModalRuns& runs = Runs();
    std::lock_guard<std::mutex> guard(runs.lock);
    runs.loops.erase(std::find(runs.loops.begin(), runs.loops.end(), handler_));
    keeping = runs.keeping;
  }
  for (CPanelDisposer* disposer : keeping) disposer->Wake();
}

bool IsTreeInModalLoop(CLayerWnd* tree) {
  ModalRuns& runs = Runs();
  std::lock_guard<std::mutex> guard(runs.lock);
  return tree != nullptr && !runs.loops.empty() && RunsLoop(tree, runs.loops);
}

CPanelDisposer::CPanelDisposer(std::function<void()> wake) : wake_(std::move(wake)) {}

CPanelDisposer::~CPanelDisposer() {
  SetKeeping(this, false);
  for (CLayerWnd* tree : std::exchange(kept_, {})) Destroy(tree);
}

void CPanelDisposer::Dispose(CLayerWnd* tree) {
  if (tree == nullptr) return;
  if (!IsTreeInModalLoop(tree)) {
    Destroy(tree);
    return;
  }
  tree->SetVisible(FALSE, FALSE);
  kept_.push_back(tree);
  SetKeeping(this, true);
}

void CPanelDisposer::Reap() {
  std::vector<CLayerWnd*> waiting;
  for (CLayerWnd* tree : std::exchange(kept_, {})) {
    if (IsTreeInModalLoop(tree)) waiting.push_back(tree);
    else Destroy(tree);
  }
  kept_.insert(kept_.end(), waiting.begin(), waiting.end());
  SetKeeping(this, !kept_.empty());
}
