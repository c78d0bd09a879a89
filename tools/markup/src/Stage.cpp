/*
 * Builds a scratch root whose Skin and lang links lead to the real folders, then starts an app on
 * it with the en-US texts. A missing folder or language leaves its reason in error_, which Ready
 * hands out.
 */
#include "Stage.h"

#include <cstdlib>
#include <filesystem>

#include "win32/file.h"
#include "win32/system.h"

namespace fs = std::filesystem;

namespace {
constexpr const char16_t* kProgram = u"C:\\Lumet.exe";
constexpr const char16_t* kLanguage = u"en-US";
}  // namespace

Stage::Stage(const std::string& root) {
  char pattern[] = "/tmp/lumet-markup-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "cannot make a scratch folder";
    return;
  }
  scratch_ = pattern;
  const fs::path base = fs::absolute(root);
  hostSkin_ = (base / "Skin" / "Panorel").string();
  if (!fs::is_directory(hostSkin_) || !fs::is_directory(base / "lang")) {
    error_ = root + " holds no Skin/Panorel and lang folders";
    return;
  }
  previousRoot_ = wfile::Root();
  std::error_code ignored;
  fs::create_directory_symlink(base / "Skin", fs::path(scratch_) / "Skin", ignored);
  fs::create_directory_symlink(base / "lang", fs::path(scratch_) / "lang", ignored);
  wfile::SetRoot(scratch_);
  wsys::SetModuleFileName(kProgram);
  app_ = std::make_unique<CPanorelApp>();
  app_->InitFolders();
  if (!app_->LoadLanguage(kLanguage)) error_ = "no language texts under " + (base / "lang").string();
}

Stage::~Stage() {
  // The app goes first, while the root and the links it was started on still stand.
  app_.reset();
  if (scratch_.empty()) return;
  // After an early return of the constructor both tests fail and the root stays as it was; a
  // previous root that was empty is restored through the second test.
  if (!previousRoot_.empty() || wfile::Root() == scratch_) wfile::SetRoot(previousRoot_);
  std::error_code ignored;
  fs::remove_all(scratch_, ignored);  // the links go, not what they point to
}

bool Stage::Ready(std::string* error) const {
  *error = error_;
  return error_.empty() && app_ != nullptr;
}
