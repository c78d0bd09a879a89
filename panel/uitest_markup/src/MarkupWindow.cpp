/*
 * Turns a markup file into a live dialog that can be read back as a picture or as text. The
 * constructor registers the handler factory, makes the controller and creates the dialog's window;
 * Load or LoadPanel then fills that dialog, Show displays it, and Frame and Dump read it back. The
 * factory is registered through a free function and cleared by the destructor, so one window
 * should be gone before the next is made.
 */
#include "uitest_markup/MarkupWindow.h"

#include <cstdio>

#include "app/UIDialog.h"
#include "markup/ZmlElements.h"
#include "markup/ZmlServices.h"
#include "panel/Texts.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinRepeatButton.h"
#include "skin/SkinShape.h"
#include "skin/SkinSlider.h"
#include "skin/SkinStatic.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "win32/text.h"

namespace {

// The first cast that succeeds names the layer, so a class derived from another one in this list
// has to be tested before its base.
const char* KindOf(CLayerWnd* layer) {
  if (dynamic_cast<CxSkinDialog*>(layer) != nullptr) return "Dialog";
  if (dynamic_cast<CxSkinPanel*>(layer) != nullptr) return "Panel";
  if (dynamic_cast<CxSkinRadioButton*>(layer) != nullptr) return "RadioButton";
  if (dynamic_cast<CxSkinCheckbox*>(layer) != nullptr) return "CheckBox";
  if (dynamic_cast<CxSkinRepeatButton*>(layer) != nullptr) return "RepeatButton";
  if (dynamic_cast<CxSkinButton*>(layer) != nullptr) return "Button";
  if (dynamic_cast<CxSkinSlider*>(layer) != nullptr) return "Slider";
  if (dynamic_cast<CxSkinComboBox*>(layer) != nullptr) return "ComboBox";
  if (dynamic_cast<CxSkinStatic*>(layer) != nullptr) return "Static";
  if (dynamic_cast<CxSkinShape*>(layer) != nullptr) return "Shape";
  return "Layer";
}

// Writes one line per layer, parent before children, indented by printing an empty string at a
// width of twice the depth: depth 3 gives six spaces. A layer that is no skin object itself is
// asked for one, and a missing object or sink shows as "-".
void DumpLayer(CLayerWnd* layer, int depth, std::string* out) {
  RECT r;
  layer->GetRect(&r);
  auto* control = dynamic_cast<CxSkinCtrl*>(layer);
  auto* object = dynamic_cast<CxSkinObject*>(layer);
  if (object == nullptr) object = layer->GetSkinObject();
  const std::string name = control != nullptr ? wtext::ToUtf8(control->GetName()) : "";
  const std::string sink = object != nullptr && object->m_pEventSink != nullptr ? wtext::ToUtf8(object->m_pEventSink->GetName()) : "-";
  char line[256];
  std::snprintf(line, sizeof line, "%*s%s \"%s\" (%ld,%ld %ldx%ld) sink %s%s\n", depth * 2, "", KindOf(layer), name.c_str(),
                static_cast<long>(r.left), static_cast<long>(r.top), static_cast<long>(r.right - r.left),
                static_cast<long>(r.bottom - r.top), sink.c_str(), layer->IsVisible() ? "" : " hidden");
  *out += line;
  for (int i = 0; i < layer->GetChildCount(); ++i) DumpLayer(layer->GetChild(i), depth + 1, out);
}

// A recording handler that leaves the window's list when it is released.
class Tracked : public RecordingHandler {
 public:
  Tracked(std::u16string name, std::vector<RecordingHandler*>* list) : RecordingHandler(std::move(name)), list_(list) {
    list_->push_back(this);
  }
  // Leaves the list first, because the object may no longer exist once the base class has released
  // it.
  void Release() override {
    std::erase(*list_, this);
    RecordingHandler::Release();
  }

 private:
  std::vector<RecordingHandler*>* list_;
};

// Each combo box with items and no selection selects its first, as a handler's first refresh selects
// the current value.
void SelectFirstItems(CLayerWnd* layer) {
  for (int i = 0; i < layer->GetChildCount(); ++i) {
    CLayerWnd* child = layer->GetChild(i);
    if (auto* combo = dynamic_cast<CxSkinComboBox*>(child); combo != nullptr) {
      if (combo->GetCount() > 0 && combo->GetCurSel() < 0) combo->SetCurSel(0, FALSE);
      continue;
    }
    SelectFirstItems(child);
  }
}

}  // namespace

// The factory keeps the address of this object and of handlers_, which stays valid because the
// window cannot be copied or moved.
MarkupWindow::MarkupWindow(Kind kind)
    : MarkupWindow([this](const std::u16string& name) -> IHandler* { return new Tracked(name, &handlers_); }, kind) {
  recording_ = true;
}

MarkupWindow::MarkupWindow(ZmlHandlerFactory factory, Kind kind) {
  SetZmlHandlerFactory(std::move(factory));
  controller_ = CreateZmlController();
  dialog_ = kind == Kind::MarkupBacked ? new CUIDialog(IDD_SKIN_DIALOG, nullptr) : new CxSkinDialog(IDD_SKIN_DIALOG);
  // The qualified call creates the window only; the dialog's own Create() runs later, in Load, if
  // the window size is still zero by then.
  dialog_->CDialog::Create(IDD_SKIN_DIALOG);
}

// Handlers released along with the dialog's controls still erase themselves from handlers_, which
// outlives this body. The controller is released only after the dialog is deleted and the messages
// are pumped.
MarkupWindow::~MarkupWindow() {
  if (dialog_->m_hWnd != nullptr) dialog_->CDialog::DestroyWindow();
  delete dialog_;
  uitest::Pump();
  if (controller_ != nullptr) controller_->Release();
  SetZmlHandlerFactory(nullptr);
}

bool MarkupWindow::Load(const std::u16string& name, std::string* error) {
  if (controller_ == nullptr) {
    *error = "no markup controller";
    return false;
  }
  const std::u16string path = CurrentSkinFolder() + name + u".zml";
  if (controller_->LoadWindow(path, dialog_, nullptr) == 0) {
    *error = wtext::ToUtf8(controller_->GetLastError());
    if (error->empty()) *error = wtext::ToUtf8(path) + ": cannot be loaded";
    return false;
  }
  if (dialog_->WindowSize().cx == 0) dialog_->Create();  // a window without a handler gets its frame here
  if (dialog_->GetName().empty()) dialog_->SetName(name);  // scripts name the window by its markup then
  if (recording_) SelectFirstItems(dialog_);  // no handler of the program selects anything
  return true;
}

IxSkinObject* MarkupWindow::LoadPanel(const std::u16string& name, const RECT& frame, std::string* error) {
  if (controller_ == nullptr) {
    *error = "no markup controller";
    return nullptr;
  }
  // The wrapper serves this one load and is destroyed whether or not a panel came back. Unlike
  // Load, this method does not go on to create the frame, name the dialog or select combo box
  // items.
  IZmlObject* window = CreateZmlWindow(dialog_);
  IxSkinObject* panel = window != nullptr ? controller_->LoadInto(CurrentSkinFolder() + name + u".zml", window, frame) : nullptr;
  if (window != nullptr) window->Destroy();
  if (panel == nullptr) {
    *error = wtext::ToUtf8(controller_->GetLastError());
    if (error->empty()) *error = wtext::ToUtf8(name) + ": cannot be loaded";
  }
  return panel;
}

void MarkupWindow::Show() {
  dialog_->CWnd::ShowWindow(SW_SHOW);
  dialog_->CLayerWnd::Invalidate(TRUE);
  uitest::Pump();
}

wgdi::Picture MarkupWindow::Frame() const { return uitest::CaptureFrame(dialog_->m_hWnd); }

std::string MarkupWindow::Dump() const {
  std::string out;
  DumpLayer(static_cast<CLayerDialog*>(dialog_), 0, &out);
  // Only the recording handlers enter this list, so with a caller's factory the dump ends after
  // the layer tree.
  for (RecordingHandler* handler : handlers_) {
    out += "handler " + wtext::ToUtf8(handler->GetName()) + ":";
    for (const std::string& call : handler->calls) out += " " + call;
    out += "\n";
  }
  return out;
}
