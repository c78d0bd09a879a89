#pragma once
// The whole signal-processing layer.

#include "ipp/convert.h"
#include "ipp/fft.h"
#include "ipp/fir.h"
#include "ipp/ippdefs.h"
#include "ipp/vector.h"
