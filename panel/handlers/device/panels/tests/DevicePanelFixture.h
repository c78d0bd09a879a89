#pragma once
// A device panel as the main window shows it, on the simulated library: the program folder's skin and
// languages of the build, the device-access object on a fixture (or on endpoints of the test's own),
// the panel's device made the current one, and the panel's markup "apo<name>.zml" loaded into a
// skinned window whose root holds a recording main handler, through the real handler factory. Actions
// go through the controls by name; what reached the library is read from its log. After the program's
// writes the window's loop settles the shown panels, as the main window's does: the fixture looks at
// what a control shows once that loop has run.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DeviceAccessFixture.h"
#include "RecordingMainHandler.h"
#include "SettleByMessage.h"
#include "clock/clock.h"
#include "framework/HandlerFactory.h"
#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlServices.h"
#include "panels/DevicePanels.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinObject.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"
#include "uitest/Builder.h"
#include "uitest/Input.h"
#include "uitest/Pump.h"
#include "win32/file.h"
#include "win32/system.h"

class DevicePanel : public DeviceAccess {
 protected:
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 356;

  void SetUp() override {
    const std::filesystem::path program = std::filesystem::path(wfile::Root()) / "Program Files/Varko/Lumet";
    std::filesystem::create_directories(program);
    for (const char* folder : {"Skin", "lang"})
      std::filesystem::create_directory_symlink(std::filesystem::path(CORVANE_PROGRAM_IMAGE) / folder, program / folder);
    DeviceAccess::SetUp();
    ASSERT_TRUE(app_->LoadLanguage(u"en-US"));
    sysclock::SetMode(sysclock::Mode::Manual);
    // Message boxes are answered at once; their texts are kept.
    app_->SetDialogRunner([this](int, HWND, const std::u16string&) {
      messages.push_back(Narrow(app_->GetLanguageText(u"Message_Text")));
      return IDOK;
    });
    RegisterDevicePanelHandlers();
    SetZmlHandlerFactory(&CreateHandler);
    controller_ = CreateZmlController();
  }

  void TearDown() override {
    window_.reset();
    uitest::Pump();
    settling_.reset();
    if (controller_ != nullptr) controller_->Release();
    SetZmlHandlerFactory(nullptr);
    ClearHandlerClasses();
    DeviceAccess::TearDown();
  }

  // The library on a fixture, or on no fixture but the endpoints given (each arrives in order).
  void Machine(simql::Fixture fixture) { driver_ = Enumerated(fixture); }
  void Machine(const std::vector<simql::EndpointSpec>& endpoints) {
    driver_ = Start(simql::Fixture::Empty);
    for (const simql::EndpointSpec& spec : endpoints) simql::Arrive(spec);
    simql::WaitForEvents();
    driver_->EnumerateDevices();
  }

  // The library's number of the first endpoint of the kind (as the library reports it) and flow.
  static std::int32_t Number(std::int32_t kind, std::int32_t flow = quenlink::kFlowRender) {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.kind == kind && endpoint.flow == flow) return endpoint.number;
    return 0;
  }
  static bool Listening(std::int32_t number) {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.number == number) return endpoint.listening;
    return false;
  }

  // The panel NAME loaded (and so refreshed) as the main window shows it, its device made the current
  // one; its handler. The library's log and the main handler's calls start after the load.
  IHandler* Show(const std::u16string& name) {
    if (settling_ == nullptr) settling_ = std::make_unique<CSettleByMessage>();
    driver_->SelectCurrentDevice(name);
    window_ = std::make_unique<uitest::SkinWindow>(kWidth, kHeight, app_->GetSkinFolder() + u"Images\\window_background.png");
    main_ = CRecordingMainHandler::Attach(window_->dialog);
    IZmlObject* element = CreateZmlWindow(window_->dialog);
    const RECT frame{0, 0, kWidth, kHeight};
    IxSkinObject* panel = controller_->LoadInto(app_->GetSkinFolder() + u"apo" + name + u".zml", element, frame);
    element->Destroy();
    auto* object = dynamic_cast<CxSkinObject*>(panel);
    handler_ = object != nullptr ? object->m_pEventSink : nullptr;
    if (handler_ == nullptr) return nullptr;
    window_->Show();  // the markup refreshed the handler when the panel was complete
    uitest::Pump();
    loadWrites_ = Writes();
    loadReports_ = main_->Take();
    return handler_;
  }

  // The writes that reached the library since the last call: "key args value" (what the library
  // logged of them), " refused" when the device refused it.
  static std::vector<std::string> Writes() {
    std::vector<std::string> lines;
    for (const simql::LogEntry& entry : simql::Log()) {
      if (entry.set != 1) continue;
      std::string line = Narrow(entry.key);
      for (const std::u16string& part : {entry.args, entry.value})
        if (!part.empty() && part != u"-") line += " " + Narrow(part);
      if (entry.result != 0) line += " refused";
      lines.push_back(line);
    }
    simql::ClearLog();
    return lines;
  }

  // A control of the panel, once the window's loop has run what the program posted.
  template <typename T = CxSkinCtrl>
  T* Control(const std::u16string& name) const {
    uitest::Pump();
    return dynamic_cast<T*>(static_cast<CBaseHandler*>(handler_)->FindControl(name));
  }
  bool Checked(const std::u16string& name) const {
    auto* button = Control<CxSkinButton>(name);
    return button != nullptr && button->GetCheck() != 0;
  }
  bool Shown(const std::u16string& name) const {
    CxSkinCtrl* control = Control(name);
    return control != nullptr && control->IsVisible() != 0;
  }
  // The text a dB box shows.
  std::string BoxText(const std::u16string& name) const {
    auto* box = Control<IxSkinTextBox>(name);
    return box != nullptr ? Narrow(box->GetText()) : "(none)";
  }
  float Position(const std::u16string& name) const {
    auto* slider = Control<CxSkinSlider>(name);
    return slider != nullptr ? slider->GetPos() : -1;
  }
  // Whether a slider shows a value (one whose value could not be read shows none).
  bool HasValue(const std::u16string& name) const {
    auto* slider = Control<CxSkinSlider>(name);
    return slider != nullptr && slider->HasValue() != 0;
  }
  POINT Corner(const std::u16string& name) const {
    CxSkinCtrl* control = Control(name);
    return control != nullptr ? control->GetPos() : POINT{-1, -1};
  }

  // A click on the control where the user would click it.
  void Click(const std::u16string& name) {
    std::string why;
    ASSERT_TRUE(input_.Click(name, wwin::Button::Left, &why)) << why;
  }

  CDriverInstance* driver_ = nullptr;
  std::unique_ptr<CSettleByMessage> settling_;  // made with the first panel shown
  IZmlController* controller_ = nullptr;
  std::unique_ptr<uitest::SkinWindow> window_;
  CRecordingMainHandler* main_ = nullptr;  // owned by the window
  IHandler* handler_ = nullptr;            // owned by its panel
  uitest::Input input_;
  std::vector<std::string> messages;
  // What the load's refresh wrote and reported.
  std::vector<std::string> loadWrites_;
  std::vector<std::string> loadReports_;
};
