/*
 * Turns a comma list of rates into numbers and hands them to the clocks of a simulated headset.
 * ParseClockRates checks the text item by item and stops at the first bad one. SetClockRates walks
 * the headset's configuration descriptor through ClockSourceIds and gives each clock source found
 * there the same list. Parsing and applying share no state, so the caller carries the vector
 * between them.
 */
#include "ClockRates.h"

#include "usb/usbaudio.h"
#include "usb/usbspec.h"

namespace probe {

namespace {

constexpr unsigned long long kMaxRate = 0xFFFFFFFFull;
constexpr size_t kMaxRateDigits = 10;
constexpr size_t kInterfaceBytes = 9;
constexpr size_t kInterfaceClassOffset = 5;
constexpr size_t kInterfaceSubclassOffset = 6;
constexpr size_t kSubtypeOffset = 2;
constexpr size_t kEntityIdOffset = 3;

bool ParseRate(const std::string& item, ULONG* rate) {
  // Ten digits stay below 10^10, so the 64-bit sum cannot overflow before the range test. Leading
  // zeros count too: 00000044100 has 11 digits and is refused.
  if (item.empty() || item.size() > kMaxRateDigits) return false;
  unsigned long long value = 0;
  for (char c : item) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMaxRate) return false;
  *rate = static_cast<ULONG>(value);
  return true;
}

}  // namespace

// On failure the rates read before the bad item stay in the vector, so it is usable only after
// TRUE.
bool ParseClockRates(const std::string& text, std::vector<ULONG>* rates, std::string* error) {
  rates->clear();
  size_t start = 0;
  for (size_t item = 1;; ++item) {
    const size_t comma = text.find(',', start);
    const std::string token = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    ULONG rate = 0;
    if (token.empty()) {
      *error = "--clock-rates: item " + std::to_string(item) + " is empty";
      return false;
    }
    if (!ParseRate(token, &rate)) {
      *error = "--clock-rates: '" + token + "' is not a rate in Hz (1 to 4294967295)";
      return false;
    }
    if (rates->size() == kMaxClockRates) {
      *error = "--clock-rates: more than " + std::to_string(kMaxClockRates) + " rates";
      return false;
    }
    rates->push_back(rate);
    if (comma == std::string::npos) return true;
    // After a trailing comma, start equals the text's size and substr yields an empty token:
    // "44100," fails at item 2.
    start = comma + 1;
  }
}

std::vector<unsigned char> ClockSourceIds(const std::vector<unsigned char>& configuration) {
  std::vector<unsigned char> ids;
  bool audioControl = false;
  for (size_t at = 0; at + 2 <= configuration.size();) {
    const size_t length = configuration[at];
    if (length < 2 || at + length > configuration.size()) break;
    const unsigned char* d = configuration.data() + at;
    // An interface descriptor sets the flag anew, so a clock source counts only while the latest
    // interface is AudioControl.
    if (d[1] == USB_INTERFACE_DESCRIPTOR_TYPE && length >= kInterfaceBytes)
      audioControl =
          d[kInterfaceClassOffset] == USB_CLASS_AUDIO && d[kInterfaceSubclassOffset] == AUDIO_SUBCLASS_CONTROL;
    else if (audioControl && d[1] == CS_INTERFACE && length >= AUDIO2_CLOCK_SOURCE_BYTES &&
             d[kSubtypeOffset] == AUDIO2_AC_CLOCK_SOURCE)
      ids.push_back(d[kEntityIdOffset]);
    at += length;
  }
  return ids;
}

void SetClockRates(sim::Headset& headset, const std::vector<ULONG>& rates) {
  std::vector<sim::RateRange> ranges;
  for (ULONG rate : rates) ranges.push_back({rate, rate, 0});
  for (unsigned char clock : ClockSourceIds(headset.Configuration())) headset.SetClockRanges(clock, ranges);
}

}  // namespace probe
