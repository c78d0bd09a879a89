/*
 * Builds a disposable program folder and starts the application object in it. The constructor
 * checks the root, makes and links the scratch folder, then sets the module file name before
 * creating the application; a failure ends up in error_ for Ready to report.
 */
#include "uitest_markup/Stage.h"

#include <filesystem>

#include "win32/file.h"
#include "win32/system.h"

namespace fs = std::filesystem;

namespace {
constexpr const char16_t* kProgram = u"C:\\Lumet.exe";
constexpr const char16_t* kLanguage = u"en-US";
}  // namespace

Stage::Stage(const std::string& root) {
  // A relative link target would be resolved from the scratch folder, so the root is made absolute
  // first.
  const fs::path base = fs::absolute(root);
  hostSkin_ = (base / "Skin" / "Panorel").string();
  if (!fs::is_directory(hostSkin_) || !fs::is_directory(base / "lang")) {
    error_ = root + " holds no Skin/Panorel and lang folders";
    return;
  }
  scratch_ = std::make_unique<wfile::ScratchRoot>("lumet-markup");
  if (!scratch_->Ok()) {
    error_ = "cannot make a scratch folder";
    return;
  }
  std::error_code ignored;
  fs::create_directory_symlink(base / "Skin", fs::path(scratch_->Path()) / "Skin", ignored);
  fs::create_directory_symlink(base / "lang", fs::path(scratch_->Path()) / "lang", ignored);
  if (fs::is_directory(base / "profile"))
    fs::create_directory_symlink(base / "profile", fs::path(scratch_->Path()) / "profile", ignored);
  wsys::SetModuleFileName(kProgram);
  app_ = std::make_unique<CPanorelApp>();
  app_->InitFolders();
  if (!app_->LoadLanguage(kLanguage)) error_ = "no language texts under " + (base / "lang").string();
}

bool Stage::Ready(std::string* error) const {
  *error = error_;
  // After an early return app_ is null, so App() may be used only once this is true.
  return error_.empty() && app_ != nullptr;
}
