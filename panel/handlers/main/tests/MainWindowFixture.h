#pragma once
// The main window on the simulated library: the panel's skin of the build tree with a test main window
// ("MainWindow.zml" of tests/data: every control the main handler serves, the side panels, the device
// list, the device panels' frame) and small device panels of our own, loaded as the main dialog loads
// it into a markup-backed dialog, with the handler factory the program installs. The main window's
// and the gain control's handlers are the real ones; the side panels, the device list and the device
// panels get recording handlers whose lines, with every report reaching the main handler, go to one
// log. After the program's writes the window's loop settles the shown panels, as the main dialog's
// does: the fixture looks at a control once that loop has run.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceAccessFixture.h"
#include "SettleByMessage.h"
#include "clock/clock.h"
#include "framework/EndpointKinds.h"
#include "framework/HandlerFactory.h"
#include "framework/HandlerSeams.h"
#include "main/AGCHandler.h"
#include "main/MainHandler.h"
#include "skin/SkinButton.h"
#include "skin/SkinSlider.h"
#include "markup/ZmlServices.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"
#include "uitest_markup/MarkupWindow.h"
#include "win32/file.h"
#include "win32/text.h"

namespace maintest {

using Lines = std::vector<std::string>;

// A recording handler whose lines go to the shared log as "<name>: <line>".
class Recorder : public RecordingHandler {
 public:
  Recorder(const std::u16string& name, Lines* log) : RecordingHandler(name) {
    echo = [prefix = wtext::ToUtf8(name), log](const std::string& line) { log->push_back(prefix + ": " + line); };
    answer = 0;
  }
  void Release() override {
    Record("Release");
    RecordingHandler::Release();
  }

 protected:
  using RecordingHandler::Record;
};

// A device panel's handler: kept hidden in the cache when its name says it is a virtual-speaker
// handler, which may rotate.
class PanelRecorder : public Recorder, public IVirtualSpeakerHandler {
 public:
  using Recorder::Recorder;
  BOOL KeepPanelCached() override { return GetName().find(u"VirtualHandler") != std::u16string::npos; }
  void StopRotation(BOOL setManual) override { Record("StopRotation " + std::to_string(setManual)); }
};

class StatusRecorder : public Recorder, public IStatusPanelHandler {
 public:
  using Recorder::Recorder;
  void OnPropertyChanged(const std::u16string& key) override { Record("OnPropertyChanged " + wtext::ToUtf8(key)); }
  void UpdateLanguage() override { Record("UpdateLanguage"); }
};

class ProfileRecorder : public Recorder, public IProfilePanelHandler {
 public:
  using Recorder::Recorder;
  int selectAgain = 0;   // OnPropertyChanged's answer
  int factory = 1;       // LoadFactoryDefault's answer
  int changed = 0;       // HasDeviceChanges' answer, with these keys
  std::vector<std::u16string> changedKeys;

  void ClearCurrentProfile() override { Record("ClearCurrentProfile"); }
  void Reload() override { Record("Reload"); }
  void SelectCurrentProfileItem(BOOL redraw) override { Record("SelectCurrentProfileItem " + std::to_string(redraw)); }
  int OnPropertyChanged(const std::u16string& key) override {
    Record("OnPropertyChanged " + wtext::ToUtf8(key));
    return selectAgain;
  }
  int LoadFactoryDefault() override {
    Record("LoadFactoryDefault");
    return factory;
  }
  int HasDeviceChanges(std::vector<std::u16string>* keys) override {
    Record("HasDeviceChanges");
    if (changed != 0) *keys = changedKeys;
    return changed;
  }
  void SetItemCheckFlag(std::int32_t flag) override { Record("SetItemCheckFlag " + std::to_string(flag)); }
};

class ListRecorder : public Recorder, public IPanelDeviceListHandler {
 public:
  using Recorder::Recorder;
  void SelectCurrentDevice() override { Record("SelectCurrentDevice"); }
  void ShowDefaultMarks(BOOL show) override { Record("ShowDefaultMarks " + std::to_string(show)); }
  void UpdateCaptions() override { Record("UpdateCaptions"); }
  void CloseJackMenu() override { Record("CloseJackMenu"); }
};

// The device panels of the tests: each an empty canvas whose name makes its handler.
inline constexpr const char* kTestPanels[] = {
    "SpeakerVol",        "HeadPhoneVol",       "SPDIFOutVol",      "SpeakerQuarterVol",
    "MicInVol",          "MicInENC",           "MicInBeamForming", "SpeakerVirtual",
    "HeadPhoneVirtual",  "SpeakerSetting",     "HeadPhoneSetting", "HeadPhoneQuavSurroundHeadPhone",
    "SpeakerQuavSurroundSpeakers"};
inline constexpr HandlerClass kTestPanelClasses[] = {
    HandlerClass::SpeakerVolHandler,       HandlerClass::HeadPhoneVolHandler,
    HandlerClass::SPDIFOutVolHandler,      HandlerClass::MicrophoneVolHandler,
    HandlerClass::MicInENCHandler,         HandlerClass::MicInBeamFormingHandler,
    HandlerClass::SpeakerVirtualHandler,   HandlerClass::HeadPhoneVirtualHandler,
    HandlerClass::SpeakerSettingHandler,   HandlerClass::HeadPhoneSettingHandler,
    HandlerClass::HeadPhoneQuavSurroundHeadPhoneHandler, HandlerClass::SpeakerQuavSurroundSpeakersHandler};

class MainWindowTest : public DeviceAccess {
 protected:
  void SetUp() override {
    DeviceAccess::SetUp();
    sysclock::SetMode(sysclock::Mode::Manual);
    InstallSkin();
    ASSERT_TRUE(app_->LoadLanguage(u"en-US"));
    driver_ = Enumerated(fixture_);
    settling_ = std::make_unique<CSettleByMessage>();
    app_->SetZmlController(CreateZmlController());
    RegisterMainHandlers();
    RegisterRecorders();
    CMainHandler::SetReportObserver([this](const char16_t* key, int fromDevice) {
      log_.push_back("report " + (key != nullptr ? wtext::ToUtf8(key) : std::string("(null)")) + " " +
                     std::to_string(fromDevice));
    });
    OpenWindow(lastPanel_);
  }
  void TearDown() override {
    window_.reset();
    settling_.reset();
    CMainHandler::SetReportObserver(nullptr);
    ClearHandlerClasses();
    DeviceAccess::TearDown();
  }

  // The main window loaded anew (an open one closed first), the setting LastAPOName holding
  // `lastPanel`, refreshed as the main dialog refreshes it; the library's log and ours emptied.
  void OpenWindow(const std::u16string& lastPanel) {
    window_.reset();
    main_ = nullptr;
    app_->GetSettings()->LastAPOName = lastPanel;
    window_ = std::make_unique<MarkupWindow>(MarkupWindow::Kind::MarkupBacked);
    SetZmlHandlerFactory(&CreateHandler);
    std::string error;
    ASSERT_TRUE(window_->Load(u"MainWindow", &error)) << error;
    main_ = dynamic_cast<CMainHandler*>(window_->Dialog()->m_pEventSink);
    ASSERT_NE(main_, nullptr);
    main_->Refresh();
    static_cast<CLayerDialog*>(window_->Dialog())->Invalidate(FALSE);
    uitest::Pump();
    simql::ClearLog();
    log_.clear();
  }

  // The skin and languages of the build tree, the skin linked entry by entry with the test window and
  // device panels beside.
  void InstallSkin() {
    namespace fs = std::filesystem;
    const fs::path program = fs::path(wfile::Root()) / "Program Files/Varko/Lumet";
    const fs::path skin = program / "Skin/Panorel";
    fs::create_directories(skin);
    fs::create_directory_symlink(fs::path(CORVANE_PANEL_SKIN) / "../../lang", program / "lang");
    // The files written below are not linked: a write through a link would change the build's skin
    // for every other test.
    std::set<fs::path> written{"MainWindow.zml"};
    for (const char* panel : kTestPanels) written.insert(std::string("apo") + panel + ".zml");
    for (const fs::directory_entry& entry : fs::directory_iterator(CORVANE_PANEL_SKIN)) {
      if (written.count(entry.path().filename()) != 0) continue;
      if (entry.is_directory()) fs::create_directory_symlink(entry.path(), skin / entry.path().filename());
      else fs::create_symlink(entry.path(), skin / entry.path().filename());
    }
    std::ifstream in(std::string(CORVANE_MAIN_TEST_DATA) + "/MainWindow.zml", std::ios::binary);
    std::stringstream markup;
    markup << in.rdbuf();
    WriteSkin("MainWindow.zml", markup.str());
    for (const char* panel : kTestPanels)
      WriteSkin(std::string("apo") + panel + ".zml", std::string("<Canvas Name=\"") + panel + "\" />");
  }
  static void WriteSkin(const std::string& name, const std::string& bytes) {
    wtesting::HostWrite("Program Files/Varko/Lumet/Skin/Panorel/" + name, bytes);
  }

  void RegisterRecorders() {
    RegisterHandlerClass(HandlerClass::PanelStatusHandler, [this](std::int32_t) { return new StatusRecorder(u"PanelStatus", &log_); });
    RegisterHandlerClass(HandlerClass::PanelProfileHandler, [this](std::int32_t) { return new ProfileRecorder(u"PanelProfile", &log_); });
    RegisterHandlerClass(HandlerClass::PanelDeviceListHandler,
                         [this](std::int32_t) { return new ListRecorder(u"PanelDeviceList", &log_); });
    for (HandlerClass id : kTestPanelClasses) {
      const std::u16string name = HandlerClassName(id).substr(1);  // without the class's "C"
      RegisterHandlerClass(id, [this, name](std::int32_t) { return new PanelRecorder(name, &log_); });
    }
  }

  // The log so far, emptied.
  Lines Take() { return std::exchange(log_, {}); }

  // The handler of a control of the main window, as the recorder it is.
  template <class T>
  T* HandlerOf(const std::u16string& control) const {
    CxSkinCtrl* found = main_->FindControl(control);
    return found != nullptr ? dynamic_cast<T*>(found->m_pEventSink) : nullptr;
  }
  // A control of the main window, once the window's loop has run what the program posted.
  template <class T>
  T* Control(const std::u16string& name) const {
    uitest::Pump();
    return main_->FindControlAs<T>(name);
  }
  IHandler* DevicePanelHandler() const {
    CxSkinObject* object = main_->DevicePanel() != nullptr ? main_->DevicePanel()->GetSkinObject() : nullptr;
    return object != nullptr ? object->m_pEventSink : nullptr;
  }
  HWND Window() const { return window_->Dialog()->m_hWnd; }

  // The active endpoint of a kind (its number), 0 when none.
  static std::int32_t Number(std::int32_t kind) {
    for (const simql::EndpointInfo& e : simql::Endpoints())
      if (e.kind == kind && e.state == quenlink::kStateActive) return e.number;
    return 0;
  }
  // What the library's endpoint of the kind holds for the key ("-" when it holds nothing).
  static std::string Held(std::int32_t kind, std::u16string_view key, std::int32_t slot = 0) {
    const std::optional<std::u16string> value = simql::Value(Number(kind), key, slot);
    return value ? wtext::ToUtf8(*value) : "-";
  }
  // Another program sets the key on the endpoint of the kind (the value cache does not see it).
  static void Outside(std::int32_t kind, std::u16string_view key, std::u16string_view value, std::int32_t slot = 0) {
    ASSERT_TRUE(simql::ExternalChange(Number(kind), key, slot, value)) << wtext::ToUtf8(key);
    simql::WaitForEvents();
  }
  // The library's writes since the last ClearLog: "<endpoint> <key> <value>", "<endpoint> <key> refused".
  static Lines Writes() {
    Lines writes;
    for (const simql::LogEntry& entry : simql::Log()) {
      if (entry.set != 1) continue;
      std::string endpoint = "?";
      for (const simql::EndpointInfo& e : simql::Endpoints())
        if (e.number == entry.device) endpoint = wtext::ToUtf8(EndpointKindName(e.kind));
      writes.push_back(endpoint + " " + wtext::ToUtf8(entry.key) + " " +
                       (entry.result != 0 ? "refused" : wtext::ToUtf8(entry.value)));
    }
    simql::ClearLog();
    return writes;
  }

  // Chosen before SetUp by a test's own fixture.
  simql::Fixture fixture_ = simql::Fixture::Full;
  std::u16string lastPanel_;

  CDriverInstance* driver_ = nullptr;
  std::unique_ptr<CSettleByMessage> settling_;
  std::unique_ptr<MarkupWindow> window_;
  CMainHandler* main_ = nullptr;  // owned by the window
  Lines log_;
};

}  // namespace maintest
