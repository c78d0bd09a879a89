#pragma once
// The rig of the effect handler tests: the application on the program image of the build (skin and
// language texts), the simulated library with the "effects" fixture, the real device-access object,
// the effect library registered with the real handler factory, and a window whose root's sink is a
// recording main handler. A device panel is loaded into the window as the main window loads it
// ("apo" + name, the current device chosen by the name), and the user acts on it by control names.
// After the program's writes the window's loop settles the shown panels, as the main window's does:
// the rig looks at what the panel shows once that loop has run.
//
// What reached the device and the main handler is kept in one ordered list: "KEY=VALUE" for a write
// the library took, "KEY refused" for one it refused, "report KEY FROMDEVICE" for a report.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecordingMainHandler.h"
#include "SettleByMessage.h"
#include "app/PanorelApp.h"
#include "buttons/SimButtons.h"
#include "clock/clock.h"
#include "effects/RegisterEffectHandlers.h"
#include "framework/DriverInstance.h"
#include "framework/EffectRestore.h"
#include "framework/HandlerFactory.h"
#include "markup/ZmlServices.h"
#include "quenlink/SimQuenlink.h"
#include "skin/SkinButton.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinSlider.h"
#include "skin/SkinTextBox.h"
#include "uitest/Find.h"
#include "uitest/Input.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "uitest_markup/MarkupWindow.h"
#include "uitest_markup/Stage.h"
#include "panel/Texts.h"
#include "win32/text.h"

namespace effects_test {

inline std::string Narrow(std::u16string_view text) { return wtext::ToUtf8(text); }
inline std::u16string Wide(std::string_view text) { return wtext::FromUtf8(text); }

// The recording main handler, with the library's writes made before each report put in front of it.
class RigMainHandler : public CRecordingMainHandler {
 public:
  using IMainHandler::OnPropertyChanged;
  void OnPropertyChanged(const char16_t* key, int fromDevice) override {
    TakeWrites();
    calls.push_back("report " + Narrow(key != nullptr ? key : u"(null)") + " " + std::to_string(fromDevice));
  }
  // The library's writes since the last look, in order.
  void TakeWrites() {
    for (const simql::LogEntry& entry : simql::Log())
      if (entry.set == 1)
        calls.push_back(Narrow(entry.key) + (!entry.args.empty() && entry.args != u"-" ? "[" + Narrow(entry.args) + "]" : "") +
                        (entry.result != 0 ? " refused" : "=" + Narrow(entry.value)));
    simql::ClearLog();
  }
  // Everything since the last look: writes and reports in order, then the writes after the last report.
  std::vector<std::string> Events() {
    TakeWrites();
    std::vector<std::string> events;
    for (std::string& call : Take())
      if (call.rfind("Refresh", 0) != 0) events.push_back(std::move(call));
    return events;
  }
};

// Its helpers are public: the tables' rows call them on the test.
class EffectRig : public testing::Test {
 public:
  // The window's size and the frame device panels are loaded into.
  static constexpr int kWindowWidth = 560, kWindowHeight = 370;
  static constexpr RECT kFrame{20, 20, 540, 350};

  static inline DWORD ticks = 0;
  static DWORD ManualTicks() { return ticks; }

  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    SetZmlLogSink([this](const std::u16string& line) { log_.push_back(Narrow(line)); });
    BeforeStart();
    stage_ = std::make_unique<Stage>(CORVANE_PROGRAM_IMAGE);
    std::string error;
    ASSERT_TRUE(stage_->Ready(&error)) << error;
    stage_->App().SetSettings(std::make_unique<CSettingFile>(stage_->App().GetDataFolder()));
    CDriverInstance::SetTickSource(&ManualTicks);
    Install();
    simbtn::Install();
    driver_ = GetDriverInstance();
    ASSERT_NE(driver_, nullptr);
    settling_ = std::make_unique<CSettleByMessage>();
    driver_->EnumerateDevices();
    ClearHandlerClasses();
    ClearRestoreFamilies();
    RegisterEffectHandlers();
    window_ = std::make_unique<MarkupWindow>(&CreateHandler, WindowKind());
    CxSkinDialog* dialog = window_->Dialog();
    dialog->m_nWidth = kWindowWidth;
    dialog->m_nHeight = kWindowHeight;
    dialog->CLayerDialog::SetBackgroundImage(CurrentSkinFolder() + u"Images\\window_background.png");
    dialog->Create();
    main_ = new RigMainHandler();
    dialog->m_pEventSink = main_;
    main_->SetPanel(static_cast<CLayerDialog*>(dialog));
    window_->Show();
  }

  void TearDown() override {
    window_.reset();  // the handlers go with their panels, before the device-access object
    settling_.reset();
    if (driver_ != nullptr) {
      driver_->CloseHidDevice();
      driver_->Release();
    }
    ClearHandlerClasses();
    ClearRestoreFamilies();
    CDriverInstance::SetTickSource(nullptr);
    stage_.reset();
    SetZmlLogSink(nullptr);
  }

  virtual simql::Fixture Fixture() const { return simql::Fixture::Effects; }
  // Runs before the application starts (a test of older Windows reports its version here).
  virtual void BeforeStart() {}
  // The simulated library's machine.
  virtual void Install() { simql::Install(Fixture()); }
  // A markup-backed window also runs what handlers post to it (queued work, redraws).
  virtual MarkupWindow::Kind WindowKind() const { return MarkupWindow::Kind::Skinned; }

  // The device panel of that name, as the main window shows it (the one shown before goes); its handler.
  IHandler* Open(const std::u16string& panelName) {
    Close();
    driver_->SelectCurrentDevice(panelName);
    std::string error;
    IxSkinObject* panel = window_->LoadPanel(u"apo" + panelName, kFrame, &error);
    EXPECT_NE(panel, nullptr) << error;
    if (panel == nullptr) return nullptr;
    auto* control = dynamic_cast<CxSkinCtrl*>(panel);
    panel_ = control;
    handler_ = control->m_pEventSink;
    window_->Show();
    Events();  // what the load did is not the test's
    return handler_;
  }
  // The shown panel reads the device again (as after a device event); what that did is not the test's.
  void Reread() {
    handler_->Refresh();
    uitest::Pump();
    Events();
  }
  // The shown panel destroyed as the main window destroys a panel it does not keep.
  void Close() {
    if (panel_ == nullptr) return;
    if (handler_ != nullptr) handler_->StopWork();
    panel_->DestroyChildren();
    delete panel_;
    panel_ = nullptr;
    handler_ = nullptr;
  }

  std::vector<std::string> Events() { return main_->Events(); }

  // ---- acting on the panel --------------------------------------------------------------------------
  void Click(const std::u16string& name) {
    std::string why;
    ASSERT_TRUE(input_.Click(name, wwin::Button::Left, &why)) << why;
  }
  void Choose(const std::u16string& name, int index) {
    std::string why;
    ASSERT_TRUE(input_.Choose(name, index, &why)) << why;
  }
  // The slider reports this position, as at the end of a drag.
  void Slide(const std::u16string& name, float position) { handler_->OnValueChanged(name, position, TRUE); }

  // ---- the device --------------------------------------------------------------------------------
  std::int32_t Number(std::int32_t kind) const {
    for (const simql::EndpointInfo& endpoint : simql::Endpoints())
      if (endpoint.kind == kind) return endpoint.number;
    return 0;
  }
  // Another program's change of a property of the first endpoint of the kind.
  void Set(std::int32_t kind, const std::u16string& key, const std::u16string& value, std::int32_t slot = 0) {
    ASSERT_TRUE(simql::ExternalChange(Number(kind), key, slot, value)) << Narrow(key) << "=" << Narrow(value);
    simql::WaitForEvents();
  }
  std::string Value(std::int32_t kind, const std::u16string& key, std::int32_t slot = 0) const {
    const std::optional<std::u16string> value = simql::Value(Number(kind), key, slot);
    return value ? Narrow(*value) : "absent";
  }
  // The library refuses writes (or reads) of the key.
  static void Refuse(const std::u16string& key, simql::Access access = simql::Access::Writes) {
    simql::FailKey(key, simql::KeyFault{simql::kErrInjected, access});
  }

  // ---- what the panel shows ----------------------------------------------------------------------
  // "NAME shown|hidden", "NAME enabled|disabled", "NAME checked|unchecked", "NAME pos P" ("none" with no value),
  // "NAME sel I", "NAME text T": the same question answered for the control as it is now.
  std::string Look(const std::string& expectation) const {
    const std::size_t first = expectation.find(' ');
    const std::string name = expectation.substr(0, first);
    const std::string word = expectation.substr(first + 1, expectation.find(' ', first + 1) - first - 1);
    CxSkinCtrl* control = Find(name);
    if (control == nullptr) return name + " missing";
    if (word == "shown" || word == "hidden") return name + (control->IsVisible() ? " shown" : " hidden");
    if (word == "enabled" || word == "disabled") return name + (control->IsEnabled(FALSE) ? " enabled" : " disabled");
    if (word == "checked" || word == "unchecked") {
      auto* button = dynamic_cast<IxSkinButton*>(control);
      if (button == nullptr) return name + " not a button";
      return name + (button->GetCheck() ? " checked" : " unchecked");
    }
    if (word == "pos") {
      auto* slider = dynamic_cast<CxSkinSlider*>(control);
      if (slider == nullptr) return name + " not a slider";
      if (!slider->HasValue()) return name + " pos none";
      char text[32];
      std::snprintf(text, sizeof text, "%g", static_cast<double>(slider->GetPos()));
      return name + " pos " + text;
    }
    if (word == "range") {
      auto* slider = dynamic_cast<IxSkinSlider*>(control);
      if (slider == nullptr) return name + " not a slider";
      return name + " range " + std::to_string(slider->GetMin()) + ".." + std::to_string(slider->GetMax()) + " step " +
             std::to_string(slider->GetSmallChange());
    }
    if (word == "sel") {
      auto* list = dynamic_cast<IxSkinComboBox*>(control);
      if (list == nullptr) return name + " not a list";
      return name + " sel " + std::to_string(list->GetCurSel());
    }
    if (word == "text") {
      if (auto* box = dynamic_cast<IxSkinTextBox*>(control)) return name + " text " + Narrow(box->GetText());
      return name + " text " + Narrow(control->Text());
    }
    return name + " ?" + word;
  }
  // Each expectation holds once the window's loop has run what the program posted.
  void ExpectLooks(const std::vector<std::string>& expectations) const {
    uitest::Pump();
    for (const std::string& expectation : expectations) EXPECT_EQ(Look(expectation), expectation);
  }
  CxSkinCtrl* Find(const std::string& name) const {
    auto* base = dynamic_cast<CBaseHandler*>(handler_);
    return base != nullptr ? base->FindControl(Wide(name)) : nullptr;
  }

  wgdi::Picture Frame() const { return window_->Frame(); }

  std::vector<std::string> log_;  // what the markup machinery logged
  std::unique_ptr<Stage> stage_;
  CDriverInstance* driver_ = nullptr;
  std::unique_ptr<CSettleByMessage> settling_;  // the shown panels settle as the main window settles them
  std::unique_ptr<MarkupWindow> window_;
  RigMainHandler* main_ = nullptr;  // owned by the window
  CLayerWnd* panel_ = nullptr;      // the shown device panel, in the window's tree
  IHandler* handler_ = nullptr;     // owned by its panel
  uitest::Input input_;
};

}  // namespace effects_test
