#pragma once
// The handlers of the skinned message dialogs:
//
// - CMessageBoxHandler ("DialogMessageBox"): the message box the application shows in place of the
//   system's. Its title, text and style come from the language map's "Message_Title", "Message_Text"
//   and "Message_Type" (a message-box style in decimal); the style's icon bits keep one of "ErrorIcon",
//   "WarningIcon", "ConfirmIcon" and its button bits either "BtnClose" or "BtnYes" with "BtnNo".
// - CWelcomeMsgHandler ("Dialog_WelcomeMsg"): the welcome message, which "BtnDisableWelcomeMsg" switches
//   off (or on again) for good in "setting.ini".
// - CENCPromptMsgHandler ("Dialog_ENCPromptMsg"): the noise-cancellation prompt, which
//   "BtnDisableENCPromptMsg" switches off until the program ends (the flag is not stored).
//
// User-interface thread only, inside the dialogs' modal loops.

#include <cstdint>
#include <string>

#include "framework/BaseHandler.h"

// The message box's answers, each ending the dialog that holds the handler's panel.
class IMessageBoxHandler {
 public:
  virtual void Yes() = 0;     // 6
  virtual void No() = 0;      // 7
  virtual void Cancel() = 0;  // 2
  virtual void Ok() = 0;      // 1

 protected:
  ~IMessageBoxHandler() = default;
};

class CMessageBoxHandler : public CBaseHandler, public IMessageBoxHandler {
 public:
  CMessageBoxHandler() = default;

  // Title and text from the language map; the icons and buttons the style does not keep are hidden.
  void RefreshControls() override;
  // A control id dispatched as a click of the control's name: 0 for one of the four buttons, else -1.
  virtual int OnCommandId(int id);
  BOOL OnClick(const std::u16string& name) override;

  void Yes() override;
  void No() override;
  void Cancel() override;
  void Ok() override;

 private:
  // The answer of a button name; false for any other name.
  bool Answer(const std::u16string& name);
};

// The two prompts: a flag that starts on in every run, flipped by the switch.
class CPromptMsgHandler : public CBaseHandler {
 public:
  // The panel invalidated, its own rectangle.
  void RefreshControls() override;
  std::int32_t PromptFlag() const { return m_PromptFlag; }

 protected:
  // "BtnExit" ends the dialog with IDCANCEL; the switch flips the flag and stores it; always TRUE.
  BOOL OnPromptClick(const std::u16string& name, const char16_t* switchName);
  // Where the flipped flag goes.
  virtual void StoreFlag(std::int32_t flag) = 0;

 private:
  std::int32_t m_PromptFlag = 1;
};

class CWelcomeMsgHandler : public CPromptMsgHandler {
 public:
  BOOL OnClick(const std::u16string& name) override;

 private:
  // The WelcomeMsg setting, saved at once.
  void StoreFlag(std::int32_t flag) override;
};

class CENCPromptMsgHandler : public CPromptMsgHandler {
 public:
  BOOL OnClick(const std::u16string& name) override;

 private:
  // The settings' noise-cancellation prompt flag, which "setting.ini" does not hold.
  void StoreFlag(std::int32_t flag) override;
};
