#pragma once
// Handlers on the program's own skin: the device-access fixture on a simulated library, the program
// folder holding the build's skin and languages (linked) and shipped profiles (copied, so a test may
// change them), an application object that has run its start-up (settings, en-US texts, the markup
// controller that markup dialogs use), the handler factory with the classes a test registers, and a
// hidden skinned window whose root holds a recording main handler. Panels of the skin are loaded into
// that window as the main window's embeds load them; modal dialogs the handlers run are driven, step
// by step, each time a modal loop waits. Test binaries define CORVANE_PROGRAM_IMAGE (the build's
// program image) and depend on its targets.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceAccessFixture.h"
#include "RecordingMainHandler.h"
#include "app/UIDialog.h"
#include "clock/clock.h"
#include "framework/HandlerFactory.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlServices.h"
#include "skin/SkinPanel.h"
#include "uitest/Builder.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/file.h"
#include "win32/system.h"

class ShellFixture : public DeviceAccess {
 protected:
  static constexpr int kWindowWidth = 440;
  static constexpr int kWindowHeight = 200;

  void SetUp() override {
    DeviceAccess::SetUp();
    sysclock::SetMode(sysclock::Mode::Manual);
    PlaceProgramImage();
    app_.reset();  // one application at a time: the started one replaces the fixture's plain one
    app_ = std::make_unique<CPanorelApp>();
    app_->InitInstance();  // its shell part does nothing: the start-up's controller stays
    ASSERT_NE(app_->GetZmlController(), nullptr);
    SetZmlLogSink([this](const std::u16string& line) { log.push_back(Narrow(line)); });
    ClearHandlerClasses();
    RegisterHandlers();
    SetZmlHandlerFactory(&CreateHandler);
    app_->SetDialogRunner([this](int templateId, HWND parent, const std::u16string& path) {
      return RunBox(templateId, parent, path);
    });
  }

  void TearDown() override {
    wwin::SetIdleHook(nullptr);
    window_.reset();
    SetZmlHandlerFactory(nullptr);
    ClearHandlerClasses();
    SetZmlLogSink({});
    app_->ExitInstance();
    DeviceAccess::TearDown();
  }

  // The classes the tests need, registered with the factory.
  virtual void RegisterHandlers() = 0;

  // The machine: the library of the fixture (or an empty one that the described endpoints join),
  // enumerated, and the window with its recording main handler. A second call first takes the last
  // machine down, its window before its device-access object.
  void StartMachine(simql::Fixture fixture) {
    StopMachine();
    driver_ = Enumerated(fixture);
    OpenWindow();
  }
  void StartMachine(const std::vector<simql::EndpointSpec>& endpoints) {
    StopMachine();
    driver_ = Start(simql::Fixture::Empty);
    for (const simql::EndpointSpec& endpoint : endpoints) simql::Arrive(endpoint);
    driver_->EnumerateDevices();
    OpenWindow();
  }
  void StopMachine() {
    window_.reset();
    main_ = nullptr;
    if (driver_ == nullptr) return;
    driver_->CloseHidDevice();
    driver_->Release();
    driver_ = nullptr;
    simbtn::Reset();
    simql::Reset();
  }

  // "<skin folder><name>.zml" loaded into the window at the rectangle, as an embed loads it; its root.
  CxSkinPanel* LoadPanel(const std::u16string& name, const RECT& rect = {10, 10, 410, 160}) {
    IZmlObject* wrapper = CreateZmlWindow(window_->dialog);
    IxSkinObject* made = app_->GetZmlController()->LoadInto(app_->GetSkinFolder() + name + u".zml", wrapper, rect);
    wrapper->Destroy();
    return dynamic_cast<CxSkinPanel*>(made);
  }

  // The event sink of a panel as the handler class.
  template <typename Handler>
  static Handler* HandlerOf(CxSkinPanel* panel) {
    return panel != nullptr ? dynamic_cast<Handler*>(panel->m_pEventSink) : nullptr;
  }

  // ---- message boxes --------------------------------------------------------------------------------
  // Unless a test runs them for real, message boxes are answered here: each is recorded as
  // "message <text key> <title key> <style>" and answered with the next of `answers` (1 when none is left).
  int RunBox(int templateId, HWND parent, const std::u16string& path) {
    if (realBoxes) {
      CUIDialog dialog(static_cast<UINT>(templateId), CWnd::FromHandle(parent));
      dialog.m_strMarkupPath = path;
      return static_cast<int>(dialog.DoModal());
    }
    messages.push_back("message " + KeyOf(u"Message_Text") + " " + KeyOf(u"Message_Title") + " " +
                       Narrow(app_->GetLanguageText(u"Message_Type")));
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // The language key whose text a message-box entry holds ("" for none): the entry itself is emptied
  // for the look-up, which would find it first, and put back.
  std::string KeyOf(const char16_t* entry) {
    const std::u16string text = app_->GetLanguageText(entry);
    app_->SetLanguageText(entry, u"");
    const std::string key = text.empty() ? "" : Narrow(app_->GetLanguageKey(text));
    app_->SetLanguageText(entry, text);
    return key;
  }

  // ---- modal loops ---------------------------------------------------------------------------------------
  // Each time a modal loop waits, the next step runs (a step may end a dialog or open another); a
  // loop that waits with no step left is a failure that ends it.
  void Steps(std::deque<std::function<void()>> steps) {
    steps_ = std::move(steps);
    wwin::SetIdleHook([this] {
      if (steps_.empty()) {
        ADD_FAILURE() << "a modal loop waits with no step left";
        PostQuitMessage(1);
        return;
      }
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
      // A step that ended nothing must not leave the loop waiting for ever: the next idle moment
      // comes, with the next step or the failure of having none.
      PostMessageW(nullptr, WM_NULL, 0, 0);
    });
  }
  bool StepsDone() const { return steps_.empty(); }

  // ---- files ------------------------------------------------------------------------------------------------
  // The host path of a Windows path under "C:\".
  static std::filesystem::path HostPath(const std::u16string& windowsPath) {
    std::string relative = Narrow(windowsPath.substr(3));
    for (char& c : relative)
      if (c == '\\') c = '/';
    return std::filesystem::path(wfile::Root()) / relative;
  }
  static bool Exists(const std::u16string& windowsPath) {
    return GetFileAttributesW(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  CDriverInstance* driver_ = nullptr;
  std::unique_ptr<uitest::SkinWindow> window_;
  CRecordingMainHandler* main_ = nullptr;  // owned by the window
  std::vector<std::string> log;            // the markup log
  std::vector<std::string> messages;       // the message boxes answered here
  std::deque<int> answers;
  bool realBoxes = false;

 private:
  // Skin and languages linked from the build's image, the shipped profiles copied.
  void PlaceProgramImage() {
    namespace fs = std::filesystem;
    const fs::path image(CORVANE_PROGRAM_IMAGE);
    const fs::path program = HostPath(app_->GetProgramFolder());
    fs::create_directories(program);
    fs::create_directory_symlink(image / "Skin", program / "Skin");
    fs::create_directory_symlink(image / "lang", program / "lang");
    fs::copy(image / "profile", program / "profile", fs::copy_options::recursive);
    fs::copy_file(image / "FactoryDefault.xml", program / "FactoryDefault.xml");
  }

  void OpenWindow() {
    window_ = std::make_unique<uitest::SkinWindow>(kWindowWidth, kWindowHeight);
    main_ = CRecordingMainHandler::Attach(window_->dialog);
  }

  std::deque<std::function<void()>> steps_;
};
