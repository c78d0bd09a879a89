/*
 * Loads one skin menu file into a live menu control, opens it at a point and gives back its
 * picture and the calls its handler recorded. Load comes first, since it creates the window that
 * Show and Frame work with.
 */
#include "MenuView.h"

#include "markup/ZmlServices.h"
#include "panel/Texts.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"
#include "win32/text.h"

MenuView::MenuView() : controller_(CreateZmlController()), menu_(std::make_unique<CxSkinMenu>()) {}

MenuView::~MenuView() {
  menu_.reset();  // its window, with the handler it releases
  uitest::Pump();
  if (controller_ != nullptr) controller_->Release();
}

bool MenuView::Load(const std::u16string& name, std::string* error) {
  if (controller_ == nullptr) {
    *error = "no markup controller";
    return false;
  }
  const std::u16string path = CurrentSkinFolder() + name + u".zml";
  if (controller_->LoadWindow(path, menu_.get(), nullptr) == 0) {
    *error = wtext::ToUtf8(controller_->GetLastError());
    if (error->empty()) *error = wtext::ToUtf8(path) + ": cannot be loaded";
    return false;
  }
  if (menu_->ItemCount() == 0) {
    *error = wtext::ToUtf8(path) + ": the menu has no item";
    return false;
  }
  // The name and the sink are set before Create, so the handler is in place while the window is
  // made.
  menu_->SetName(name);
  handler_ = new RecordingHandler(name);
  menu_->m_pEventSink = handler_;
  return static_cast<IxSkinObject*>(menu_.get())->Create() != FALSE;
}

bool MenuView::Show(POINT at) {
  const bool shown = menu_->TrackPopup(at.x, at.y) != FALSE;
  uitest::Pump();
  return shown;
}

wgdi::Picture MenuView::Frame() const { return uitest::CaptureFrame(menu_->m_hWnd); }

std::string MenuView::Dump() const {
  // The menu releases the handler with its window, so the sink is compared first and handler_ is
  // read only while the menu still points to it.
  if (handler_ == nullptr || menu_->m_pEventSink != handler_) return "";
  std::string out = "handler " + wtext::ToUtf8(handler_->GetName()) + ":";
  for (const std::string& call : handler_->calls) out += " " + call;
  return out + "\n";
}
