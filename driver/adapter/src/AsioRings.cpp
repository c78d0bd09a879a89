// The low-latency rings on the streams' notification path: a completed period counts and may set the
// peer's buffer-switch event, a render request is filled from its engine's ring and captured data is
// stored into it. Everything here runs under the low-latency spin lock and never allocates or blocks.

#include <algorithm>
#include <cstring>

#include "AsioInternal.h"

using namespace asio_internal;

void CAdapterCommon::AsioOnEngineNotify(PVOID context, PVOID argument1, PVOID) {
  auto* self = static_cast<CAdapterCommon*>(context);
  const auto* n = static_cast<const EngineNotification*>(argument1);
  if (n == nullptr || n->runningClient == nullptr || n->command == EngineCommandFormat) return;
  KIRQL irql;
  KeAcquireSpinLock(&self->m_AsioLock, &irql);
  for (ULONG i = 0; i < self->m_AsioRingCount; ++i) {
    AsioRingEntry& ring = self->m_AsioRings[i];
    if (ring.record != n->runningClient) continue;
    if (!ReadUCharAcquire(&ring.record->active)) break;
    switch (n->command) {
      case EngineCommandAdvance: self->AsioSignalBufferSwitch(ring); break;
      case EngineCommandRender:
        self->AsioCopyFromRing(ring, reinterpret_cast<UCHAR*>(n->value2), static_cast<ULONG>(n->value3));
        break;
      case EngineCommandCapture:
        self->AsioCopyToRing(ring, reinterpret_cast<const UCHAR*>(n->value2), static_cast<ULONG>(n->value3));
        break;
      default: break;
    }
    break;
  }
  KeReleaseSpinLock(&self->m_AsioLock, irql);
}

void CAdapterCommon::AsioSignalBufferSwitch(AsioRingEntry& ring) {
  if (ring.block == nullptr) return;
  Publish(&ring.block->periods, ++ring.periods);
  if (ring.signalling != 0 && m_AsioSwitchEvent != nullptr) KeSetEvent(m_AsioSwitchEvent, kEventIncrement, FALSE);
}

// Render: one request's data from the ring position, in two pieces when it wraps.
void CAdapterCommon::AsioCopyFromRing(AsioRingEntry& ring, UCHAR* buffer, ULONG length) {
  if (ring.block == nullptr || ring.input != 0 || buffer == nullptr || length >= ring.dataSize) return;
  const ULONG first = std::min(length, ring.dataSize - ring.position);
  std::memcpy(buffer, ring.data + ring.position, first);
  std::memcpy(buffer + first, ring.data, length - first);
  ring.position = (ring.position + length) % ring.dataSize;
  Publish(&ring.block->position, ring.position);
}

// Capture: the captured data into the ring at its position, in two pieces when it wraps.
void CAdapterCommon::AsioCopyToRing(AsioRingEntry& ring, const UCHAR* data, ULONG length) {
  if (ring.block == nullptr || ring.input == 0 || data == nullptr || length >= ring.dataSize) return;
  const ULONG first = std::min(length, ring.dataSize - ring.position);
  std::memcpy(ring.data + ring.position, data, first);
  std::memcpy(ring.data, data + first, length - first);
  ring.position = (ring.position + length) % ring.dataSize;
  Publish(&ring.block->position, ring.position);
}

// Every ring back to its start for the owner's buffer: positions and period counts zeroed, and a
// render ring's start and span (the bytes its requests in flight take) set; then `event` is the
// buffer-switch event.
void CAdapterCommon::AsioResetRings(PKEVENT event) {
  const AsioOpenContext* open = m_AsioOwner;
  const bool dsd = open != nullptr && open->ioFormat == asio::kIoFormatDsd;
  const ULONG container = dsd ? kDsdContainerBytes : ContainerBytes(m_LowLatency.currentSampleType);
  const ULONG perMs = open != nullptr ? AsioFramesPerMs(open) : 0;
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  m_AsioContainerBytes = container;
  for (ULONG i = 0; i < m_AsioRingCount; ++i) {
    AsioRingEntry& ring = m_AsioRings[i];
    if (ring.block == nullptr) continue;
    ring.position = ring.start = ring.span = ring.periods = 0;
    if (ring.input == 0 && perMs != 0) AsioPlaceRender(ring, container, perMs);
    Publish(&ring.block->position, ring.position);
    Publish(&ring.block->start, ring.start);
    Publish(&ring.block->span, ring.span);
    Publish(&ring.block->periods, 0);
  }
  m_AsioSwitchEvent = event;
  KeReleaseSpinLock(&m_AsioLock, irql);
}

// A render ring's start and span from the buffer length in milliseconds, split into periods as the
// clients' requests are.
void CAdapterCommon::AsioPlaceRender(AsioRingEntry& ring, ULONG container, ULONG perMs) {
  ULONG n = m_AsioBufferFrames / perMs;
  ULONG c = 1;
  if (n < 2) n = 2;
  else if (n >= 20) n = std::min<ULONG>(n / 5, 5), c = 5;
  else if (n >= 16) n /= 4, c = 4;
  else if (n >= 8) n /= 2, c = 2;
  const ULONGLONG period = ULONGLONG{container} * ring.channels * c * perMs;
  if (n == 2) {
    ring.position = ring.start = static_cast<ULONG>(ring.dataSize - std::min<ULONGLONG>(period, ring.dataSize));
  } else {
    --n;
  }
  ring.span = static_cast<ULONG>(std::min<ULONGLONG>(period * n, ring.dataSize));
}

// The buffer-switch event out of the notification path (the owner keeps its reference).
PKEVENT CAdapterCommon::AsioTakeSwitchEvent() {
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  PKEVENT event = m_AsioSwitchEvent;
  m_AsioSwitchEvent = nullptr;
  KeReleaseSpinLock(&m_AsioLock, irql);
  return event;
}

CAdapterCommon::AsioRingView CAdapterCommon::AsioRing(ULONG index) {
  AsioRingView view{};
  KIRQL irql;
  KeAcquireSpinLock(&m_AsioLock, &irql);
  if (index < m_AsioRingCount && m_AsioRings[index].block != nullptr) {
    const AsioRingEntry& ring = m_AsioRings[index];
    view = {true, ring.dataSize, ring.position, ring.start, ring.span, ring.periods};
  }
  KeReleaseSpinLock(&m_AsioLock, irql);
  return view;
}
