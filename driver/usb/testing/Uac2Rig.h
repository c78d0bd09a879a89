#pragma once
// The rig of Uac1Rig.h with a Class 2 device aggregated into the test adapter.

#include "Uac1Rig.h"
#include "uac/Uac2Device.h"

class Uac2Rig : public Uac1Rig {
 public:
  explicit Uac2Rig(const sim::DescriptorBuilder& builder, Uac1RigOptions options = {})
      : Uac1Rig(builder, Class2(options)) {}
  Uac2Rig(const std::vector<UCHAR>& deviceDescriptor, const std::vector<UCHAR>& configuration,
          Uac1RigOptions options = {})
      : Uac1Rig(deviceDescriptor, configuration, Class2(options)) {}

  CUac2Device* Device() const { return static_cast<CUac2Device*>(uacDevice); }

 private:
  static Uac1RigOptions Class2(Uac1RigOptions options) {
    options.create = CreateUac2Device;
    return options;
  }
};
