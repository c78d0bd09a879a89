/*
 * Converts endpoint kinds to names and back by scanning one shared table. The whole-name lookups
 * work in whatever order the rows stand; the prefix lookup takes the first match and so depends on
 * it. A kind without a row becomes "Unknown", which converts back to -1 like other unlisted names.
 */
#include "framework/EndpointKinds.h"

#include <array>

namespace {

struct KindName {
  std::int32_t kind;
  std::u16string_view name;
};

// In the order prefixes are tested: a name that starts another name comes after it.
constexpr std::array<KindName, 11> kPrefixOrder = {{
    {kEndpointSpeakerQuarter, u"SpeakerQuarter"},
    {kEndpointSpeaker, u"Speaker"},
    {kEndpointHeadPhone, u"HeadPhone"},
    {kEndpointSPDIFOut, u"SPDIFOut"},
    {kEndpointMicIn, u"MicIn"},
    {kEndpointDesktopMic, u"DesktopMic"},
    {kEndpointLineIn, u"LineIn"},
    {kEndpointSPDIFInRCA, u"SPDIFInRCA"},
    {kEndpointSPDIFIn, u"SPDIFIn"},
    {kEndpointStereoMix, u"StereoMix"},
    {kEndpointHDMI, u"HDMI"},
}};

}  // namespace

std::u16string EndpointKindName(std::int32_t kind) {
  for (const KindName& entry : kPrefixOrder)
    if (entry.kind == kind) return std::u16string(entry.name);
  return u"Unknown";
}

std::int32_t EndpointKindFromName(std::u16string_view name) {
  for (const KindName& entry : kPrefixOrder)
    if (entry.name == name) return entry.kind;
  return -1;
}

// "SpeakerQuarterEQ" gives the quarter speaker because its row is tested before "Speaker", which
// would match too.
std::int32_t EndpointKindFromPrefix(std::u16string_view name) {
  for (const KindName& entry : kPrefixOrder)
    if (name.starts_with(entry.name)) return entry.kind;
  return -1;
}

bool IsRenderKind(std::int32_t kind) {
  return kind == kEndpointSpeaker || kind == kEndpointSPDIFOut || kind == kEndpointHeadPhone || kind == kEndpointHDMI ||
         kind == kEndpointSpeakerQuarter;
}
