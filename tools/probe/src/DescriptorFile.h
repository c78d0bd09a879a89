#pragma once
// A recorded headset as text: hex bytes separated by blanks and line ends, first the 18-byte device
// descriptor, then the whole configuration descriptor. '#' starts a comment to the line's end.

#include <string>
#include <vector>

namespace probe {

struct DescriptorSet {
  std::vector<unsigned char> device;         // 18 bytes
  std::vector<unsigned char> configuration;  // the rest
};

// FALSE with a message naming the line for a token that is not a hex byte, for fewer bytes than a
// device descriptor and a configuration header, or for more than a configuration can hold.
bool ParseDescriptorText(const std::string& text, DescriptorSet* set, std::string* error);
bool ReadDescriptorFile(const std::string& path, DescriptorSet* set, std::string* error);

// The text form of a set: the device descriptor on one line, the configuration 16 bytes a line.
std::string FormatDescriptorText(const DescriptorSet& set);

}  // namespace probe
