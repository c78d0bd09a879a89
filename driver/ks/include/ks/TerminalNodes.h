#pragma once
// The nodes that stand for the device's terminals (the topology filter's pins), the switchable
// output's endpoint-type node, the mixer's sum node and the Class 2 clock source node. Each copies
// what it needs from the entity it was built from (a terminal, a mixer unit, a clock entity) and
// asks that entity again for what can change (the current endpoint type, the jacks, the clock's
// rate and validity); the entity is not referenced (it owns the node).

#include "ks/NodeBases.h"

// The endpoint type that a USB terminal type (wTerminalType) gives an input or an output; the node
// builders use them to choose the capability query of a pin.
ULONG TerminalTypeToInputEndpoint(USHORT terminalType);
ULONG TerminalTypeToOutputEndpoint(USHORT terminalType);

class CInputTerminalNode : public CInputTerminalNodeBase {
 public:
  CInputTerminalNode(PUNKNOWN outerUnknown, ULONG id);
  using CInputTerminalNodeBase::Init;
  // The terminal's whole endpoint-type list, its current type and its jacks; `record` is the pin's
  // 8-DWORD capability record. No sources.
  NTSTATUS Init(PUNKNOWN terminal, const ULONG* record);
  // Re-reads the current endpoint type and the jacks.
  NTSTATUS ReadSettings() override;

 protected:
  PUNKNOWN m_Terminal = nullptr;
};

// One per entry of an output terminal's endpoint-type list: `index` picks the entry (the node's
// only endpoint type) and the terminal's jack set for it.
class COutputTerminalNode : public COutputTerminalNodeBase {
 public:
  COutputTerminalNode(PUNKNOWN outerUnknown, ULONG id, ULONG index);
  using COutputTerminalNodeBase::Init;
  NTSTATUS Init(PUNKNOWN terminal, const ULONG* record);
  // Re-reads the jacks of its set.
  NTSTATUS ReadSettings() override;

 protected:
  ULONG m_Index;
  PUNKNOWN m_Terminal = nullptr;
};

// The endpoint type of a switchable output terminal. Switching it switches the terminal, has the
// device reinstall the streams of the terminal, makes the listeners (switch and level nodes
// upstream) reload their values for the new type and stores the type under "Unit%02d_".
class CEndpointTypeNode : public CEndpointTypeNodeBase {
 public:
  CEndpointTypeNode(PUNKNOWN outerUnknown, ULONG id);
  using CEndpointTypeNodeBase::Init;
  // `device` is asked for IAudioDeviceTopology when the type changes. The stored type, when there is
  // one, becomes the current type; the terminal hears of it at ApplySettings.
  NTSTATUS Init(PUNKNOWN terminal, PDEVICE_OBJECT deviceObject, PUNKNOWN device);
  // The terminal's current type.
  NTSTATUS GetCurrent(ULONG* endpointType) override;
  // A failure on the way leaves terminal and node on the old type.
  NTSTATUS SetCurrent(ULONG endpointType) override;
  // Pushes the current type to the terminal.
  NTSTATUS ApplySettings() override;
  // Takes over a type changed on the terminal.
  NTSTATUS ReadSettings() override;

 protected:
  PUNKNOWN m_Terminal = nullptr;
  PDEVICE_OBJECT m_DeviceObject = nullptr;
  PUNKNOWN m_Device = nullptr;
};

class CSumNode : public CSumNodeBase {
 public:
  static constexpr ULONG kSourceListTag = MakeTag("TMix");
  CSumNode(PUNKNOWN outerUnknown, ULONG id);
  // As many (zero) sources as the mixer unit has; the unit's chain fills them in later.
  NTSTATUS Init(PUNKNOWN unit);

 protected:
  PUNKNOWN m_Unit = nullptr;
};

class CClockSourceNode : public CClockNodeBase {
 public:
  CClockSourceNode(PUNKNOWN outerUnknown, ULONG id);
  using CClockNodeBase::Init;
  // The clock's rates (1 to 30; none: STATUS_UNSUCCESSFUL).
  NTSTATUS Init(PUNKNOWN clock);
  // Both go to the clock entity; the rate is kept when the clock takes it.
  NTSTATUS SetRate(ULONG rate) override;
  NTSTATUS IsValid(BYTE* valid) override;

 protected:
  PUNKNOWN m_Clock = nullptr;
};
