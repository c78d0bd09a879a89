#pragma once
// What the adapter's tests share: a rig on a built-in headset model, registry reads and the manual
// clock run while a blocking call waits on a system thread.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "AdapterRig.h"
#include "ClockSteps.h"
#include "common/AdapterExtension.h"
#include "device_stack.h"
#include "headset/Models.h"

namespace adaptertest {

inline sim::HeadsetModel Model(const std::string& name) {
  sim::HeadsetModel model;
  EXPECT_TRUE(sim::FindModel(name, &model)) << name;
  return model;
}

// A rig on a model, set up as the model wants it, not yet started.
inline std::unique_ptr<CAdapterRig> RigFor(const sim::HeadsetModel& model) {
  auto rig = std::make_unique<CAdapterRig>(model.config);
  if (model.setUp) model.setUp(*rig->headset);
  return rig;
}

// A REG_SZ value as text; empty when absent.
inline std::u16string StringValue(const std::u16string& key, const std::u16string& name) {
  std::vector<UCHAR> data;
  if (!kregistry::GetValue(key, name, nullptr, &data)) return {};
  std::u16string text(reinterpret_cast<const char16_t*>(data.data()), data.size() / sizeof(char16_t));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

// The class the factory chooses for a headset, read from the adapter alone on a bare device stack:
// a start that fails takes the adapter away with the device.
inline DeviceClass ChosenClass(const sim::HeadsetConfig& config, const std::function<void(sim::Headset&)>& arm = {}) {
  sim::Headset headset(config);
  if (arm) arm(headset);
  TestDeviceStack stack({CAdapterRig::kHardwareId}, CAdapterRig::kInstance, kAdapterDeviceExtensionSize);
  IAudioHal* hal = nullptr;
  if (!NT_SUCCESS(NewAdapterCommon(&hal))) return DeviceClass::kRefused;
  hal->Initialize(nullptr, stack.Fdo(), headset.DeviceObject(), stack.Pdo());
  const DeviceClass chosen = static_cast<CAdapterCommon*>(hal)->DeviceClassChosen();
  hal->Release();
  return chosen;
}

using clocksteps::Settle;
using clocksteps::WhileClockRuns;

}  // namespace adaptertest
