#pragma once
// The lumet program's log: one line per event, in the order they happened, written through at once
// (another process may read it while the program runs):
//   write <kind>#<device> <key>[<argument>] <value>[ refused <code>]   a property write the library saw
//   report <call> <args>                                               the main handler's reports
//   open <window> / close <window> <result>                            markup windows
//   message <text key>                                                 message boxes
//   play <channel> <file> / play stop                                  test sounds
//   instance <wParam>                                                  the single-instance message
//   launch <file>[ <parameters>]                                       a shell launch (a program, a link)
//   transparency / window / panel / control / menu ...                  a script's `show` lines
// The library's calls and the shell launches are read from their records, so every other line first
// writes what came before it.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "shell/PanorelDlg.h"
#include "skin/SkinDialog.h"

namespace lumet {

class EventLog : public IWindowObserver, public IShellObserver {
 public:
  EventLog() = default;
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;
  ~EventLog();

  // Starts writing to the file (host path); false when it cannot be made. Without it nothing is written.
  bool Open(const std::string& path);
  // The writes and test sounds the library recorded since the last call (only those are read).
  void Flush();
  // One line after what the library recorded before it.
  void Line(const std::string& text);
  void Message(const std::u16string& textKey);

  void OnWindowOpened(CxSkinDialog& dialog) override;
  void OnWindowClosed(CxSkinDialog& dialog, int result) override;
  void OnInstanceMessage(WPARAM flags) override;

 private:
  void Put(const std::string& text);
  std::string EndpointName(std::int32_t device);

  std::FILE* file_ = nullptr;
  long lastSequence_ = -1;
  size_t soundsSeen_ = 0;
  size_t launchesSeen_ = 0;
  bool playing_ = false;
  std::map<std::int32_t, std::int32_t> kinds_;  // device number to kind, kept after a device left
};

}  // namespace lumet
