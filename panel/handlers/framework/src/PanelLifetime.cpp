// The lifetime rule of loaded panel trees: the handlers running a modal loop, the disposers that keep
// a tree until those loops have ended, the trees left to their loops by an owner that went, and the
// work that waits for the last loop.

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
  std::vector<const IHandler*> loops;             // one entry per modal loop running
  std::vector<CPanelDisposer*> keeping;           // disposers that keep a tree
  std::vector<CLayerWnd*> leftToLoops;            // trees kept by an owner that has gone
  std::vector<std::function<void()>> afterLoops;  // work for the end of the last loop
};

ModalRuns& Runs() {
  static ModalRuns registry;
  return registry;
}

// Whether the event sink of a layer of the tree is one of `handlers`.
bool HoldsAny(CLayerWnd* layer, const std::vector<const IHandler*>& handlers) {
  const CxSkinObject* object = layer->GetSkinObject();
  if (object != nullptr && std::find(handlers.begin(), handlers.end(), object->m_pEventSink) != handlers.end())
    return true;
  for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling())
    if (HoldsAny(child, handlers)) return true;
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

// Destroys the trees left to their loops once none of their handlers runs a loop, except those that
// hold `returning`, whose listener goes on after the loop that just ended.
void DestroyLeftTrees(const IHandler* returning) {
  std::vector<CLayerWnd*> ready;
  {
    ModalRuns& runs = Runs();
    std::lock_guard<std::mutex> guard(runs.lock);
    std::erase_if(runs.leftToLoops, [&](CLayerWnd* tree) {
      if (HoldsAny(tree, runs.loops) || (returning != nullptr && HoldsAny(tree, {returning}))) return false;
      ready.push_back(tree);
      return true;
    });
  }
  for (CLayerWnd* tree : ready) Destroy(tree);
}

}  // namespace

CModalLoopMark::CModalLoopMark(const IHandler* handler) : handler_(handler) {
  {
    ModalRuns& runs = Runs();
    std::lock_guard<std::mutex> guard(runs.lock);
    runs.loops.push_back(handler_);
  }
  DestroyLeftTrees(nullptr);
}

CModalLoopMark::~CModalLoopMark() {
  std::vector<CPanelDisposer*> keeping;
  std::vector<std::function<void()>> afterLoops;
  {
    ModalRuns& runs = Runs();
    std::lock_guard<std::mutex> guard(runs.lock);
    runs.loops.erase(std::find(runs.loops.begin(), runs.loops.end(), handler_));
    keeping = runs.keeping;
    if (runs.loops.empty()) afterLoops = std::exchange(runs.afterLoops, {});
  }
  DestroyLeftTrees(handler_);
  for (CPanelDisposer* disposer : keeping) disposer->Wake();
  for (const std::function<void()>& then : afterLoops) then();
}

bool IsTreeInModalLoop(CLayerWnd* tree) {
  ModalRuns& runs = Runs();
  std::lock_guard<std::mutex> guard(runs.lock);
  return tree != nullptr && !runs.loops.empty() && HoldsAny(tree, runs.loops);
}

bool IsModalLoopRunning() {
  ModalRuns& runs = Runs();
  std::lock_guard<std::mutex> guard(runs.lock);
  return !runs.loops.empty();
}

void AfterModalLoops(std::function<void()> then) {
  {
    ModalRuns& runs = Runs();
    std::lock_guard<std::mutex> guard(runs.lock);
    if (!runs.loops.empty()) {
      runs.afterLoops.push_back(std::move(then));
      return;
    }
  }
  then();
}

CPanelDisposer::CPanelDisposer(std::function<void()> wake) : wake_(std::move(wake)) {}

CPanelDisposer::~CPanelDisposer() {
  SetKeeping(this, false);
  std::vector<CLayerWnd*> ended;
  {
    ModalRuns& runs = Runs();
    std::lock_guard<std::mutex> guard(runs.lock);
    for (CLayerWnd* tree : std::exchange(kept_, {})) {
      if (!runs.loops.empty() && HoldsAny(tree, runs.loops)) runs.leftToLoops.push_back(tree);
      else ended.push_back(tree);
    }
  }
  for (CLayerWnd* tree : ended) Destroy(tree);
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
