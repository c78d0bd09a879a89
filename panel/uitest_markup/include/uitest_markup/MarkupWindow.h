#pragma once
// One markup window as the panel builds it: a skinned dialog on the desktop, the file loaded through
// the markup controller with a recording handler for every window and panel name, the frame built
// (also for a window without a handler) and shown. A window the file gives no name is named after the
// file, so that scripts reach its controls as "<markup>/<name>".

#include <memory>
#include <string>
#include <vector>

#include "gdiplus/layered.h"
#include "markup/ZmlController.h"
#include "markup/ZmlServices.h"
#include "skin/SkinDialog.h"
#include "uitest/RecordingHandler.h"

class MarkupWindow {
 public:
  // The window's dialog: a skinned dialog, or a markup-backed dialog (app/UIDialog.h), which also runs
  // the private messages its handlers post (refreshes, redraws, queued work).
  enum class Kind { Skinned, MarkupBacked };

  // On recording handlers, which refresh nothing: a combo box with items shows its first selected.
  explicit MarkupWindow(Kind kind = Kind::Skinned);
  // Handlers from `factory` (the program's own, for handler tests) instead of recording ones.
  explicit MarkupWindow(ZmlHandlerFactory factory, Kind kind = Kind::Skinned);
  ~MarkupWindow();
  MarkupWindow(const MarkupWindow&) = delete;
  MarkupWindow& operator=(const MarkupWindow&) = delete;

  // Loads "<skin folder><name>.zml"; false with the reason when the controller cannot load it.
  bool Load(const std::u16string& name, std::string* error);
  // Loads "<skin folder><name>.zml" into the window at `frame` as the main window loads a device
  // panel: the panel's control, or null with the reason.
  IxSkinObject* LoadPanel(const std::u16string& name, const RECT& frame, std::string* error);
  void Show();
  wgdi::Picture Frame() const;
  // The layer tree (type, name, rectangle, sink), then the calls each handler received.
  std::string Dump() const;
  CxSkinDialog* Dialog() const { return dialog_; }
  // The handlers alive now, in the order they were made.
  const std::vector<RecordingHandler*>& Handlers() const { return handlers_; }

 private:
  IZmlController* controller_ = nullptr;
  CxSkinDialog* dialog_ = nullptr;
  std::vector<RecordingHandler*> handlers_;  // the live ones, owned by the controls they serve
  bool recording_ = false;                   // made on recording handlers
};
