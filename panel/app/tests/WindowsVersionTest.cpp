#include <gtest/gtest.h>

#include <string>

#include "app/PanorelApp.h"
#include "app/WindowsVersion.h"
#include "win32/module.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

constexpr DWORD k9x = VER_PLATFORM_WIN32_WINDOWS;
constexpr DWORD kNt = VER_PLATFORM_WIN32_NT;

TEST(WindowsVersion, EveryRowOfTheTableAndTheToolsItPicks) {
  CPanorelApp app;
  app.InitFolders();
  // The comparison is exact, so the mixed separators in "\\/" are part of the expected path.
  const std::u16string ownRecorder = u"C:\\Program Files\\Varko\\Lumet\\/SoundRecorder/Recorder.exe";
  // The real numbers decide the code in the rows that report 6.2: with real 10.0 the code is 12,
  // with 6.3 it is 11, and with 11.0 or no numbers it falls to 7. Elsewhere a real 10.0 must not
  // matter, so a reported 5.1 still gives 6.
  const struct {
    wsys::Version reported;
    DWORD realMajor, realMinor;  // 0, 0: no "RtlGetNtVersionNumbers"
    int code;
    const char16_t* mixer;
    std::u16string recorder;
  } rows[] = {
      {{k9x, 4, 0, 950, u""}, 10, 0, 0, u"sndvol32.exe", u"sndrec32.exe"},
      {{k9x, 4, 10, 1998, u""}, 10, 0, 1, u"sndvol32.exe", u"sndrec32.exe"},
      {{k9x, 4, 10, 1998, u" B"}, 10, 0, 1, u"sndvol32.exe", u"sndrec32.exe"},
      {{k9x, 4, 10, 2222, u" A "}, 10, 0, 2, u"sndvol32.exe", u"sndrec32.exe"},
      {{k9x, 4, 90, 3000, u""}, 10, 0, 3, u"sndvol32.exe", u"sndrec32.exe"},
      {{k9x, 4, 20, 0, u""}, 10, 0, 20, u"sndvol32.exe", u"sndrec32.exe"},
      {{k9x, 5, 0, 0, u""}, 10, 0, 20, u"sndvol32.exe", u"sndrec32.exe"},
      {{kNt, 3, 51, 0, u""}, 10, 0, 4, u"sndvol32.exe", u"sndrec32.exe"},
      {{kNt, 4, 0, 1381, u""}, 10, 0, 4, u"sndvol32.exe", u"sndrec32.exe"},
      {{kNt, 5, 0, 2195, u""}, 10, 0, 5, u"sndvol32.exe", u"sndrec32.exe"},
      {{kNt, 5, 1, 2600, u""}, 10, 0, 6, u"sndvol32.exe", u"sndrec32.exe"},
      {{kNt, 5, 2, 3790, u""}, 10, 0, 6, u"sndvol32.exe", u"sndrec32.exe"},
      {{kNt, 6, 0, 6000, u""}, 10, 0, 7, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 1, 7601, u""}, 10, 0, 9, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 2, 9200, u""}, 6, 2, 10, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 2, 9200, u""}, 6, 3, 11, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 2, 9200, u""}, 10, 0, 12, u"sndvol.exe", ownRecorder},
      {{kNt, 6, 2, 9200, u""}, 11, 0, 7, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 2, 9200, u""}, 0, 0, 7, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 3, 9600, u""}, 10, 0, 7, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 6, 4, 0, u""}, 10, 0, 7, u"sndvol.exe", u"SoundRecorder.exe"},
      {{kNt, 10, 0, 19045, u""}, 10, 0, 20, u"sndvol32.exe", u"sndrec32.exe"},
      {{3, 10, 0, 0, u""}, 10, 0, 20, u"sndvol32.exe", u"sndrec32.exe"},
  };
  for (const auto& row : rows) {
    // Without both resets a hidden export or the launches of the row before would carry over, and
    // the count of two calls below would not hold.
    wsys::Reset();
    wmod::Reset();
    wsys::SetReportedVersion(row.reported);
    // The build is given with its top four bits set, so a code that depended on the raw build
    // would show up here.
    if (row.realMajor == 0) wmod::HideExport(u"ntdll.dll", "RtlGetNtVersionNumbers");
    else wsys::SetRealVersion(row.realMajor, row.realMinor, 0xF0000000u | 1234u);
    const std::string label = std::to_string(row.reported.platform) + ":" + std::to_string(row.reported.major) + "." +
                              std::to_string(row.reported.minor) + " real " + std::to_string(row.realMajor) + "." +
                              std::to_string(row.realMinor);
    // The mixer is launched before the recorder, which is why calls[0] and calls[1] are matched in
    // that order below.
    EXPECT_EQ(GetWindowsVersionCode(), row.code) << label;
    LaunchVolumeMixer();
    LaunchSoundRecorder();
    const auto calls = wsys::ShellCalls();
    ASSERT_EQ(calls.size(), 2u) << label;
    EXPECT_EQ(calls[0].file, row.mixer) << label;
    EXPECT_EQ(calls[1].file, row.recorder) << label;
    // The module taken for the version lookup must be released again, also when the export is
    // hidden.
    EXPECT_EQ(wmod::LiveReferences(), 0);
  }
}

TEST(WindowsVersion, RealNumbersDropTheBuildsUpperBitsAndStayWhenMissing) {
  // The start values differ from the expected ones, so the checks on major and build pass only if
  // the call wrote them.
  DWORD major = 1, minor = 2, build = 3;
  ASSERT_TRUE(GetNtVersionNumbers(&major, &minor, &build));
  EXPECT_EQ(major, 10u);
  EXPECT_EQ(build, 19045u);
  // Pass 0 fails the load of the module itself; pass 1 loads it but finds no export. Both must
  // return false and leave 1 + 2 + 3 = 6 in place.
  for (int fault = 0; fault < 2; ++fault) {
    wmod::Reset();
    if (fault == 0) wmod::FailLoad(u"ntdll.dll");
    else wmod::HideExport(u"ntdll.dll", "RtlGetNtVersionNumbers");
    major = 1, minor = 2, build = 3;
    EXPECT_FALSE(GetNtVersionNumbers(&major, &minor, &build));
    EXPECT_EQ(major + minor + build, 6u);
  }
  EXPECT_EQ(wmod::LiveReferences(), 0);
}

TEST(SoundTools, EveryLaunchIsAShellOpenShownNormally) {
  // Shell results above 32 mean success. With 2 the first player has failed, so mplayer2.exe is
  // tried and its result, 42, is returned; 33 is returned at once.
  wsys::SetShellResult(u"wmplayer.exe", 2);
  EXPECT_EQ(LaunchMediaPlayer(), 42);
  wsys::SetShellResult(u"wmplayer.exe", 33);
  EXPECT_EQ(LaunchMediaPlayer(), 33);
  wsys::SetShellResult(u"control.exe", 5);
  EXPECT_EQ(LaunchSoundControlPanel(), 5);
  const auto calls = wsys::ShellCalls();
  // Three launches leave four records, because the first media player call also recorded its
  // fallback.
  const std::u16string files[] = {u"wmplayer.exe", u"mplayer2.exe", u"wmplayer.exe", u"control.exe"};
  ASSERT_EQ(calls.size(), 4u);
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].file, files[i]);
    EXPECT_EQ(calls[i].verb, u"");
    EXPECT_EQ(calls[i].directory, u"");
    EXPECT_EQ(calls[i].window, nullptr);
    EXPECT_EQ(calls[i].show, SW_SHOWNORMAL);
    // Only the control panel launch, at index 3, carries a parameter.
    EXPECT_EQ(calls[i].parameters, i == 3 ? u"mmsys.cpl" : u"");
  }
}

}  // namespace
