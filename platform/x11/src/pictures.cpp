#include "pictures.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>

namespace wx11 {

namespace {

constexpr int kPixelBits = 32;
constexpr int kNativeOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
constexpr int kSegmentMode = 0600;

// Requests whose failure someone waits for (a shared-memory attach), by display and serial.
struct Awaited {
  Display* display;
  unsigned long serial;
  bool failed;
};
std::mutex g_awaitedLock;
std::vector<Awaited> g_awaited;

// The pixels into the image, in its format: row by row when it holds them as they are, else one by one.
void Fill(XImage* image, int width, int height, const std::vector<std::uint32_t>& pixels) {
  if (image->bits_per_pixel == kPixelBits && image->byte_order == kNativeOrder) {
    for (int y = 0; y < height; ++y)
      std::memcpy(image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line,
                  &pixels[static_cast<std::size_t>(y) * width], static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    return;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) XPutPixel(image, x, y, pixels[static_cast<std::size_t>(y) * width + x]);
}

}  // namespace

int OnXError(Display* display, XErrorEvent* error) {
  std::lock_guard<std::mutex> guard(g_awaitedLock);
  for (Awaited& a : g_awaited)
    if (a.display == display && a.serial == error->serial) a.failed = true;
  return 0;
}

PictureUploader::PictureUploader(Display* display) : display_(display) {
  int major = 0, minor = 0;
  Bool pixmaps = False;
  shared_ = XShmQueryVersion(display_, &major, &minor, &pixmaps) != False;
}

PictureUploader::~PictureUploader() { Detach(); }

void PictureUploader::Detach() {
  if (size_ == 0) return;
  XShmDetach(display_, &segment_);
  XSync(display_, False);  // the server lets go before the memory does
  shmdt(segment_.shmaddr);
  size_ = 0;
}

// A segment of at least `bytes` the server has attached; false when the server refuses shared memory
// (a display on another machine) or the system has none to give: pictures then go through the connection.
bool PictureUploader::HasRoom(std::size_t bytes) {
  if (!shared_) return false;
  if (bytes <= size_) return true;
  Detach();
  segment_ = XShmSegmentInfo{};
  segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | kSegmentMode);
  void* address = segment_.shmid >= 0 ? shmat(segment_.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
  if (address == reinterpret_cast<void*>(-1)) {
    if (segment_.shmid >= 0) shmctl(segment_.shmid, IPC_RMID, nullptr);
    shared_ = false;
    return false;
  }
  segment_.shmaddr = static_cast<char*>(address);
  segment_.readOnly = True;
  const unsigned long serial = NextRequest(display_);
  {
    std::lock_guard<std::mutex> guard(g_awaitedLock);
    g_awaited.push_back({display_, serial, false});
  }
  const bool asked = XShmAttach(display_, &segment_) != False;
  XSync(display_, False);
  shmctl(segment_.shmid, IPC_RMID, nullptr);  // it goes once both sides have let go
  bool refused = !asked;
  {
    std::lock_guard<std::mutex> guard(g_awaitedLock);
    const auto it = std::find_if(g_awaited.begin(), g_awaited.end(),
                                 [&](const Awaited& a) { return a.display == display_ && a.serial == serial; });
    refused |= it->failed;
    g_awaited.erase(it);
  }
  if (refused) {
    shmdt(segment_.shmaddr);
    shared_ = false;
    return false;
  }
  size_ = bytes;
  return true;
}

Pixmap PictureUploader::Upload(Window window, Visual* visual, int depth, int width, int height,
                               const std::vector<std::uint32_t>& pixels) {
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  // The image names the segment by its place (`segment_`), which stays while a larger one replaces it.
  XImage* image = shared_ ? XShmCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment_, w, h)
                          : nullptr;
  const bool shared = image != nullptr && HasRoom(static_cast<std::size_t>(image->bytes_per_line) * h);
  if (!shared) {
    if (image != nullptr) XDestroyImage(image);
    image = XCreateImage(display_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, w, h, kPixelBits, 0);
    if (image == nullptr) return None;
  }
  std::vector<char> own;
  if (shared) {
    image->data = segment_.shmaddr;
  } else {
    own.resize(static_cast<std::size_t>(image->bytes_per_line) * h);
    image->data = own.data();
  }
  Fill(image, width, height, pixels);
  const Pixmap pixmap = XCreatePixmap(display_, window, w, h, static_cast<unsigned>(depth));
  GC gc = XCreateGC(display_, pixmap, 0, nullptr);
  if (shared) {
    XShmPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, w, h, False);
    XSync(display_, False);  // the server has read the segment before the next picture is written into it
  } else {
    XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, w, h);
  }
  XFreeGC(display_, gc);
  image->data = nullptr;  // the segment's, or `own`
  XDestroyImage(image);
  return pixmap;
}

OneStep::OneStep(Display* display, bool needed) : display_(display), held_(needed) {
  if (held_) XGrabServer(display_);
}

OneStep::~OneStep() {
  if (held_) XUngrabServer(display_);
}

void ShowPicture(Display* display, Window window, Pixmap picture) {
  XSetWindowBackgroundPixmap(display, window, picture);
  XFreePixmap(display, picture);
  XClearArea(display, window, 0, 0, 0, 0, False);
}

}  // namespace wx11
