#pragma once
// Handlers in a window on the simulated library: the device-access fixture (headset, enumerated), the
// manual clock, and a hidden skinned window whose root holds a recording main handler; controls and
// panels are built under it as the markup builders build them.

#include <memory>
#include <string>

#include "DeviceAccessFixture.h"
#include "RecordingMainHandler.h"
#include "clock/clock.h"
#include "framework/BaseHandler.h"
#include "skin/SkinPanel.h"
#include "uitest/Builder.h"

// A handler base with nothing of its own, named as a concrete handler would be.
class BareHandler : public CBaseHandler {
 public:
  explicit BareHandler(std::u16string name = u"BareHandler") { m_Name = std::move(name); }
};

class HandlerWindow : public DeviceAccess {
 protected:
  void SetUp() override {
    DeviceAccess::SetUp();
    sysclock::SetMode(sysclock::Mode::Manual);
    driver_ = Enumerated(LibraryFixture());
    window_ = std::make_unique<uitest::SkinWindow>(400, 300);
    main_ = CRecordingMainHandler::Attach(window_->dialog);
  }
  void TearDown() override {
    window_.reset();
    DeviceAccess::TearDown();
  }

  virtual simql::Fixture LibraryFixture() const { return simql::Fixture::Headset; }

  // A control of kind C named `name` under `owner` (null: the window's root).
  template <typename C>
  C* Add(IxSkinObject* owner, const std::u16string& name, int id = 1) {
    return window_->Add<C>(owner, id, {[name](C& c) { c.SetName(name); }, [](C& c) { c.SetWidth(40); },
                                       [](C& c) { c.SetHeight(20); }});
  }
  // A panel whose event sink is `handler`, given the panel as its own.
  CxSkinPanel* AddPanel(IxSkinObject* owner, const std::u16string& name, IHandler* handler, int id = 1) {
    auto* panel = Add<CxSkinPanel>(owner, name, id);
    panel->m_pEventSink = handler;
    handler->SetPanel(panel);
    return panel;
  }

  CDriverInstance* driver_ = nullptr;
  std::unique_ptr<uitest::SkinWindow> window_;
  CRecordingMainHandler* main_ = nullptr;  // owned by the window
};
