#pragma once
// The engine's limit checks. A violated limit is reported to the debugger with the method name and
// the condition, and the check yields false so that the caller can refuse the operation rather than
// run past a buffer.

#include "kernel/debug.h"

#define QSH_CHECK(condition) \
  ((condition) ? true : (DbgPrint("%s check failed: %s\n", __func__, #condition), false))
