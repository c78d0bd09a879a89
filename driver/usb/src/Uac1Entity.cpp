#include "core/AudioHal.h"
#include "uac/Uac1Descriptors.h"
#include "uac/Uac1Entities.h"

CUac1Entity::CUac1Entity(PUNKNOWN outerUnknown, ULONG id, UCHAR subtype)
    : CUacEntity(outerUnknown, id, subtype), m_Subtype(subtype) {}

NTSTATUS CUac1Entity::Init(const UCHAR* descriptor, IAudioHal* device) {
  if (descriptor == nullptr || device == nullptr || descriptor[0] < 3 || descriptor[1] != CS_INTERFACE ||
      descriptor[2] != m_Subtype || !DescriptorFits(descriptor, kUac1ControlRules))
    return STATUS_INVALID_PARAMETER;
  NTSTATUS status = ParseDescriptor(descriptor, device);
  if (!NT_SUCCESS(status)) return status;
  m_Device = device;
  m_Id = UsbId();
  m_Type = m_Subtype;
  status = Prepare();
  if (NT_SUCCESS(status)) status = BuildNodes(device);
  if (NT_SUCCESS(status)) status = ChainNodes();
  return status;
}

NTSTATUS CUac1Entity::AdoptNode(IAudioHal* device, IAudioEntity* node, NTSTATUS status) {
  if (NT_SUCCESS(status)) status = AudioHal::FromInterface(device)->AddEntity(node);
  if (NT_SUCCESS(status)) status = AddNode(node);
  node->Release();
  return status;
}

NTSTATUS CUac1Entity::TakeSources(ULONG count, const UCHAR* ids) {
  if (count == 0) return SetSourceIds(0, nullptr);
  auto* sources = static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, count * sizeof(ULONG), kBufferTag));
  if (sources == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  for (ULONG i = 0; i < count; ++i) sources[i] = ids[i];
  const NTSTATUS status = SetSourceIds(count, sources);
  ExFreePoolWithTag(sources, kBufferTag);
  return status;
}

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
  for (const auto& row : kTerminalEndpoints)
    if (terminalType >= row.first && terminalType <= row.last) return output ? row.output : row.input;
  return output ? kEndpointSpeaker : kEndpointAux;
}
