#pragma once
// The kernel stand-in, whole.

#include "kernel/callback.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/device.h"
#include "kernel/dispatcher.h"
#include "kernel/fpu.h"
#include "kernel/irql.h"
#include "kernel/ntdef.h"
#include "kernel/object.h"
#include "kernel/pool.h"
#include "kernel/poolnew.h"
#include "kernel/strsafe.h"
#include "kernel/thread.h"
