/*
 * Lays out the host folder that stands for the program's "C:\" and starts the simulated libraries
 * on it. A drive object is opened first, either on a lasting data folder or on a scratch folder;
 * it links the program image, then redirects the file layer's root and puts the old root back when
 * destroyed. StartLibraries takes the open drive, because the drive decides whether there is a
 * saved state to load and to keep up to date.
 */
#include "LumetData.h"

#include <array>
#include <cstdlib>
#include <filesystem>

#include "buttons/SimButtons.h"
#include "win32/file.h"
#include "win32/system.h"
#include "win32/text.h"

namespace fs = std::filesystem;

namespace lumetdata {
namespace {

constexpr std::array<const char*, 5> kImageEntries = {"Skin", "lang", "sound", "profile", "FactoryDefault.xml"};

// The program folder below "C:\" as a relative host path ("Program Files/Varko/Lumet").
fs::path ProgramFolder() {
  WCHAR module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::u16string path(module);
  // Cuts the module's file name: "C:\Program Files\Varko\Lumet\x.exe" keeps its folder with the
  // last backslash.
  path.erase(path.find_last_of(u'\\') + 1);
  const std::size_t drive = path.find(u":\\");
  // The match is at the colon, so two more characters complete the three of "C:\". What remains is
  // relative and can be joined to a host root.
  if (drive != std::u16string::npos) path.erase(0, drive + 2);
  for (char16_t& c : path) c = c == u'\\' ? u'/' : c;
  return fs::path(wtext::ToUtf8(path));
}

}  // namespace

bool LinkProgramImage(const std::string& hostRoot, const std::string& image, std::string* error) {
  const fs::path folder = fs::path(hostRoot) / ProgramFolder();
  std::error_code failed;
  fs::create_directories(folder, failed);
  if (failed) {
    *error = "cannot make " + folder.string() + ": " + failed.message();
    return false;
  }
  // A relative link target would be resolved from the link's own folder, not from the working
  // directory, so the source is made absolute.
  const fs::path source = fs::absolute(image);
  for (const char* entry : kImageEntries) {
    std::error_code ignored;
    // The target is tested by its link status, which does not follow the link, so a link whose
    // goal has gone still counts as present and is left alone.
    if (!fs::exists(source / entry, ignored) || fs::exists(fs::symlink_status(folder / entry, ignored))) continue;
    if (fs::is_directory(source / entry, ignored))
      fs::create_directory_symlink(source / entry, folder / entry, ignored);
    else
      fs::create_symlink(source / entry, folder / entry, ignored);
  }
  return true;
}

std::unique_ptr<ProgramDrive> ProgramDrive::OpenDataFolder(const std::string& dir, const std::string& image,
                                                           std::string* error) {
  std::unique_ptr<ProgramDrive> drive(new ProgramDrive());
  const fs::path base = fs::absolute(dir);
  std::error_code failed;
  fs::create_directories(base / kDriveFolder, failed);
  if (failed) {
    *error = "cannot make " + (base / kDriveFolder).string() + ": " + failed.message();
    return nullptr;
  }
  drive->root_ = (base / kDriveFolder).string();
  drive->stateFile_ = (base / kStateFileName).string();
  if (!LinkProgramImage(drive->root_, image, error)) return nullptr;
  drive->previous_ = wfile::Root();
  // Set only after every step that can fail, so the destructor of a half-opened drive does not
  // touch the root.
  drive->rooted_ = true;
  wfile::SetRoot(drive->root_);
  return drive;
}

std::unique_ptr<ProgramDrive> ProgramDrive::OpenScratch(const std::string& tool, const std::string& image,
                                                        std::string* error) {
  std::unique_ptr<ProgramDrive> drive(new ProgramDrive());
  std::string pattern = (fs::temp_directory_path() / (tool + "-XXXXXX")).string();
  // Replaces the six X in place, so the pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a scratch folder";
    return nullptr;
  }
  drive->root_ = pattern;
  // Marked before the linking, so that a failure there still removes the new folder through the
  // destructor.
  drive->scratch_ = true;
  if (!LinkProgramImage(drive->root_, image, error)) return nullptr;
  drive->previous_ = wfile::Root();
  drive->rooted_ = true;
  wfile::SetRoot(drive->root_);
  return drive;
}

ProgramDrive::~ProgramDrive() {
  if (rooted_) wfile::SetRoot(previous_);
  std::error_code ignored;
  if (scratch_) fs::remove_all(root_, ignored);  // links go, not what they point to
}

bool StartLibraries(const std::optional<simql::Fixture>& fixture, const std::string& stateFile,
                    const ProgramDrive& drive, std::string* error) {
  std::error_code ignored;
  const std::string& saved = drive.StateFile();
  const std::string from = !stateFile.empty()                                         ? stateFile
                           : !saved.empty() && fs::exists(saved, ignored) && !fixture ? saved
                                                                                      : "";
  if (fixture)
    simql::Install(*fixture);
  else if (from.empty())
    simql::Install(simql::Fixture::Headset);
  else if (!simql::InstallFromStateFile(from, error))
    return false;
  // The state file is attached after the install, so a saved state has been read before the
  // library begins writing to that file.
  if (!saved.empty()) simql::SetStateFile(saved);
  simbtn::Install();
  return true;
}

}  // namespace lumetdata
