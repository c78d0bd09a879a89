// The settings file on arbitrary bytes as setting.ini: what a load reads, a save writes and a second
// load reads back unchanged, member for member; the save itself succeeds and adds no section.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/SettingFile.h"
#include "win32/file.h"
#include "win32/ini.h"
#include "win32/text.h"

namespace {

// The trailing backslash matters, since the file name is appended to it as it stands.
constexpr const char16_t* kDataFolder = u"C:\\Data\\";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "settings_ini: %s\n", what);
  std::abort();
}

// Compares only the members named here, so a setting added to CSettingFile must be added here too,
// or its loss in a save goes unnoticed.
bool Same(const CSettingFile& a, const CSettingFile& b) {
  return a.AudioDevice == b.AudioDevice && a.AsioDriver == b.AsioDriver && a.MultiLanguage == b.MultiLanguage &&
         a.Skin == b.Skin && a.LastAPOName == b.LastAPOName && a.UITransparent == b.UITransparent &&
         a.SystemTray == b.SystemTray && a.WelcomeMsg == b.WelcomeMsg && a.ENCPrompt == b.ENCPrompt &&
         a.MicInListenToDevice == b.MicInListenToDevice && a.LineInListenToDevice == b.LineInListenToDevice &&
         a.AuxInListenToDevice == b.AuxInListenToDevice && a.EQIndex == b.EQIndex && a.QuarterEQIndex == b.QuarterEQIndex;
}

// Also runs on the raw input before any save, so a document that does not load ends the process
// even then.
std::size_t SettingSections(const std::u16string& path) {
  wini::Document document;
  if (!wini::Document::Load(path.c_str(), &document)) Fail("the saved file cannot be read");
  std::size_t count = 0;
  for (const std::u16string& name : document.SectionNames()) count += wtext::EqualsUpper(name, u"Setting") ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("lumet_settings_fuzz");
  // Initialised once, after root, so the folder is made under the scratch root and stays for later
  // inputs.
  static const bool folder = CreateDirectoryW(u"C:\\Data", nullptr);
  (void)folder;
  const std::u16string path = std::u16string(kDataFolder) + u"setting.ini";
  if (!wfile::WriteFileAtomically(path.c_str(), data, size)) Fail("the input file cannot be written");
  const std::size_t sectionsBefore = SettingSections(path);
  const CSettingFile first(kDataFolder);
  if (!first.Save()) Fail("a save failed");
  // A file with no such section must gain one (0 before, 1 after); otherwise the count must stay,
  // so 3 before means 3 after and a dropped section fails too.
  if (SettingSections(path) != std::max<std::size_t>(sectionsBefore, 1)) Fail("a save added a section");
  // Must be constructed after the save, to read what first wrote and not the input.
  const CSettingFile second(kDataFolder);
  if (!Same(first, second)) Fail("a saved record loads back different");
  if (wfile::LiveFileHandles() != 0) Fail("a file handle left open");
  return 0;
}
