// Bytes as a state file of the simulated configuration library (lumet-devices --state): a file is
// taken or refused with a message, never half; a model taken writes a text that reads back to the
// same text.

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!simql::InstallFromStateText(text, &error)) {
    if (error.empty()) Fail("a refused file without a message");
    if (!simql::Endpoints().empty()) Fail("a refused file left endpoints");
    return 0;
  }
  const std::string written = simql::StateText();
  if (!simql::InstallFromStateText(written, &error)) Fail("a written state is refused");
  if (simql::StateText() != written) Fail("a written state reads back different");
  simql::Reset();
  return 0;
}
