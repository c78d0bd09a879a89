#include "DispatchRoutes.h"

#include <algorithm>

namespace dispatch {

namespace {

constexpr ULONG kHandleBytes = sizeof(HANDLE);
constexpr ULONG kLatenciesBytes = 8;
constexpr ULONG kWordBytes = 4;
constexpr ULONG kBufferSizeBytes = 16;

// The length check a code needs before its call.
enum class Check {
  kNone,
  kOutAtLeast,  // output of at least `bytes` and a buffer
  kInExactly,   // input of exactly `bytes` and a buffer
  kInAtLeast,   // input of at least `bytes` and a buffer
  kInEmpty,     // no input or no buffer
  kOutExactly,  // output of exactly `bytes` and a buffer
  kChannelRecord,  // a channel record: its two request words in, the whole record out
};

// What the request reports on success.
enum class Reply {
  kZero,
  kOutLength,  // the output length
  kReturned,   // the length the call returned
  kFour,
};

struct RouteRow {
  ULONG code;
  Check check;
  ULONG bytes;
  Reply reply;
  bool reportsOverflow;  // the reply is reported with STATUS_BUFFER_OVERFLOW too
  NTSTATUS (*call)(IAsioPrivate* asio, Request& r, ULONG* returned);
};

ULONG FirstWord(const Request& r) { return *static_cast<const ULONG*>(r.buffer); }

NTSTATUS SetLatencyIndex(IAsioPrivate* asio, Request& r, ULONG*);
NTSTATUS SetIoFormat(IAsioPrivate* asio, Request& r, ULONG*);

// clang-format off
const RouteRow kRoutes[] = {
    {asio::kGetDeviceName, Check::kNone, 0, Reply::kReturned, true,
     [](IAsioPrivate* a, Request& r, ULONG* n) { *n = r.outLength; return a->GetDeviceName(r.file, r.buffer, n); }},
    {asio::kGetChannels, Check::kOutExactly, sizeof(asio::ChannelCounts), Reply::kOutLength, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->GetChannels(r.file, r.buffer, r.outLength); }},
    {asio::kGetSampleTypes, Check::kNone, 0, Reply::kReturned, true,
     [](IAsioPrivate* a, Request& r, ULONG* n) { *n = r.outLength; return a->GetSampleTypes(r.file, r.buffer, n); }},
    {asio::kGetLatencyTable, Check::kNone, 0, Reply::kReturned, true,
     [](IAsioPrivate* a, Request& r, ULONG* n) { *n = r.outLength; return a->GetLatencyTable(r.file, r.buffer, n); }},
    {asio::kGetLatencies, Check::kOutAtLeast, kLatenciesBytes, Reply::kOutLength, true,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->GetLatencies(r.file, r.buffer); }},
    {asio::kGetSampleRate, Check::kOutAtLeast, kWordBytes, Reply::kOutLength, true,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->GetSampleRate(r.file, r.buffer); }},
    {asio::kGetBufferSize, Check::kOutAtLeast, kBufferSizeBytes, Reply::kOutLength, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->GetBufferSize(r.file, r.buffer); }},
    {asio::kGetIoFormat, Check::kOutAtLeast, kWordBytes, Reply::kFour, true,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->GetIoFormat(r.file, r.buffer); }},
    {asio::kSetNotifyEvent, Check::kInExactly, kHandleBytes, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->SetNotifyEvent(r.file, r.buffer); }},
    {asio::kSetSampleType, Check::kInAtLeast, kWordBytes, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->SetSampleType(r.file, FirstWord(r)); }},
    {asio::kSetLatencyIndex, Check::kInAtLeast, kWordBytes, Reply::kZero, true, SetLatencyIndex},
    {asio::kCanSampleRate, Check::kInAtLeast, kWordBytes, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->CanSampleRate(r.file, r.buffer); }},
    {asio::kSetSampleRate, Check::kInAtLeast, kWordBytes, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->SetSampleRate(r.file, r.buffer); }},
    {asio::kDisposeBuffers, Check::kNone, 0, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->DisposeBuffers(r.file); }},
    {asio::kStart, Check::kInExactly, kHandleBytes, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->Start(r.file, r.buffer); }},
    {asio::kStop, Check::kInEmpty, 0, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->Stop(r.file, r.irp); }},
    {asio::kReleaseNotifyEvent, Check::kInEmpty, 0, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->ReleaseNotifyEvent(r.file); }},
    {asio::kCanDoIoFormat, Check::kInAtLeast, kWordBytes, Reply::kZero, false, SetIoFormat},
    {asio::kSetIoFormat, Check::kInAtLeast, kWordBytes, Reply::kZero, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->SetIoFormat(r.file, r.buffer); }},
    {asio::kGetChannelInfo, Check::kChannelRecord, sizeof(asio::ChannelInfo), Reply::kOutLength, false,
     [](IAsioPrivate* a, Request& r, ULONG*) { return a->GetChannelInfo(r.file, r.buffer, r.inLength, r.outLength); }},
    {asio::kCreateBuffers, Check::kInAtLeast, 1, Reply::kReturned, false,
     [](IAsioPrivate* a, Request& r, ULONG* n) {
       *n = r.outLength;
       return a->CreateBuffers(r.file, r.buffer, r.inLength, r.buffer, n);
     }},
};
// clang-format on

const RouteRow* FindRoute(ULONG code) {
  for (const RouteRow& route : kRoutes)
    if (route.code == code) return &route;
  return nullptr;
}

bool Passes(const Request& r, Check check, ULONG bytes) {
  const bool buffer = r.buffer != nullptr;
  switch (check) {
    case Check::kNone: return true;
    case Check::kOutAtLeast: return r.outLength >= bytes && buffer;
    case Check::kInExactly: return r.inLength == bytes && buffer;
    case Check::kInAtLeast: return r.inLength >= bytes && buffer;
    case Check::kInEmpty: return r.inLength == 0 || !buffer;
    case Check::kOutExactly: return r.outLength == bytes && buffer;
    case Check::kChannelRecord:
      return r.inLength >= asio::kChannelInfoRequestBytes && r.outLength == bytes && buffer;
  }
  return false;
}

// A call followed by a second route when that route's check passes; the second call's status and
// reply stand then, otherwise the first's status with no reply.
NTSTATUS Chain(IAsioPrivate* asio, Request& r, NTSTATUS first, ULONG secondCode) {
  const RouteRow* second = FindRoute(secondCode);
  if (!Passes(r, second->check, second->bytes)) return first;
  ULONG returned = 0;
  const NTSTATUS status = second->call(asio, r, &returned);
  if (NT_SUCCESS(status) || (second->reportsOverflow && status == STATUS_BUFFER_OVERFLOW))
    r.information = second->reply == Reply::kOutLength ? r.outLength : 0;
  return status;
}

// The latency index, then the latencies in the same buffer when the output holds them.
NTSTATUS SetLatencyIndex(IAsioPrivate* asio, Request& r, ULONG*) {
  return Chain(asio, r, asio->SetLatencyIndex(r.file, FirstWord(r)), asio::kGetLatencies);
}

// "Can do" asks and then sets the format.
NTSTATUS SetIoFormat(IAsioPrivate* asio, Request& r, ULONG*) {
  return Chain(asio, r, asio->CanDoIoFormat(r.file, r.buffer), asio::kSetIoFormat);
}

ULONG_PTR Reported(const RouteRow& route, const Request& r, ULONG returned) {
  switch (route.reply) {
    case Reply::kZero: return r.information;  // a chained call may have set it
    case Reply::kOutLength: return r.outLength;
    case Reply::kReturned: return returned;
    case Reply::kFour: return kWordBytes;
  }
  return 0;
}

// The state query answers a size question (no output) with the size it needs.
NTSTATUS QueryState(IAsioPrivate* asio, Request& r) {
  if (r.outLength == 0) {
    r.information = kWordBytes;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (r.outLength < kWordBytes || r.buffer == nullptr) return STATUS_BUFFER_TOO_SMALL;
  const NTSTATUS status = asio->QueryState(r.file, r.buffer);
  if (NT_SUCCESS(status)) r.information = kWordBytes;
  return status;
}

}  // namespace

NTSTATUS Route(IAsioPrivate* asio, ULONG code, Request* request) {
  Request& r = *request;
  r.information = 0;
  if (code == asio::kQueryState) return QueryState(asio, r);
  const RouteRow* route = FindRoute(code);
  if (route == nullptr) return STATUS_NOT_SUPPORTED;
  if (!Passes(r, route->check, route->bytes)) return STATUS_SUCCESS;
  ULONG returned = 0;
  const NTSTATUS status = route->call(asio, r, &returned);
  if (status == STATUS_PENDING) return status;
  if (NT_SUCCESS(status) || (route->reportsOverflow && status == STATUS_BUFFER_OVERFLOW))
    r.information = Reported(*route, r, returned);
  else
    r.information = 0;
  // A size question (no output) learns the size; any other reply stays inside the output.
  if (r.outLength != 0) r.information = std::min<ULONG_PTR>(r.information, r.outLength);
  return status;
}

}  // namespace dispatch
