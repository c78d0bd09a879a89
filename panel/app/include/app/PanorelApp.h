#pragma once
// CPanorelApp: the control panel's application object, the framework's application. It holds the
// program's folders and title, the command line, the settings record, the language map with its
// lookups, the skinned message boxes, and the start-up and shut-down of the program: InitInstance
// runs the start-up (folders, command line, settings, language, title, the single instance, GDI+,
// the markup controller) and hands over to RunShell, which the shell above fills (device access and
// the main dialog); it always answers FALSE, so ExitInstance always follows and releases everything
// in order (the device access through ReleaseDeviceAccess). Exactly one object lives at a time;
// GetPanorelApp finds it.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/SettingFile.h"
#include "markup/ZmlController.h"
#include "mfc/afxwnd.h"
#include "panel/Texts.h"
#include "win32/file.h"
#include "win32/types.h"
#include "xml/ProfileParser.h"

// The culture codes of the language folders, in their fixed order (the fallback and loading order).
inline constexpr std::array<const char16_t*, 17> kCultureCodes = {
    u"da-DK", u"de-DE", u"en-US", u"es-ES", u"fr-FR", u"id-ID", u"it-IT", u"ja-JP", u"ko-KR",
    u"nl-NL", u"pt-PT", u"ru-RU", u"sv-SE", u"th-TH", u"tr-TR", u"zh-CN", u"zh-TW"};

// The command-line switches (one bit each) and the flag start-up adds.
enum CommandLineFlag : int {
  kFlagStayWithoutDevice = 0x01,  // "/d"
  kFlagHidden = 0x02,             // "/h"
  kFlagDeleteDataFiles = 0x04,    // "/u"
  kFlagQuit = 0x08,               // "/q"
  kFlagFactoryDefaults = 0x10,    // "/i"
  kFlagWaitingForDevice = 0x20,   // "/d" given and the device access was not ready
};

class CPanorelApp : public CWinApp, public IProfileParserListener, public ITextSource {
 public:
  static constexpr const char16_t* kDefaultTitle = u"Varko Lumet";
  // The program's file name, which the single instance's names begin with.
  static constexpr const char16_t* kProgramName = u"Varko_Lumet.exe";
  static constexpr int kMessageBoxTemplate = 200;
  static constexpr int kDialogTemplate = 201;
  static constexpr const char16_t* kLanguageMissing = u"Failed to find language resource!";

  // Runs a modal markup dialog (template, parent, markup path) and returns its end code: a CUIDialog
  // unless a runner is set (tests and tools that answer the boxes themselves).
  using DialogRunner = std::function<int(int templateId, HWND parent, const std::u16string& markupPath)>;

  CPanorelApp();
  ~CPanorelApp() override;

  // Start-up; always FALSE (see the header comment). Second instances and "/q" end here.
  BOOL InitInstance() override;
  // Saves and releases the settings, the markup controller, the profile controller, the device access,
  // the language map; deletes the data files with "/u"; shuts GDI+ down; the framework's exit code.
  int ExitInstance() override;

  // The switches "/d", "/h", "/u", "/q", "/i" of the process arguments (exactly, case-sensitive).
  void ParseCommandLine();
  int GetCommandLineFlags() const { return m_Flags; }
  void SetCommandLineFlags(int flags) { m_Flags = flags; }
  // Deletes the plain files directly in the data folder: no folder, link or device, nothing below,
  // nothing at all when the data folder itself is a link; a path with "\." after its first character
  // is kept. Failures are ignored.
  void DeleteDataFiles();
  // The registered message of the single-instance protocol.
  UINT GetInstanceMessage() const { return m_InstanceMessage; }
  IZmlController* GetZmlController() const { return m_ZmlController; }
  // The markup controller of a program that runs without InitInstance (tools and tests), owned from
  // now on; an earlier one is released.
  void SetZmlController(IZmlController* controller);
  // Set by the channel settings after a terminal-type write; read and cleared at a device arrival.
  int m_TerminalTypeChanged = 0;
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
  // Runs a CUIDialog of the template on the markup "<skin folder><name>.zml"; its end code.
  int RunDialog(int templateId, HWND parent, const std::u16string& markupName);
  int ShowMessageBox(HWND parent, const std::u16string& text, const std::u16string& title, UINT type);
  void ShowDeviceNotExistMessage();
  void ShowDeviceJackEmptyMessage();
  void ShowNahimicMissingMessage();
  void ShowENCPromptDialog();

 protected:
  // What the shell adds after the start-up: the device access and the main dialog. Nothing here.
  virtual void RunShell() {}
  // The device access's release at exit (its step between the profile controller and the language
  // map). Nothing here.
  virtual void ReleaseDeviceAccess() {}

 private:
  // The start-up up to the shell; false when the program ends here.
  bool StartUp();
  // A second instance: brings the first one's window to the front and hands it the switches.
  void HandOverToFirstInstance();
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
  int m_Flags = 0;
  UINT m_InstanceMessage = 0;
  HANDLE m_InstanceMutex = nullptr;
  ULONG_PTR m_GdiplusToken = 0;
  IZmlController* m_ZmlController = nullptr;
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
