#pragma once
// The data range every bridge pin of the driver's filters carries: analog audio, no format.

#include "portcls/miniport.h"

// One range, for KSPIN_DESCRIPTOR::DataRanges with DataRangesCount 1.
const PKSDATARANGE* BridgeDataRanges();
