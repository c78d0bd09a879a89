/*
 * Converts a recorded headset between its hex text and the two byte vectors of a DescriptorSet.
 * ReadDescriptorFile loads a size-limited file and passes its text to ParseDescriptorText, which
 * gathers the bytes into one run and splits it after the device descriptor. FormatDescriptorText
 * goes the other way, and its headings are '#' comments, so the parser skips them when it reads
 * the output back.
 */
#include "DescriptorFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace probe {

namespace {

constexpr size_t kDeviceBytes = 18;
constexpr size_t kConfigurationHeaderBytes = 9;
constexpr size_t kMaxConfigurationBytes = 0xFFFF;  // what wTotalLength can announce
constexpr size_t kBytesPerLine = 16;
constexpr size_t kMaxFileBytes = 1 << 20;

bool HexDigit(char c, unsigned* value) {
  if (c >= '0' && c <= '9') *value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f') *value = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *value = static_cast<unsigned>(c - 'A' + 10);
  else return false;
  return true;
}

bool ParseByte(const std::string& token, unsigned char* byte) {
  // One digit is enough: "9" gives 9 and "1F" gives 1 * 16 + 15 = 31. A "0x" prefix fails, because
  // 'x' is not a digit.
  if (token.empty() || token.size() > 2) return false;
  unsigned value = 0;
  for (char c : token) {
    unsigned digit = 0;
    if (!HexDigit(c, &digit)) return false;
    value = value * 16 + digit;
  }
  *byte = static_cast<unsigned char>(value);
  return true;
}

}  // namespace

bool ParseDescriptorText(const std::string& text, DescriptorSet* set, std::string* error) {
  std::vector<unsigned char> bytes;
  std::istringstream lines(text);
  std::string line;
  for (size_t number = 1; std::getline(lines, line); ++number) {
    // Without a '#', find returns npos and substr keeps the whole line. Extraction skips any white
    // space, so the carriage return of a CRLF file, which the binary read keeps, does no harm.
    std::istringstream tokens(line.substr(0, line.find('#')));
    std::string token;
    while (tokens >> token) {
      unsigned char byte = 0;
      if (!ParseByte(token, &byte)) {
        *error = "line " + std::to_string(number) + ": '" + token + "' is not a hex byte";
        return false;
      }
      bytes.push_back(byte);
      // Testing inside the loop bounds the vector at 18 + 65535 bytes however long the text is.
      if (bytes.size() > kDeviceBytes + kMaxConfigurationBytes) {
        *error = "more bytes than a device descriptor and a configuration can hold";
        return false;
      }
    }
  }
  if (bytes.size() < kDeviceBytes + kConfigurationHeaderBytes) {
    *error = std::to_string(bytes.size()) + " bytes: a device descriptor (18) and a configuration (at least 9) are needed";
    return false;
  }
  // The set is written only here, after every check, so a failed parse leaves the caller's set as
  // it was.
  set->device.assign(bytes.begin(), bytes.begin() + kDeviceBytes);
  set->configuration.assign(bytes.begin() + kDeviceBytes, bytes.end());
  return true;
}

bool ReadDescriptorFile(const std::string& path, DescriptorSet* set, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  std::string text;
  // One byte more than the limit is asked for, so that a file over 1 MiB shows as too large
  // instead of being cut silently. A shorter file sets the stream's fail bit, which is expected;
  // gcount tells how much arrived.
  text.resize(kMaxFileBytes + 1);
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(file.gcount()));
  if (text.size() > kMaxFileBytes) {
    *error = path + " is larger than a descriptor file can be";
    return false;
  }
  return ParseDescriptorText(text, set, error);
}

std::string FormatDescriptorText(const DescriptorSet& set) {
  std::string out = "# device descriptor\n";
  char hex[4];
  for (size_t i = 0; i < set.device.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X", set.device[i]);
    out += (i == 0 ? "" : " ") + std::string(hex);
  }
  out += "\n# configuration descriptor\n";
  for (size_t i = 0; i < set.configuration.size(); ++i) {
    std::snprintf(hex, sizeof hex, "%02X", set.configuration[i]);
    out += hex;
    // The line ends after bytes 16, 32 and so on and after the last byte, so a configuration of
    // exactly 32 bytes gets two lines and no blank third one.
    out += (i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == set.configuration.size()) ? "\n" : " ";
  }
  return out;
}

}  // namespace probe
