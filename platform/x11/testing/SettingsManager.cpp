/*
 * Serializes settings into the bytes of an XSETTINGS property and serves them from a window on a
 * private connection. SettingsProperty builds the bytes; Start opens the display, creates the
 * window, publishes and only then takes the selection. Publish needs the display and window of a
 * successful Start, and Stop resets both.
 */
#include "SettingsManager.h"

#include "ManagerSelection.h"

#include <X11/Xatom.h>

namespace {

enum : std::uint8_t { kInteger = 0, kString = 1 };

// Appends `value` in `size` bytes in the property's byte order.
void Put(std::vector<unsigned char>* out, std::uint32_t value, int size, bool mostFirst) {
  for (int i = 0; i < size; ++i) {
    // For four bytes the shifts run 24, 16, 8, 0 when the most significant comes first, else 0, 8,
    // 16, 24.
    const int shift = 8 * (mostFirst ? size - 1 - i : i);
    out->push_back(static_cast<unsigned char>(value >> shift));
  }
}

void PutPadded(std::vector<unsigned char>* out, const std::string& text) {
  out->insert(out->end(), text.begin(), text.end());
  // Zeros fill up to a multiple of four: a text of 5 bytes gets 3, one of 8 gets none, thanks to
  // the outer remainder.
  out->resize(out->size() + (4 - text.size() % 4) % 4, 0);
}

}  // namespace

std::vector<unsigned char> SettingsProperty(const std::vector<XSetting>& settings, std::uint32_t serial,
                                            bool mostSignificantFirst) {
  const bool m = mostSignificantFirst;
  std::vector<unsigned char> out{static_cast<unsigned char>(m ? 1 : 0), 0, 0, 0};
  Put(&out, serial, 4, m);
  Put(&out, static_cast<std::uint32_t>(settings.size()), 4, m);
  for (const XSetting& s : settings) {
    out.push_back(s.text != nullptr ? kString : kInteger);
    out.push_back(0);
    // The length excludes the padding, so a reader must round it up itself to find the next field.
    Put(&out, static_cast<std::uint32_t>(s.name.size()), 2, m);
    PutPadded(&out, s.name);
    Put(&out, serial, 4, m);  // the serial of its last change
    if (s.text == nullptr) {
      Put(&out, static_cast<std::uint32_t>(s.integer), 4, m);
    } else {
      const std::string text = s.text;
      Put(&out, static_cast<std::uint32_t>(text.size()), 4, m);
      PutPadded(&out, text);
    }
  }
  return out;
}

bool SettingsManager::Start(const std::string& display, const std::vector<unsigned char>& property,
                            std::string* error) {
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr) {
    *error = "cannot open " + display;
    return false;
  }
  const Atom selection = ManagerSelection(display_, "_XSETTINGS_S");
  if (XGetSelectionOwner(display_, selection) != None) {
    *error = "another settings manager runs";
    Stop();
    return false;
  }
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, 0);
  // Written before the selection is taken, so a client that reacts to the new owner already finds
  // the settings.
  Publish(property);
  if (!TakeManagerSelection(display_, selection, window_)) {
    *error = "the settings selection was not taken";
    Stop();
    return false;
  }
  XSync(display_, False);
  return true;
}

void SettingsManager::Publish(const std::vector<unsigned char>& property) {
  const Atom settings = XInternAtom(display_, "_XSETTINGS_SETTINGS", False);
  XChangeProperty(display_, window_, settings, settings, 8, PropModeReplace, property.data(),
                  static_cast<int>(property.size()));
  XSync(display_, False);
}

void SettingsManager::Stop() {
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  window_ = 0;
}
