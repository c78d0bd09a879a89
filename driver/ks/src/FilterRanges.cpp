/*
 * Supplies the data range list for bridge pins: one analog audio entry with no format specifier.
 */
#include "ks/FilterRanges.h"

namespace {
KSDATARANGE g_bridgeRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                             KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE g_bridgeRanges[] = {&g_bridgeRange};
}  // namespace

const PKSDATARANGE* BridgeDataRanges() { return g_bridgeRanges; }
