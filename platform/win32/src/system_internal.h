#pragma once

#include "win32/types.h"

namespace winternal {

// The built-in export of "ntdll.dll".
void RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);

}  // namespace winternal
