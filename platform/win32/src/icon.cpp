// Icons and the program's icon resources.

#include "win32/icon.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "handles.h"

namespace {

using winternal::HandleKind;

struct IconObject : winternal::HandleObject {
  explicit IconObject(wicon::Image picture) : image(std::move(picture)) {}
  wicon::Image image;
};

// LoadIconW fills shared and byHandle under one hold of the lock and Reset clears both the same
// way, so an id in shared has its icon in byHandle.
struct Resources {
  std::mutex lock;
  std::map<UINT, wicon::Image> images;
  std::map<UINT, HICON> shared;                      // loaded resources, by id
  std::map<HICON, std::shared_ptr<IconObject>> byHandle;  // the shared icons
};

Resources& TheResources() {
  static auto* resources = new Resources();
  return *resources;
}

// The sign checks come before the casts to size_t, which would turn a negative side into a huge
// one.
bool Valid(const wicon::Image& image) {
  return image.width > 0 && image.height > 0 && image.width <= wicon::kMaxIconSide &&
         image.height <= wicon::kMaxIconSide &&
         image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

// Call it without the lock held, because std::mutex is not recursive. The returned pointer keeps
// the icon alive even if Reset clears the map meanwhile.
std::shared_ptr<IconObject> SharedIcon(HICON icon) {
  std::lock_guard<std::mutex> guard(TheResources().lock);
  const auto it = TheResources().byHandle.find(icon);
  return it == TheResources().byHandle.end() ? nullptr : it->second;
}

}  // namespace

// Loading an id twice gives the same handle. The first load copies the picture, so a later
// SetResource does not change an icon already loaded.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr || !IS_INTRESOURCE(name)) return winternal::Fail(ERROR_RESOURCE_NAME_NOT_FOUND, HICON{nullptr});
  const auto id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  Resources& r = TheResources();
  std::lock_guard<std::mutex> guard(r.lock);
  if (const auto it = r.shared.find(id); it != r.shared.end()) return it->second;
  const auto image = r.images.find(id);
  if (image == r.images.end()) return winternal::Fail(ERROR_RESOURCE_NAME_NOT_FOUND, HICON{nullptr});
  const auto icon = reinterpret_cast<HICON>(winternal::NewHandleValue());
  r.shared[id] = icon;
  r.byHandle[icon] = std::make_shared<IconObject>(image->second);
  return icon;
}

// A shared icon reports success but stays loaded, because other callers of LoadIconW may hold the
// same handle.
BOOL DestroyIcon(HICON icon) {
  if (SharedIcon(icon) != nullptr) return TRUE;
  return winternal::RemoveHandle(icon, HandleKind::Icon) ? TRUE : winternal::Fail(ERROR_INVALID_HANDLE, FALSE);
}

namespace wicon {

HICON Create(Image image) {
  if (!Valid(image)) return winternal::Fail(ERROR_INVALID_PARAMETER, HICON{nullptr});
  return static_cast<HICON>(winternal::InsertHandle(HandleKind::Icon, std::make_shared<IconObject>(std::move(image))));
}

// Looks among the shared icons first, since LoadIconW keeps those in byHandle and does not pass
// them to InsertHandle. The output is written only on success.
bool ImageOf(HICON icon, Image* out) {
  std::shared_ptr<IconObject> object = SharedIcon(icon);
  if (object == nullptr) object = winternal::FindAs<IconObject>(icon, HandleKind::Icon);
  if (object == nullptr) return false;
  *out = object->image;
  return true;
}

// Averages the block of source pixels behind each output pixel, each of the four bytes on its own.
// The source needs at least one pixel and a pixel count that matches its sides.
Image Scale(const Image& source, int width, int height) {
  if (source.width == width && source.height == height) return source;
  Image out{width, height, std::vector<std::uint32_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const int y0 = y * source.height / height, y1 = std::max(y0 + 1, (y + 1) * source.height / height);
    for (int x = 0; x < width; ++x) {
      // From 4 to 2 columns, x = 1 averages columns 2 and 3. From 2 to 4, x = 0 would give the
      // empty span 0 to 0; the max widens it to one column, so n is never 0.
      const int x0 = x * source.width / width, x1 = std::max(x0 + 1, (x + 1) * source.width / width);
      std::uint64_t sum[4] = {};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int c = 0; c < 4; ++c) sum[c] += (source.pixels[static_cast<size_t>(sy) * source.width + sx] >> (8 * c)) & 0xFF;
      const std::uint64_t n = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      std::uint32_t pixel = 0;
      // Adding n / 2 rounds to nearest: a sum of 5 over 2 pixels gives 3, not 2.
      for (int c = 0; c < 4; ++c) pixel |= static_cast<std::uint32_t>((sum[c] + n / 2) / n) << (8 * c);
      out.pixels[static_cast<size_t>(y) * width + x] = pixel;
    }
  }
  return out;
}

bool SetResource(UINT id, Image image) {
  if (!Valid(image)) return false;
  std::lock_guard<std::mutex> guard(TheResources().lock);
  TheResources().images[id] = std::move(image);
  return true;
}

// The map is ordered by id, so this is the image with the lowest one.
bool ProgramImage(Image* out) {
  std::lock_guard<std::mutex> guard(TheResources().lock);
  if (TheResources().images.empty()) return false;
  *out = TheResources().images.begin()->second;
  return true;
}

bool Resource(UINT id, Image* out) {
  std::lock_guard<std::mutex> guard(TheResources().lock);
  const auto it = TheResources().images.find(id);
  if (it == TheResources().images.end()) return false;
  *out = it->second;
  return true;
}

long LiveIcons() { return winternal::LiveHandles(HandleKind::Icon); }

void Reset() {
  winternal::DropHandles(HandleKind::Icon);
  Resources& r = TheResources();
  std::lock_guard<std::mutex> guard(r.lock);
  r.images.clear();
  r.shared.clear();
  r.byHandle.clear();
}

}  // namespace wicon
