// The low-latency interface's device-control routing: which operation a code reaches under which
// lengths, and the status and length the request reports.

#include <gtest/gtest.h>

#include <string>

#include "DispatchRoutes.h"

namespace {

// Records the operation called; answers with a set status and, for the length-returning ones, a set
// length.
class FakeAsio : public IAsioPrivate {
 public:
  // The answer of the recorded operations. Setting it to a failure or to STATUS_PENDING shows how
  // the router passes it on.
  NTSTATUS status = STATUS_SUCCESS;
  ULONG returned = 0;
  // Operation names in call order, separated by spaces, such as "SetLatencyIndex GetLatencies". It
  // stays empty when the router rejects the lengths or does not know the code.
  std::string calls;

  // The three IUnknown methods are not recorded, so reference counting cannot disturb the expected
  // calls. The object lives on the test's stack, and Release therefore deletes nothing.
  NTSTATUS QueryInterface(REFIID, PVOID*) override { return STATUS_INVALID_PARAMETER; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  NTSTATUS Open(PFILE_OBJECT) override { return Call("Open"); }
  NTSTATUS Reserved4() override { return Call("Reserved4"); }
  NTSTATUS Close(PFILE_OBJECT) override { return Call("Close"); }
  // One of the operations that report a length of their own. It goes through Returns, so the
  // router has a value to limit to the output size.
  NTSTATUS GetDeviceName(PFILE_OBJECT, PVOID, ULONG* length) override { return Returns("GetDeviceName", length); }
  NTSTATUS GetChannels(PFILE_OBJECT, PVOID, ULONG) override { return Call("GetChannels"); }
  NTSTATUS GetChannelInfo(PFILE_OBJECT, PVOID, ULONG, ULONG) override { return Call("GetChannelInfo"); }
  NTSTATUS SetNotifyEvent(PFILE_OBJECT, PVOID) override { return Call("SetNotifyEvent"); }
  NTSTATUS ReleaseNotifyEvent(PFILE_OBJECT) override { return Call("ReleaseNotifyEvent"); }
  NTSTATUS QueryState(PFILE_OBJECT, PVOID) override { return Call("QueryState"); }
  NTSTATUS GetSampleTypes(PFILE_OBJECT, PVOID, ULONG* length) override { return Returns("GetSampleTypes", length); }
  NTSTATUS GetLatencyTable(PFILE_OBJECT, PVOID, ULONG* length) override { return Returns("GetLatencyTable", length); }
  NTSTATUS SetSampleType(PFILE_OBJECT, ULONG) override { return Call("SetSampleType"); }
  NTSTATUS SetLatencyIndex(PFILE_OBJECT, ULONG) override { return Call("SetLatencyIndex"); }
  NTSTATUS GetLatencies(PFILE_OBJECT, PVOID) override { return Call("GetLatencies"); }
  NTSTATUS GetSampleRate(PFILE_OBJECT, PVOID) override { return Call("GetSampleRate"); }
  NTSTATUS CanSampleRate(PFILE_OBJECT, PVOID) override { return Call("CanSampleRate"); }
  NTSTATUS SetSampleRate(PFILE_OBJECT, PVOID) override { return Call("SetSampleRate"); }
  NTSTATUS GetBufferSize(PFILE_OBJECT, PVOID) override { return Call("GetBufferSize"); }
  NTSTATUS CreateBuffers(PFILE_OBJECT, PVOID, ULONG, PVOID, ULONG* length) override {
    return Returns("CreateBuffers", length);
  }
  NTSTATUS DisposeBuffers(PFILE_OBJECT) override { return Call("DisposeBuffers"); }
  NTSTATUS Start(PFILE_OBJECT, PVOID) override { return Call("Start"); }
  // The one operation that receives the IRP. It may answer STATUS_PENDING, which the router has to
  // hand back unchanged.
  NTSTATUS Stop(PFILE_OBJECT, PIRP) override { return Call("Stop"); }
  NTSTATUS CanDoIoFormat(PFILE_OBJECT, PVOID) override { return Call("CanDoIoFormat"); }
  NTSTATUS SetIoFormat(PFILE_OBJECT, PVOID) override { return Call("SetIoFormat"); }
  NTSTATUS GetIoFormat(PFILE_OBJECT, PVOID) override { return Call("GetIoFormat"); }
  NTSTATUS Cleanup(PFILE_OBJECT) override { return Call("Cleanup"); }
  // Has no status to return, so the result of Call is dropped.
  void DeviceRemoved() override { Call("DeviceRemoved"); }

 private:
  NTSTATUS Call(const char* name) {
    // The first name is added alone and later ones with a space in front, so the expected strings
    // need no trailing blank.
    calls += calls.empty() ? name : std::string(" ") + name;
    return status;
  }
  // Writes the length whatever the status is: the name size question needs 23 together with
  // STATUS_BUFFER_OVERFLOW.
  NTSTATUS Returns(const char* name, ULONG* length) {
    *length = returned;
    return Call(name);
  }
};

// One request and its expected outcome. The fields up to the returned length set up the request
// and the fake's answers; the last three are what the router has to produce.
struct RouteCase {
  const char* what;
  ULONG code;
  ULONG in, out;
  // False passes a null buffer, as for a request with neither input nor output.
  bool buffer;
  NTSTATUS answer;   // what the operation returns
  ULONG returned;    // the length it returns
  const char* calls; // the operations called, in order
  NTSTATUS status;
  ULONG_PTR information;
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.what; }

class DeviceControlRoute : public testing::TestWithParam<RouteCase> {};

// Sends one row through the router with a fresh fake and checks which operations ran, the status,
// and the length reported to the caller.
TEST_P(DeviceControlRoute, CallsReportsAndCompletes) {
  const RouteCase& c = GetParam();
  FakeAsio asio;
  asio.status = c.answer;
  asio.returned = c.returned;
  // Larger than the longest length in the table, 52 bytes.
  UCHAR buffer[64] = {};
  // The information field starts at a value that no row expects, so a path that forgets to set it
  // fails even where the right answer is 0.
  dispatch::Request request{nullptr, c.buffer ? buffer : nullptr, c.in, c.out, nullptr, 0xDEAD};
  EXPECT_EQ(dispatch::Route(&asio, c.code, &request), c.status);
  EXPECT_EQ(asio.calls, c.calls);
  EXPECT_EQ(request.information, c.information);
}

constexpr NTSTATUS kOk = STATUS_SUCCESS;
// This status is a warning, not an error, and a caller can still be given a length with it. That
// is why the overflow rows expect 23, 8 or 4 and not 0.
constexpr NTSTATUS kOverflow = STATUS_BUFFER_OVERFLOW;
constexpr NTSTATUS kSmall = STATUS_BUFFER_TOO_SMALL;
constexpr NTSTATUS kBad = STATUS_INVALID_PARAMETER;
// Derived from the type, so the rows follow the pointer size of the build. On a 64-bit build the
// 4-byte event row is a length mismatch.
constexpr ULONG kHandle = sizeof(HANDLE);

// Most length mismatches call nothing yet report success with length 0; the state query is the
// exception, answering overflow with 4 for no output and too small for 2 bytes. Operations with
// their own length are limited to the output: 23 into 8 bytes reports 8, while the size question
// with no output keeps 23. Errors report 0. Two codes run two operations, and a refused latency
// index still reads the latencies but keeps the first status.
INSTANTIATE_TEST_SUITE_P(
    Codes, DeviceControlRoute,
    testing::Values(
        RouteCase{"unknown code", 0x1D6100, 4, 4, true, kOk, 0, "", STATUS_NOT_SUPPORTED, 0},
        RouteCase{"name size question", 0x1D6000, 0, 0, false, kOverflow, 23, "GetDeviceName", kOverflow, 23},
        RouteCase{"name", 0x1D6000, 0, 40, true, kOk, 23, "GetDeviceName", kOk, 23},
        RouteCase{"name longer than a short output", 0x1D6000, 0, 8, true, kOverflow, 23, "GetDeviceName", kOverflow, 8},
        RouteCase{"channels", 0x1D6004, 0, 16, true, kOk, 0, "GetChannels", kOk, 16},
        RouteCase{"channels, wrong output length", 0x1D6004, 0, 20, true, kOk, 0, "", kOk, 0},
        RouteCase{"channel info", 0x1DE008, 52, 52, true, kOk, 0, "GetChannelInfo", kOk, 52},
        RouteCase{"channel info, short request", 0x1DE008, 4, 52, true, kOk, 0, "", kOk, 0},
        RouteCase{"sample types, short output", 0x1D600C, 0, 4, true, kSmall, 0, "GetSampleTypes", kSmall, 0},
        RouteCase{"latency table", 0x1D6010, 0, 44, true, kOk, 44, "GetLatencyTable", kOk, 44},
        RouteCase{"state, no output", 0x1D6018, 0, 0, false, kOk, 0, "", kOverflow, 4},
        RouteCase{"state, 2 bytes", 0x1D6018, 0, 2, true, kOk, 0, "", kSmall, 0},
        RouteCase{"state", 0x1D6018, 0, 4, true, kOk, 0, "QueryState", kOk, 4},
        RouteCase{"latencies", 0x1D6024, 0, 8, true, kOk, 0, "GetLatencies", kOk, 8},
        RouteCase{"latencies, 4 bytes", 0x1D6024, 0, 4, true, kOk, 0, "", kOk, 0},
        RouteCase{"sample rate", 0x1D6028, 0, 4, true, kOk, 0, "GetSampleRate", kOk, 4},
        RouteCase{"buffer size, 12 bytes", 0x1D6034, 0, 12, true, kOk, 0, "", kOk, 0},
        RouteCase{"I/O format", 0x1D6058, 0, 8, true, kOk, 0, "GetIoFormat", kOk, 4},
        RouteCase{"notify event", 0x1DA014, kHandle, 0, true, kOk, 0, "SetNotifyEvent", kOk, 0},
        RouteCase{"notify event, 4 bytes", 0x1DA014, 4, 0, true, kOk, 0, "", kOk, 0},
        RouteCase{"sample type", 0x1DA01C, 4, 0, true, kBad, 0, "SetSampleType", kBad, 0},
        RouteCase{"latency index then latencies", 0x1DA020, 4, 8, true, kOk, 0, "SetLatencyIndex GetLatencies", kOk,
                  8},
        RouteCase{"latency index, no room for latencies", 0x1DA020, 4, 4, true, kOk, 0, "SetLatencyIndex", kOk, 0},
        RouteCase{"latency index refused, latencies still read", 0x1DA020, 4, 8, true, kBad, 0,
                  "SetLatencyIndex GetLatencies", kBad, 0},
        RouteCase{"can sample rate", 0x1DA02C, 4, 0, true, kOk, 0, "CanSampleRate", kOk, 0},
        RouteCase{"sample rate, 3 bytes", 0x1DA030, 3, 0, true, kOk, 0, "", kOk, 0},
        RouteCase{"dispose", 0x1DA03C, 0, 0, false, kOk, 0, "DisposeBuffers", kOk, 0},
        RouteCase{"start", 0x1DA040, kHandle, 0, true, kOk, 0, "Start", kOk, 0},
        RouteCase{"stop", 0x1DA044, 0, 0, false, kOk, 0, "Stop", kOk, 0},
        RouteCase{"stop held", 0x1DA044, 0, 0, false, STATUS_PENDING, 0, "Stop", STATUS_PENDING, 0},
        RouteCase{"stop with input", 0x1DA044, 4, 0, true, kOk, 0, "", kOk, 0},
        RouteCase{"release event", 0x1DA04C, 0, 0, false, kOk, 0, "ReleaseNotifyEvent", kOk, 0},
        RouteCase{"can do I/O format then set", 0x1DA050, 4, 0, true, kOk, 0, "CanDoIoFormat SetIoFormat", kOk, 0},
        RouteCase{"set I/O format", 0x1DA054, 4, 0, true, kOk, 0, "SetIoFormat", kOk, 0},
        RouteCase{"create buffers", 0x1DE038, 28, 16, true, kOk, 16, "CreateBuffers", kOk, 16},
        RouteCase{"create buffers, no input", 0x1DE038, 0, 16, true, kOk, 0, "", kOk, 0},
        RouteCase{"create buffers reporting past the output", 0x1DE038, 28, 8, true, kOk, 16, "CreateBuffers", kOk,
                  8}));

}  // namespace
