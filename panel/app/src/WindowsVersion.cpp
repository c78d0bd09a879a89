/*
 * Turns the reported Windows version into a single code and uses that code to start the sound
 * tools under the names they have on that system. The version comes from GetVersionExW; a reported
 * 6.2 is settled by asking ntdll for the real numbers. The launchers hand back the shell's result,
 * except the one for the recorder, which drops it.
 */
#include "app/WindowsVersion.h"

#include "app/PanorelApp.h"
#include "panel/Format.h"
#include "win32/module.h"
#include "win32/system.h"

namespace {

constexpr LONG_PTR kLaunchFailureLimit = 32;  // shell results up to this value are failures
// ntdll sets flag bits in the upper half of the build number: 0xF0004A61 becomes 0x4A61, build
// 19041.
constexpr DWORD kBuildMask = 0x0000FFFF;

LONG_PTR Launch(const char16_t* file, const char16_t* parameters = nullptr) {
  return reinterpret_cast<LONG_PTR>(ShellExecuteW(nullptr, nullptr, file, parameters, nullptr, SW_SHOWNORMAL));
}

int Windows9xCode(const OSVERSIONINFOW& v) {
  if (v.dwMajorVersion != 4) return kWindowsOther;
  if (v.dwMinorVersion == 0) return kWindows95;
  if (v.dwMinorVersion == 90) return kWindowsMe;
  if (v.dwMinorVersion != 10) return kWindowsOther;
  // The second character counts only if the first is not the terminator.
  const bool secondEdition = v.szCSDVersion[0] != 0 && v.szCSDVersion[1] == u'A';
  return secondEdition ? kWindows98SE : kWindows98;
}

// Windows 8 and later report 6.2 to a program without a manifest; the real numbers tell them apart.
int Reported62Code() {
  DWORD major = 0, minor = 0, build = 0;
  // Without the real numbers the answer is the Vista code, which still makes the launchers choose
  // the newer programs.
  if (!GetNtVersionNumbers(&major, &minor, &build)) return kWindowsVista;
  if (major == 6 && minor == 2) return kWindows8;
  if (major == 6 && minor == 3) return kWindows81;
  if (major == 10 && minor == 0) return kWindows10;
  return kWindowsVista;
}

int WindowsNtCode(const OSVERSIONINFOW& v) {
  if (v.dwMajorVersion <= 4) return kWindowsNT4;
  if (v.dwMajorVersion == 5) return v.dwMinorVersion == 0 ? kWindows2000 : kWindowsXP;
  if (v.dwMajorVersion != 6) return kWindowsOther;
  if (v.dwMinorVersion == 1) return kWindows7;
  if (v.dwMinorVersion == 2) return Reported62Code();
  return kWindowsVista;
}

// Relies on the numeric order of the codes: whatever lies from kWindows7 to kWindows10 counts as
// newer. Vista is tested by itself and need not adjoin them.
bool IsVistaFamily(int code) { return code == kWindowsVista || (code >= kWindows7 && code <= kWindows10); }

}  // namespace

// On FALSE the outputs are left untouched. The function pointer is called before FreeLibrary;
// afterwards it is only compared with null.
BOOL GetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build) {
  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  if (ntdll == nullptr) return FALSE;
  using Numbers = void (*)(DWORD*, DWORD*, DWORD*);
  const auto numbers = wmod::As<Numbers>(GetProcAddress(ntdll, "RtlGetNtVersionNumbers"));
  if (numbers != nullptr) {
    numbers(major, minor, build);
    if (build != nullptr) *build &= kBuildMask;
  }
  FreeLibrary(ntdll);
  return numbers != nullptr ? TRUE : FALSE;
}

int GetWindowsVersionCode() {
  OSVERSIONINFOW version{};
  // GetVersionExW reads the size to learn which structure it was given, so it must be set before
  // the call.
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return kWindowsOther;
  if (version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return Windows9xCode(version);
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) return WindowsNtCode(version);
  return kWindowsOther;
}

LONG_PTR LaunchMediaPlayer() {
  const LONG_PTR result = Launch(u"wmplayer.exe");
  // A result of 2, file not found, leads to the second player; that attempt's result is returned
  // even if it fails too.
  return result > kLaunchFailureLimit ? result : Launch(u"mplayer2.exe");
}

LONG_PTR LaunchVolumeMixer() { return Launch(IsVistaFamily(GetWindowsVersionCode()) ? u"sndvol.exe" : u"sndvol32.exe"); }

LONG_PTR LaunchSoundControlPanel() { return Launch(u"control.exe", u"mmsys.cpl"); }

void LaunchSoundRecorder() {
  const int code = GetWindowsVersionCode();
  if (code == kWindows10) {
    const CPanorelApp* app = GetPanorelApp();
    std::u16string path;
    FormatString(path, u"%s/SoundRecorder/Recorder.exe", app != nullptr ? app->GetProgramFolder() : std::u16string());
    Launch(path.c_str());
  } else {
    Launch(IsVistaFamily(code) ? u"SoundRecorder.exe" : u"sndrec32.exe");
  }
}
