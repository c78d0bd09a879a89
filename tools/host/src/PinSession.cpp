/*
 * Finds the driver's wave filters and opens a streaming pin on one of them the way a client
 * process would. WaveFilters records each filter's pin number and PCM ranges; Open takes one such
 * record and a format, opens the filter, then creates the pin relative to that file and keeps the
 * miniport's stream behind it. Run walks the stream up to running and needs a successful Open
 * first. Close walks it down and gives back both handles. The stream pointer is only borrowed, so
 * it must be dropped before the pin handle closes.
 */
#include "host/PinSession.h"

#include <cstring>

#include "ClockSteps.h"
#include "ProbeReport.h"
#include "kernel/fileobject.h"
#include "kernel/process.h"
#include "portcls/adapter.h"
#include "portcls/client.h"
#include "portcls/ksmedia.h"

namespace host {

namespace {

constexpr ACCESS_MASK kAccess = GENERIC_READ | kos::GENERIC_WRITE;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The cast holds only for a range whose FormatSize covers KSDATARANGE_AUDIO, which the caller
// checks first.
AudioRange RangeOf(const KSDATARANGE* range) {
  const auto* audio = reinterpret_cast<const KSDATARANGE_AUDIO*>(range);
  return {audio->MaximumChannels, audio->MinimumBitsPerSample, audio->MaximumBitsPerSample,
          audio->MinimumSampleFrequency, audio->MaximumSampleFrequency};
}

// The streaming pin (the one a client connects to) and its PCM ranges; FALSE when the filter has none.
bool StreamingPin(const PCFILTER_DESCRIPTOR& d, WaveFilter* filter) {
  for (ULONG p = 0; p < d.PinCount; ++p) {
    const KSPIN_DESCRIPTOR& k = d.Pins[p].KsPinDescriptor;
    // The first sink pin ends the search even if none of its ranges is PCM, so a filter can be
    // listed with empty ranges.
    if (k.Communication != KSPIN_COMMUNICATION_SINK) continue;
    filter->streamingPin = p;
    filter->capture = k.DataFlow == KSPIN_DATAFLOW_OUT;
    for (ULONG r = 0; r < k.DataRangesCount; ++r) {
      const KSDATARANGE* range = k.DataRanges[r];
      if (range->FormatSize >= sizeof(KSDATARANGE_AUDIO) && range->SubFormat == KSDATAFORMAT_SUBTYPE_PCM)
        filter->ranges.push_back(RangeOf(range));
      if ((range->Flags & KSDATARANGE_ATTRIBUTES) != 0) ++r;  // its attribute list follows
    }
    return true;
  }
  return false;
}

// "\{pin-create GUID}" followed by the connection request and a PCM data format.
std::vector<UCHAR> PinCreateName(ULONG pin, const PcmFormat& format) {
  std::u16string text = u"\\";
  text += KSSTRING_Pin;
  // Sized in bytes without a terminating null, because the binary request follows the text
  // directly.
  std::vector<UCHAR> name(text.size() * sizeof(char16_t));
  std::memcpy(name.data(), text.data(), name.size());
  const KSPIN_CONNECT connect{{KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING, 0}, {}, pin, 0, {}};
  WAVEFORMATEX wave{};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = format.channels;
  wave.nSamplesPerSec = format.rate;
  wave.wBitsPerSample = format.bits;
  wave.nBlockAlign = static_cast<WORD>(format.BlockAlign());
  // Bytes per second are frames per second times bytes per frame: 48000 Hz with 4-byte frames
  // gives 192000.
  wave.nAvgBytesPerSec = format.rate * format.BlockAlign();
  // FormatSize counts the header and the WAVEFORMATEX together, since the loop below lays the two
  // end to end.
  const KSDATAFORMAT header{sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO,
                            KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
  for (const auto& [data, bytes] : {std::pair<const void*, size_t>{&connect, sizeof(connect)},
                                    {&header, sizeof(header)}, {&wave, sizeof(wave)}}) {
    const auto* at = static_cast<const UCHAR*>(data);
    name.insert(name.end(), at, at + bytes);
  }
  return name;
}

}  // namespace

std::vector<WaveFilter> WaveFilters(CAdapterRig& rig) {
  std::vector<WaveFilter> filters;
  for (const kportcls::Subdevice& s : kportcls::Subdevices(rig.Fdo())) {
    kportcls::PortInit init{};
    const PCFILTER_DESCRIPTOR* d = kportcls::Descriptor(s.unknown);
    // The class id is read only after GetPortInit succeeded. Other port classes are skipped
    // because Open needs a wave-cyclic stream.
    if (d == nullptr || !kportcls::GetPortInit(s.unknown, &init) || init.classId != CLSID_PortWaveCyclic) continue;
    WaveFilter filter{probe::Narrow(s.name), false, 0, {}};
    if (StreamingPin(*d, &filter)) filters.push_back(filter);
  }
  return filters;
}

NTSTATUS CPinSession::Open(const WaveFilter& filter, const PcmFormat& format) {
  // A caller may try one format after another on the same session, so whatever an earlier Open
  // left is released first.
  Close();
  kprocess::CAttach attach(m_Rig.client);
  NTSTATUS status = m_Rig.io.OpenDeviceFile(m_Rig.Pdo(), u"\\" + Wide(filter.name), kAccess, &m_Filter);
  if (!NT_SUCCESS(status)) {
    // Close treats a non-null handle as open, so a failed open must leave null here.
    m_Filter = nullptr;
    return status;
  }
  const std::vector<UCHAR> name = PinCreateName(filter.streamingPin, format);
  status = m_Rig.io.OpenRelatedFile(m_Filter, name.data(), static_cast<USHORT>(name.size()), kAccess, &m_Pin);
  if (!NT_SUCCESS(status)) m_Pin = nullptr;
  PUNKNOWN pin = NT_SUCCESS(status) ? kportcls::FileTarget(m_Rig.io.FileObject(m_Pin)) : nullptr;
  CInterface<IMiniportWaveCyclicStream> stream(pin, IID_IMiniportWaveCyclicStream);
  // Both failures end here: a refused pin returns its own status, while a pin that opened without
  // a wave-cyclic stream becomes STATUS_UNSUCCESSFUL.
  if (!stream) {
    Close();
    return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
  }
  // The pin holds its stream for as long as it is open.
  m_Stream = static_cast<CWaveCyclicStream*>(stream.Get());
  return STATUS_SUCCESS;
}

NTSTATUS CPinSession::Run() {
  // The first refusal ends the climb and leaves the stream in the state it reached; Close brings
  // it down from there.
  for (KSSTATE state : {KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}) {
    const NTSTATUS status = m_Stream->SetState(state);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

// Can be called repeatedly or on a session that never opened, as each step checks for null.
void CPinSession::Close() {
  if (m_Stream != nullptr) {
    clocksteps::WhileTimePasses([this] {
      // The statuses are ignored, so a refused step does not keep the handles from being closed.
      for (KSSTATE state : {KSSTATE_PAUSE, KSSTATE_ACQUIRE, KSSTATE_STOP}) m_Stream->SetState(state);
      return 0;
    });
  }
  m_Stream = nullptr;
  kprocess::CAttach attach(m_Rig.client);
  // The pin goes first because it was created relative to the filter's file.
  for (HANDLE* handle : {&m_Pin, &m_Filter}) {
    if (*handle != nullptr) m_Rig.io.CloseHandle(*handle);
    *handle = nullptr;
  }
}

}  // namespace host
