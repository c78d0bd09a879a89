#pragma once
// What the main handler's sources share.

#include <algorithm>
#include <iterator>
#include <string>

#include "app/PanorelApp.h"
#include "skin/DrawingHelpers.h"
#include "skin/SkinCtrl.h"

namespace main_detail {

// Holds the main handler's lock for a scope (it is re-entrant: CheckDevicePanel shows a panel under it).
class LockScope {
 public:
  explicit LockScope(CLock& lock) : lock_(lock) { lock_.Lock(); }
  ~LockScope() { lock_.Unlock(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  CLock& lock_;
};

// The settings record, or null.
inline CSettingFile* Settings() {
  CPanorelApp* app = GetPanorelApp();
  return app != nullptr ? app->GetSettings() : nullptr;
}

// The name of a panel's control ("" for a layer that is no control).
inline std::u16string ControlName(CLayerWnd* layer) {
  auto* control = dynamic_cast<CxSkinCtrl*>(layer);
  return control != nullptr ? control->GetName() : u"";
}

inline bool Contains(const std::u16string& text, const char16_t* part) { return text.find(part) != std::u16string::npos; }

template <std::size_t N>
bool IsOneOf(const std::u16string& name, const char16_t* const (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace main_detail
