/*
 * Tells a descriptor parser how long each Audio Class 2 descriptor has to be. Each table row pairs
 * a descriptor type and subtype with a size and, where the length depends on the content, a
 * function that works it out from the bytes. Control and streaming interfaces have separate
 * tables, exported as two rule sets.
 */
#include "uac/Uac2Descriptors.h"

#include "usb/usbspec.h"

namespace {

constexpr UCHAR kPinsOffset = 4;  // bNrInPins of mixer and selector units
constexpr UCHAR kOtherFormatBytes = 4;

// One source id byte per input pin is added to the fixed part.
ULONG MixerBytes(const UCHAR* d) { return AUDIO2_MIXER_FIXED_BYTES + d[kPinsOffset]; }
ULONG SelectorBytes(const UCHAR* d) { return AUDIO2_SELECTOR_FIXED_BYTES + d[kPinsOffset]; }
ULONG ExtensionBytes(const UCHAR* d) { return AUDIO2_EXTENSION_FIXED_BYTES + d[AUDIO2_EXTENSION_PINS_OFFSET]; }

// A length that ends inside a control field asks for that whole field.
ULONG FeatureBytes(const UCHAR* d) {
  // Rounds up to whole control fields: with four-byte fields, five bytes past the fixed part give
  // (5 + 4 - 1) / 4 = 2 fields. The length byte must not be below the fixed size.
  const ULONG fields = (d[0] - AUDIO2_FEATURE_FIXED_BYTES + AUDIO2_FEATURE_FIELD_BYTES - 1) / AUDIO2_FEATURE_FIELD_BYTES;
  return AUDIO2_FEATURE_FIXED_BYTES + fields * AUDIO2_FEATURE_FIELD_BYTES;
}

ULONG FormatBytes(const UCHAR* d) {
  return d[3] == FORMAT_TYPE_I || d[3] == FORMAT_TYPE_III ? AUDIO2_FORMAT_TYPE_BYTES : kOtherFormatBytes;
}

constexpr UCHAR Fixed(ULONG bytes) { return static_cast<UCHAR>(bytes); }

// Where a row has a size function, its byte count reaches at least the byte that function reads,
// such as kPinsOffset + 1 for the pin count at offset 4. Keep that when adding rows.
constexpr DescriptorRule kControlRules[] = {
    {CS_INTERFACE, false, AUDIO_AC_HEADER, Fixed(AUDIO2_HEADER_BYTES), nullptr},
    {CS_INTERFACE, false, AUDIO_AC_INPUT_TERMINAL, Fixed(AUDIO2_INPUT_TERMINAL_BYTES), nullptr},
    {CS_INTERFACE, false, AUDIO_AC_OUTPUT_TERMINAL, Fixed(AUDIO2_OUTPUT_TERMINAL_BYTES), nullptr},
    {CS_INTERFACE, false, AUDIO_AC_MIXER_UNIT, kPinsOffset + 1, MixerBytes},
    {CS_INTERFACE, false, AUDIO_AC_SELECTOR_UNIT, kPinsOffset + 1, SelectorBytes},
    {CS_INTERFACE, false, AUDIO_AC_FEATURE_UNIT, Fixed(AUDIO2_FEATURE_FIXED_BYTES + AUDIO2_FEATURE_FIELD_BYTES),
     FeatureBytes},
    {CS_INTERFACE, false, AUDIO2_AC_EXTENSION_UNIT, Fixed(AUDIO2_EXTENSION_PINS_OFFSET + 1), ExtensionBytes},
    {CS_INTERFACE, false, AUDIO2_AC_CLOCK_SOURCE, Fixed(AUDIO2_CLOCK_SOURCE_BYTES), nullptr},
};

constexpr DescriptorRule kStreamingRules[] = {
    {USB_INTERFACE_DESCRIPTOR_TYPE, true, 0, sizeof(USB_INTERFACE_DESCRIPTOR), nullptr},
    {CS_INTERFACE, false, AS_GENERAL, Fixed(AUDIO2_AS_GENERAL_BYTES), nullptr},
    {CS_INTERFACE, false, AS_FORMAT_TYPE, kOtherFormatBytes, FormatBytes},
};

}  // namespace

const DescriptorRules kUac2ControlRules = {kControlRules, sizeof(kControlRules) / sizeof(kControlRules[0])};
const DescriptorRules kUac2StreamingRules = {kStreamingRules, sizeof(kStreamingRules) / sizeof(kStreamingRules[0])};
