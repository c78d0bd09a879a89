/*
 * Keeps a list of named layers, each with one function that reports what is still open and one
 * that resets it, and runs those functions over the list. The desktop layer is there from the
 * start; AddLayer adds another or replaces the one of the same name. Both walks use a copy taken
 * under the lock, so a layer's function runs without the lock and may itself add a layer.
 */
#include "win32/testing.h"

#include <mutex>
#include <vector>

#include "win32/desktop.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/system.h"

namespace {

void Count(std::string* report, long count, const char* what) {
  if (count != 0) *report += std::to_string(count) + " " + what + "\n";
}

std::string DesktopReport() {
  std::string report;
  Count(&report, wfile::LiveFileHandles(), "file handle(s)");
  Count(&report, wfile::LiveFindHandles(), "find handle(s)");
  Count(&report, wreg::LiveKeys(), "registry key handle(s)");
  Count(&report, wmod::LiveReferences(), "library reference(s)");
  Count(&report, wsys::LiveMutexHandles(), "mutex handle(s)");
  return report + wwin::LiveReport();
}

void DesktopReset() {
  wfile::CloseAll();
  wfile::ClearFailures();
  wreg::CloseAll();
  wreg::Reset();
  wmod::Reset();
  wsys::Reset();
  wwin::Reset();
}

struct Layers {
  std::mutex lock;
  std::vector<wtesting::Layer> layers{{"desktop", &DesktopReport, &DesktopReset}};
};

// Allocated once and not deleted, so the list stays usable while other statics are destroyed at
// exit.
Layers& All() {
  static Layers* layers = new Layers();
  return *layers;
}

std::vector<wtesting::Layer> Snapshot() {
  Layers& all = All();
  std::lock_guard<std::mutex> guard(all.lock);
  return all.layers;
}

}  // namespace

namespace wtesting {

void AddLayer(const Layer& layer) {
  Layers& all = All();
  std::lock_guard<std::mutex> guard(all.lock);
  for (Layer& existing : all.layers) {
    // Compared as text, since equal names may be different pointers.
    if (std::string(existing.name) == layer.name) {
      existing = layer;
      return;
    }
  }
  all.layers.push_back(layer);
}

std::string LiveReport() {
  std::string report;
  for (const Layer& layer : Snapshot()) report += layer.liveReport();
  return report;
}

void ResetAll() {
  for (const Layer& layer : Snapshot()) layer.reset();
}

}  // namespace wtesting
