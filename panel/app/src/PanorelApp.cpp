/*
 * Takes the program from its folders and settings to a running shell, and releases everything
 * again at exit. StartUp is a chain in which each step feeds the next: the folders locate the
 * settings, these choose the language, the language gives the title, and the title names the
 * single-instance objects. ExitInstance undoes this and resets what it releases, so the destructor
 * frees only what is left. One global pointer makes the live object reachable.
 */
#include "app/PanorelApp.h"

#include <cstdlib>
#include <cstdio>

#include "gdiplus/gdiplus.h"
#include "panel/Format.h"
#include "panel/Strings.h"
#include "win32/registry.h"
#include "win32/system.h"

namespace {

constexpr DWORD kRegistryTextUnits = MAX_PATH;
CPanorelApp* g_app = nullptr;

// "%" + "%" = expandable: expanded from the environment; the program folder when a name stays unknown.
std::u16string BaseOfData(const std::u16string& base, const CPanorelApp& app) {
  if (base.find(u'%') == std::u16string::npos) return base + u"\\";
  char16_t expanded[MAX_PATH];
  // The returned count includes the terminating NUL, so a value above MAX_PATH means the text did
  // not fit. Unknown variables stay in the text with their percent signs, which the search for '%'
  // detects. "%ProgramData%" set to C:\ProgramData gives "C:\ProgramData\".
  const DWORD needed = ExpandEnvironmentStringsW(base.c_str(), expanded, MAX_PATH);
  if (needed == 0 || needed > MAX_PATH || std::u16string_view(expanded).find(u'%') != std::u16string_view::npos)
    return app.GetProgramFolder();
  return std::u16string(expanded) + u"\\";
}

}  // namespace

CPanorelApp::CPanorelApp() {
  if (g_app != nullptr) {
    std::fprintf(stderr, "CPanorelApp: a second application object\n");
    std::abort();
  }
  g_app = this;
  // Published before the folders and the language map are filled; until then lookups return "".
  SetTextSource(this);
}

CPanorelApp::~CPanorelApp() {
  if (m_ZmlController != nullptr) m_ZmlController->Release();
  if (m_GdiplusToken != 0) Gdiplus::GdiplusShutdown(m_GdiplusToken);
  // The mutex is closed only here, so the instance's name stays taken throughout ExitInstance.
  if (m_InstanceMutex != nullptr) CloseHandle(m_InstanceMutex);
  if (g_app == this) g_app = nullptr;
  if (GetTextSource() == this) SetTextSource(nullptr);
}

CPanorelApp* GetPanorelApp() { return g_app; }

std::u16string GetCommonAppDataFolder(const CPanorelApp& app) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wreg::kShellFolders, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return app.GetProgramFolder();
  char16_t base[kRegistryTextUnits] = {};
  DWORD size = 0;
  if (RegQueryValueExW(key, u"Common AppData", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
    // 520 bytes less 2 leaves 518, or 259 units. A registry string may be stored without its NUL,
    // and the zeroed last unit then ends it.
    size = sizeof base - sizeof base[0];  // the last unit stays NUL
    if (RegQueryValueExW(key, u"Common AppData", nullptr, nullptr, reinterpret_cast<BYTE*>(base), &size) != ERROR_SUCCESS)
      base[0] = 0;
  }
  RegCloseKey(key);
  return BaseOfData(base, app);
}

void CPanorelApp::InitFolders() {
  char16_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  m_ProgramFolder = path;
  // Keeps the last backslash: "C:\App\x.exe" becomes "C:\App\". Without any backslash, npos + 1 is
  // 0 and the whole text is erased.
  m_ProgramFolder.erase(m_ProgramFolder.find_last_of(u'\\') + 1);

  m_DataFolder = GetCommonAppDataFolder(*this) + u"Panorel\\";
  std::u16string folder;
  // Each path ends in a backslash because MakeSureDirectoryPathExists takes a last part without
  // one as a file name and does not create it. The function accepts only narrow text, hence the
  // conversion.
  for (const char16_t* format : {u"%s", u"%sProfile\\", u"%sEffectPlugins\\"}) {
    const auto narrow = WideToAnsi(FormatString(folder, format, m_DataFolder).c_str());
    if (narrow) MakeSureDirectoryPathExists(narrow.get());  // a failure shows where files are written
  }

  FormatString(m_SkinFolder, u"%sSkin\\", m_ProgramFolder);
  m_SkinFolder += u"Panorel\\";
  FormatString(m_FactoryProfileFolder, u"%sprofile\\", m_ProgramFolder);

  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  GetVersionExW(&version);
  // True above version 5.2: 5.1 and 5.2 give FALSE, 6.0 gives TRUE.
  m_Vista = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 2);
}

void CPanorelApp::ParseCommandLine() {
  static constexpr std::pair<const char16_t*, int> kSwitches[] = {
      {u"/d", kFlagStayWithoutDevice}, {u"/h", kFlagHidden}, {u"/u", kFlagDeleteDataFiles},
      {u"/q", kFlagQuit},              {u"/i", kFlagFactoryDefaults}};
  // Starts from zero, so flags set earlier are lost. Unknown arguments are ignored; "/d" with "/h"
  // gives 0x03.
  m_Flags = 0;
  for (const std::u16string& argument : m_arguments)
    for (const auto& [text, bit] : kSwitches)
      if (argument == text) {
        m_Flags |= bit;
        break;
      }
}

void CPanorelApp::DeleteDataFiles() {
  // The trailing backslashes are cut so that the attributes asked for are those of the folder
  // entry itself. An empty folder text stays empty, its attributes are invalid, and nothing is
  // deleted.
  const std::u16string folder = m_DataFolder.substr(0, m_DataFolder.find_last_not_of(u'\\') + 1);
  const DWORD folderAttributes = GetFileAttributesW(folder.c_str());
  if (folderAttributes == INVALID_FILE_ATTRIBUTES || (folderAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return;
  std::u16string pattern;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(FormatString(pattern, u"%s*.*", m_DataFolder).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  do {
    if ((found.dwFileAttributes & kNotPlain) != 0) continue;
    const std::u16string path = m_DataFolder + found.cFileName;
    // A file such as ".keep" stays, because its path contains "\.". So does every file when a
    // folder in the data path begins with a dot.
    if (path.find(u"\\.", 1) == std::u16string::npos) DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

BOOL CPanorelApp::InitInstance() {
  // The framework runs no message loop of its own after FALSE, so RunShell has to last for the
  // whole session.
  if (StartUp()) RunShell();
  return FALSE;
}

bool CPanorelApp::StartUp() {
  InitFolders();
  ParseCommandLine();
  m_Settings = std::make_unique<CSettingFile>(m_DataFolder);
  if (!LoadLanguage(m_Settings->MultiLanguage)) {
    AfxMessageBox(kLanguageMissing, MB_OK);
    return false;
  }
  const std::u16string titleText = GetLanguageText(u"ml_Main_Title");
  m_Title = titleText.empty() ? kDefaultTitle : titleText;
  // Both names are built from the title, so a second process must arrive at the same title to find
  // the first.
  m_InstanceMessage = RegisterWindowMessageW((kProgramName + titleText).c_str());
  m_InstanceMutex = CreateMutexW(nullptr, FALSE, (kProgramName + m_Title).c_str());
  // Must directly follow CreateMutexW, as another system call could overwrite the error code. The
  // handle is valid even when the mutex already existed.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    HandOverToFirstInstance();
    return false;
  }
  // Reached only by the first instance; a second one has passed its switches on by now. "/q" alone
  // ends here, while "/q /i" goes on to the shell.
  if (m_Flags & kFlagQuit) {
    if (m_Flags & kFlagDeleteDataFiles) DeleteDataFiles();
    if (!(m_Flags & kFlagFactoryDefaults)) return false;
  }
  AfxEnableControlContainer();
  const Gdiplus::GdiplusStartupInput input;
  // Started before the markup controller is created and shut down after its release, since GDI+
  // objects may not outlive GDI+.
  Gdiplus::GdiplusStartup(&m_GdiplusToken, &input, nullptr);
  m_ZmlController = CreateZmlController();
  return true;
}

void CPanorelApp::SetZmlController(IZmlController* controller) {
  // Setting the same controller again must not release it, or the stored pointer would dangle.
  if (m_ZmlController != nullptr && m_ZmlController != controller) m_ZmlController->Release();
  m_ZmlController = controller;
}

void CPanorelApp::HandOverToFirstInstance() {
  HWND first = FindWindowW(nullptr, m_Title.c_str());
  if (first == nullptr) return;
  // Cleared so that the first instance is not told to stay hidden.
  m_Flags &= ~kFlagHidden;
  SetWindowPos(first, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Broadcast to all top-level windows; only programs that registered the same string know the
  // number. The switches travel in wParam.
  SendMessageW(HWND_BROADCAST, m_InstanceMessage, static_cast<WPARAM>(m_Flags), 0);
}

int CPanorelApp::ExitInstance() {
  if (m_Settings) {
    m_Settings->Save();
    m_Settings.reset();
  }
  if (m_ZmlController != nullptr) {
    m_ZmlController->Release();
    m_ZmlController = nullptr;
  }
  if (IProfileController* profiles = GetProfileControl()) profiles->Release();
  ReleaseDeviceAccess();
  if (m_LanguageMap) {
    m_LanguageMap->clear();
    m_LanguageMap.reset();
  }
  // Has to follow the save above, which would otherwise write the settings file again after the
  // deletion.
  if (m_Flags & kFlagDeleteDataFiles) DeleteDataFiles();
  if (m_GdiplusToken != 0) {
    Gdiplus::GdiplusShutdown(m_GdiplusToken);
    m_GdiplusToken = 0;
  }
  return CWinApp::ExitInstance();
}
