/*
 * Turns the calls a handler receives into text lines, such as "OnClick Play", that a test can
 * compare. The callbacks format their arguments and pass the line to Record, which appends to
 * calls, onUiThread and times under one lock, so the same index in all three describes the same
 * call. Callbacks with a BOOL result hand back answer, which lets a test choose the reply. GetName
 * and Release stay out of the record.
 */
#include "uitest/RecordingHandler.h"

#include <cstdio>

#include "clock/clock.h"
#include "win32/window.h"

namespace {
// Each UTF-16 unit is cast to one char, so ASCII comes through unchanged; other text does not
// become UTF-8.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }
}  // namespace

// The constructing thread counts as the UI thread, so create the handler there or onUiThread tells
// nothing useful. The releases list may be null; otherwise it must outlive the handler.
RecordingHandler::RecordingHandler(std::u16string name, std::vector<std::string>* releases)
    : uiThread_(GetCurrentThreadId()), name_(std::move(name)), releases_(releases) {}

BOOL RecordingHandler::Record(std::string line) {
  std::lock_guard<std::mutex> guard(lock_);
  // The echo comes before the move, which would leave it an emptied line. It runs with the
  // non-recursive lock held, so it must not trigger another recorded call on this handler.
  if (echo) echo(line);
  calls.push_back(std::move(line));
  onUiThread.push_back(GetCurrentThreadId() == uiThread_);
  times.push_back(sysclock::Now());
  return answer;
}

void RecordingHandler::OnScroll(int vertical, int position) {
  Record("OnScroll " + std::to_string(vertical) + " " + std::to_string(position));
}
BOOL RecordingHandler::OnClick(const std::u16string& n) { return Record("OnClick " + Narrow(n)); }
BOOL RecordingHandler::OnRClick(const std::u16string& n) { return Record("OnRClick " + Narrow(n)); }
BOOL RecordingHandler::OnDblClick(const std::u16string& n) { return Record("OnDblClick " + Narrow(n)); }
void RecordingHandler::OnSelChange(const std::u16string& n, int index) {
  Record("OnSelChange " + Narrow(n) + " " + std::to_string(index));
}
BOOL RecordingHandler::OnEnter(const std::u16string& n, const std::u16string& text) {
  return Record("OnEnter " + Narrow(n) + " " + Narrow(text));
}
BOOL RecordingHandler::OnContextMenu(const std::u16string& n) { return Record("OnContextMenu " + Narrow(n)); }
BOOL RecordingHandler::OnCaretTimer(const std::u16string& n) { return Record("OnCaretTimer " + Narrow(n)); }
BOOL RecordingHandler::OnKillFocus(const std::u16string& n, const std::u16string& text) {
  return Record("OnKillFocus " + Narrow(n) + " " + Narrow(text));
}
void RecordingHandler::OnShow(const std::u16string& menu, int shown) {
  Record("OnShow " + Narrow(menu) + " " + std::to_string(shown));
}
void RecordingHandler::OnSelect(const std::u16string& menu, int itemId, const std::u16string& item) {
  Record("OnSelect " + Narrow(menu) + " " + std::to_string(itemId) + " " + Narrow(item));
}
BOOL RecordingHandler::OnSpeakerMoved(int index, float angle, float distance, int flag) {
  char line[96];
  std::snprintf(line, sizeof line, "OnSpeakerMoved %d %.3f %.3f %d", index, angle, distance, flag);
  return Record(line);
}
BOOL RecordingHandler::OnSpeakersRotated(const float values[16], int flag) {
  std::string line = "OnSpeakersRotated";
  // Only values[0] to values[7] enter the line; the rest of the array does not show in the record.
  for (int i = 0; i < 8; ++i) {
    char a[24];
    std::snprintf(a, sizeof a, " %.3f", values[i]);
    line += a;
  }
  return Record(line + " " + std::to_string(flag));
}
void RecordingHandler::OnRedrawRequest() { Record("OnRedrawRequest"); }
BOOL RecordingHandler::OnValueChanged(const std::u16string& n, float value, BOOL final) {
  char v[32];
  // Three fixed decimals make the text predictable: a final value of 50 on "Volume" is recorded as
  // "OnValueChanged Volume 50.000 1".
  std::snprintf(v, sizeof v, "%.3f", value);
  return Record("OnValueChanged " + Narrow(n) + " " + v + " " + std::to_string(final));
}
void RecordingHandler::OnPlayStart(int channel) { Record("OnPlayStart " + std::to_string(channel)); }
void RecordingHandler::OnPlayEnd(int channel) { Record("OnPlayEnd " + std::to_string(channel)); }
std::u16string RecordingHandler::GetName() { return name_; }
void RecordingHandler::Refresh() { Record("Refresh"); }
void RecordingHandler::OnDriverEvent(int reserved, unsigned mask) {
  Record("OnDriverEvent " + std::to_string(reserved) + " " + std::to_string(mask));
}
void RecordingHandler::SetPanel(CLayerWnd* p) {
  // The pointer is stored before recording, so echo already sees the new panel. The line leaves
  // the pointer out, as its value would differ from run to run.
  panel = p;
  Record("SetPanel");
}
void RecordingHandler::StopWork() { Record("StopWork"); }
BOOL RecordingHandler::KeepPanelCached() { return Record("KeepPanelCached"); }
// The name goes to the outside list because calls dies with the object. The handler must have been
// created with new, and nothing may touch it after this call.
void RecordingHandler::Release() {
  if (releases_ != nullptr) releases_->push_back(Narrow(name_));
  delete this;
}
// This query and the next reply with answer too: setting it to FALSE to decline clicks also
// reports controls as invisible and disabled.
BOOL RecordingHandler::IsControlVisible(const std::u16string& n) { return Record("IsControlVisible " + Narrow(n)); }
BOOL RecordingHandler::IsControlEnabled(const std::u16string& n) { return Record("IsControlEnabled " + Narrow(n)); }
