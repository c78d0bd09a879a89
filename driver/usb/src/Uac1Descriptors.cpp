/*
 * Defines how long an audio descriptor has to be before the parsers may read its fields. A row
 * gives a minimum and, for kinds of variable length, a function that works out the full size from
 * a count byte inside that minimum. DescriptorFits applies the row, so the function runs after the
 * minimum has passed.
 */
#include "uac/Uac1Descriptors.h"

#include "usb/usbspec.h"

namespace {

constexpr UCHAR kHeaderFixed = 8;
constexpr UCHAR kMixerFixed = 10;
constexpr UCHAR kSelectorFixed = 6;
constexpr UCHAR kProcessingFixed = 13;
constexpr UCHAR kProcessingPinsOffset = 6;  // after wProcessType
constexpr UCHAR kFeatureFixed = 7;
constexpr ULONG kContinuousBounds = 2;

// Byte 7 counts the streaming interfaces, one byte for each: a count of 2 needs 8 + 2 = 10 bytes.
ULONG HeaderBytes(const UCHAR* d) { return kHeaderFixed + d[kHeaderFixed - 1]; }
ULONG MixerBytes(const UCHAR* d) { return kMixerFixed + d[offsetof(AUDIO_UNIT_HEADER, bNrInPins)]; }
ULONG SelectorBytes(const UCHAR* d) { return kSelectorFixed + d[offsetof(AUDIO_UNIT_HEADER, bNrInPins)]; }
ULONG ProcessingBytes(const UCHAR* d) { return kProcessingFixed + d[kProcessingPinsOffset]; }

ULONG FormatBytes(const UCHAR* d) {
  const auto* format = reinterpret_cast<const AUDIO_FORMAT_TYPE_I_DESCRIPTOR*>(d);
  if (format->bFormatType != FORMAT_TYPE_I && format->bFormatType != FORMAT_TYPE_III) return sizeof(*format);
  // A bSamFreqType of 0 means a continuous range, stored as a lower and an upper bound; 3 means
  // three discrete rates.
  const ULONG rates = format->bSamFreqType == 0 ? kContinuousBounds : format->bSamFreqType;
  return sizeof(*format) + rates * AUDIO_SAMPLE_RATE_BYTES;
}

constexpr DescriptorRule kControlRules[] = {
    {CS_INTERFACE, false, AUDIO_AC_HEADER, kHeaderFixed, HeaderBytes},
    {CS_INTERFACE, false, AUDIO_AC_INPUT_TERMINAL, sizeof(AUDIO_INPUT_TERMINAL_DESCRIPTOR), nullptr},
    {CS_INTERFACE, false, AUDIO_AC_OUTPUT_TERMINAL, sizeof(AUDIO_OUTPUT_TERMINAL_DESCRIPTOR), nullptr},
    {CS_INTERFACE, false, AUDIO_AC_MIXER_UNIT, sizeof(AUDIO_UNIT_HEADER), MixerBytes},
    {CS_INTERFACE, false, AUDIO_AC_SELECTOR_UNIT, sizeof(AUDIO_UNIT_HEADER), SelectorBytes},
    {CS_INTERFACE, false, AUDIO_AC_FEATURE_UNIT, kFeatureFixed, nullptr},
    {CS_INTERFACE, false, AUDIO_AC_PROCESSING_UNIT, kProcessingPinsOffset + 1, ProcessingBytes},
    {CS_INTERFACE, false, AUDIO_AC_EXTENSION_UNIT, kProcessingPinsOffset + 1, ProcessingBytes},
};

// The standard interface descriptor matches on type alone, as its third byte is an interface
// number and not a subtype.
constexpr DescriptorRule kStreamingRules[] = {
    {USB_INTERFACE_DESCRIPTOR_TYPE, true, 0, sizeof(USB_INTERFACE_DESCRIPTOR), nullptr},
    {CS_INTERFACE, false, AS_GENERAL, sizeof(AUDIO_AS_GENERAL_DESCRIPTOR), nullptr},
    {CS_INTERFACE, false, AS_FORMAT_TYPE, sizeof(AUDIO_FORMAT_TYPE_I_DESCRIPTOR), FormatBytes},
};

}  // namespace

const DescriptorRules kUac1ControlRules = {kControlRules, sizeof(kControlRules) / sizeof(kControlRules[0])};
const DescriptorRules kUac1StreamingRules = {kStreamingRules, sizeof(kStreamingRules) / sizeof(kStreamingRules[0])};
