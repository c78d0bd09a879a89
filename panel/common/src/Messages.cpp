/*
 * Takes the messages off the queue one by one and drops them without dispatching.
 */
#include "panel/Messages.h"

#include "win32/window.h"

void FlushMouseMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, WM_MOUSEMOVE, WM_MOUSEHWHEEL, PM_REMOVE)) {
  }
}
