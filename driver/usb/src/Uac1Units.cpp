// The Audio Class 1 mixer and selector units.

#include "ks/TerminalNodes.h"
#include "ks/UnitNodes.h"
#include "uac/Uac1Entities.h"
#include "uac/UnitRequests.h"

namespace {

const AUDIO_UNIT_HEADER* UnitHeader(const UCHAR* d) { return reinterpret_cast<const AUDIO_UNIT_HEADER*>(d); }
// The source ids follow the pin count that ends the unit header, one byte for each input pin.
const UCHAR* SourceIds(const UCHAR* d) { return d + sizeof(AUDIO_UNIT_HEADER); }

}  // namespace

// ---- CUac1MixerUnit ------------------------------------------------------------------------------------

CUac1MixerUnit::CUac1MixerUnit(PUNKNOWN outerUnknown, ULONG id) : CUac1Entity(outerUnknown, id, AUDIO_AC_MIXER_UNIT) {}

// A mixer appears as a sum node fed by all of its input pins. The sources are taken first, so a
// failure there returns before a node is allocated.
NTSTATUS CUac1MixerUnit::BuildNodes(IAudioHal* device) {
  const NTSTATUS status = TakeSources(UnitHeader(m_Descriptor)->bNrInPins, SourceIds(m_Descriptor));
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CSumNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // Init's status goes to AdoptNode together with the node, so dealing with a node whose Init
  // failed is left to AdoptNode.
  return AdoptNode(device, node, node->Init(static_cast<IAudioEntity*>(this)));
}

// ---- CUac1SelectorUnit ---------------------------------------------------------------------------------

CUac1SelectorUnit::CUac1SelectorUnit(PUNKNOWN outerUnknown, ULONG id)
    : CUac1Entity(outerUnknown, id, AUDIO_AC_SELECTOR_UNIT) {}

NTSTATUS CUac1SelectorUnit::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (object == nullptr) return STATUS_INVALID_PARAMETER;
  if (iid == IID_ISelectorNode) return ReturnInterface(static_cast<ISelectorNode*>(this), object);
  return CUac1Entity::NonDelegatingQueryInterface(iid, object);
}

NTSTATUS CUac1SelectorUnit::BuildNodes(IAudioHal* device) {
  const NTSTATUS status = TakeSources(UnitHeader(m_Descriptor)->bNrInPins, SourceIds(m_Descriptor));
  if (!NT_SUCCESS(status)) return status;
  auto* node = NewNode<CUnitSelectorNode>(device);
  if (node == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  // The node is given the ISelectorNode side of this unit, through which it can reach GetCurrent,
  // SetCurrent and GetCount.
  return AdoptNode(device, node, node->Init(static_cast<ISelectorNode*>(this), DeviceObject()));
}

// Asks the device each time; nothing is cached. A value that was never received stays 0, which is
// no valid pin because pins count from 1.
NTSTATUS CUac1SelectorUnit::GetCurrent(ULONG* input) {
  if (input == nullptr) return STATUS_INVALID_PARAMETER;
  UCHAR value = 0;
  const NTSTATUS status =
      SendUnitRequest(Device(), UsbId(), {URB_FUNCTION_CLASS_INTERFACE, true, AUDIO_REQUEST_GET_CUR, 0}, &value, 1);
  *input = value;
  return status;
}

NTSTATUS CUac1SelectorUnit::SetCurrent(ULONG input) {
  // Pins are numbered from 1, so a unit with three inputs accepts 1 to 3. As bNrInPins is one
  // byte, the check also guarantees that the narrowing below loses nothing.
  if (input == 0 || input > UnitHeader(m_Descriptor)->bNrInPins) return STATUS_INVALID_PARAMETER;
  UCHAR value = static_cast<UCHAR>(input);
  return SendUnitRequest(Device(), UsbId(), {URB_FUNCTION_CLASS_INTERFACE, false, AUDIO_REQUEST_SET_CUR, 0}, &value, 1);
}

NTSTATUS CUac1SelectorUnit::GetCount(ULONG* count) {
  if (count == nullptr) return STATUS_INVALID_PARAMETER;
  *count = UnitHeader(m_Descriptor)->bNrInPins;
  return STATUS_SUCCESS;
}
