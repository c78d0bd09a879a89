/*
 * Lets a port be initialised without a real driver. A port queries the object for one of its two
 * miniport interfaces, calls the matching Init, which ends in Record, and reads m_Descriptor
 * through GetDescription. The descriptor points into arrays inside the same object, so a test can
 * edit it per instance, but the object must stay alive while the descriptor is used and must not
 * be copied.
 */
#pragma once
// A miniport for tests of code that installs ports: it answers IMiniportTopology and
// IMiniportWaveCyclic with one fixed, valid descriptor (a streaming pin, a bridge pin, one node)
// and records its Init. It creates no streams.

#include "portcls/miniport.h"

class CFakeMiniport : public IMiniportTopology, public IMiniportWaveCyclic, public CUnknown {
 public:
  static constexpr ULONG kPoolTag = MakeTag("FMin");

  // The three IUnknown methods are defined once for both interface bases and go to the outer
  // unknown, which is the object itself because the constructor passes null.
  NTSTATUS QueryInterface(REFIID iid, PVOID* object) override { return GetOuterUnknown()->QueryInterface(iid, object); }
  ULONG AddRef() override { return GetOuterUnknown()->AddRef(); }
  ULONG Release() override { return GetOuterUnknown()->Release(); }

  CFakeMiniport() : CUnknown(nullptr) {}
  NTSTATUS NonDelegatingQueryInterface(REFIID iid, PVOID* object) override {
    if (object == nullptr) return STATUS_INVALID_PARAMETER;
    // The cast picks the base that matches the requested interface, as the two have different
    // addresses; IID_IMiniport gets the wave-cyclic one.
    if (iid == IID_IMiniportTopology) return ReturnInterface(static_cast<IMiniportTopology*>(this), object);
    if (iid == IID_IMiniportWaveCyclic || iid == IID_IMiniport)
      return ReturnInterface(static_cast<IMiniportWaveCyclic*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR* description) override {
    *description = &m_Descriptor;
    return STATUS_SUCCESS;
  }
  NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, ULONG*) override {
    return STATUS_NOT_IMPLEMENTED;
  }
  NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST, PPORTTOPOLOGY) override { return Record(adapter); }
  NTSTATUS Init(PUNKNOWN adapter, PRESOURCELIST, PPORTWAVECYCLIC) override { return Record(adapter); }
  NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM*, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN, PKSDATAFORMAT, PDMACHANNEL*,
                     PSERVICEGROUP*) override {
    return STATUS_NOT_IMPLEMENTED;
  }

  ULONG initCalls = 0;
  PUNKNOWN initAdapter = nullptr;
  // Only the addresses of the pin, node and connection arrays are taken here, as those members are
  // initialised after this one.
  PCFILTER_DESCRIPTOR m_Descriptor{0, nullptr, sizeof(PCPIN_DESCRIPTOR), 2, m_Pins, sizeof(PCNODE_DESCRIPTOR), 1,
                                   m_Nodes, 2, m_Connections, 0, nullptr};

 private:
  NTSTATUS Record(PUNKNOWN adapter) {
    ++initCalls;
    initAdapter = adapter;
    return STATUS_SUCCESS;
  }

  KSDATARANGE m_Range{sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, GUID{}, GUID{}};
  PKSDATARANGE m_Ranges[1] = {&m_Range};
  PCPIN_DESCRIPTOR m_Pins[2] = {
      {1, 1, 0, nullptr, {0, nullptr, 0, nullptr, 1, m_Ranges, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, nullptr, nullptr}},
      {0, 0, 0, nullptr, {0, nullptr, 0, nullptr, 1, m_Ranges, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, nullptr, nullptr}}};
  PCNODE_DESCRIPTOR m_Nodes[1] = {{0, nullptr, &KSNODETYPE_DAC, nullptr}};
  // In the order from-node, from-pin, to-node, to-pin: filter pin 0 feeds pin 1 of node 0, and pin
  // 0 of node 0 feeds filter pin 1.
  PCCONNECTION_DESCRIPTOR m_Connections[2] = {{PCFILTER_NODE, 0, 0, 1}, {0, 0, PCFILTER_NODE, 1}};
};
