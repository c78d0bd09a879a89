#include "app/PanorelApp.h"

#include <cstdlib>
#include <cstdio>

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
  SetTextSource(this);
}

CPanorelApp::~CPanorelApp() {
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
  m_ProgramFolder.erase(m_ProgramFolder.find_last_of(u'\\') + 1);

  m_DataFolder = GetCommonAppDataFolder(*this) + u"Panorel\\";
  std::u16string folder;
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
  m_Vista = version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 2);
}
