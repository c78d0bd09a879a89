// What the probe reports of a started driver, where the text form cannot show it plainly: the
// physical connection of a render path through a mixer, and a recorded headset with and without the
// product string a descriptor file cannot carry.

#include <gtest/gtest.h>

#include "DescriptorFile.h"
#include "ProbeReport.h"
#include "headset/Models.h"

namespace {

sim::HeadsetConfig Recorded(const std::string& modelName) {
  sim::HeadsetModel model;
  EXPECT_TRUE(sim::FindModel(modelName, &model));
  // Through the file's text form, as a recording would come: bytes only, no strings.
  probe::DescriptorSet set;
  std::string error;
  EXPECT_TRUE(probe::ParseDescriptorText(
      probe::FormatDescriptorText({model.config.deviceDescriptor, model.config.configuration}), &set, &error));
  sim::HeadsetConfig config;
  config.deviceDescriptor = set.device;
  config.configuration = set.configuration;
  return config;
}

// The topology filter's pin of a terminal entity.
ULONG TopologyPinOf(const CAdapterRig& rig, ULONG entityId) {
  CInterface<ISubdeviceInfo> info(rig.TopologyMiniport(), IID_ISubdeviceInfo);
  ULONG pin = entityId;
  EXPECT_TRUE(info && NT_SUCCESS(info->GetTerminalId(&pin)));
  return pin;
}

TEST(ProbeReport, RenderPathThroughAMixerConnectsToTheStreamingTerminalsPin) {
  sim::HeadsetConfig config = Recorded("mixer");
  sim::SetProductString(config, u"Recorded Sidetone Headset");
  CAdapterRig rig(config);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  const probe::Report report = probe::Collect(rig);
  ASSERT_EQ(report.engines.size(), 2u);
  ASSERT_EQ(report.engines[0].name, "HPOut00");
  // Entity 0 is the USB streaming input terminal; the headphones terminal is another pin.
  ASSERT_EQ(report.entities[0].kind, "input terminal");
  const ULONG streamingPin = TopologyPinOf(rig, 0);
  bool found = false;
  for (const probe::PhysicalConnection& c : report.physicalConnections) {
    if (c.from != "HPOut00Wave") continue;
    found = true;
    EXPECT_EQ(c.to, report.filters.front().name);
    EXPECT_EQ(c.toPin, streamingPin);
    EXPECT_EQ(report.filters.front().pins.at(c.toPin).dataFlow, "in");
  }
  EXPECT_TRUE(found);
}

TEST(ProbeReport, RecordedGenericHeadsetStartsOnlyWithAProductString) {
  sim::HeadsetConfig config = Recorded("stereo");
  {
    CAdapterRig rig(config);
    EXPECT_EQ(rig.Start(), STATUS_UNSUCCESSFUL) << "a Class 1 device without a product string";
  }
  sim::SetProductString(config, u"Any Headset");
  sim::SetManufacturerString(config, u"Any Maker");
  CAdapterRig rig(config);
  ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
  const probe::Report report = probe::Collect(rig);
  EXPECT_EQ(report.deviceClass, "generic Class 1");
  EXPECT_EQ(report.engines.size(), 2u);
  std::vector<UCHAR> name;
  ASSERT_TRUE(kregistry::GetValue(rig.HardwareKeyPath(), u"Mfg", nullptr, &name));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name.data()), name.size() / 2 - 1), u"Any Maker");
}

}  // namespace
