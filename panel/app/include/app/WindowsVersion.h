#pragma once
// The Windows version as a small code, and the Windows sound tools started from the tray menu.

#include "win32/types.h"

// Windows version codes (8 is not used).
enum WindowsVersionCode {
  kWindows95 = 0,
  kWindows98 = 1,
  kWindows98SE = 2,
  kWindowsMe = 3,
  kWindowsNT4 = 4,
  kWindows2000 = 5,
  kWindowsXP = 6,
  kWindowsVista = 7,  // also a 6.x version not recognised otherwise
  kWindows7 = 9,
  kWindows8 = 10,
  kWindows81 = 11,
  kWindows10 = 12,
  kWindowsOther = 20,
};

// The real version from "ntdll.dll"'s "RtlGetNtVersionNumbers", the build without its upper 16 bits.
// FALSE when the library or the export is missing; the outputs are then unchanged.
BOOL GetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);
int GetWindowsVersionCode();

// Shell starts with the default verb, no window, no folder, SW_SHOWNORMAL; the shell's result.
LONG_PTR LaunchMediaPlayer();
LONG_PTR LaunchVolumeMixer();
LONG_PTR LaunchSoundControlPanel();
void LaunchSoundRecorder();
