#pragma once
// The private low-latency interface: what a user-mode peer reaches through buffered device-control
// requests on the adapter's "\DVASIOPrivateInterface" files, and the records it shares with the driver.
//
// 64-bit layout: the two requests that carry a handle (SetNotifyEvent, Start) take exactly
// sizeof(HANDLE) input bytes, and the CreateBuffers reply holds one pointer-sized user address per
// engine; every other record keeps its 32-bit words.

#include "portcls/unknown.h"

struct FILE_OBJECT;
using PFILE_OBJECT = FILE_OBJECT*;

// {DB4D55AC-CB0E-4611-8CEB-16E32336876D}
inline constexpr GUID IID_IAsioPrivate = {0xDB4D55AC, 0xCB0E, 0x4611, {0x8C, 0xEB, 0x16, 0xE3, 0x23, 0x36, 0x87, 0x6D}};

// Device-control codes (device type 0x1D, METHOD_BUFFERED).
namespace asio {

constexpr ULONG kGetDeviceName = 0x1D6000;
constexpr ULONG kGetChannels = 0x1D6004;
constexpr ULONG kGetChannelInfo = 0x1DE008;
constexpr ULONG kGetSampleTypes = 0x1D600C;
constexpr ULONG kGetLatencyTable = 0x1D6010;
constexpr ULONG kSetNotifyEvent = 0x1DA014;
constexpr ULONG kQueryState = 0x1D6018;
constexpr ULONG kSetSampleType = 0x1DA01C;
constexpr ULONG kSetLatencyIndex = 0x1DA020;
constexpr ULONG kGetLatencies = 0x1D6024;
constexpr ULONG kGetSampleRate = 0x1D6028;
constexpr ULONG kCanSampleRate = 0x1DA02C;
constexpr ULONG kSetSampleRate = 0x1DA030;
constexpr ULONG kGetBufferSize = 0x1D6034;
constexpr ULONG kCreateBuffers = 0x1DE038;
constexpr ULONG kDisposeBuffers = 0x1DA03C;
constexpr ULONG kStart = 0x1DA040;
constexpr ULONG kStop = 0x1DA044;
constexpr ULONG kReleaseNotifyEvent = 0x1DA04C;
constexpr ULONG kCanDoIoFormat = 0x1DA050;
constexpr ULONG kSetIoFormat = 0x1DA054;
constexpr ULONG kGetIoFormat = 0x1D6058;

// The file name that opens of the interface carry, and the interface's reference string.
inline constexpr const WCHAR* kFileName = u"\\DVASIOPrivateInterface";
inline constexpr const WCHAR* kReferenceString = u"DVASIOPrivateInterface";
// {74B11BD5-264A-451E-AA19-AE718FF967CB}
inline constexpr GUID kInterfaceClass = {0x74B11BD5, 0x264A, 0x451E, {0xAA, 0x19, 0xAE, 0x71, 0x8F, 0xF9, 0x67, 0xCB}};

// Sample type codes.
constexpr ULONG kInt16 = 16;
constexpr ULONG kInt24 = 17;   // packed
constexpr ULONG kInt32 = 18;
constexpr ULONG kInt32Lsb16 = 24;  // 32-bit containers with 16, 18, 20 and 24 valid bits
constexpr ULONG kInt32Lsb18 = 25;
constexpr ULONG kInt32Lsb20 = 26;
constexpr ULONG kInt32Lsb24 = 27;
constexpr ULONG kDsd = 33;     // DSD, 8-bit, MSB first: reported in DSD mode

constexpr ULONG kIoFormatPcm = 0;
constexpr ULONG kIoFormatDsd = 1;
// Rates from this one up are DSD rates.
constexpr ULONG kLowestDsdRate = 2822400;

constexpr ULONG kLatencyCount = 9;
constexpr ULONG kLatencyMs[kLatencyCount] = {2, 4, 6, 8, 10, 20, 30, 40, 50};

// GetChannels reply.
struct ChannelCounts {
  ULONG engines;
  ULONG reserved;
  ULONG inputs;
  ULONG outputs;
};
static_assert(sizeof(ChannelCounts) == 16);

// GetChannelInfo request and reply.
struct ChannelInfo {
  ULONG channel;
  ULONG isInput;
  ULONG isActive;
  ULONG channelGroup;
  ULONG sampleType;
  char name[32];
};
static_assert(sizeof(ChannelInfo) == 52);
constexpr ULONG kChannelInfoRequestBytes = 8;  // channel and isInput

// GetLatencyTable reply.
struct LatencyTable {
  ULONG index;
  ULONG count;
  ULONG milliseconds[kLatencyCount];
};
static_assert(sizeof(LatencyTable) == 44);

// GetBufferSize reply.
struct BufferSizes {
  ULONG minimum;
  ULONG maximum;
  ULONG preferred;
  ULONG granularity;
};
static_assert(sizeof(BufferSizes) == 16);

// CreateBuffers request: a header, then `count` pairs.
struct CreateRequestHeader {
  ULONG reserved;
  ULONG count;
  ULONG bufferFrames;
};
struct ChannelSelection {
  ULONG isInput;
  ULONG channel;
};
static_assert(sizeof(CreateRequestHeader) == 12 && sizeof(ChannelSelection) == 8);

// The shared block of one engine: this header, then the data area. Mapped whole into the peer.
struct ChannelBlockHeader {
  ULONG selected;       // a channel of this engine was asked for
  ULONG input;          // capture engine
  ULONG channels;
  ULONG firstChannel;   // among all inputs (or outputs), in engine order
  ULONG dataSize;       // bytes of the data area
  ULONG position;       // ring position: render read, capture write
  ULONG start;          // start value set at start
  ULONG span;           // bytes in flight set at start
  ULONG signalling;     // this block's periods set the buffer-switch event
  ULONG periods;        // completed periods
};
static_assert(sizeof(ChannelBlockHeader) == 40);

}  // namespace asio

// The interface the adapter-common object carries for the low-latency peer. Every operation but
// Open first finds the open by its file object (none: STATUS_INVALID_PARAMETER).
struct IAsioPrivate : IUnknown {
  // Create and close of a file of the interface.
  virtual NTSTATUS Open(PFILE_OBJECT file) = 0;
  virtual NTSTATUS Reserved4() = 0;  // STATUS_UNSUCCESSFUL
  virtual NTSTATUS Close(PFILE_OBJECT file) = 0;
  // *length in: the output length; out: the name's size with its zero (or what was copied).
  virtual NTSTATUS GetDeviceName(PFILE_OBJECT file, PVOID buffer, ULONG* length) = 0;
  virtual NTSTATUS GetChannels(PFILE_OBJECT file, PVOID buffer, ULONG outLength) = 0;
  virtual NTSTATUS GetChannelInfo(PFILE_OBJECT file, PVOID buffer, ULONG inLength, ULONG outLength) = 0;
  // `buffer` holds the user event handle.
  virtual NTSTATUS SetNotifyEvent(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS ReleaseNotifyEvent(PFILE_OBJECT file) = 0;
  virtual NTSTATUS QueryState(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS GetSampleTypes(PFILE_OBJECT file, PVOID buffer, ULONG* length) = 0;
  virtual NTSTATUS GetLatencyTable(PFILE_OBJECT file, PVOID buffer, ULONG* length) = 0;
  virtual NTSTATUS SetSampleType(PFILE_OBJECT file, ULONG type) = 0;
  virtual NTSTATUS SetLatencyIndex(PFILE_OBJECT file, ULONG index) = 0;
  virtual NTSTATUS GetLatencies(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS GetSampleRate(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS CanSampleRate(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS SetSampleRate(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS GetBufferSize(PFILE_OBJECT file, PVOID buffer) = 0;
  // `request` and `addresses` may be the same buffer: the request is read whole before any reply.
  virtual NTSTATUS CreateBuffers(PFILE_OBJECT file, PVOID request, ULONG inLength, PVOID addresses,
                                 ULONG* outLength) = 0;
  virtual NTSTATUS DisposeBuffers(PFILE_OBJECT file) = 0;
  // `buffer` holds the buffer-switch event handle.
  virtual NTSTATUS Start(PFILE_OBJECT file, PVOID buffer) = 0;
  // May hold the request (STATUS_PENDING) while the device is powered down.
  virtual NTSTATUS Stop(PFILE_OBJECT file, PIRP irp) = 0;
  virtual NTSTATUS CanDoIoFormat(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS SetIoFormat(PFILE_OBJECT file, PVOID buffer) = 0;
  virtual NTSTATUS GetIoFormat(PFILE_OBJECT file, PVOID buffer) = 0;
  // CLEANUP of a file, in the process that opened it: streaming stopped, its buffers unmapped and
  // freed, its held Stop completed.
  virtual NTSTATUS Cleanup(PFILE_OBJECT file) = 0;
  // Surprise removal and removal: streaming stopped, the held Stop completed.
  virtual void DeviceRemoved() = 0;
};
using PASIOPRIVATE = IAsioPrivate*;
