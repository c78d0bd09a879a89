#pragma once
// A handler for the controls' tests: it implements the eight listener interfaces, records every call
// it receives as one line with its arguments ("OnClick Play", "OnScroll 1 300"), and whether the call
// came on the thread that made the handler (the user-interface thread) and the clock's time then.
// Every answer is `answer`.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "skin/Handler.h"
#include "win32/types.h"

class RecordingHandler : public IHandler {
 public:
  explicit RecordingHandler(std::u16string name = u"Recorder", std::vector<std::string>* releases = nullptr);

  std::vector<std::string> calls;
  std::vector<bool> onUiThread;   // one per call
  std::vector<long long> times;   // one per call: the clock (100 ns units)
  BOOL answer = 1;
  CLayerWnd* panel = nullptr;
  // Also gets each line as it is recorded (a tool that logs several handlers in one order).
  std::function<void(const std::string& line)> echo;

  void OnScroll(int vertical, int position) override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL OnRClick(const std::u16string& name) override;
  BOOL OnDblClick(const std::u16string& name) override;
  void OnSelChange(const std::u16string& name, int index) override;
  BOOL OnEnter(const std::u16string& name, const std::u16string& text) override;
  BOOL OnContextMenu(const std::u16string& name) override;
  BOOL OnCaretTimer(const std::u16string& name) override;
  BOOL OnKillFocus(const std::u16string& name, const std::u16string& text) override;
  void OnShow(const std::u16string& menuName, int shown) override;
  void OnSelect(const std::u16string& menuName, int itemId, const std::u16string& itemName) override;
  BOOL OnSpeakerMoved(int index, float angle, float distance, int flag) override;
  BOOL OnSpeakersRotated(const float values[16], int flag) override;
  void OnRedrawRequest() override;
  BOOL OnValueChanged(const std::u16string& name, float value, BOOL final) override;
  void OnPlayStart(int channel) override;
  void OnPlayEnd(int channel) override;
  std::u16string GetName() override;
  void Refresh() override;
  void OnDriverEvent(int reserved, unsigned mask) override;
  void SetPanel(CLayerWnd* panel) override;
  void StopWork() override;
  BOOL KeepPanelCached() override;
  void Release() override;
  BOOL IsControlVisible(const std::u16string& name) override;
  BOOL IsControlEnabled(const std::u16string& name) override;

 protected:
  ~RecordingHandler() override = default;
  // Records one call (handlers built on this one record their own operations too); answers `answer`.
  BOOL Record(std::string line);

 private:
  std::mutex lock_;
  DWORD uiThread_;
  std::u16string name_;
  std::vector<std::string>* releases_;
};
