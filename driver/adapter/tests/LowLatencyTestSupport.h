#pragma once
// What the low-latency interface's tests share: a started rig on a low-latency headset and user
// processes that open the interface through the I/O manager and send it device-control requests.

#include <cstring>
#include <memory>
#include <vector>

#include "AdapterTestSupport.h"
#include "adapter/AsioPrivate.h"
#include "kernel/mdl.h"
#include "kernel/process.h"

namespace lltest {

// A user process with one open of the low-latency interface.
class CUserOpen {
 public:
  explicit CUserOpen(kos::CIoManager& io) : m_Io(io), m_Process(kprocess::Create("peer")) {}
  ~CUserOpen() {
    Close();
    m_Io.EndProcess(m_Process);
    kprocess::Release(m_Process);
  }
  CUserOpen(const CUserOpen&) = delete;
  CUserOpen& operator=(const CUserOpen&) = delete;

  NTSTATUS Open() {
    kprocess::CAttach in(m_Process);
    const std::vector<std::u16string> links = m_Io.EnumerateInterfaces(asio::kInterfaceClass);
    if (links.empty()) return STATUS_OBJECT_NAME_NOT_FOUND;
    return m_Io.CreateFile(links.front(), GENERIC_READ | kos::GENERIC_WRITE, &m_Handle);
  }
  NTSTATUS Control(ULONG code, const void* in, ULONG inLength, void* out, ULONG outLength, ULONG* returned = nullptr) {
    kprocess::CAttach attach(m_Process);
    return m_Io.DeviceIoControl(m_Handle, code, in, inLength, out, outLength, returned);
  }
  // A request with one ULONG of input and no output.
  NTSTATUS Set(ULONG code, ULONG value) { return Control(code, &value, sizeof value, nullptr, 0); }
  // An event of the process for SetNotifyEvent and Start.
  HANDLE NewEvent() {
    HANDLE event = kprocess::CreateEvent(m_Process, false, false);
    m_Events.push_back(event);
    return event;
  }
  bool Signalled(HANDLE event) {
    LARGE_INTEGER now;
    now.QuadPart = 0;
    return kprocess::WaitForEvent(m_Process, event, &now) == STATUS_WAIT_0;
  }
  // CLEANUP and CLOSE.
  void Close() {
    kprocess::CAttach attach(m_Process);
    if (m_Handle != nullptr) m_Io.CloseHandle(m_Handle);
    m_Handle = nullptr;
    for (HANDLE event : m_Events) kprocess::CloseHandle(m_Process, event);
    m_Events.clear();
  }
  PEPROCESS Process() const { return m_Process; }
  HANDLE Handle() const { return m_Handle; }

 private:
  kos::CIoManager& m_Io;
  PEPROCESS m_Process;
  HANDLE m_Handle = nullptr;
  std::vector<HANDLE> m_Events;
};

// The CreateBuffers request: a header and {isInput, channel} pairs.
inline std::vector<ULONG> CreateRequest(ULONG bufferFrames, const std::vector<std::pair<ULONG, ULONG>>& pairs) {
  std::vector<ULONG> words = {0, static_cast<ULONG>(pairs.size()), bufferFrames};
  for (auto [input, channel] : pairs) words.insert(words.end(), {input, channel});
  return words;
}

// Every channel of a two-engine stereo headset: outputs 0 and 1, inputs 0 and 1.
inline std::vector<std::pair<ULONG, ULONG>> AllStereo() { return {{0, 0}, {0, 1}, {1, 0}, {1, 1}}; }

// A rig on a low-latency model, started, in manual time (the tests move the clock).
inline std::unique_ptr<CAdapterRig> StartedRig(const std::string& model) {
  kclock::SetMode(kclock::Mode::Manual);
  auto rig = adaptertest::RigFor(adaptertest::Model(model));
  EXPECT_EQ(rig->Start(), STATUS_SUCCESS);
  return rig;
}

}  // namespace lltest
