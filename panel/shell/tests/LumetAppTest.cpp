// The application's shell part: the device access started before the main window and released after
// it, the device messages when nothing is ready, and "/d", which waits invisibly for a device.

#include "ShellFixture.h"
#include "framework/DriverInstance.h"
#include "skin/SkinDialog.h"
#include "win32/text.h"

namespace {

using namespace shelltest;

Lines* g_order = nullptr;

void RecordRestore(std::int32_t) {
  if (g_order != nullptr && (g_order->empty() || g_order->back() != "restore")) g_order->push_back("restore");
}

// The order of what the program does, as the library, the restore, the main handler and the window
// observer see it.
class Order : public IWindowObserver {
 public:
  explicit Order(Lines* lines) : lines_(lines) {
    g_order = lines;
    simql::SetCallHook("RegisterCallbackFunction", [this] { Add("register events"); });
    simql::SetCallHook("CreateDeviceList", [this] { Add("device list"); });
    simql::SetCallHook("VantrelUnInit", [this] { Add("library shut down"); });
    for (int family = 0; family < kRestoreFamilyCount; ++family)
      if (family != static_cast<int>(RestoreFamily::CaptureKaraoke))
        RegisterRestoreFamily(static_cast<RestoreFamily>(family), &RecordRestore);
    SetWindowObserver(this);
  }
  ~Order() {
    SetWindowObserver(nullptr);
    g_order = nullptr;
  }
  void OnWindowOpened(CxSkinDialog& dialog) override {
    Add("open " + wtext::ToUtf8(dialog.GetDisplayName()) + (simbtn::IsOpen() ? " (buttons open)" : ""));
  }
  void OnWindowClosed(CxSkinDialog& dialog, int) override { Add("close " + wtext::ToUtf8(dialog.GetDisplayName())); }

 private:
  void Add(std::string line) {
    if (lines_->empty() || lines_->back() != line) lines_->push_back(std::move(line));
  }
  Lines* lines_;
};

class Program : public Shell {
 protected:
  // The message boxes are answered at once and their texts kept.
  void AnswerBoxes() {
    configure = [&](CLumetApp& program) {
      program.SetDialogRunner([&](int, HWND, const std::u16string&) {
        boxes.push_back(wtext::ToUtf8(app->GetLanguageText(u"Message_Text")));
        return IDOK;
      });
    };
  }
  Lines boxes;
};

TEST_F(Program, StartsTheDeviceAccessBeforeTheWindowAndReleasesItAfterTheWindowWent) {
  Lines order;
  Order watch(&order);
  Run({}, [&] { order.push_back("running"); });
  // Ready (the device list read), the events registered, the list read and the buttons opened, the
  // effects restored, the window loaded; at the end the window goes before the library.
  EXPECT_EQ(order, (Lines{"device list", "register events", "device list", "restore", "open MainWindow (buttons open)",
                          "device list", "running", "close MainWindow", "library shut down"}));
  EXPECT_EQ(log, (Lines{"SetPanel", "Refresh", "StopWork (buttons open)", "Release"}));
  EXPECT_EQ(exitCode, 0);
}

TEST_F(Program, WithoutAReadyDeviceTheDeviceMessageEndsTheProgram) {
  const struct {
    simql::Fixture fixture;
    Lines boxes;
  } cases[] = {
      {simql::Fixture::Empty, {"No headset"}},
      {simql::Fixture::OneInactive, {"Nothing plugged in"}},
  };
  AnswerBoxes();
  for (const auto& c : cases) {
    boxes.clear();
    simql::Install(c.fixture);
    bool ran = false;
    Run({}, [&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(PeekDriverInstance(), nullptr);  // released at exit
  }
}

TEST_F(Program, WithDTheProgramWaitsHiddenWithoutIconUntilADeviceArrives) {
  simql::Install(simql::Fixture::Empty);
  AnswerBoxes();
  wwin::SleepWaker waker;  // the arrival's wait
  Run({u"/d"}, [&] {
    EXPECT_FALSE(Dialog()->IsWindowVisible());
    EXPECT_TRUE(wshell::Icons().empty());
    EXPECT_EQ(app->GetCommandLineFlags(), kFlagStayWithoutDevice | kFlagWaitingForDevice);
    simql::EndpointSpec headphones;
    headphones.kind = 7;
    headphones.name = u"Headphones";
    simql::Arrive(headphones);
    Settle();
    EXPECT_EQ(wshell::Icons().size(), 1u);
    EXPECT_FALSE(Dialog()->IsWindowVisible());
  });
  EXPECT_TRUE(boxes.empty());

  wtesting::HostWrite("ProgramData/Panorel/setting.ini", "[Setting]\nSystemTray=0\n");
  simql::Install(simql::Fixture::Empty);
  bool ran = false;
  Run({u"/d"}, [&] { ran = true; });  // no tray to wait in: the program ends without a window
  EXPECT_FALSE(ran);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
