#pragma once
// The window handlers on a simulated machine: the device-access fixture, the manual clock, the
// program folder over the build's program image (skin, languages, "Information.info"; a test may add
// markup or a language of its own), the en-US texts, the application's markup controller, and this
// library's handlers registered with the factory, whose "MainWindow" is a recording main handler.
// Windows are markup dialogs as the program runs them: shown ones (Open) or modal runs whose loop
// hands each wait to the next step (RunModal). After the program's writes the thread's loop settles the
// shown panels, as the main dialog's does: the kit looks at a control once that loop has run.

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceAccessFixture.h"
#include "RecordingMainHandler.h"
#include "SettleByMessage.h"
#include "app/UIDialog.h"
#include "clock/clock.h"
#include "framework/HandlerFactory.h"
#include "markup/ZmlController.h"
#include "markup/ZmlServices.h"
#include "uitest/Find.h"
#include "uitest/Input.h"
#include "uitest/Pump.h"
#include "win32/desktop.h"
#include "win32/file.h"
#include "windows/DeviceListHandler.h"
#include "windows/WindowHandlers.h"

namespace windowstest {

namespace fs = std::filesystem;

inline const fs::path kImage = CORVANE_PROGRAM_IMAGE;
inline const char* const kProgramFolder = "Program Files/Varko/Lumet";

// The host folder of a path below the program folder.
inline fs::path Host(const std::string& relative) { return fs::path(wfile::Root()) / kProgramFolder / relative; }

// Each entry of the image's folder linked into a real folder of the program folder, so that a test
// can add files beside them.
inline void LinkEntries(const fs::path& from, const std::string& to) {
  fs::create_directories(Host(to));
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    const fs::path target = Host(to) / entry.path().filename();
    if (fs::exists(fs::symlink_status(target))) continue;  // linked by an earlier start of the test
    if (entry.is_directory()) fs::create_directory_symlink(entry.path(), target);
    else fs::create_symlink(entry.path(), target);
  }
}

inline void WriteHost(const std::string& relative, const std::string& bytes) {
  wtesting::HostWrite(std::string(kProgramFolder) + "/" + relative, bytes);
}

// A main handler that can close the device list's popups from inside ShowDevicePanel, as the main
// window's panel switch may.
// Its master volume is the loudest of the four outputs, read as the main handler reads it.
class MainRecorder : public CRecordingMainHandler {
 public:
  bool closePopupsOnShow = false;
  float GetMasterVolume() override {
    CRecordingMainHandler::GetMasterVolume();
    float loudest = 0;
    for (const std::int32_t kind : {kEndpointSpeaker, kEndpointHeadPhone, kEndpointSPDIFOut, kEndpointSpeakerQuarter}) {
      float level = 0;
      std::int32_t channel = -1;
      void* value = &level;
      void* args = &channel;
      if (GetDriver()->GetPropertyOfKind(kind, u"VolumeScalarControl", &value, kPropertyFloat, 0, &args, 0, 0, 1, 0) == 0)
        loudest = std::max(loudest, level);
    }
    return loudest;
  }
  void ShowDevicePanel(const std::u16string& name, int force) override {
    CRecordingMainHandler::ShowDevicePanel(name, force);
    if (!closePopupsOnShow) return;
    if (CxSkinCtrl* list = uitest::FindControl(u"PanelDeviceList"))
      if (auto* handler = dynamic_cast<IPanelDeviceListHandler*>(list->m_pEventSink)) handler->CloseJackMenu();
  }
};

class WindowsTest : public DeviceAccess {
 protected:
  void SetUp() override {
    DeviceAccess::SetUp();
    sysclock::SetMode(sysclock::Mode::Manual);
    settling_ = std::make_unique<CSettleByMessage>();
    LinkEntries(kImage / "Skin" / "Panorel", "Skin/Panorel");
    // en-US gains the test main window's text, a text no other key of the language has: switching
    // languages finds a control's key again by its text.
    LinkEntries(kImage / "lang" / "en-US", "lang/en-US");
    LinkEntries(kImage / "lang", "lang");
    WriteHost("lang/en-US/testwindow.xaml",
              "<ResourceDictionary><sys:String x:Key=\"ml_Test_MainText\">Text of the test main window</sys:String>"
              "</ResourceDictionary>");
    if (!fs::exists(fs::symlink_status(Host("Information.info"))))
      fs::create_symlink(kImage / "Information.info", Host("Information.info"));
    ASSERT_TRUE(app_->LoadLanguage(u"en-US"));
    app_->GetSettings()->MultiLanguage = u"en-US";
    app_->SetZmlController(CreateZmlController());
    RegisterWindowHandlers();
    SetZmlHandlerFactory([this](const std::u16string& name) -> IHandler* {
      if (name != u"MainWindow") return CreateHandler(name);
      main_ = new MainRecorder();
      return main_;
    });
    SetZmlLogSink([this](const std::u16string& line) { log.push_back(Narrow(line)); });
  }

  void TearDown() override {
    wwin::SetIdleHook(nullptr);
    app_->m_pMainWnd = nullptr;
    while (!windows_.empty()) windows_.pop_back();  // the main window last
    uitest::Pump();
    SetZmlHandlerFactory(nullptr);
    SetZmlLogSink({});
    ClearHandlerClasses();
    ResetDeviceListPanelPitch();
    settling_.reset();
    DeviceAccess::TearDown();
  }

  // A skin file of the test beside the program's.
  static void WriteSkin(const std::string& name, const std::string& markup) { WriteHost("Skin/Panorel/" + name, markup); }

  // The markup's window, made and shown as a modeless markup dialog.
  CUIDialog* Open(const std::u16string& markup) {
    auto dialog = std::make_unique<CUIDialog>(IDD_SKIN_DIALOG, app_->m_pMainWnd);
    dialog->m_strMarkupPath = app_->GetSkinFolder() + markup + u".zml";
    EXPECT_TRUE(dialog->Create(IDD_SKIN_DIALOG, app_->m_pMainWnd));
    dialog->CDialog::ShowWindow(SW_SHOW);
    dialog->CLayerWnd::Invalidate(TRUE);
    uitest::Pump();
    windows_.push_back(std::move(dialog));
    return windows_.back().get();
  }

  // The application's main window: a text of its own and, when asked for, the program's device list
  // embedded as the program's main window embeds it.
  CUIDialog* OpenMainWindow(bool withDeviceList = true) {
    const std::string list =
        withDeviceList ? "<Embed Name=\"PanelDeviceList\" Left=\"10\" Top=\"10\" Width=\"168\" Height=\"396\" />" : "";
    WriteSkin("TestMain.zml", "<Window Name=\"MainWindow\" Width=\"260\" Height=\"420\">"
                              "<TextBlock Name=\"MainText\" Left=\"130\" Top=\"20\" Width=\"120\" "
                              "Text=\"ml_Test_MainText\" />" + list + "</Window>");
    CUIDialog* window = Open(u"TestMain");
    app_->m_pMainWnd = window;
    return window;
  }

  // Runs the markup's dialog modally; each time its loop waits, the next step runs. The end code.
  INT_PTR RunModal(const std::u16string& markup, std::deque<std::function<void()>> steps) {
    steps_ = std::move(steps);
    wwin::SetIdleHook([this] { NextStep(); });
    CUIDialog dialog(IDD_SKIN_DIALOG, app_->m_pMainWnd);
    dialog.m_strMarkupPath = app_->GetSkinFolder() + markup + u".zml";
    modal_ = markup;
    const INT_PTR result = dialog.DoModal();
    modal_.clear();
    wwin::SetIdleHook(nullptr);
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " steps left";
    return result;
  }
  // The steps of a modal loop started by the code under test.
  void Steps(std::deque<std::function<void()>> steps) {
    steps_ = std::move(steps);
    wwin::SetIdleHook([this] { NextStep(); });
  }

  // A second machine within one test: everything of the first goes, the program folder stays.
  void Restart() {
    TearDown();
    simql::Reset();
    SetUp();
  }

  // A control of the windows the test opened ("Window/Name" or "Name", the first in pre-order, the
  // latest window first); the main window's popups are the code's and not searched.
  // Once the thread's loop has run what the program posted.
  template <typename C = CxSkinCtrl>
  C* Control(const std::u16string& path) const {
    uitest::Pump();
    const std::size_t slash = path.find(u'/');
    const std::u16string window = slash == std::u16string::npos ? u"" : path.substr(0, slash);
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (!window.empty() && (*it)->GetName() != window) continue;
      if (CxSkinCtrl* found = FindIn(static_cast<CLayerDialog*>(it->get()), name)) return dynamic_cast<C*>(found);
    }
    if (!modal_.empty() || window.empty()) return dynamic_cast<C*>(uitest::FindControl(path));  // a modal dialog
    return nullptr;
  }
  bool Click(const std::u16string& path, wwin::Button button = wwin::Button::Left) {
    std::string why;
    const bool done = input.Click(path, button, &why);
    EXPECT_TRUE(done) << why;
    return done;
  }

  MainRecorder* main_ = nullptr;  // owned by the main window
  uitest::Input input;
  std::vector<std::string> log;

 private:
  void NextStep() {
    if (steps_.empty()) {
      ADD_FAILURE() << "a modal loop waits with no step left";
      PostQuitMessage(1);
      return;
    }
    std::function<void()> step = std::move(steps_.front());
    steps_.pop_front();
    step();
    // A step's input pumps the queue, the wake-up of an ended modal loop included: wake it again.
    if (CWnd* window = app_->m_pMainWnd) window->PostMessage(WM_NULL);
  }

  static CxSkinCtrl* FindIn(CLayerWnd* layer, const std::u16string& name) {
    for (CLayerWnd* child = layer->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
      auto* control = dynamic_cast<CxSkinCtrl*>(child);
      if (control != nullptr && control->GetName() == name) return control;
      if (CxSkinCtrl* found = FindIn(child, name)) return found;
    }
    return nullptr;
  }

  std::unique_ptr<CSettleByMessage> settling_;
  std::vector<std::unique_ptr<CUIDialog>> windows_;
  std::u16string modal_;  // the markup of the modal run, while it runs
  std::deque<std::function<void()>> steps_;
};

}  // namespace windowstest
