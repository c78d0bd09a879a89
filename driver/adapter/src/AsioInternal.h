#pragma once
// The low-latency interface's records, shared by the adapter's Asio*.cpp files.

#include "adapter/AdapterCommon.h"
#include "kernel/fileobject.h"
#include "kernel/mdl.h"
#include "kernel/process.h"
#include "kernel/rtlstring.h"
#include "common/StreamEngineInterface.h"
#include "stream/UsbStreamEngine.h"

// One open file of the interface (non-paged, zero-filled).
struct CAdapterCommon::AsioOpenContext {
  LIST_ENTRY links;
  PFILE_OBJECT file;
  PKEVENT notifyEvent;        // referenced user event, or NULL
  PKEVENT bufferSwitchEvent;  // referenced user event, or NULL
  ULONG sampleType;
  ULONG latencyIndex;  // 0 to 8
  ULONG sampleRate;
  ULONG ioFormat;      // asio::kIoFormatPcm or asio::kIoFormatDsd
  ULONG buffersCreated;
};

// One engine's ring. The ring's geometry and position live here; the shared header only reports
// them to the peer and is never read back (it is mapped writable into the peer).
struct CAdapterCommon::AsioRingEntry {
  asio::ChannelBlockHeader* block;  // NULL: no block for this engine
  PVOID userAddress;
  PMDL mdl;
  StreamClientRecord* record;  // while registered
  UCHAR* data;                 // the data area behind the header
  ULONG blockBytes;
  ULONG input;
  ULONG channels;
  ULONG firstChannel;
  ULONG dataSize;
  ULONG selected;
  ULONG signalling;
  ULONG position;
  ULONG start;
  ULONG span;
  ULONG periods;
};

namespace asio_internal {

constexpr ULONG kTag = MakeTag("USBd");
constexpr ULONG kFormatDsdBits = 64;
constexpr ULONG kDsdRateDivisor = 64;     // DSD bit rate to the 64-bit frame rate
constexpr ULONG kDsdFillByte = 0x69;      // DSD silence
constexpr ULONG kDsdContainerBytes = 8;
constexpr ULONG kMsPerSecond = 1000;
constexpr ULONG kRingMs = 40;              // the data area holds 40 ms
constexpr CHAR kEventIncrement = 8;

// {0000E4B6-0000-0010-8000-00AA00389B71}: the formats only this interface uses (DSD).
inline constexpr GUID kDsdSubFormat = MakeWaveSubFormat(0xE4B6);

// Bytes of one sample of an ASIO sample type; 0 for an unknown type.
inline ULONG ContainerBytes(ULONG sampleType) {
  switch (sampleType) {
    case asio::kInt16: return 2;
    case asio::kInt24: return 3;
    case asio::kInt32:
    case asio::kInt32Lsb16:
    case asio::kInt32Lsb18:
    case asio::kInt32Lsb20:
    case asio::kInt32Lsb24: return 4;
    case asio::kDsd: return kDsdContainerBytes;
    default: return 0;
  }
}

// The devices that get a vendor request when low-latency streaming starts and stops, with the
// sample type they default to when none is stored.
struct LowLatencyDevice {
  USHORT vendor;
  USHORT product;
  ULONG sampleType;
};
constexpr LowLatencyDevice kLowLatencyDevices[] = {
    {0xE5C3, 0x4C61, asio::kInt24},       {0xE5C3, 0x4C16, asio::kInt32Lsb24}, {0xE5C3, 0x4C3B, asio::kInt32Lsb24},
    {0xE61A, 0x5D27, asio::kInt32Lsb24}, {0xE61A, 0x5D26, asio::kInt32Lsb24},
};

// A type SetSampleType and the stored default accept.
inline bool IsListedSampleType(ULONG sampleType) {
  return sampleType != asio::kDsd && ContainerBytes(sampleType) != 0;
}

// A rate of the I/O format's kind: PCM below the lowest DSD rate, DSD from it up.
inline bool RateSuitsFormat(ULONG rate, ULONG ioFormat) {
  return rate != 0 && (ioFormat == asio::kIoFormatDsd ? rate >= asio::kLowestDsdRate : rate < asio::kLowestDsdRate);
}

// The header word at `word` written for the peer (which reads it without a lock).
inline void Publish(ULONG* word, ULONG value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }

}  // namespace asio_internal
