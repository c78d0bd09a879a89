#pragma once
// Built-in headset models by name, for tools and tests that start the driver on a whole headset: the
// descriptors (made with the builder), the strings and what the device reports beyond them (jacks).

#include <functional>
#include <string>
#include <vector>

#include "headset/Headset.h"

namespace sim {

struct HeadsetModel {
  std::string name;
  std::string description;
  HeadsetConfig config;
  // Called on the new headset before the driver starts (jacks, output types); may be empty.
  std::function<void(Headset&)> setUp;
};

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
