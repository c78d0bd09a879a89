// What the two profile dialogs share: the render endpoint each was opened for, whose folder is the
// only one they touch, and only while it is still the default render endpoint.

#include "app/PanorelApp.h"
#include "app/UIDialog.h"
#include "framework/DriverInstance.h"
#include "profiles/ProfileDialogHandlers.h"
#include "profiles/ProfileFiles.h"
#include "ProfileMessages.h"

std::u16string CProfileDialogHandler::Endpoint() const {
  const CUIDialog* dialog = GetOwningDialog();
  return dialog != nullptr ? dialog->GetParam(kProfileDialogEndpoint) : u"";
}

std::u16string CProfileDialogHandler::EndpointFile(const std::u16string& base, const char16_t* extension) const {
  return UserProfileFolder(GetPanorelApp()->GetDataFolder(), Endpoint()) + base + extension;
}

// The dialog's list, its question and its files are the endpoint's: with another endpoint the
// default, a name check would compare with the wrong list and a write or deletion would reach files no
// question was about.
bool CProfileDialogHandler::KeepsItsEndpoint() const {
  if (GetDriver()->GetDefaultRenderName() == Endpoint()) return true;
  EndOwningDialog(profiles_detail::kNo);
  return false;
}

// A dialog whose endpoint stopped being the default while the box was open is ended (the panel ends it
// as a cancel when it sees the change): what the box said must lead to no save, no deletion and no
// answer of 6, all of which would concern an endpoint the panel no longer shows.
std::optional<int> CProfileDialogHandler::ShowBox(const char16_t* textKey, const char16_t* titleKey, UINT type) const {
  const int answer = profiles_detail::ShowMessage(*this, textKey, titleKey, type);
  if (!KeepsItsEndpoint()) return std::nullopt;
  return answer;
}
