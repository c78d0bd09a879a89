#pragma once
// The menus of a skin as the panel builds them (the menu control with the file's items and the skin's
// styles): in every language, every item's text must fit the room the menu gives it. Menus size
// themselves to their widest item within the work area, so a text is cut only where its menu would be
// wider than the work area of the checker's desktop, or where a menu's own rules leave less room.

#include <string>
#include <vector>

#include "LanguageLint.h"

class IZmlController;

class MenuChecker {
 public:
  explicit MenuChecker(LanguageTexts texts);
  ~MenuChecker();
  MenuChecker(const MenuChecker&) = delete;
  MenuChecker& operator=(const MenuChecker&) = delete;

  // "<SkinMenuItem Name>: ..." for each item of the menu file at `path` whose text is cut in some
  // language; none for a file whose root is not a menu (or that does not load: the other checks say why).
  std::vector<std::string> Problems(const std::u16string& path);

 private:
  LanguageTexts texts_;
  IZmlController* controller_;
};
