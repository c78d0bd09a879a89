#pragma once
// Everything of the desktop stand-in that product code calls.

#include "win32/clipboard.h"
#include "win32/file.h"
#include "win32/geometry.h"
#include "win32/ini.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/sync.h"
#include "win32/system.h"
#include "win32/text.h"
#include "win32/types.h"
#include "win32/window.h"
