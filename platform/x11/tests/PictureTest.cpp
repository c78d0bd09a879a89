// Whole pictures on the screen: a window's new picture, larger than one request of Xlib's can carry,
// reaches the window in one step, so a second connection reading the window's pixels while the
// program switches between two pictures finds one or the other each time, through the server's shared
// memory where it takes it, else through the connection (a remote display offers none, or refuses
// the program's segments). A refusal is heard also when a helper of the tests with a connection of its
// own starts after the program.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>

#include "Fixture.h"
#include "MinimalWindowManager.h"

namespace {

using namespace x11test;

// 1 MB of pixels: Xlib cuts an image into requests of at most 256 kB.
constexpr int kWide = 640, kTall = 400;
constexpr RECT kPlace{100, 20, 100 + kWide, 20 + kTall};
constexpr std::uint32_t kOld = 0xFF2060A0, kNew = 0xFFA06020;
constexpr int kSwitches = 50;

std::vector<std::uint32_t> Solid(std::uint32_t colour) { return std::vector<std::uint32_t>(kWide * kTall, colour); }

// The shared-memory segments this process made that the X server (`server`) has attached as well: the
// system's table of segments tells each one's creator, the process that last attached or detached it
// and how many have it attached. A segment the server refused it attached and let go at once.
int SegmentsHeldByTheServer(pid_t server) {
  std::ifstream table("/proc/sysvipc/shm");
  table.ignore(std::numeric_limits<std::streamsize>::max(), '\n');  // the header
  long key = 0, id = 0, mode = 0, size = 0, attached = 0;
  pid_t creator = 0, last = 0;
  int held = 0;
  while (table >> key >> id >> mode >> size >> creator >> last >> attached) {
    if (creator == getpid() && last == server && attached == 2) ++held;
    table.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return held;
}

// A row of an image read from a 32-bit window, in place.
const std::uint32_t* Row(const XImage* image, int y) {
  return reinterpret_cast<const std::uint32_t*>(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
}

// Reads a window's pixels on a connection of its own, again and again as fast as the server answers,
// until it is destroyed, and sorts what it read: pictures all of one colour, and the others.
class PixelReader {
 public:
  PixelReader(const std::string& display, Window window) : window_(window) {
    connection_ = XOpenDisplay(display.c_str());
    if (connection_ != nullptr) thread_ = std::thread([this] { Run(); });
  }
  ~PixelReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_ != nullptr) XCloseDisplay(connection_);
  }
  bool Connected() const { return connection_ != nullptr; }
  // The colour of the last whole picture read (0 before the first).
  std::uint32_t Last() const { return last_; }
  long Whole(std::uint32_t colour) const {
    std::lock_guard<std::mutex> guard(lock_);
    return colour == kOld ? old_ : colour == kNew ? new_ : 0;
  }
  // Pictures that were neither the old one nor the new one, and what the first of them held.
  long Mixed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return mixed_;
  }
  std::string FirstMixed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return firstMixed_;
  }

 private:
  void Run() {
    while (!stop_) {
      XImage* image = XGetImage(connection_, window_, 0, 0, kWide, kTall, AllPlanes, ZPixmap);
      if (image == nullptr) continue;
      // Rows by their colour (a row of one colour: each pixel the same as the next one).
      long olds = 0, news = 0, others = 0;
      int firstOther = -1, lastOld = -1, lastNew = -1;
      for (int y = 0; y < kTall; ++y) {
        const std::uint32_t* row = Row(image, y);
        const bool even = std::memcmp(row, row + 1, (kWide - 1) * sizeof(std::uint32_t)) == 0;
        const std::uint32_t colour = row[0] & 0xFFFFFF;
        if (even && colour == (kOld & 0xFFFFFF)) ++olds, lastOld = y;
        else if (even && colour == (kNew & 0xFFFFFF)) ++news, lastNew = y;
        else if (others++ == 0) firstOther = y;
      }
      XDestroyImage(image);
      std::lock_guard<std::mutex> guard(lock_);
      if (others == 0 && (olds == 0 || news == 0)) {
        (olds != 0 ? old_ : new_)++;
        last_ = olds != 0 ? kOld : kNew;
      } else if (mixed_++ == 0) {
        firstMixed_ = std::to_string(olds) + " old rows (the last " + std::to_string(lastOld) + "), " +
                      std::to_string(news) + " new rows (the last " + std::to_string(lastNew) + "), " +
                      std::to_string(others) + " other rows (the first " + std::to_string(firstOther) + ")";
      }
    }
  }

  Window window_;
  Display* connection_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint32_t> last_{0};
  mutable std::mutex lock_;
  long old_ = 0, new_ = 0, mixed_ = 0;
  std::string firstMixed_;
};

class X11WholePictures : public X11Desktop, public testing::WithParamInterface<SharedMemory> {
 protected:
  DesktopOptions Options() const override { return DesktopOptions{.sharedMemory = GetParam()}; }
};

TEST_P(X11WholePictures, AnotherClientReadsOnlyWholePicturesWhileTheWindowChangesAgainAndAgain) {
  HWND w = CreateWindowExW(WS_EX_LAYERED, u"Recording", u"Pictures", WS_POPUP, kPlace.left, kPlace.top, kWide, kTall,
                           nullptr, nullptr, nullptr, nullptr);
  made_.push_back(w);
  wwin::SetLayeredContent(w, nullptr, kWide, kTall, Solid(kOld), 255);
  ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable && ScreenPixel(kPlace.left, kPlace.top) == (kOld & 0xFFFFFF); }));
  PixelReader reader(server_.Display(), XOf(w));
  ASSERT_TRUE(reader.Connected());
  ASSERT_TRUE(PumpUntil([&] { return reader.Last() == kOld; }));
  for (int i = 1; i <= kSwitches; ++i) {
    const std::uint32_t colour = i % 2 != 0 ? kNew : kOld;
    wwin::SetLayeredContent(w, nullptr, kWide, kTall, Solid(colour), 255);
    Pump();  // the presenter puts it
    ASSERT_TRUE(PumpUntil([&] { return reader.Last() == colour; })) << "switch " << i;
  }
  EXPECT_EQ(reader.Mixed(), 0) << "the first: " << reader.FirstMixed();
  EXPECT_GE(reader.Whole(kNew), kSwitches / 2);
  EXPECT_GE(reader.Whole(kOld), kSwitches / 2);
  // Through the server's shared memory exactly where it takes the program's.
  EXPECT_EQ(SegmentsHeldByTheServer(server_.Pid()), GetParam() == SharedMemory::Taken ? 1 : 0)
      << "the program's shared-memory segments the server has attached";
}

const char* NameOf(SharedMemory s) {
  return s == SharedMemory::Taken ? "Taken" : s == SharedMemory::Missing ? "Missing" : "Refused";
}

INSTANTIATE_TEST_SUITE_P(SharedMemory, X11WholePictures,
                         testing::Values(SharedMemory::Taken, SharedMemory::Missing, SharedMemory::Refused),
                         [](const testing::TestParamInfo<SharedMemory>& info) { return NameOf(info.param); });

// A helper of the tests on a connection of its own, started after the program: a window manager, a
// system tray.
enum class Helper { WindowManager, Tray };
const char* NameOf(Helper helper) { return helper == Helper::WindowManager ? "WindowManager" : "Tray"; }
void PrintTo(Helper helper, std::ostream* out) { *out << NameOf(helper); }

// The X error handler is the process's: the program's first picture, on a display that refuses its
// shared memory, still reaches the window (through the connection) when a helper of the tests started
// on the display after the program opened it.
class X11RefusedSharedMemory : public X11Desktop, public testing::WithParamInterface<Helper> {
 protected:
  DesktopOptions Options() const override { return DesktopOptions{.sharedMemory = SharedMemory::Refused}; }
};

TEST_P(X11RefusedSharedMemory, TheRefusalReachesTheProgramWhenAHelperStartedAfterIt) {
  MinimalWindowManager minimal;
  std::string error;
  if (GetParam() == Helper::WindowManager) {
    ASSERT_TRUE(minimal.Start(display_, &error)) << error;
  } else {
    ASSERT_TRUE(StartTray(&error)) << error;
  }
  HWND w = CreateWindowExW(WS_EX_LAYERED, u"Recording", u"Pictures", WS_POPUP, kPlace.left, kPlace.top, kWide, kTall,
                           nullptr, nullptr, nullptr, nullptr);
  made_.push_back(w);
  wwin::SetLayeredContent(w, nullptr, kWide, kTall, Solid(kNew), 255);
  ShowWindow(w, SW_SHOWNA);
  EXPECT_TRUE(PumpUntil([&] {
    return MapState(w) == IsViewable && ScreenPixel(kPlace.left, kPlace.top) == (kNew & 0xFFFFFF);
  })) << std::hex << ScreenPixel(kPlace.left, kPlace.top);
  EXPECT_EQ(SegmentsHeldByTheServer(server_.Pid()), 0);
}

INSTANTIATE_TEST_SUITE_P(StartedLater, X11RefusedSharedMemory, testing::Values(Helper::WindowManager, Helper::Tray),
                         [](const testing::TestParamInfo<Helper>& info) { return NameOf(info.param); });

}  // namespace
