#pragma once
// Builds a skinned window and its controls the way the markup builders do (construct, owner, id,
// setters, Create), so that control tests need no markup parser. A setter that throws a
// CxSkinControlsException is skipped like the builders skip it; its message is kept in `errors`.

#include <functional>
#include <string>
#include <vector>

#include "skin/SkinCtrl.h"
#include "skin/SkinDialog.h"

namespace uitest {

// Copies the generated test skins into "C:\Skin\" (the Windows-path layer's root); false when one
// cannot be copied.
bool InstallTestSkins();
// "C:\Skin\<file>".
std::u16string SkinPath(const char* file);

class SkinWindow {
 public:
  // A hidden skinned dialog of that size on the background image (none: plain grey).
  SkinWindow(int width, int height, const std::u16string& background = u"");
  ~SkinWindow();
  SkinWindow(const SkinWindow&) = delete;
  SkinWindow& operator=(const SkinWindow&) = delete;

  template <typename C>
  using Setter = std::function<void(C&)>;

  // A control of kind C under `owner` (null: the dialog), built with the id and the setters in order.
  template <typename C>
  C* Add(IxSkinObject* owner, int id, const std::vector<Setter<C>>& setters);

  // Composes the background and places the window (the builders' last call), shows it and presents
  // it once.
  void Show();
  // A point of a layer (its own coordinates) on the screen; the layer's centre without one.
  POINT ScreenPoint(CLayerWnd* layer) const;
  POINT ScreenPoint(CLayerWnd* layer, POINT inside) const;
  RECT ScreenRect() const;

  CxSkinDialog* dialog = nullptr;
  std::vector<std::u16string> errors;

 private:
  // Runs one setter; a thrown CxSkinControlsException is recorded and deleted.
  void Apply(const std::function<void()>& setter);
  bool shown_ = false;
};

template <typename C>
C* SkinWindow::Add(IxSkinObject* owner, int id, const std::vector<Setter<C>>& setters) {
  auto* control = new C();
  IxSkinObject* object = control;
  object->SetOwner(owner != nullptr ? owner : static_cast<IxSkinObject*>(dialog));
  object->SetID(id);
  for (const Setter<C>& setter : setters) Apply([&] { setter(*control); });
  if (!object->Create()) {
    delete control;
    return nullptr;
  }
  return control;
}

}  // namespace uitest
