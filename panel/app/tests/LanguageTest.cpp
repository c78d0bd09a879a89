/*
 * Checks how language files become one map from key to text, which language is taken when the
 * wanted one has no files, which entries of a file count, and how message boxes pass their texts
 * through that same map. The fixture gives each test an application with folders and settings. A
 * test writes its files first, then calls LoadLanguage and reads the map back through Text. The
 * message-box test puts a recorder in place of the real dialogs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestKit.h"
#include "app/PanorelApp.h"
#include "host_files.h"
#include "win32/file.h"
#include "win32/system.h"
#include "win32/text.h"

namespace {

namespace fs = std::filesystem;

using apptest::Dictionary;
using apptest::Entry;

class Languages : public testing::Test {
 protected:
  void SetUp() override {
    // The folders come first, because the settings are built from the data folder. Their language
    // starts from the simulated system locale, which the tests below expect to be en-US.
    app.InitFolders();
    app.SetSettings(std::make_unique<CSettingFile>(app.GetDataFolder()));
  }
  static fs::path LangFolder() { return fs::path(wfile::Root()) / "Program Files" / "Varko" / "Lumet" / "lang"; }
  static void WriteLang(const std::string& code, const std::string& file, const std::string& bytes) {
    apptest::WriteLang(code, file, bytes);
  }
  // A language with its common file and a second file of its own.
  static void WriteLanguage(const std::string& code, const std::string& description) {
    // LanguageName must precede LanguageDescription: the description is stored under the name read
    // last, so "Deutsch" ends up under the key "de-DE".
    WriteLang(code, "common.xaml",
              Dictionary(Entry("LanguageName", code) + Entry("LanguageDescription", description) +
                         Entry("ml_Main_Title", "Title " + code)));
    // The code is part of the key, so a test can tell whose second file was read.
    WriteLang(code, "main.xaml", Dictionary(Entry("ml_Only_" + code, "own text")));
  }
  std::u16string Text(const char16_t* key) const { return app.GetLanguageText(key); }

  CPanorelApp app;
};

TEST_F(Languages, OwnLanguageAfterEveryCommonFile) {
  // de-DE sorts before the other two on purpose: if the files were simply read in folder order,
  // the title of fr-FR would win.
  WriteLanguage("de-DE", "Deutsch");
  WriteLanguage("en-US", "English");
  // The literal is split because a hex escape takes in all the hex digits that follow, and the "a"
  // of "ais" is one.
  WriteLanguage("fr-FR", "Fran\xC3\xA7" "ais");
  ASSERT_TRUE(app.LoadLanguage(u"de-DE"));
  EXPECT_EQ(app.GetLanguageName(), u"de-DE");  // the own common file is read last
  EXPECT_EQ(Text(u"ml_Main_Title"), u"Title de-DE");
  EXPECT_EQ(Text(u"LanguageName"), u"de-DE");
  EXPECT_EQ(Text(u"en-US"), u"English");  // every common file names its language
  EXPECT_EQ(Text(u"fr-FR"), u"Fran\u00E7ais");
  EXPECT_EQ(Text(u"ml_Only_de-DE"), u"own text");
  EXPECT_EQ(Text(u"ml_Only_en-US"), u"");  // other files of other languages are not read
  // The description is filed under the language's code, not under its own key.
  EXPECT_EQ(Text(u"LanguageDescription"), u"");
  EXPECT_EQ(app.GetSettings()->MultiLanguage, u"en-US");  // a found language is not written back
  // The lookup also works backwards, from a text to its key, and gives an empty string for an
  // unknown text.
  EXPECT_EQ(app.GetLanguageKey(u"own text"), u"ml_Only_de-DE");
  EXPECT_EQ(app.GetLanguageKey(u"nothing"), u"");
  // The folder searches made by the load must all be closed again.
  EXPECT_EQ(wfile::LiveFindHandles(), 0);
}

TEST_F(Languages, FallbackToTheFirstCodeWithFilesIsWrittenToTheSettings) {
  WriteLanguage("fr-FR", "Fran\xC3\xA7" "ais");
  WriteLanguage("ru-RU", "Russian");
  // Besides a language without files, these are codes that are no plain folder name. Joined to the
  // language folder as they stand, some, such as "..\fr-FR" or "fr-FR\", could reach files; each
  // must lead to the fallback, which stores the clean code.
  const std::u16string missing[] = {u"ja-JP", u"..\\fr-FR", u"fr-FR\\..", u"*", u"", u"fr-FR\\", u"c:", u"con"};
  for (const std::u16string& code : missing) {
    // The marker makes each round prove its own write; otherwise the fr-FR left by the round
    // before would satisfy the check.
    app.GetSettings()->MultiLanguage = u"unchanged";
    ASSERT_TRUE(app.LoadLanguage(code)) << wtext::ToUtf8(code);
    EXPECT_EQ(app.GetSettings()->MultiLanguage, u"fr-FR") << wtext::ToUtf8(code);
    EXPECT_EQ(Text(u"ml_Main_Title"), u"Title fr-FR");
    EXPECT_EQ(Text(u"ml_Only_fr-FR"), u"own text");
  }
}

TEST_F(Languages, NoFilesAtAll) {
  fs::create_directories(LangFolder() / "en-US");
  WriteLang("en-US", "readme.txt", "not a language file");
  app.SetLanguageText(u"ignored", u"no map yet");
  // A folder with only a text file counts as having no language. The load fails but leaves an
  // empty map, and the setting keeps its value.
  EXPECT_FALSE(app.LoadLanguage(u"en-US"));
  EXPECT_TRUE(app.HasLanguageMap());
  EXPECT_EQ(app.GetLanguageEntryCount(), 0u);
  EXPECT_EQ(app.GetSettings()->MultiLanguage, u"en-US");
}

TEST_F(Languages, WhichEntriesCount) {
  // An entry counts only as a sys:String directly below the root, with x:Key in exactly that case
  // as its first attribute. Each entry from ml_A to ml_G except ml_F breaks one of these
  // conditions or has no text.
  WriteLang("en-US", "common.xaml",
            Dictionary(Entry("LanguageDescription", "before any name") + Entry("LanguageName", "en-US") +
                       "  <sys:String Key=\"ml_A\">wrong attribute</sys:String>\n"
                       "  <sys:String x:key=\"ml_B\">wrong case</sys:String>\n"
                       "  <sys:String Other=\"1\" x:Key=\"ml_C\">key not first</sys:String>\n"
                       "  <String x:Key=\"ml_D\">other element</String>\n"
                       "  <sys:String x:Key=\"\">empty key</sys:String>\n"
                       "  <sys:String x:Key=\"ml_E\"></sys:String>\n"
                       "  <sys:String x:Key=\"ml_F\">  spaced &amp; kept  </sys:String>\n"
                       "  <Group><sys:String x:Key=\"ml_G\">deeper</sys:String></Group>\n" +
                       Entry("ml_F", "later wins") + Entry("LanguageDescription", "English")));
  // The closing tag does not match, so nothing from this file may arrive, but the load goes on and
  // extra.xaml is still read.
  WriteLang("en-US", "broken.xaml", "<ResourceDictionary><sys:String x:Key=\"ml_H\">x</sys:Strin></ResourceDictionary>");
  WriteLang("en-US", "extra.xaml", Dictionary(Entry("ml_I", "extra")));
  // A folder whose name ends like a language file must not be taken for one.
  fs::create_directories(LangFolder() / "en-US" / "folder.xaml");
  WriteLang("en-US", ".hidden.xaml", Dictionary(Entry("ml_J", "hidden")));
  ASSERT_TRUE(app.LoadLanguage(u"en-US"));
  // No name had been read when the first description came, so it was filed under the empty key.
  // The later entry with an empty key is skipped, or its text would stand here.
  EXPECT_EQ(Text(u""), u"before any name");
  EXPECT_EQ(Text(u"en-US"), u"English");
  EXPECT_EQ(Text(u"ml_F"), u"later wins");
  EXPECT_EQ(Text(u"ml_I"), u"extra");
  for (const char16_t* absent : {u"ml_A", u"ml_B", u"ml_C", u"ml_D", u"ml_E", u"ml_G", u"ml_H", u"ml_J"})
    EXPECT_EQ(Text(absent), u"") << wtext::ToUtf8(absent);
}

// The message-box seam: records each dialog and can call back into the application.
struct Dialogs {
  struct Run {
    int templateId;
    std::u16string path, text, title, type;
  };
  std::vector<Run> runs;
  std::function<void()> during;
  int answer = IDOK;
};

TEST_F(Languages, MessageBoxesWriteTheirTextsAndGuardAgainstReentrance) {
  WriteLang("en-US", "common.xaml",
            Dictionary(Entry("LanguageName", "en-US") + Entry("ml_Main_Info", "Lumet") +
                       Entry("ml_Main_DeviceNotExist", "No headset") + Entry("ml_Main_DeviceJackEmpty", "Plug it in")));
  ASSERT_TRUE(app.LoadLanguage(u"en-US"));
  Dialogs dialogs;
  // The runner receives only a template, a window and a markup path. The texts are read from the
  // map at this moment, which shows that they were stored there before the dialog opened.
  app.SetDialogRunner([&](int templateId, HWND, const std::u16string& path) {
    dialogs.runs.push_back({templateId, path, app.GetLanguageText(u"Message_Text"), app.GetLanguageText(u"Message_Title"),
                            app.GetLanguageText(u"Message_Type")});
    // The run is recorded before the callback, so an outer box stands ahead of those opened from
    // within it.
    if (dialogs.during) dialogs.during();
    return dialogs.answer;
  });
  dialogs.answer = IDYES;
  EXPECT_EQ(app.ShowMessageBox(nullptr, u"Delete?", u"Profiles", MB_YESNO | MB_ICONWARNING), IDYES);
  dialogs.during = [&] {
    app.ShowDeviceNotExistMessage();   // a second event while the box is open: nothing
    app.ShowDeviceJackEmptyMessage();  // another box may open
  };
  // Opens two boxes. The callback's repeat of this message is refused, while the jack message
  // opens and runs the callback again; by then both are open, so both calls are refused and the
  // nesting ends.
  app.ShowDeviceNotExistMessage();
  dialogs.during = nullptr;
  app.ShowNahimicMissingMessage();
  app.ShowENCPromptDialog();
  const std::u16string skin = u"C:\\Program Files\\Varko\\Lumet\\Skin\\Panorel\\";
  // One question, two boxes from the nested call, then one each from the last two calls.
  ASSERT_EQ(dialogs.runs.size(), 5u);
  // The type is the flag value as decimal text: MB_YESNO is 4 and MB_ICONWARNING 48, together 52;
  // an error icon with a single OK button is 16. The last row repeats the texts of the box before
  // it, since the prompt leaves those map entries as they were.
  const Dialogs::Run expected[] = {
      {200, skin + u"DialogMessageBox.zml", u"Delete?", u"Profiles", u"52"},
      {200, skin + u"DialogMessageBox.zml", u"No headset", u"Lumet", u"16"},
      {200, skin + u"DialogMessageBox.zml", u"Plug it in", u"Lumet", u"16"},
      {200, skin + u"DialogMessageBox.zml", u"Can't find Nahimic CPL.", u"Lumet", u"16"},
      {201, skin + u"Dialog_ENCPromptMsg.zml", u"Can't find Nahimic CPL.", u"Lumet", u"16"},
  };
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(dialogs.runs[i].templateId, expected[i].templateId) << i;
    EXPECT_EQ(dialogs.runs[i].path, expected[i].path) << i;
    EXPECT_EQ(dialogs.runs[i].text, expected[i].text) << i;
    EXPECT_EQ(dialogs.runs[i].title, expected[i].title) << i;
    EXPECT_EQ(dialogs.runs[i].type, expected[i].type) << i;
  }
  app.ShowDeviceNotExistMessage();  // the guard was cleared when the box closed
  EXPECT_EQ(dialogs.runs.size(), 6u);
  app.SetDialogRunner(nullptr);
  // Without a runner no box can open, and the caller gets the answer of a cancelled one.
  EXPECT_EQ(app.ShowMessageBox(nullptr, u"x", u"y", MB_OK), IDCANCEL);
}

TEST_F(Languages, ShippedLanguageFilesLoadEveryCulture) {
  // The copy does not create missing parent folders, so the target is made first and receives the
  // contents of the source.
  fs::create_directories(LangFolder());
  fs::copy(CORVANE_LANG_DIR, LangFolder(), fs::copy_options::recursive);
  for (const char16_t* code : kCultureCodes) {
    ASSERT_TRUE(app.LoadLanguage(code)) << wtext::ToUtf8(code);
    EXPECT_EQ(app.GetLanguageName(), code);
    // Whichever language is loaded, each culture's description must be there, because the common
    // files of all languages are read.
    for (const char16_t* other : kCultureCodes) EXPECT_NE(Text(other), u"") << wtext::ToUtf8(other);
  }
  ASSERT_TRUE(app.LoadLanguage(u"en-US"));
  for (const char16_t* key : {u"ml_Main_Title", u"ml_Main_Info", u"ml_Main_DeviceNotExist", u"ml_Main_DeviceJackEmpty"})
    EXPECT_NE(Text(key), u"") << wtext::ToUtf8(key);
  EXPECT_EQ(Text(u"en-US"), u"English");
}

}  // namespace
