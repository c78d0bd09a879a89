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

// The string indices a Class 1 headset's product and manufacturer are read at: iProduct and
// iManufacturer of the builder's device descriptor, and the two fixed product-string indices.
constexpr UCHAR kManufacturerStringIndex = 1;
constexpr UCHAR kProductStringIndex = 2;
constexpr UCHAR kFixedProductStringIndices[] = {0x50, 0x32};

// Sets `text` at every index the driver reads a product string from.
void SetProductString(HeadsetConfig& config, const std::u16string& text);
void SetManufacturerString(HeadsetConfig& config, const std::u16string& text);

}  // namespace sim
