#pragma once
// A panel on a machine with a simulated configuration library: the application object with its
// folders and settings, a manual write clock, and helpers that read and write through the
// device-access object.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/PanorelApp.h"
#include "buttons/SimButtons.h"
#include "framework/DriverInstance.h"
#include "framework/EffectRestore.h"
#include "quenlink/SimQuenlink.h"
#include "TestSounds.h"
#include "win32/text.h"

class DeviceAccess : public testing::Test {
 protected:
  static inline DWORD ticks = 0;
  static DWORD ManualTicks() { return ticks; }

  void SetUp() override {
    ticks = 0;
    CDriverInstance::SetTickSource(&ManualTicks);
    app_ = std::make_unique<CPanorelApp>();
    app_->InitFolders();
    app_->SetSettings(std::make_unique<CSettingFile>(app_->GetDataFolder()));
  }

  void TearDown() override {
    // As the main dialog does: the button device is closed before the device-access object goes.
    if (CDriverInstance* driver = PeekDriverInstance()) {
      driver->CloseHidDevice();
      driver->Release();
    }
    CDriverInstance::SetTickSource(nullptr);
    g_HidPushFunction = nullptr;
    ClearRestoreFamilies();
    app_.reset();
  }

  // The libraries installed with the fixture and the device-access object made (not enumerated).
  CDriverInstance* Start(simql::Fixture fixture) {
    simql::Install(fixture);
    simbtn::Install();
    return GetDriverInstance();
  }
  CDriverInstance* Enumerated(simql::Fixture fixture) {
    CDriverInstance* driver = Start(fixture);
    driver->EnumerateDevices();
    return driver;
  }

  static std::int32_t ReadInt(CDriverInstance* driver, std::int32_t kind, const std::u16string& key,
                              std::int32_t* value, std::int32_t fromCache = 0) {
    void* pointer = value;
    return driver->GetPropertyOfKind(kind, key, &pointer, kPropertyInt, 0, nullptr, 0, 0, 1, fromCache);
  }
  static std::int32_t WriteInt(CDriverInstance* driver, std::int32_t kind, const std::u16string& key,
                               std::int32_t value) {
    return driver->SetPropertyOfKind(kind, key, &value, kPropertyInt, 0, nullptr, 0, 0);
  }

  // Log entries of the library since the last ClearLog that named the key.
  static long CallsOf(std::u16string_view key) {
    long calls = 0;
    for (const simql::LogEntry& entry : simql::Log()) calls += entry.key == key ? 1 : 0;
    return calls;
  }

  // A silent test sound of `ms` milliseconds in the program's "sound\" folder.
  static void WriteTestSound(const std::string& name, std::uint32_t ms) {
    WriteSilentTestSound("Program Files/Varko/Lumet/sound/" + name, ms);
  }

  std::unique_ptr<CPanorelApp> app_;
};

inline std::string Narrow(std::u16string_view text) { return wtext::ToUtf8(text); }
