#pragma once
// One markup menu as the panel builds it: a skinned menu with a recording handler, its file loaded
// through the markup controller (the file's root is the menu itself), shown where it is asked to.

#include <memory>
#include <string>

#include "gdiplus/layered.h"
#include "markup/ZmlController.h"
#include "skin/SkinMenu.h"

class MenuView {
 public:
  MenuView();
  ~MenuView();
  MenuView(const MenuView&) = delete;
  MenuView& operator=(const MenuView&) = delete;

  // Loads "<skin folder><name>.zml" into the menu, named `name`; false with the reason when the
  // controller cannot load it or it has no item.
  bool Load(const std::u16string& name, std::string* error);
  // Opens the menu at a screen point (its notch at the point).
  bool Show(POINT at);
  wgdi::Picture Frame() const;
  // The calls the menu's handler received, as "handler NAME: call call ...".
  std::string Dump() const;
  CxSkinMenu* Menu() const { return menu_.get(); }

 private:
  IZmlController* controller_ = nullptr;
  std::unique_ptr<CxSkinMenu> menu_;
  class RecordingHandler* handler_ = nullptr;  // the menu's sink, released with its window
};
