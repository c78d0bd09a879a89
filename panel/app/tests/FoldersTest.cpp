/*
 * Checks the folders the application object derives from its program file and the shared data
 * folder, its Vista flag, and the lookup of texts and skin paths. The registry, file system and
 * version are simulated, and a test changes them before InitFolders, which is where the
 * application picks them up. Each case that changes them builds a fresh application afterwards, so
 * no result comes from an earlier one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/PanorelApp.h"
#include "win32/file.h"
#include "win32/registry.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

constexpr const char16_t* kProgramFolder = u"C:\\Program Files\\Varko\\Lumet\\";

bool IsFolder(const std::u16string& path) {
  // INVALID_FILE_ATTRIBUTES has every bit set, so the directory bit alone would make a missing
  // path look like a folder.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(Folders, FromTheProgramFileAndTheSharedDataFolder) {
  // The constructor registers the application, before any folder is known; there is none before
  // it.
  EXPECT_EQ(GetPanorelApp(), nullptr);
  CPanorelApp app;
  EXPECT_EQ(GetPanorelApp(), &app);
  app.InitFolders();
  EXPECT_EQ(app.GetProgramFolder(), kProgramFolder);
  EXPECT_EQ(app.GetSkinFolder(), u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\");
  EXPECT_EQ(app.GetFactoryProfileFolder(), u"C:\\Program Files\\Varko\\Lumet\\profile\\");
  EXPECT_EQ(app.GetDataFolder(), u"C:\\ProgramData\\Panorel\\");
  for (const char16_t* folder : {u"C:\\ProgramData\\Panorel", u"C:\\ProgramData\\Panorel\\Profile",
                                 u"C:\\ProgramData\\Panorel\\EffectPlugins"})
    EXPECT_TRUE(IsFolder(folder)) << wtext::ToUtf8(folder);
  EXPECT_EQ(app.GetTitle(), u"Varko Lumet");
  EXPECT_TRUE(app.IsVistaOrLater());
}

enum class Shell { Set, RemoveValue, RemoveKey };

// The registry value is expanded and "\Panorel\" appended as it stands, so a value ending in a
// backslash yields two in a row. A missing value counts as an empty base. A missing key, an
// unknown variable or a stray percent sign leads to the program folder instead.
TEST(Folders, DataFolderForEveryShellFolderValue) {
  const struct {
    Shell change;
    const char16_t* value;
    std::u16string dataFolder;
  } cases[] = {
      {Shell::Set, u"D:\\Shared", u"D:\\Shared\\Panorel\\"},
      {Shell::Set, u"C:\\ProgramData\\", u"C:\\ProgramData\\\\Panorel\\"},
      {Shell::RemoveValue, nullptr, u"\\Panorel\\"},
      {Shell::RemoveKey, nullptr, std::u16string(kProgramFolder) + u"Panorel\\"},
      {Shell::Set, u"%ProgramData%\\Varko", u"C:\\ProgramData\\Varko\\Panorel\\"},
      {Shell::Set, u"%Nowhere%\\x", std::u16string(kProgramFolder) + u"Panorel\\"},
      {Shell::Set, u"50%", std::u16string(kProgramFolder) + u"Panorel\\"},
  };
  for (const auto& c : cases) {
    // Each case starts from a restored registry; otherwise the key removed by one case would still
    // be missing in the next.
    wreg::Reset();
    if (c.change == Shell::Set) wreg::SetString(wreg::kShellFolders, u"Common AppData", c.value);
    if (c.change == Shell::RemoveValue) wreg::RemoveValue(wreg::kShellFolders, u"Common AppData");
    if (c.change == Shell::RemoveKey) wreg::RemoveKey(wreg::kShellFolders);
    CPanorelApp app;
    app.InitFolders();
    EXPECT_EQ(app.GetDataFolder(), c.dataFolder) << wtext::ToUtf8(c.dataFolder);
    EXPECT_TRUE(IsFolder(app.GetDataFolder() + u"Profile")) << wtext::ToUtf8(c.dataFolder);
  }
  // Checked after the loop, so it covers the paths with a missing value or key too: none may leave
  // a registry key open.
  EXPECT_EQ(wreg::LiveKeys(), 0);
}

TEST(Folders, VistaFlagFromTheReportedVersion) {
  const struct {
    DWORD major, minor;
    BOOL vista;
  } cases[] = {{5, 1, FALSE}, {5, 2, FALSE}, {5, 3, TRUE}, {6, 0, TRUE}, {10, 0, TRUE}, {4, 90, FALSE}};
  for (const auto& c : cases) {
    wsys::SetReportedVersion({VER_PLATFORM_WIN32_NT, c.major, c.minor, 0, u""});
    CPanorelApp app;
    app.InitFolders();
    EXPECT_EQ(app.IsVistaOrLater(), c.vista) << c.major << "." << c.minor;
  }
}

TEST(Folders, FoldersThatCannotBeMadeAreLeftToLaterWrites) {
  // Makes folder creation fail with access denied. InitFolders must still settle on the path,
  // although no folder exists there.
  wfile::FailOperation(wfile::Op::CreateDirectory, ERROR_ACCESS_DENIED, nullptr, -1);
  CPanorelApp app;
  app.InitFolders();
  EXPECT_EQ(app.GetDataFolder(), u"C:\\ProgramData\\Panorel\\");
  EXPECT_FALSE(IsFolder(app.GetDataFolder()));
}

TEST(TextsAndPaths, LocalizeAndResolve) {
  CPanorelApp app;
  app.InitFolders();
  EXPECT_EQ(LocalizeText(u"ml_Main_Title"), u"ml_Main_Title");  // no map yet
  app.SetLanguageText(u"ml_Main_Title", u"ignored: no map");
  EXPECT_EQ(app.GetLanguageText(u"ml_Main_Title"), u"");
  // The language folder exists but holds no files, so the load below fails and still creates the
  // map that the following SetLanguageText calls need.
  std::filesystem::create_directories(std::filesystem::path(wfile::Root()) / "Program Files/Varko/Lumet/lang/en-US");
  ASSERT_FALSE(app.LoadLanguage(u"en-US"));  // a map, still empty
  app.SetLanguageText(u"ml_Main_Title", u"Lumet");
  app.SetLanguageText(u"ml_", u"bare");
  app.SetLanguageText(u"ml_Empty", u"");
  // The prefix is matched with its case, and the bare "ml_" is a key like others. A key that is
  // missing or has an empty text comes back unchanged.
  const struct {
    const char16_t* in;
    const char16_t* out;
  } localized[] = {{u"ml_Main_Title", u"Lumet"}, {u"ml_", u"bare"},         {u"ML_Main_Title", u"ML_Main_Title"},
                   {u"ml_Missing", u"ml_Missing"}, {u"ml_Empty", u"ml_Empty"}, {u"plain", u"plain"}, {u"ml", u"ml"}};
  for (const auto& c : localized) EXPECT_EQ(LocalizeText(c.in), c.out) << wtext::ToUtf8(c.in);
  const std::u16string skin = app.GetSkinFolder();
  // An empty path stays empty and one with a drive stays as it is; the others are appended to the
  // skin folder. A leading backslash does not make a path absolute, so "\x.png" ends up with two
  // backslashes.
  const struct {
    std::u16string in, out;
  } resolved[] = {{u"", u""}, {u"D:\\x.png", u"D:\\x.png"}, {u"Main\\Btn.png", skin + u"Main\\Btn.png"},
                  {u"a", skin + u"a"}, {u"\\x.png", skin + u"\\x.png"}};
  for (const auto& c : resolved) EXPECT_EQ(ResolveSkinPath(c.in), c.out) << wtext::ToUtf8(c.in);
}

}  // namespace
