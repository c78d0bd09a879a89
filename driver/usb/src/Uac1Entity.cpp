/*
 * Builds the shared base of the Class 1 entities and turns a USB terminal type into the kind of
 * endpoint it is shown as. The lookup walks a constant table of terminal type ranges and picks the
 * input or output column by direction, so one terminal type can give two different endpoints.
 */
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1Entities.h"

CUac1Entity::CUac1Entity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype, ULONG nodeTag)
    : CDescriptorEntity(outerUnknown, id, subtype, kUac1ControlRules, nodeTag) {}

namespace {

struct TerminalEndpoints {
  USHORT first;
  USHORT last;
  ULONG input;
  ULONG output;
};

constexpr TerminalEndpoints kTerminalEndpoints[] = {
    {AUDIO_TERMINAL_USB_STREAMING, AUDIO_TERMINAL_USB_STREAMING, kEndpointStream, kEndpointStream},
    {AUDIO_TERMINAL_MICROPHONE, AUDIO_TERMINAL_MICROPHONE_LAST, kEndpointMic, kEndpointSpeaker},
    {AUDIO_TERMINAL_HEADPHONES, AUDIO_TERMINAL_HEADPHONES, kEndpointAux, kEndpointHeadphone},
    {AUDIO_TERMINAL_HANDSET, AUDIO_TERMINAL_HANDSET, kEndpointHandset, kEndpointHandset},
    {AUDIO_TERMINAL_HEADSET, AUDIO_TERMINAL_HEADSET, kEndpointHeadset, kEndpointHeadset},
    {AUDIO_TERMINAL_SPEAKERPHONE, AUDIO_TERMINAL_BIDIRECTIONAL_LAST, kEndpointSpeakerphone, kEndpointSpeaker},
    {AUDIO_TERMINAL_ANALOG_CONNECTOR, AUDIO_TERMINAL_ANALOG_CONNECTOR, kEndpointAux, kEndpointLine},
    {AUDIO_TERMINAL_LINE_CONNECTOR, AUDIO_TERMINAL_LINE_CONNECTOR, kEndpointLine, kEndpointLine},
    {AUDIO_TERMINAL_SPDIF, AUDIO_TERMINAL_SPDIF, kEndpointSpdif, kEndpointSpdif},
};

}  // namespace

ULONG Uac1EndpointType(USHORT terminalType, bool output) {
  // Both bounds are inclusive, so a row for a single type repeats it in first and last.
  for (const auto& row : kTerminalEndpoints)
    if (terminalType >= row.first && terminalType <= row.last) return output ? row.output : row.input;
  // A type outside the table still gets an endpoint: speaker for output, aux for input.
  return output ? kEndpointSpeaker : kEndpointAux;
}
