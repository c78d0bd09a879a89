#pragma once
// One streaming pin of a wave filter, opened as an audio client opens it: the filter's file by its
// name on the adapter device, then a pin created relative to it with a connection request and a PCM
// data format. The pin's cyclic buffer is written (render) or read (capture) by the caller; its
// state changes run while the manual clock steps, since leaving the run state waits for the
// stream's requests to come back.

#include <string>
#include <vector>

#include "AdapterRig.h"
#include "stream/WaveCyclicStream.h"

namespace host {

struct PcmFormat {
  WORD channels = 0;
  DWORD rate = 0;
  WORD bits = 0;  // 16, 24 or 32
  ULONG BlockAlign() const { return channels * (bits / 8u); }
};

// A PCM data range of a streaming pin.
struct AudioRange {
  ULONG maxChannels, minBits, maxBits, minRate, maxRate;
  bool Holds(const PcmFormat& f) const {
    return f.channels <= maxChannels && f.bits >= minBits && f.bits <= maxBits && f.rate >= minRate &&
           f.rate <= maxRate;
  }
};

// A wave filter of a started adapter device: its name, its streaming pin's direction and PCM ranges.
struct WaveFilter {
  std::string name;
  bool capture;
  ULONG streamingPin;
  std::vector<AudioRange> ranges;
};
std::vector<WaveFilter> WaveFilters(CAdapterRig& rig);

class CPinSession {
 public:
  explicit CPinSession(CAdapterRig& rig) : m_Rig(rig) {}
  ~CPinSession() { Close(); }
  CPinSession(const CPinSession&) = delete;
  CPinSession& operator=(const CPinSession&) = delete;

  // Opens the filter and a pin in `format`; the driver's status otherwise (everything closed).
  NTSTATUS Open(const WaveFilter& filter, const PcmFormat& format);
  // ACQUIRE, PAUSE and RUN; the first failure is returned.
  NTSTATUS Run();
  // Back to STOP (the clock steps while the stream lets go of its requests), then the pin and the
  // filter are closed. Safe to call more than once, and after the device left.
  void Close();

  CWaveCyclicStream* Stream() const { return m_Stream; }
  UCHAR* Buffer() const { return static_cast<UCHAR*>(m_Stream->SystemAddress()); }
  ULONG BufferSize() const { return m_Stream->BufferSize(); }

 private:
  CAdapterRig& m_Rig;
  HANDLE m_Filter = nullptr;
  HANDLE m_Pin = nullptr;
  CWaveCyclicStream* m_Stream = nullptr;  // no reference: the pin holds it
};

}  // namespace host
