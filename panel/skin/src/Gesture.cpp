// Who holds the gesture, and the observer told of it.

#include "skin/Gesture.h"

#include <atomic>

namespace skin {

namespace {

std::atomic<IGestureObserver*> g_observer{nullptr};
thread_local const CLayerWnd* t_holder = nullptr;  // the window whose gesture is held

}  // namespace

void SetGestureObserver(IGestureObserver* observer) { g_observer = observer; }

void BeginGesture(const CLayerWnd* window) {
  EndGesture(t_holder);
  t_holder = window;
  if (IGestureObserver* observer = g_observer.load()) observer->OnGestureBegin();
}

void EndGesture(const CLayerWnd* window) {
  if (window == nullptr || window != t_holder) return;
  t_holder = nullptr;
  if (IGestureObserver* observer = g_observer.load()) observer->OnGestureEnd();
}

GestureInput::GestureInput(const CLayerWnd* window)
    : m_Observer(window != nullptr && window == t_holder ? g_observer.load() : nullptr) {
  if (m_Observer != nullptr) m_Observer->OnGestureInput(true);
}

GestureInput::~GestureInput() {
  if (m_Observer != nullptr) m_Observer->OnGestureInput(false);
}

}  // namespace skin
