#pragma once
// The microphone's noise-cancellation and noise-reduction panels: one switch each, with a logo and
// an on/off pair of diagrams. Each class keeps one on/off flag shared by all its handlers (set by
// every refresh, flipped by a click without reading the device first). Any button of the panel
// toggles.

#include <atomic>
#include <cstdint>
#include <string>

#include "framework/BaseHandler.h"

class IMicInENCHandler {
 public:
  // Writes the switch; TRUE when done. The name is the enable button's and is not used.
  virtual BOOL SetEnable(const std::u16string& name, int on) = 0;

 protected:
  ~IMicInENCHandler() = default;
};

class IMicInNoiseReductionHandler {
 public:
  virtual BOOL SetEnable(const std::u16string& name, int on) = 0;

 protected:
  ~IMicInNoiseReductionHandler() = default;
};

class CMicInENCHandler : public CBaseHandler, public IMicInENCHandler {
 public:
  CMicInENCHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL SetEnable(const std::u16string& name, int on) override;

  static void InitDeviceDefaults(std::int32_t kind);

  // Shared by every noise-cancellation handler.
  static std::atomic<int> s_Enabled;
};

class CMicInNoiseReductionHandler : public CBaseHandler, public IMicInNoiseReductionHandler {
 public:
  CMicInNoiseReductionHandler();

  void RefreshControls() override;
  BOOL OnClick(const std::u16string& name) override;
  BOOL SetEnable(const std::u16string& name, int on) override;

  static void InitDeviceDefaults(std::int32_t kind);

  // Shared by every noise-reduction handler.
  static std::atomic<int> s_Enabled;
};
