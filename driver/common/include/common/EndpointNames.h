#pragma once
// The names of the endpoint types ("Stream", "SPK", "HP", ...), from which the wave filters of the
// stream engines are named: "%sIn%02d" for a capture engine, "%sOut%02d" for a render engine, with
// the filter's number among the engines of that type and direction.

#include "kernel/kernel.h"

constexpr ULONG kEndpointTypeCount = 19;

// NULL for a type outside the table.
const WCHAR* EndpointTypeName(ULONG endpointType);

// The engine name into `buffer` (`bytes` long); STATUS_INVALID_PARAMETER for a type outside the table.
NTSTATUS FormatEngineName(WCHAR* buffer, ULONG bytes, ULONG isCapture, ULONG endpointType, ULONG number);
