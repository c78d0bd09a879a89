#pragma once
// Running the window layer in tests: dispatch what is queued, and move the manual clock with the
// window timers firing in order.

#include <functional>

namespace uitest {

// Dispatches every message of the calling thread's queue (each first offered to its window's
// PreTranslateMessage, as a dialog's loop does) until the queue is empty, as a message loop would: run
// from inside a modal loop (its idle moment), it stops once that loop, or one around it, has ended
// (AfxModalLoopEnded), so that the loop comes round on its wake-up and returns before what was posted
// after its end runs (a quit posted by the click that closed a box runs in the loop around the box's).
void Pump();
// Moves the manual clock by `ms` in steps of `step` ms, pumping after every step, so that timers fire
// each period in turn (a window timer gives one WM_TIMER however many periods passed at once).
void Advance(int ms, int step = 10);
// Pumps until `done` answers true, at most 10 seconds of real time: for tests whose input comes from
// another process (an X server, through the presenter's thread). False when the time ran out.
bool PumpUntil(const std::function<bool()>& done);

}  // namespace uitest
