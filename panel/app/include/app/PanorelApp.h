#pragma once
// CPanorelApp: the control panel's application object. This part holds the program's folders and
// title, the settings record, the language map with its lookups, and the skinned message boxes.
// Exactly one object lives at a time; GetPanorelApp finds it.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/SettingFile.h"
#include "panel/Texts.h"
#include "win32/file.h"
#include "win32/types.h"
#include "xml/ProfileParser.h"

// The culture codes of the language folders, in their fixed order (the fallback and loading order).
inline constexpr std::array<const char16_t*, 17> kCultureCodes = {
    u"da-DK", u"de-DE", u"en-US", u"es-ES", u"fr-FR", u"id-ID", u"it-IT", u"ja-JP", u"ko-KR",
    u"nl-NL", u"pt-PT", u"ru-RU", u"sv-SE", u"th-TH", u"tr-TR", u"zh-CN", u"zh-TW"};

class CPanorelApp : public IProfileParserListener, public ITextSource {
 public:
  static constexpr const char16_t* kDefaultTitle = u"Varko Lumet";
  static constexpr int kMessageBoxTemplate = 200;
  static constexpr int kDialogTemplate = 201;

  // Runs a modal markup dialog (template, parent, markup path) and returns its end code. Until the
  // markup-backed dialog exists the application takes the runner from outside; without one a dialog
  // cancels at once (IDCANCEL), as one whose markup cannot be loaded does.
  using DialogRunner = std::function<int(int templateId, HWND parent, const std::u16string& markupPath)>;

  CPanorelApp();
  ~CPanorelApp() override;
  CPanorelApp(const CPanorelApp&) = delete;
  CPanorelApp& operator=(const CPanorelApp&) = delete;

  // Fills the four folders and the Vista flag and creates the data folders.
  void InitFolders();
  const std::u16string& GetProgramFolder() const { return m_ProgramFolder; }
  const std::u16string& GetSkinFolder() const { return m_SkinFolder; }
  const std::u16string& GetDataFolder() const { return m_DataFolder; }
  const std::u16string& GetFactoryProfileFolder() const { return m_FactoryProfileFolder; }
  std::u16string GetTitle() const { return m_Title; }
  BOOL IsVistaOrLater() const { return m_Vista; }

  // The settings record (owned); null until set.
  CSettingFile* GetSettings() const { return m_Settings.get(); }
  void SetSettings(std::unique_ptr<CSettingFile> settings) { m_Settings = std::move(settings); }

  // (Re)fills the language map from "<program>lang\<code>\*.xaml" with the fallbacks; TRUE when the
  // map is not empty. A code that is not a plain folder name counts as a missing language.
  BOOL LoadLanguage(const std::u16string& code);
  std::u16string GetLanguageText(const std::u16string& key) const;
  std::u16string GetLanguageKey(const std::u16string& text) const;
  void SetLanguageText(const std::u16string& key, const std::u16string& text);
  const std::u16string& GetLanguageName() const { return m_LanguageName; }
  bool HasLanguageMap() const { return m_LanguageMap != nullptr; }
  std::size_t GetLanguageEntryCount() const { return m_LanguageMap ? m_LanguageMap->size() : 0; }

  // IProfileParserListener: the language files' elements and texts.
  IXmlObject* CreateObject(const std::u16string& name) override;
  void OnLoaded(IXmlObject* root) override;
  void OnError(const std::u16string& message) override;

  // ITextSource: the application is the panel's text source while it lives (LocalizeText,
  // ResolveSkinPath).
  std::u16string LanguageText(const std::u16string& key) const override { return GetLanguageText(key); }
  std::u16string SkinFolder() const override { return m_SkinFolder; }

  void SetDialogRunner(DialogRunner runner) { m_DialogRunner = std::move(runner); }
  int ShowMessageBox(HWND parent, const std::u16string& text, const std::u16string& title, UINT type);
  void ShowDeviceNotExistMessage();
  void ShowDeviceJackEmptyMessage();
  void ShowNahimicMissingMessage();
  void ShowENCPromptDialog();

 private:
  int RunDialog(int templateId, HWND parent, const std::u16string& markupName);
  void ShowErrorBox(bool* guard, const std::u16string& text);
  std::u16string FindLanguageFolder(const std::u16string& code, HANDLE* search, WIN32_FIND_DATAW* found);

  std::u16string m_ProgramFolder;
  std::u16string m_SkinFolder;
  std::u16string m_DataFolder;
  std::u16string m_FactoryProfileFolder;
  std::u16string m_Title = kDefaultTitle;
  std::unique_ptr<std::map<std::u16string, std::u16string>> m_LanguageMap;
  std::unique_ptr<CSettingFile> m_Settings;
  std::u16string m_LanguageName;
  BOOL m_Vista = FALSE;
  DialogRunner m_DialogRunner;
  bool m_DeviceNotExistOpen = false;
  bool m_DeviceJackEmptyOpen = false;
  bool m_NahimicMissingOpen = false;
};

// The one live application object, or null.
CPanorelApp* GetPanorelApp();

// The base of the data folder: the "Common AppData" shell folder with a backslash, or the program
// folder when the key cannot be opened.
std::u16string GetCommonAppDataFolder(const CPanorelApp& app);
