#include "AdapterRig.h"

#include "common/AdapterExtension.h"

const char16_t* const CAdapterRig::kInstance = u"USB\\VID_E5C3&PID_4C00\\7&2B1F&0&2";
const char16_t* const CAdapterRig::kHardwareId = u"USB\\VID_E5C3&PID_4C00";

CAdapterRig::CAdapterRig(const sim::HeadsetConfig& config)
    : stack({std::u16string(kHardwareId) + u"&REV_0100", kHardwareId}, kInstance, kAdapterDeviceExtensionSize),
      headset(std::make_unique<sim::Headset>(config)) {}

CAdapterRig::~CAdapterRig() {
  harness.Remove();
  headset.reset();
}

std::u16string CAdapterRig::HardwareKeyPath() const { return std::u16string(kregistry::kEnumPath) + kInstance; }
