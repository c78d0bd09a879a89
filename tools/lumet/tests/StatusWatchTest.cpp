// The status panel's watch over a small window of its own: a panel of an endpoint's name and its tags,
// refreshed by its handler in one picture, and a profile panel that fades in over it and out again.
// Each case changes the shown endpoint in its own way between two lines of the watch.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "StatusWatch.h"
#include "clock/clock.h"
#include "skin/SkinPanel.h"
#include "skin/SkinStatic.h"
#include "uitest/Builder.h"
#include "uitest/RecordingHandler.h"

namespace {

struct Endpoint {
  Gdiplus::ARGB name, tags;
};
constexpr Endpoint kSpeakers{0xFFC03030, 0xFF30C030};
constexpr Endpoint kHeadphones{0xFF3030C0, 0xFFC0C030};
constexpr Gdiplus::ARGB kProfiles = 0xFF808000;

// The window, its two side panels (the profiles hidden) and the watch as the window layer's presenter.
struct Scene {
  // The status panel's handler: a refresh sets the name and the tags of the shown endpoint, then draws
  // the panel once.
  class StatusHandler : public RecordingHandler {
   public:
    explicit StatusHandler(Scene& scene) : scene_(scene) {}
    void Refresh() override {
      scene_.name->SetBackground(scene_.shown.name);
      scene_.tags->SetBackground(scene_.shown.tags);
      if (panel != nullptr) panel->Invalidate(FALSE);
    }

   private:
    Scene& scene_;
  };

  Scene() {
    status = Panel();
    auto* handler = new StatusHandler(*this);
    status->m_pEventSink = handler;
    handler->SetPanel(status);
    name = Block(status, 0, shown.name);
    tags = Block(status, 50, shown.tags);
    profiles = Panel();
    Block(profiles, 0, kProfiles);
    Block(profiles, 50, kProfiles);
    profiles->SetVisible(FALSE, FALSE);
    window.Show();
    wwin::SetPresenter(&watch);
  }
  ~Scene() { wwin::SetPresenter(nullptr); }

  CxSkinPanel* Panel() {
    return window.Add<CxSkinPanel>(nullptr, ++ids, {[](CxSkinPanel& p) { p.SetLeft(10); }, [](CxSkinPanel& p) { p.SetTop(10); },
                                                    [](CxSkinPanel& p) { p.SetWidth(200); }, [](CxSkinPanel& p) { p.SetHeight(100); }});
  }
  CxSkinStatic* Block(CxSkinPanel* owner, int top, Gdiplus::ARGB colour) {
    return window.Add<CxSkinStatic>(owner, ++ids, {[](CxSkinStatic& s) { s.SetWidth(200); }, [](CxSkinStatic& s) { s.SetHeight(50); },
                                                   [=](CxSkinStatic& s) { s.SetTop(top); },
                                                   [=](CxSkinStatic& s) { s.SetBackground(colour); }});
  }
  void Refresh() { status->m_pEventSink->Refresh(); }

  Endpoint shown = kSpeakers;
  int ids = 0;
  uitest::SkinWindow window{240, 160};
  lumet::StatusWatch watch;
  CxSkinPanel* status = nullptr;
  CxSkinPanel* profiles = nullptr;
  CxSkinStatic* name = nullptr;
  CxSkinStatic* tags = nullptr;
};

// The second line passes only when every picture between the lines showed the panel as it was at the
// first or as it is at the second, and the panel now shows what a refresh of it shows; pictures
// while the profiles are over the panel, coming or going, are no pictures of it.
TEST(StatusWatch, ALineFailsAPictureOfTwoMomentsAndAPanelItsRefreshWouldChange) {
  sysclock::SetMode(sysclock::Mode::Manual);
  const struct {
    const char* change;
    std::function<void(Scene&)> run;
    const char* problem;  // part of the second line's answer; "" when it passes
  } cases[] = {
      {"refreshed in one step", [](Scene& s) { s.Refresh(); }, ""},
      {"the name drawn before the tags",
       [](Scene& s) {
         s.name->SetBackground(s.shown.name);
         s.name->Invalidate(FALSE);
         s.tags->SetBackground(s.shown.tags);
         s.tags->Invalidate(FALSE);
       },
       "1 of 2 pictures since the last watch showed the status panel half updated"},
      {"the tags never following",
       [](Scene& s) {
         s.name->SetBackground(s.shown.name);
         s.name->Invalidate(FALSE);
       },
       "the status panel differs from its own refresh"},
      {"refreshed while the profiles are shown over it, then shown again",
       [](Scene& s) {
         s.profiles->AnimateShowHide(TRUE);
         s.status->SetVisible(FALSE, FALSE);
         s.Refresh();
         s.status->SetVisible(TRUE, FALSE);
         s.profiles->AnimateShowHide(FALSE);
         s.profiles->SetVisible(FALSE, FALSE);
       },
       ""},
      {"the profiles shown over it",
       [](Scene& s) {
         s.profiles->AnimateShowHide(TRUE);
         s.status->SetVisible(FALSE, FALSE);
       },
       "the status panel is not shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    Scene scene;
    ASSERT_EQ(scene.watch.Line(scene.status), "");
    scene.shown = kHeadphones;
    c.run(scene);
    const std::string answer = scene.watch.Line(scene.status);
    if (*c.problem == '\0') EXPECT_EQ(answer, "");
    else EXPECT_NE(answer.find(c.problem), std::string::npos) << '"' << answer << '"';
  }
}

}  // namespace
