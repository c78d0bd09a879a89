// The device panels of the skin: their markup files and whether the skin offers one.

#include "framework/DevicePanelFiles.h"

#include "framework/HandlerFactory.h"
#include "markup/SkinNames.h"
#include "panel/Texts.h"
#include "win32/file.h"

std::u16string DevicePanelMarkupPath(const std::u16string& name) {
  const std::u16string file = u"apo" + name;
  if (!IsSkinRelativeName(file)) return u"";
  return CurrentSkinFolder() + file + u".zml";
}

bool HasDevicePanel(const std::u16string& name) {
  const std::u16string path = DevicePanelMarkupPath(name);
  if (path.empty() || !HasHandlerRow(name)) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
