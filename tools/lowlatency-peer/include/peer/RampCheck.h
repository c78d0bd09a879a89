#pragma once
// Checks what the headset received on a render endpoint against the peer's counting ramp: the OUT
// packets' samples must read 1, 2, 3, ... (cut to the container) with no gap and no repeat.

#include "kernel/kernel.h"

namespace peer {

class CRampCheck {
 public:
  explicit CRampCheck(ULONG containerBytes) : m_Bytes(containerBytes) {}
  // One OUT packet's data.
  void Packet(const UCHAR* data, ULONG length);
  ULONGLONG Samples() const { return m_Samples; }
  // Samples that were not the next value of the ramp (each resets what comes next).
  ULONGLONG Errors() const { return m_Errors; }
  // The first sample that broke the ramp: its index and value (valid when Errors() is not 0).
  ULONGLONG FirstErrorAt() const { return m_FirstErrorAt; }
  ULONGLONG FirstErrorValue() const { return m_FirstErrorValue; }

 private:
  ULONG m_Bytes;
  ULONGLONG m_Next = 1;
  ULONGLONG m_Samples = 0;
  ULONGLONG m_Errors = 0;
  ULONGLONG m_FirstErrorAt = 0;
  ULONGLONG m_FirstErrorValue = 0;
};

}  // namespace peer
