/*
 * Checks the test doubles that other tests lean on: a handler that records listener calls as text,
 * and screen metrics that start afresh in each test. One handler is reached through every listener
 * interface, and all calls must land in its single list in call order.
 */
#include <gtest/gtest.h>

#include "uitest/RecordingHandler.h"
#include "skin/ScreenMetrics.h"

namespace {

TEST(Handler, ListenersAreTheSameObjectReachedByConversion) {
  // Declared before the handler, which writes its name here on release.
  std::vector<std::string> released;
  IHandler* sink = new RecordingHandler(u"Panel", &released);
  auto* recorder = static_cast<RecordingHandler*>(sink);
  ListenerOf<IxSkinButtonListener>(sink)->OnClick(u"Play");
  ListenerOf<IxSkinSliderListener>(sink)->OnValueChanged(u"Volume", 0.5f, TRUE);
  ListenerOf<IxSkinComboBoxListener>(sink)->OnSelChange(u"Rate", 2);
  ListenerOf<IxSkinTextBoxListener>(sink)->OnEnter(u"Name", u"Mine");
  ListenerOf<IxSkinMenuListener>(sink)->OnSelect(u"Menu", 3, u"Item");
  ListenerOf<IPanelVirtualSpeakerListener>(sink)->OnRedrawRequest();
  ListenerOf<ISoundPlayListener>(sink)->OnPlayEnd(4);
  ListenerOf<IxSkinPanelListener>(sink)->OnScroll(1, 20);
  EXPECT_EQ((std::vector<std::string>{"OnClick Play", "OnValueChanged Volume 0.500 1", "OnSelChange Rate 2",
                                      "OnEnter Name Mine", "OnSelect Menu 3 Item", "OnRedrawRequest", "OnPlayEnd 4",
                                      "OnScroll 1 20"}),
            recorder->calls);
  // A null handler converts to a null listener.
  EXPECT_EQ(nullptr, ListenerOf<IxSkinButtonListener>(nullptr));
  EXPECT_EQ(u"Panel", sink->GetName());
  // Comes last, after the final use of the recorder and its calls.
  sink->Release();
  EXPECT_EQ(std::vector<std::string>{"Panel"}, released);
}

TEST(Handler, ScreenMetricsStartAt96DpiInEveryTest) {
  EXPECT_EQ(96, ScreenMetrics().ScreenDpi);
  // Left changed on purpose; the scales stay at 1.0 rather than following to 1.5.
  ScreenMetrics().ScreenDpi = 144;  // the next test sees 96 again
  EXPECT_EQ(1.0, ScreenMetrics().ScaleX);
  EXPECT_EQ(1.0, ScreenMetrics().ScaleY);
  EXPECT_EQ(&ScreenMetrics(), &ScreenMetrics());
}

// Proves the reset only when it runs after the test above, as in gtest's default order.
TEST(Handler, ScreenMetricsWereReset) { EXPECT_EQ(96, ScreenMetrics().ScreenDpi); }

}  // namespace
