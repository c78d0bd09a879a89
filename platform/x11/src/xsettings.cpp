// The desktop's settings (the XSETTINGS protocol): the drag threshold a settings manager publishes.
//
// A settings manager owns the selection _XSETTINGS_S<screen> and keeps its settings in the property
// _XSETTINGS_SETTINGS of the owner's window (format 8): a byte order (0 least significant byte first,
// 1 most), three unused bytes, a serial and the number of settings (CARD32 each), then each setting:
// its type (CARD8: 0 integer, 1 string, 2 colour), an unused byte, its name's length (CARD16), the
// name padded to four bytes, the serial of its last change (CARD32) and its value (an INT32; a CARD32
// length and the string padded to four bytes; four CARD16). Every length and count is checked against
// the property before it is used: a property that does not hold what it says is no setting at all.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state.h"

namespace wx11 {

namespace {

constexpr const char* kDragThreshold = "Net/DndDragThreshold";
// The drag threshold of a desktop whose settings manager publishes none (GTK's and openbox's).
constexpr int kDesktopDragThreshold = 8;
constexpr long kMostSettingsWords = 1 << 16;  // 256 KiB: far more than a desktop's settings take
enum SettingType : unsigned { kInteger = 0, kString = 1, kColour = 2 };
constexpr std::size_t kColourSize = 8;

std::size_t Padded(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

// Reads the property's fields in its byte order; once a read would pass the end, every read fails.
class Fields {
 public:
  explicit Fields(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  bool Skip(std::size_t count) {
    if (!ok_ || count > bytes_.size() - at_) return ok_ = false;
    at_ += count;
    return true;
  }
  std::optional<std::uint32_t> Card(std::size_t size) {
    if (!ok_ || size > bytes_.size() - at_) {
      ok_ = false;
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t byte = mostFirst_ ? i : size - 1 - i;
      value = (value << 8) | bytes_[at_ + byte];
    }
    at_ += size;
    return value;
  }
  std::optional<std::string> Text(std::size_t length) {
    const std::size_t from = at_;
    if (!Skip(Padded(length))) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + from, length);
  }
  void SetMostSignificantFirst(bool mostFirst) { mostFirst_ = mostFirst; }

 private:
  const std::vector<unsigned char>& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
  bool mostFirst_ = false;
};

// Skips one setting's value of `type`; false when it is cut short or of a type the protocol lacks.
bool SkipValue(Fields& fields, unsigned type) {
  switch (type) {
    case kInteger: return fields.Skip(4);
    case kColour: return fields.Skip(kColourSize);
    case kString: {
      const std::optional<std::uint32_t> length = fields.Card(4);
      return length && fields.Skip(Padded(*length));
    }
    default: return false;
  }
}

// The property's bytes on the settings manager's window; empty when there is none (or it went).
std::vector<unsigned char> ReadSettingsProperty(Display* display, Window owner, Atom property) {
  Atom actual = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned char> bytes;
  if (XGetWindowProperty(display, owner, property, 0, kMostSettingsWords, False, property, &actual, &format, &items,
                         &after, &data) == Success &&
      data != nullptr && format == 8 && after == 0)
    bytes.assign(data, data + items);
  if (data != nullptr) XFree(data);
  return bytes;
}

}  // namespace

std::optional<int> IntegerSetting(const std::vector<unsigned char>& property, const std::string& name) {
  Fields fields(property);
  const std::optional<std::uint32_t> order = fields.Card(1);
  if (!order || *order > 1) return std::nullopt;
  fields.SetMostSignificantFirst(*order == 1);
  fields.Skip(3);
  fields.Card(4);  // the serial
  const std::optional<std::uint32_t> count = fields.Card(4);
  std::optional<int> found;
  for (std::uint32_t i = 0; count && i < *count; ++i) {
    const std::optional<std::uint32_t> type = fields.Card(1);
    fields.Skip(1);
    const std::optional<std::uint32_t> length = fields.Card(2);
    const std::optional<std::string> settingName = length ? fields.Text(*length) : std::nullopt;
    fields.Card(4);  // the serial of its last change
    if (!type || !settingName) return std::nullopt;
    if (*settingName == name && *type == kInteger) {
      const std::optional<std::uint32_t> value = fields.Card(4);
      if (!value) return std::nullopt;
      found = static_cast<std::int32_t>(*value);
    } else if (!SkipValue(fields, *type)) {
      return std::nullopt;
    }
  }
  return count ? found : std::nullopt;
}

void State::FollowSettings() {
  std::optional<int> published;
  {
    Locked locked(*this);
    const Window owner = XGetSelectionOwner(display, settingsAtom);
    // Its settings' changes, and its window's end (the tray's window may be the same one).
    if (owner != None && owner != settingsOwner) XSelectInput(display, owner, PropertyChangeMask | StructureNotifyMask);
    settingsOwner = owner;
    if (owner != None)
      published = IntegerSetting(ReadSettingsProperty(display, owner, settingsProperty), kDragThreshold);
  }
  // A threshold below one pixel is none a desktop means (GTK takes 1 at least).
  wwin::SetDragThreshold(published && *published >= 1 ? *published : kDesktopDragThreshold);
}

}  // namespace wx11
