#pragma once
// Whole pictures into X windows. A window's new picture goes to the server into a pixmap of its own:
// through shared memory, in one request, where the server takes a segment of the program's (MIT-SHM
// on a local display), else in the requests Xlib cuts it into, which nobody sees as they land. The
// pixmap then becomes the window's background and is painted in one request, so no client and no
// compositor ever sees half a picture; and the server paints it itself wherever it exposes the
// window later (a map, the window manager's restore) without waiting for the program.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wx11 {

// The presenter's X error handler: errors of requests that race a window's unmapping are ignored (Xlib's
// own handler would end the program); a refused shared-memory segment is noted for the uploader.
int OnXError(Display* display, XErrorEvent* error);

class PictureUploader {
 public:
  // Looks for the shared-memory extension; the segment is made for the first picture.
  explicit PictureUploader(Display* display);
  ~PictureUploader();
  PictureUploader(const PictureUploader&) = delete;
  PictureUploader& operator=(const PictureUploader&) = delete;

  // A new pixmap for `window` of the window's visual and depth holding `pixels`: the visual's pixel
  // values, `width` x `height` of them, top row first. The caller shows it (ShowPicture) or frees it.
  Pixmap Upload(Window window, Visual* visual, int depth, int width, int height, const std::vector<std::uint32_t>& pixels);

 private:
  bool HasRoom(std::size_t bytes);
  void Detach();

  Display* display_;
  bool shared_ = false;  // the extension is there, and the server has not refused a segment
  XShmSegmentInfo segment_{};
  std::size_t size_ = 0;  // of the attached segment; 0 while none is
};

// `picture` becomes the window's background (the pixmap is the window's from then on) and is painted,
// in one request.
void ShowPicture(Display* display, Window window, Pixmap picture);

// While it lives, and only when `needed`, the server serves no other client: the requests made
// meanwhile (a picture with its shape, or with the window's new size) reach it as one step.
class OneStep {
 public:
  OneStep(Display* display, bool needed);
  ~OneStep();
  OneStep(const OneStep&) = delete;
  OneStep& operator=(const OneStep&) = delete;

 private:
  Display* display_;
  bool held_;
};

}  // namespace wx11
