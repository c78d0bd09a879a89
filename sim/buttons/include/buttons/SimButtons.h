#pragma once
// A simulated headset-button library "DVHID" for tests and tools: the headset's three buttons (the
// headphone surround switch on the headphone endpoint, the noise-cancellation switch on the
// microphone, and the lighting button, which stands for no property), the four exports of the panel's
// contract and the library's own button thread.
//
// Install() registers the exports under the program folder's DVHID path. StartDevice opens the
// device when the vendor and product texts name the headset, and starts the button thread; every
// Press is delivered to the panel's callback on that thread; CloseDevice stops and joins it, so no
// callback runs after it returns. The push function records the state the panel shows on a button.

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "contract/ButtonApi.h"

namespace simbtn {

inline constexpr std::int32_t kErrNoSuchDevice = 0x3201;
inline constexpr std::int32_t kErrBadArguments = 0x3202;
inline constexpr std::int32_t kErrUnknownButton = 0x3203;

// The headset's third button: it switches the headset's own lighting and stands for no property of
// the panel (its push flag is set all the same).
inline constexpr std::int32_t kButtonLighting = 100;

// The headset's ids as the panel passes them ("0X" and four upper-case hexadecimal digits).
inline constexpr const char16_t* kHeadsetVendor = u"0X3A7D";
inline constexpr const char16_t* kHeadsetProduct = u"0X0C15";

void Install();
std::u16string LibraryPath();
void MissingLibrary();
void MissingExport(const char* exportName);
// The export answers `code` on every call from now on.
void FailExport(std::string_view exportName, std::int32_t code);
// Everything dropped; an open device is closed (its thread joined).
void Reset();

// The library describes these records instead of the headset's three (until Reset).
void DescribeButtons(std::vector<dvhid::ButtonRecord> records);
// The sizing call (no buffer) answers this byte count instead of the list's size, as a list that
// changed between the panel's two calls would. The filling call always writes only the whole records
// that fit the byte count it is given, answers the list's real size, and answers E_INVALIDARG when
// not all of them fitted.
void AnswerSizing(std::uint32_t bytes);

bool IsOpen();
// The vendor and product texts of the last StartDevice.
std::u16string OpenedVendor();
std::u16string OpenedProduct();
// The button records the library describes.
std::vector<dvhid::ButtonRecord> Buttons();
// Queues a press for the button thread; false when the device is closed or has no such button.
bool Press(std::int32_t code);
// Returns when every queued press has been delivered and no callback runs.
void WaitForPresses();
std::thread::id ButtonThread();

struct Push {
  std::int32_t code;
  std::int32_t state;
};
// Every record the panel pushed, in order.
std::vector<Push> Pushes();

}  // namespace simbtn
