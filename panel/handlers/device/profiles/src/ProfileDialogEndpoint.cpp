// What the two profile dialogs share: the render endpoint each was opened for, whose folder is the
// only one they touch, and only while it is still the default render endpoint.

#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "panel/Format.h"
#include "profiles/ProfileDialogHandlers.h"
#include "ProfileMessages.h"

std::u16string CProfileDialogHandler::Endpoint() const {
  const CUIDialog* dialog = GetOwningDialog();
  return dialog != nullptr ? dialog->GetParam(kProfileDialogEndpoint) : u"";
}

std::u16string CProfileDialogHandler::EndpointFile(const std::u16string& base, const char16_t* extension) const {
  std::u16string path;
  return FormatString(path, u"%sProfile\\%s\\%s%s", GetPanorelApp()->GetDataFolder(), Endpoint(), base, extension);
}

// The dialog's list, its question and its files are the endpoint's: with another endpoint the
// default, a name check would compare with the wrong list and a write or deletion would reach files no
// question was about.
bool CProfileDialogHandler::KeepsItsEndpoint() const {
  if (GetDriver()->GetDefaultRenderName() == Endpoint()) return true;
  EndOwningDialog(profiles_detail::kNo);
  return false;
}
