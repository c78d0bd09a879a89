#pragma once
// CDspNode: a software processing node (type 23) bound to a vendor control of its unit, and the base
// of the render chain's effect nodes.
//
// What it gives a derived effect node:
//  - IDspNode: the enable switch, sent to the unit's vendor control (channel 0) and kept in the
//    settings under "Unit%02d_" (1 byte); the name GUID and the parameter count, which the derived
//    node sets in m_NameGuid and m_ParameterCount; GetParameters, SetParameters and
//    GetParameterInfo, which answer STATUS_INVALID_PARAMETER until the derived node replaces them.
//  - IProcessingClient: the node joins its stream engine's processing clients when the engine takes
//    it as a path entity. SetFormat keeps a copy of the format (m_Format); Reset, Process and Stop
//    do nothing here. A derived node replaces Process (and Reset, Stop) with its effect.
//  - The enable latch that the processing side reads at DISPATCH_LEVEL: every SetEnable and every
//    device-reported change raises m_Changed and (on SetEnable) m_PendingChanged from 0 to 1 with
//    interlocked operations; the effect chain takes the change at the start of its next chunk under
//    m_NodeSpinLock, copies m_Enable into m_ActiveEnable and clears the flags.
//  - m_Lock (a kernel mutex, from CDspNodeBase) serialises SetEnable, GetEnable and ReadSettings; a
//    derived node takes it around its own parameter changes at PASSIVE_LEVEL.
//
// Init reads the enable from the device (a failed read counts as 0), replaced by the stored byte;
// nothing is sent until ApplySettings.

#include "common/ProcessingClient.h"
#include "ks/NodeBases.h"

class CDspNode : public IProcessingClient, public CDspNodeBase {
 public:
  DECLARE_STD_UNKNOWN()
  CDspNode(PUNKNOWN outerUnknown, ULONG id);
  // IProcessingClient beside the IDspNode and IAudioEntity of the base.
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override;

  // `control` is the unit's vendor control (0x8B or 0x8C).
  NTSTATUS Init(PUNKNOWN unit, ULONG control, PDEVICE_OBJECT deviceObject);

  // ---- IDspNode ----
  // Sends the enable; raises the change flags whatever the device answers; keeps and stores the
  // enable only when the device accepts it. The device's status is returned.
  NTSTATUS SetEnable(BYTE enable) override;
  NTSTATUS GetEnable(BYTE* enable) override;

  // ---- IAudioEntity ----
  NTSTATUS ApplySettings() override { return SetEnable(m_Enable); }
  // Takes over an enable changed on the device.
  NTSTATUS ReadSettings() override;

  // ---- IProcessingClient ----
  NTSTATUS Reserved1(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS Reserved2(ULONG, ULONG, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS SetFormat(const WAVEFORMATEXTENSIBLE* format) override;
  NTSTATUS Reset() override { return STATUS_SUCCESS; }
  NTSTATUS Process(const WAVEFORMATEXTENSIBLE*, PVOID, ULONG) override { return STATUS_SUCCESS; }
  NTSTATUS Stop() override { return STATUS_SUCCESS; }

 protected:
  // Sets a flag from 0 to 1; a flag already raised stays as it is.
  static void RaiseFlag(volatile LONG* flag) { InterlockedCompareExchange(flag, 1, 0); }

  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Unit = nullptr;  // the owning unit, not referenced
  ULONG m_Control = 0;
  volatile LONG m_Changed = 0;
  volatile LONG m_PendingChanged = 0;
  KSPIN_LOCK m_NodeSpinLock;
  volatile LONG m_ActiveEnable = 0;
  volatile LONG m_State = 0;  // 1 once initialised
  WAVEFORMATEXTENSIBLE m_Format{};
};
