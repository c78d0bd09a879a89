#pragma once
// Endpoint kinds: the small integers that name an audio endpoint's purpose throughout the panel, and
// their names, which also prefix panel, handler and feature names.

#include <cstdint>
#include <string>
#include <string_view>

enum EndpointKind : std::int32_t {
  kEndpointSpeaker = 1,
  kEndpointMicIn = 2,
  kEndpointLineIn = 3,
  kEndpointSPDIFOut = 4,
  kEndpointAuxIn = 5,  // the auxiliary capture input; it has no name
  kEndpointHeadPhone = 7,
  kEndpointStereoMix = 8,
  kEndpointHDMI = 9,
  kEndpointDesktopMic = 10,
  kEndpointSPDIFInRCA = 11,
  kEndpointSpeakerQuarter = 12,
  kEndpointSPDIFIn = 104,
};

// "Speaker", "MicIn", ...; "Unknown" for kinds without a name (5 and 6 among them).
std::u16string EndpointKindName(std::int32_t kind);
// The kind of an exact endpoint name, -1 for any other text.
std::int32_t EndpointKindFromName(std::u16string_view name);
// The kind of the endpoint name the text starts with (longer names tested first where one name
// starts another: "SpeakerQuarterEQ" is 12, "SPDIFInRCAVol" 11), -1 when none.
std::int32_t EndpointKindFromPrefix(std::u16string_view name);
// Kinds 1, 4, 7, 9 and 12 count as render kinds wherever only the kind decides.
bool IsRenderKind(std::int32_t kind);
