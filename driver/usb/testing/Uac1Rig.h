#pragma once
// A simulated headset, the test adapter over it and a Class 1 device aggregated into that adapter,
// started as the adapter starts its device; then, on request, the topology filter and one wave filter
// per engine installed and named as the start-device routine does it, and the status thread started.
// For the device's tests and fuzz target.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SimAdapter.h"
#include "device_stack.h"
#include "headset/Descriptors.h"
#include "headset/Headset.h"
#include "headset/Models.h"
#include "uac/Uac1Device.h"

// The creator of a device class (CreateUac1Device, CreateUac2Device).
using UacDeviceCreator = NTSTATUS (*)(PUNKNOWN* unknown, PUNKNOWN outer, USHORT vendorId, USHORT productId);

struct Uac1RigOptions {
  std::map<UCHAR, std::u16string> strings = {{0x50, u"Corvane Test Headset"}};
  bool highSpeed = false;
  UacDeviceCreator create = CreateUac1Device;
};

class Uac1Rig {
 public:
  explicit Uac1Rig(const sim::DescriptorBuilder& builder, const Uac1RigOptions& options = {});
  // A configuration given as bytes behind a device descriptor.
  Uac1Rig(const std::vector<UCHAR>& deviceDescriptor, const std::vector<UCHAR>& configuration,
          const Uac1RigOptions& options = {});
  // A built-in headset model (its strings and set-up) with the creator of a device class.
  Uac1Rig(const sim::HeadsetModel& model, UacDeviceCreator create);
  ~Uac1Rig();
  Uac1Rig(const Uac1Rig&) = delete;
  Uac1Rig& operator=(const Uac1Rig&) = delete;

  // Creates the device (vendor and product from the device descriptor) aggregated into the adapter
  // and initialises it: the status of its start. The headset's control plane can be set before.
  NTSTATUS Start();
  // The topology filter, then each engine named "%sIn%02d"/"%sOut%02d" by the adapter's counters and
  // installed; then StartEntities. The first failure is returned.
  NTSTATUS InstallFilters();

  // The device's graph, by position.
  IAudioEntity* Entity(ULONG id) const;
  IStreamEngine* Engine(ULONG index) const;
  // The first entity of a type code; NULL when none.
  IAudioEntity* FindEntity(ULONG type, ULONG skip = 0) const;
  // The DSP node whose name GUID is `name` (KSNODE_MULTITAP_EFFECT, KSNODE_QSH_EFFECT); NULL when none.
  IAudioEntity* FindEffectNode(const GUID& name) const;
  std::u16string EngineName(ULONG index) const;

  std::unique_ptr<sim::Headset> headset;
  CSimAdapter* adapter = nullptr;
  CUac1Device* device = nullptr;  // aggregated: its references are the adapter's (NULL for another class)
  CUacDevice* uacDevice = nullptr;  // the device, whatever its class
  IAudioHal* hal = nullptr;       // one reference (on the adapter)
  TestDeviceStack stack;
  PPORT topologyPort = nullptr;
  PUNKNOWN topologyMiniport = nullptr;

 private:
  void Create(const std::vector<UCHAR>& deviceDescriptor, const std::vector<UCHAR>& configuration,
              const Uac1RigOptions& options);
  UacDeviceCreator m_Create = CreateUac1Device;
  USHORT m_Vendor = 0;
  USHORT m_Product = 0;
};
