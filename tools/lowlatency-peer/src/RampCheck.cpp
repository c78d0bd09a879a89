/*
 * Decodes each packet's little-endian samples and compares them with the expected ramp value,
 * which carries over from packet to packet.
 */
#include "peer/RampCheck.h"

namespace peer {

namespace {
constexpr ULONG kBitsPerByte = 8;
}

void CRampCheck::Packet(const UCHAR* data, ULONG length) {
  const ULONGLONG mask = m_Bytes >= sizeof(ULONGLONG) ? ~0ull : (1ull << (kBitsPerByte * m_Bytes)) - 1;
  for (ULONG offset = 0; m_Bytes != 0 && offset + m_Bytes <= length; offset += m_Bytes) {
    ULONGLONG value = 0;
    for (ULONG i = 0; i < m_Bytes; ++i) value |= static_cast<ULONGLONG>(data[offset + i]) << (kBitsPerByte * i);
    if (value != (m_Next & mask)) {
      if (m_Errors++ == 0) {
        m_FirstErrorAt = m_Samples;
        m_FirstErrorValue = value;
      }
    }
    // Continues from the received value: 1, 2, 5, 6 is one error, not two.
    m_Next = value + 1;
    ++m_Samples;
  }
}

}  // namespace peer
