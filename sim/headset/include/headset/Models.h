#pragma once
// Built-in headset models by name, for tools and tests that start the driver on a whole headset: the
// descriptors (made with the builder), the strings and what the device reports beyond them (jacks).

#include <functional>
#include <string>
#include <vector>

#include "headset/Descriptors.h"
#include "headset/Headset.h"

namespace sim {

struct HeadsetModel {
  std::string name;
  std::string description;
  HeadsetConfig config;
  // Called on the new headset before the driver starts (jacks, output types); may be empty.
  std::function<void(Headset&)> setUp;
};

// The "class2" headset's descriptors. Audio Class 2, high speed, clock 10: stream (1) -> feature
// unit 2 (mute and bass on the master, volume on channels 1 and 2) -> headphones 3 (connector and
// type controls); microphone 4 (connector control) and line input 5 -> extension unit 7 ->
// selector 6 -> feature unit 8 (mute, volume) -> stream (9). Render on interface 1 (endpoint 0x01),
// capture of one channel on interface 2 (0x82); the status interrupt (0x87) and bulk IN (0x88)
// endpoints. Tests leave out the status endpoints, or the render interface's second, 24-bit
// alternate setting.
struct Class2Options {
  bool statusEndpoints = true;
  bool wideAlternate = true;
};
DescriptorBuilder Class2Descriptors(const Class2Options& options = {});

std::vector<std::string> ModelNames();
// FALSE when there is no model of that name.
bool FindModel(const std::string& name, HeadsetModel* model);

// The string indices the driver reads a product string at besides the device descriptor's iProduct.
constexpr UCHAR kFixedProductStringIndices[] = {0x50, 0x32};

// The device descriptor's iManufacturer and iProduct (0 when the descriptor is too short).
UCHAR ManufacturerStringIndex(const HeadsetConfig& config);
UCHAR ProductStringIndex(const HeadsetConfig& config);

// Sets `text` at every index the driver reads a product string from: iProduct (when not 0), 0x50
// and 0x32. The manufacturer's goes to iManufacturer (when not 0).
void SetProductString(HeadsetConfig& config, const std::u16string& text);
void SetManufacturerString(HeadsetConfig& config, const std::u16string& text);

}  // namespace sim
