#pragma once
// The effect rig with message boxes: each box the panel shows is logged in the event list as
// "message TEXT" (its text as shown) and answered with the next answer the test gave, or with the
// box's default (IDNO for a yes/no box, IDOK otherwise).

#include <deque>

#include "EffectRig.h"
#include "win32/system.h"

namespace effects_test {

class TuningRig : public EffectRig {
 public:
  void SetUp() override {
    EffectRig::SetUp();
    stage_->App().SetDialogRunner([this](int, HWND, const std::u16string&) {
      CPanorelApp& app = stage_->App();
      main_->TakeWrites();
      main_->calls.push_back("message " + Narrow(app.GetLanguageText(u"Message_Text")));
      titles_.push_back(Narrow(app.GetLanguageText(u"Message_Title")));
      types_.push_back(std::stoi(Narrow(app.GetLanguageText(u"Message_Type"))));
      if (!answers_.empty()) {
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
      }
      return (types_.back() & MB_YESNO) != 0 ? IDNO : IDOK;
    });
  }

  // The event of a message box whose text is the language text of `key`.
  std::string Message(const char16_t* key) const { return "message " + Narrow(stage_->App().GetLanguageText(key)); }
  std::string Text(const char16_t* key) const { return Narrow(stage_->App().GetLanguageText(key)); }
  void Answer(int answer) { answers_.push_back(answer); }

  std::deque<int> answers_;
  std::vector<std::string> titles_;  // of the boxes shown, in order
  std::vector<int> types_;
};

}  // namespace effects_test
