// The desktop's settings (screen, work area, keyboard and mouse parameters), system metrics, the
// default input-method handling, and the window layer's live objects and reset.

#include <algorithm>
#include <string>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "handles.h"
#include "win32/clipboard.h"
#include "win32/devices.h"
#include "win32/icon.h"
#include "win32/oleacc.h"
#include "win32/shell.h"
#include "win32/sync.h"

namespace {

using winternal::Guard;
using winternal::TheDesktop;

// Keeps one set of desktop settings and answers the system queries from it, under the desktop
// lock. The setters in wwin change what GetSystemMetrics, SystemParametersInfoW and the caret and
// double-click queries return from then on. Input-method results pass through DefaultImeHandling,
// which posts them back to the window's queue in two stages. LiveReport and Reset serve the end of
// a run: the first lists what is still alive, the second clears the layers and restores the
// default settings.
constexpr int kDefaultScreenWidth = 1920;
constexpr int kDefaultScreenHeight = 1080;
constexpr int kTaskBarHeight = 40;
constexpr int kIconSize = 32;
constexpr int kSmallIconSize = 16;

struct Settings {
  int screenWidth = kDefaultScreenWidth;
  int screenHeight = kDefaultScreenHeight;
  // The task bar takes the bottom strip, so the default area ends at 1080 - 40 = 1040.
  RECT workArea{0, 0, kDefaultScreenWidth, kDefaultScreenHeight - kTaskBarHeight};
  wwin::Parameters parameters;
};

// Desktop lock held.
Settings& Current() {
  static Settings settings;
  return settings;
}

// A zero count adds nothing, so a report with nothing left alive is an empty string; two windows
// add the line "2 window(s)".
void Count(std::string* report, long count, const char* what) {
  if (count != 0) *report += std::to_string(count) + " " + what + "\n";
}

// The system's fonts: the user-interface face, 12 pixels high, regular weight.
constexpr const char16_t* kSystemFontFace = u"Segoe UI";
// Negative, as LOGFONT measures character height that way; a positive value would mean the cell
// height.
constexpr LONG kSystemFontHeight = -12;
constexpr int kCaptionHeight = 23;
constexpr int kBorderWidth = 1;
constexpr int kScrollSize = 17;
constexpr int kMenuHeight = 19;

NONCLIENTMETRICSW NonClientMetrics() {
  LOGFONTW font{};
  font.lfHeight = kSystemFontHeight;
  font.lfWeight = FW_NORMAL;
  // Copies the 8 characters without a terminator; the zero-initialised font supplies it.
  std::copy_n(kSystemFontFace, std::char_traits<char16_t>::length(kSystemFontFace), font.lfFaceName);
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  m.iBorderWidth = kBorderWidth;
  m.iScrollWidth = m.iScrollHeight = kScrollSize;
  m.iCaptionWidth = m.iCaptionHeight = kCaptionHeight;
  m.iSmCaptionWidth = m.iSmCaptionHeight = kCaptionHeight;
  m.iMenuWidth = m.iMenuHeight = kMenuHeight;
  m.lfCaptionFont = m.lfSmCaptionFont = m.lfMenuFont = m.lfStatusFont = m.lfMessageFont = font;
  return m;
}

// Takes the desktop lock itself, which is not recursive, so callers must not hold it. The message
// goes to the queue of the window's own thread, whichever thread calls, and is dropped when the
// window is gone.
void PostToSelf(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Guard guard(TheDesktop().lock);
  const winternal::Window* w = winternal::FindWindow(window);
  if (w == nullptr) return;
  winternal::PostLocked(winternal::QueueOf(w->thread),
                        MSG{window, message, wParam, lParam, winternal::MessageTime(), TheDesktop().cursorPos});
}

}  // namespace

namespace winternal {

// Takes no lock: the caller must hold the desktop lock while the copy is made.
wwin::Parameters CurrentParameters() { return Current().parameters; }

// An input-method result becomes WM_IME_CHAR per character, and each of those WM_CHAR.
bool DefaultImeHandling(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  // Second stage: the character comes back from the queue as WM_IME_CHAR and is posted on as
  // WM_CHAR with the same parameters.
  if (message == WM_IME_CHAR) {
    PostToSelf(window, WM_CHAR, wParam, lParam);
    return true;
  }
  // Composition messages without a result string are left to the caller, as is every other
  // message.
  if (message != WM_IME_COMPOSITION || !(lParam & GCS_RESULTSTR)) return false;
  std::u16string text;
  {
    // The text is copied in its own scope because PostToSelf below locks the same mutex and would
    // deadlock.
    Guard guard(TheDesktop().lock);
    const Window* w = FindWindow(window);
    if (w == nullptr) return true;
    text = QueueOf(w->thread).imeResult;
  }
  // One message per UTF-16 unit, so a character outside the basic plane arrives as two. The 1 is
  // the repeat count, which is carried on into WM_CHAR.
  for (char16_t c : text) PostToSelf(window, WM_IME_CHAR, c, 1);
  return true;
}

}  // namespace winternal

int GetSystemMetrics(int index) {
  Guard guard(TheDesktop().lock);
  const Settings& s = Current();
  switch (index) {
    case SM_CXSCREEN: return s.screenWidth;
    case SM_CYSCREEN: return s.screenHeight;
    case SM_CXDOUBLECLK: return s.parameters.doubleClickWidth;
    case SM_CYDOUBLECLK: return s.parameters.doubleClickHeight;
    case SM_CXDRAG:
    // The metric spans both sides of the press point: a threshold of 4 gives 8.
    case SM_CYDRAG: return 2 * s.parameters.dragThreshold;
    case SM_CXICON:
    case SM_CYICON: return kIconSize;
    case SM_CXSMICON:
    case SM_CYSMICON: return kSmallIconSize;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* out, UINT) {
  // Checked before the switch, since each supported action writes through the pointer. The caller
  // must supply the type the action writes, as nothing but the metrics case checks a size.
  if (out == nullptr) return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
  Guard guard(TheDesktop().lock);
  const Settings& s = Current();
  switch (action) {
    case SPI_GETKEYBOARDDELAY: *static_cast<DWORD*>(out) = s.parameters.keyboardDelay; return TRUE;
    case SPI_GETKEYBOARDSPEED: *static_cast<DWORD*>(out) = s.parameters.keyboardSpeed; return TRUE;
    case SPI_GETWORKAREA: *static_cast<RECT*>(out) = s.workArea; return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* metrics = static_cast<NONCLIENTMETRICSW*>(out);
      // Both the argument and the structure's own cbSize must match before anything is written, so
      // a refused call leaves the caller's structure as it was. The nonClientMetricsFail setting
      // forces that refusal even for a correct call.
      if (s.parameters.nonClientMetricsFail || param != sizeof(NONCLIENTMETRICSW) ||
          metrics->cbSize != sizeof(NONCLIENTMETRICSW))
        return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
      *metrics = NonClientMetrics();
      return TRUE;
    }
    default: return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
  }
}

UINT GetCaretBlinkTime() {
  Guard guard(TheDesktop().lock);
  return Current().parameters.caretBlinkMs;
}

UINT GetDoubleClickTime() {
  Guard guard(TheDesktop().lock);
  return Current().parameters.doubleClickMs;
}

namespace wwin {

// The work area does not follow the new size; SetWorkArea sets it separately.
void SetScreenSize(int width, int height) {
  Guard guard(TheDesktop().lock);
  Current().screenWidth = width;
  Current().screenHeight = height;
}

void SetWorkArea(const RECT& area) {
  Guard guard(TheDesktop().lock);
  Current().workArea = area;
}

void SetParameters(const Parameters& parameters) {
  Guard guard(TheDesktop().lock);
  Current().parameters = parameters;
  // Clamped under the same lock as the assignment, so no reader sees the raw value; -3 becomes 0.
  Current().parameters.dragThreshold = std::clamp(parameters.dragThreshold, 0, kMaxDragThreshold);
}

void SetDragThreshold(int pixels) {
  Guard guard(TheDesktop().lock);
  Current().parameters.dragThreshold = std::clamp(pixels, 0, kMaxDragThreshold);
}

// Must be called without the desktop lock, which LiveGlobalBlocks takes. The counts are read one
// after another, so threads still running can change them in between.
std::string LiveReport() {
  std::string report;
  Count(&report, LiveWindows(), "window(s)");
  Count(&report, LiveTimers(), "timer(s)");
  Count(&report, winternal::LiveThreads(), "thread(s) still running");
  Count(&report, winternal::EndedThreadsNoted(), "ended thread(s) noted");
  Count(&report, winternal::LiveSyncObjects(), "event or thread handle(s)");
  Count(&report, winternal::LiveCriticalSections(), "critical section(s)");
  Count(&report, winternal::LiveGlobalBlocks(), "global memory block(s)");
  Count(&report, winternal::LiveHandles(winternal::HandleKind::Cursor), "cursor(s)");
  Count(&report, wicon::LiveIcons(), "icon(s)");
  Count(&report, wdevices::LiveNotifications(), "device notification(s)");
  Count(&report, woleacc::LiveObjects(), "accessible object(s)");
  Count(&report, woleacc::LiveStrings(), "accessible string(s)");
  return report;
}

// The layers are reset before the settings, and the desktop lock is taken only for the last step:
// ResetClipboard locks it too and would deadlock under an outer guard.
void Reset() {
  winternal::ResetPeers();
  wshell::Reset();
  wdevices::Reset();
  wicon::Reset();
  winternal::ResetMultimediaTimers();
  winternal::ResetWindows();
  winternal::ResetSync();
  winternal::ResetClipboard();
  sysclock::SetMode(sysclock::Mode::Real);
  Guard guard(TheDesktop().lock);
  Current() = Settings();
}

}  // namespace wwin
