// Bytes as a state file of the simulated configuration library (lumet-devices --state): a file is
// taken or refused with a message, never half; a model taken writes a text that reads back to the
// same text, and so does the model after another program has set every channel count and every
// channel's level it could name (what the library takes of them).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quenlink/SimQuenlink.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "quenlink_state: %s\n", what);
  std::abort();
}

// Channel numbers from the master (-1) to past the most an endpoint has.
constexpr std::int32_t kFirstChannel = -1, kPastChannels = 9;

void ReadsBack(const char* when) {
  std::string error;
  const std::string written = simql::StateText();
  if (!simql::InstallFromStateText(written, &error)) {
    std::fprintf(stderr, "quenlink_state: %s: %s\n", when, error.c_str());
    Fail("a written state is refused");
  }
  if (simql::StateText() != written) Fail("a written state reads back different");
}

// Every count in turn (the endpoint keeps the last it took), then every level.
void SetEveryChannel() {
  for (const simql::EndpointInfo& endpoint : simql::Endpoints()) {
    for (std::int32_t count = 1; count <= kPastChannels; ++count)
      simql::ExternalChange(endpoint.number, u"DevChannelNumControl", 0, std::u16string(1, u'0' + count));
    for (std::int32_t channel = kFirstChannel; channel <= kPastChannels; ++channel) {
      simql::ExternalChange(endpoint.number, u"VolumeScalarControl", channel, u"0.5");
      simql::ExternalChange(endpoint.number, u"AAVolumeScalarControl", channel, u"0.5");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!simql::InstallFromStateText(text, &error)) {
    if (error.empty()) Fail("a refused file without a message");
    if (!simql::Endpoints().empty()) Fail("a refused file left endpoints");
    return 0;
  }
  ReadsBack("as read");
  SetEveryChannel();
  ReadsBack("after other programs' channel settings");
  simql::Reset();
  return 0;
}
