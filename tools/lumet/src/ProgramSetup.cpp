// The program folder, the application icon and the handler libraries of the lumet program.

#include "ProgramSetup.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "effects/RegisterEffectHandlers.h"
#include "framework/HandlerFactory.h"
#include "gdiplus/icons.h"
#include "main/MainHandler.h"
#include "markup/ZmlServices.h"
#include "panels/DevicePanels.h"
#include "profiles/PanelProfileHandler.h"
#include "shell/PanorelDlg.h"
#include "win32/icon.h"
#include "windows/WindowHandlers.h"

namespace fs = std::filesystem;

namespace lumet {

namespace {

constexpr const char* kProgramFolder = "Program Files/Varko/Lumet";
constexpr const char* kImageEntries[] = {"Skin", "lang", "sound", "profile", "Information.info"};
constexpr std::uint32_t kFallbackIconColour = 0xFF1FA393;
constexpr int kIconSide = 32;

}  // namespace

// Errors from creating the folders are only collected in `code`; the result rests on the directory
// check of the program folder, so one that already exists passes.
bool PrepareProgramFolder(const std::string& hostC, std::string* error) {
  std::error_code code;
  const fs::path program = fs::path(hostC) / kProgramFolder;
  fs::create_directories(program, code);
  fs::create_directories(fs::path(hostC) / "ProgramData" / "Panorel", code);
  if (!fs::is_directory(program)) {
    *error = "cannot make " + program.string();
    return false;
  }
  for (const char* name : kImageEntries) {
    const fs::path target = fs::path(CORVANE_PROGRAM_IMAGE) / name;
    const fs::path link = program / name;
    if (!fs::exists(target)) continue;
    // symlink_status looks at the link itself, not its target. A link already pointing at this
    // target is kept, so a second run changes nothing.
    if (fs::is_symlink(fs::symlink_status(link)) && fs::read_symlink(link, code) == target) continue;
    // create_symlink fails on a name that exists, so an outdated link goes first. fs::remove does
    // not delete a folder with content: such a folder stays and gets no link.
    fs::remove(link, code);
    fs::create_symlink(target, link, code);
  }
  return true;
}

void RegisterApplicationIcon(const std::u16string& skinFolder) {
  // The name is appended as is, so skinFolder must end with its separator.
  const std::u16string path = skinFolder + u"Main\\SystemTray.ico";
  HICON icon = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, kIconSide, kIconSide, LR_LOADFROMFILE));
  wicon::Image image;
  // ImageOf is reached only with a loaded icon; if either step fails, the image is 32 x 32 = 1024
  // pixels of the fallback colour.
  if (icon == nullptr || !wicon::ImageOf(icon, &image))
    image = wicon::Image{kIconSide, kIconSide, std::vector<std::uint32_t>(kIconSide * kIconSide, kFallbackIconColour)};
  // An icon loaded from a file without LR_SHARED belongs to the caller; it is destroyed only after
  // ImageOf has read it.
  if (icon != nullptr) DestroyIcon(icon);
  wicon::SetResource(CPanorelDlg::kApplicationIcon, image);
}

void RegisterHandlerLibraries() {
  SetZmlHandlerFactory(&CreateHandler);
  RegisterMainHandlers();
  RegisterProfileHandlers();
  RegisterWindowHandlers();
  RegisterEffectHandlers();
  RegisterDevicePanelHandlers();
}

}  // namespace lumet
