#pragma once
// Device-interface notifications and the mixer of the desktop stand-in, recorded, with the test calls
// that deliver WM_DEVICECHANGE and the mixer's change messages to the windows registered for them.
// There are no mixers unless a test adds one.

#include <string>
#include <vector>

#include "win32/guid.h"
#include "win32/window.h"

// ---- device-interface notifications ----------------------------------------------------------------
constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_WINDOW_HANDLE = 0;

struct DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
};
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
};
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32);

// The class of audio device interfaces {6994AD04-93EF-11D0-A3CC-00A0C9223196}.
inline constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

struct HDEVNOTIFY__ {
  int unused;
};
using HDEVNOTIFY = HDEVNOTIFY__*;
// Window recipients with a device-interface filter only (null with ERROR_INVALID_PARAMETER otherwise).
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

// ---- power ----------------------------------------------------------------------------------------
constexpr WPARAM PBT_APMRESUMESUSPEND = 7;

// ---- mixers ---------------------------------------------------------------------------------------
constexpr UINT MMSYSERR_NOERROR = 0;
constexpr UINT MMSYSERR_BADDEVICEID = 2;
constexpr UINT MMSYSERR_INVALHANDLE = 5;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr UINT MM_MIXM_LINE_CHANGE = 0x3D0;
constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x3D1;

struct HMIXER__ {
  int unused;
};
using HMIXER = HMIXER__*;
struct MIXERCAPSW {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;
  WCHAR szPname[32];
  DWORD fdwSupport;
  DWORD cDestinations;
};
static_assert(sizeof(MIXERCAPSW) == 80);

UINT mixerGetNumDevs();
// `callback` is the window that gets MM_MIXM_* with CALLBACK_WINDOW.
UINT mixerOpen(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
UINT mixerGetDevCapsW(UINT_PTR id, MIXERCAPSW* caps, UINT size);
UINT mixerClose(HMIXER mixer);

namespace wdevices {

struct Registration {
  HWND window;
  GUID interfaceClass;
};
// The device-interface registrations alive now, in order.
std::vector<Registration> Registrations();
// WM_DEVICECHANGE (DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE) with a device-interface record of
// the class and name, sent to each window registered for that class.
void DeliverDeviceChange(bool arrival, const GUID& interfaceClass = KSCATEGORY_AUDIO,
                         const std::u16string& name = u"\\\\?\\USB#VID_E5C3&PID_4C01#Lumet#{6994ad04-93ef-11d0-a3cc-00a0c9223196}");

// A mixer device (its name, at most 31 characters); the mixer calls made so far ("open 0 window",
// "caps 0", "close 0").
void AddMixer(const std::u16string& name);
std::vector<std::string> MixerCalls();
// MM_MIXM_LINE_CHANGE or MM_MIXM_CONTROL_CHANGE posted to the callback window of every open mixer.
void DeliverMixerChange(UINT message);

long LiveNotifications();
void Reset();

}  // namespace wdevices
