/*
 * Turns endpoint type numbers into names and builds engine names from type, direction and number.
 */
#include "common/EndpointNames.h"

namespace {

// The endpoint type is the index, so the order of the entries must match the type values.
const WCHAR* const kNames[kEndpointTypeCount] = {
    u"Stream", u"SPK",   u"HP",        u"SPDIF",   u"HDMI",         u"DisplayPort", u"Line",
    u"Mic",    u"Aux",   u"CD",        u"Video",   u"FMic",         u"Telephone",   u"HandSet",
    u"HeadSet", u"Speakerphone", u"StereoMix", u"FHP", u"Rec",
};

}  // namespace

const WCHAR* EndpointTypeName(ULONG endpointType) {
  return endpointType < kEndpointTypeCount ? kNames[endpointType] : nullptr;
}

NTSTATUS FormatEngineName(WCHAR* buffer, ULONG bytes, ULONG isCapture, ULONG endpointType, ULONG number) {
  const WCHAR* name = EndpointTypeName(endpointType);
  if (buffer == nullptr || name == nullptr) return STATUS_INVALID_PARAMETER;
  // Type 2 with number 1 gives "HPIn01" for capture and "HPOut01" for render.
  return RtlStringCbPrintfW(buffer, bytes, isCapture ? u"%sIn%02d" : u"%sOut%02d", name, number);
}
