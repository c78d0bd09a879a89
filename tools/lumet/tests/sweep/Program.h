#pragma once
// The lumet program run inside a test, as a user meets it: the build's program image (skin, languages,
// sounds, profiles) on a fresh "C:\", the simulated libraries on a fixture, every handler library,
// the manual clock. `Run` starts the application; the body runs once the main window first waits for
// input with nothing over it, and the program quits after it as the tray's "Quit" does.
//
// A press may open a window that runs its own loop (a dialog, a message box, a prompt): whenever a loop
// waits while such a window is shown over the program, the window is closed as Escape closes it (and
// ended as a cancel when it stays). So a walk over every control can press the ones that open windows
// without knowing them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Session.h"
#include "framework/MainHandler.h"
#include "quenlink/SimQuenlink.h"
#include "shell/LumetApp.h"
#include "uitest/Script.h"
#include "win32/sleepwaker.h"

class CxSkinDialog;

namespace sweep {

// The popup the tray's icon opens: the body works in it, so no loop closes it.
inline constexpr const char16_t* kTrayPopup = u"SystemTrayLClick";

class Program {
 public:
  Program();
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Runs the program on the fixture with the body (see above); false with the reason when the program
  // could not start or the body never ran.
  bool Run(simql::Fixture fixture, const std::function<void(Program&)>& body, std::string* why);

  // ---- what the body works with --------------------------------------------------------------------
  uitest::Input& Input() { return session_.input; }
  // Runs one line of the program's script verbs ("wait 50", "tray click", "speaker ..."); fails the
  // test with the line when it cannot be done.
  bool Line(const std::string& line);
  CxSkinDialog* MainWindow() const;
  // The shown skinned window of that name (its dialog's name or markup name), the top-most; or null.
  static CxSkinDialog* ShownWindow(const std::u16string& name);
  IMainHandler* MainHandler() const;
  // The device panel the main window shows (the name the settings keep).
  std::u16string ShownPanel() const;
  // Library events delivered and every queue pumped.
  void Settle();

 private:
  // The idle moment of any message loop of the program.
  void OnIdle();
  // A window shown over the program that is no part of what the body works with (the main window and
  // the tray's popup): a loop waits for it.
  CxSkinDialog* WindowInTheWay() const;
  void CloseWindowInTheWay(CxSkinDialog* window);

  lumet::Session session_;
  uitest::Script script_;
  std::unique_ptr<CLumetApp> app_;
  std::unique_ptr<wwin::SleepWaker> sleepWaker_;
  const std::function<void(Program&)>* body_ = nullptr;
  bool inBody_ = false;
  bool bodyDone_ = false;
  bool quitPosted_ = false;
  CxSkinDialog* lastClosed_ = nullptr;  // the window the last close asked to go
  int closeTries_ = 0;
};

}  // namespace sweep
