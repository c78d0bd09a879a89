#pragma once
// The message boxes of the profile panel and its dialogs: texts and titles by language key, shown
// through the handler's own box (owned by the window that holds its panel).

#include <string>

#include "app/PanorelApp.h"
#include "framework/BaseHandler.h"
#include "win32/system.h"

namespace profiles_detail {

inline constexpr const char16_t* kWarningTitle = u"ml_DialogMsgBox_Warning";
inline constexpr const char16_t* kErrorTitle = u"ml_DialogMsgBox_Error";
inline constexpr const char16_t* kConfirmTitle = u"ml_DialogMsgBox_Confirm";
inline constexpr const char16_t* kSaveFailed = u"ml_PanelProfile_SaveFailed";
// The default render endpoint is not there: a profile of it would hold no setting.
inline constexpr const char16_t* kEndpointNotPresent = u"ml_PanelProfile_EndpointNotPresent";
// Message-box styles and answers.
inline constexpr UINT kErrorBox = 16;
inline constexpr UINT kWarningBox = 48;
// The questions that delete or replace a profile's files: their safe answer, No, is the default
// button, so that Enter keeps the files.
inline constexpr UINT kDeleteQuestion = 67 | MB_DEFBUTTON2;   // yes, no and cancel
inline constexpr UINT kReplaceQuestion = 68 | MB_DEFBUTTON2;  // yes and no
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;

// The box of the handler (its mark keeps its tree while the box runs), its texts looked up by
// language key; the answer, 0 without an application.
inline int ShowMessage(const CBaseHandler& handler, const char16_t* textKey, const char16_t* titleKey, UINT type) {
  const CPanorelApp* app = GetPanorelApp();
  if (app == nullptr) return 0;
  return handler.ShowMessageBox(app->GetLanguageText(textKey), app->GetLanguageText(titleKey), type);
}

}  // namespace profiles_detail
