// Device-interface notifications and mixers: recorded, and delivered by the test calls.

#include "win32/devices.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "desktop_internal.h"
#include "handles.h"
#include "shell_internal.h"

namespace {

using winternal::HandleKind;

// The handle table owns this object while the device list keeps only the handle value, so taking
// the handle out of the table ends the registration.
struct Notification : winternal::HandleObject {
  wdevices::Registration registration;
};

// A mixer's index in the list is its device id. It holds one open handle at a time, and a null
// handle means it is closed.
struct Mixer {
  std::u16string name;
  HMIXER open = nullptr;
  HWND callback = nullptr;
};

// One lock guards all the lists. mixerOpen takes the handle table's lock while holding this one,
// so code that holds the table's lock must not take this lock.
struct Devices {
  std::mutex lock;
  std::vector<HDEVNOTIFY> order;  // live registrations, in order
  std::vector<Mixer> mixers;
  std::vector<std::string> mixerCalls;
};

// The object is never destroyed, so calls made while the process exits still find a valid lock.
Devices& TheDevices() {
  static auto* devices = new Devices();
  return *devices;
}

}  // namespace

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, LPVOID filter, DWORD flags) {
  const auto* header = static_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(filter);
  HWND window = static_cast<HWND>(recipient);
  // The null test comes first because the later tests read through the header. Flags must equal
  // the window-handle value exactly, so extra bits are refused as well.
  if (header == nullptr || flags != DEVICE_NOTIFY_WINDOW_HANDLE || !IsWindow(window) ||
      header->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) || header->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
    return winternal::Fail(ERROR_INVALID_PARAMETER, HDEVNOTIFY{nullptr});
  auto object = std::make_shared<Notification>();
  object->registration = {window, header->dbcc_classguid};
  auto handle = static_cast<HDEVNOTIFY>(winternal::InsertHandle(HandleKind::DeviceNotify, object));
  std::lock_guard<std::mutex> guard(TheDevices().lock);
  TheDevices().order.push_back(handle);
  return handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
  // The table decides whether the handle is live, so a second call with the same handle fails here
  // and leaves the list untouched.
  if (!winternal::RemoveHandle(notification, HandleKind::DeviceNotify)) return winternal::Fail(ERROR_INVALID_HANDLE, FALSE);
  std::lock_guard<std::mutex> guard(TheDevices().lock);
  auto& order = TheDevices().order;
  order.erase(std::remove(order.begin(), order.end(), notification), order.end());
  return TRUE;
}

UINT mixerGetNumDevs() {
  std::lock_guard<std::mutex> guard(TheDevices().lock);
  return static_cast<UINT>(TheDevices().mixers.size());
}

UINT mixerOpen(HMIXER* mixer, UINT id, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> guard(d.lock);
  // Logged before the checks, so refused opens are recorded too: id 7 with two mixers adds "open
  // 7" and then returns the bad-id error.
  d.mixerCalls.push_back("open " + std::to_string(id) + ((flags & CALLBACK_WINDOW) ? " window" : ""));
  if (mixer == nullptr || id >= d.mixers.size()) return MMSYSERR_BADDEVICEID;
  Mixer& m = d.mixers[id];
  // The value comes from the shared counter but is not entered in the handle table, so CloseHandle
  // does not know it and mixerClose has to end it.
  m.open = reinterpret_cast<HMIXER>(winternal::NewHandleValue());
  m.callback = (flags & CALLBACK_WINDOW) ? reinterpret_cast<HWND>(callback) : nullptr;
  *mixer = m.open;
  return MMSYSERR_NOERROR;
}

UINT mixerGetDevCapsW(UINT_PTR id, MIXERCAPSW* caps, UINT size) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> guard(d.lock);
  d.mixerCalls.push_back("caps " + std::to_string(id));
  if (caps == nullptr || size < sizeof(MIXERCAPSW) || id >= d.mixers.size()) return MMSYSERR_BADDEVICEID;
  *caps = MIXERCAPSW{};
  const std::u16string& name = d.mixers[id].name;
  // At most 31 characters are copied into the zeroed record, which leaves a terminator: a
  // 40-character name is cut to its first 31.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 31), caps->szPname);
  caps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

UINT mixerClose(HMIXER mixer) {
  Devices& d = TheDevices();
  std::lock_guard<std::mutex> guard(d.lock);
  for (size_t i = 0; i < d.mixers.size(); ++i) {
    // Closed mixers hold a null handle, so without the null test a null argument would match one
    // of them.
    if (mixer == nullptr || d.mixers[i].open != mixer) continue;
    d.mixerCalls.push_back("close " + std::to_string(i));
    d.mixers[i].open = nullptr;
    d.mixers[i].callback = nullptr;
    return MMSYSERR_NOERROR;
  }
  return MMSYSERR_INVALHANDLE;
}

namespace wdevices {

// Copies the handle list under the lock and looks the objects up after releasing it. A handle
// unregistered in between is no longer found and is left out.
std::vector<Registration> Registrations() {
  std::vector<HDEVNOTIFY> order;
  {
    std::lock_guard<std::mutex> guard(TheDevices().lock);
    order = TheDevices().order;
  }
  std::vector<Registration> out;
  for (HDEVNOTIFY h : order)
    if (auto object = winternal::FindAs<Notification>(h, HandleKind::DeviceNotify)) out.push_back(object->registration);
  return out;
}

// Sends to a snapshot of the registrations with no device lock held, so a window may register or
// unregister while it handles the message. The block is freed on return, so a receiver must not
// keep the pointer.
void DeliverDeviceChange(bool arrival, const GUID& interfaceClass, const std::u16string& name) {
  // The record with its name, as the system builds it.
  std::vector<std::byte> block(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + (name.size() + 1) * sizeof(WCHAR));
  DEV_BROADCAST_DEVICEINTERFACE_W head{};
  head.dbcc_size = static_cast<DWORD>(block.size());
  head.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  head.dbcc_classguid = interfaceClass;
  std::memcpy(block.data(), &head, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
  // The count includes the terminator: a name of 3 characters takes 4 * 2 = 8 bytes after the
  // fixed part.
  std::memcpy(block.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), name.c_str(),
              (name.size() + 1) * sizeof(WCHAR));
  const WPARAM event = arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE;
  for (const Registration& r : Registrations())
    if (IsEqualGUID(r.interfaceClass, interfaceClass))
      winternal::SendToWindow(r.window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(block.data()));
}

void AddMixer(const std::u16string& name) {
  std::lock_guard<std::mutex> guard(TheDevices().lock);
  TheDevices().mixers.push_back({name});
}

std::vector<std::string> MixerCalls() {
  std::lock_guard<std::mutex> guard(TheDevices().lock);
  return TheDevices().mixerCalls;
}

// Targets are collected under the lock and posted to after it is released. Mixers opened without a
// window callback get nothing.
void DeliverMixerChange(UINT message) {
  std::vector<std::pair<HWND, HMIXER>> targets;
  {
    std::lock_guard<std::mutex> guard(TheDevices().lock);
    for (const Mixer& m : TheDevices().mixers)
      if (m.open != nullptr && m.callback != nullptr) targets.emplace_back(m.callback, m.open);
  }
  for (const auto& [window, mixer] : targets) PostMessageW(window, message, reinterpret_cast<WPARAM>(mixer), 0);
}

long LiveNotifications() { return winternal::LiveHandles(HandleKind::DeviceNotify); }

// Device ids start again from 0 because the mixer list is emptied, but handle values do not start
// over.
void Reset() {
  winternal::DropHandles(HandleKind::DeviceNotify);
  std::lock_guard<std::mutex> guard(TheDevices().lock);
  TheDevices().order.clear();
  TheDevices().mixers.clear();
  TheDevices().mixerCalls.clear();
}

}  // namespace wdevices
