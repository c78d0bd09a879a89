#pragma once
// The microphone's acoustic echo cancellation panel: one switch. Its state is one process-wide flag
// that every echo-cancellation panel shares; each refresh overwrites it from the device. Turning it
// on switches noise cancellation off.

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/BaseHandler.h"

// Shared by every echo-cancellation handler of the process.
extern std::atomic<int> g_bAECEnabled;

class IMicInAECHandler {
 public:
  // Writes the switch; 1 when done, else 0. The name is not used.
  virtual int SetEnable(const std::u16string& name, int on) = 0;

 protected:
  ~IMicInAECHandler() = default;
};

class CMicInAECHandler : public CBaseHandler, public IMicInAECHandler {
 public:
  CMicInAECHandler();

  void RefreshControls() override;
  // Any button of the panel toggles; the key is reported and the panel refreshed whatever the write did.
  BOOL OnClick(const std::u16string& name) override;

  int SetEnable(const std::u16string& name, int on) override;

  // Start-up default: 0 where the device cannot read the switch.
  static void InitDeviceDefaults(std::int32_t kind);
};
