// lumet-skin-lint --root DIR: checks the skin of a program folder's image (DIR holds Skin/Panorel and
// lang), the profile item files of its "profile" folder and its languages against en-US: one line per
// problem on standard error and status 1, or "skin is whole" and status 0. Each warning ("warning: ..." on standard error) leaves the
// status as it is.

#include <cstdio>
#include <cstring>
#include <string>

#include "LanguageLint.h"
#include "SkinLint.h"
#include "uitest_markup/Stage.h"

namespace {
constexpr const char* kUsage = "usage: lumet-skin-lint --root DIR   (DIR holds Skin/Panorel and lang)\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3 || std::strcmp(argv[1], "--root") != 0) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Stage stage(argv[2]);
  std::string error;
  if (!stage.Ready(&error)) {
    std::fprintf(stderr, "lumet-skin-lint: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::string> warnings;
  std::vector<std::string> problems = LintSkin(stage.HostSkinFolder(), stage.App(), &warnings);
  for (std::string& problem : LintProfileItems(std::string(argv[2]) + "/profile", stage.App()))
    problems.push_back(std::move(problem));
  for (std::string& problem : LintLanguages(std::string(argv[2]) + "/lang")) problems.push_back("lang/" + std::move(problem));
  for (const std::string& warning : warnings) std::fprintf(stderr, "warning: %s\n", warning.c_str());
  for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!problems.empty()) return 1;
  std::printf("skin is whole: %s\n", stage.HostSkinFolder().c_str());
  return 0;
}
