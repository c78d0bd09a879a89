/*
 * Keeps one table of device interfaces, each tying a symbolic link to a physical device, an
 * interface class and an enabled flag. Registering builds the link and adds a disabled entry, and
 * a later call finds it by link, ignoring case, to enable or disable it. The query functions
 * return copies, so no pointer into the table outlives the lock that guards it. Deleting a device
 * removes its entries.
 */
#include "kernel/devinterface.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "internal.h"
#include "racecheck.h"
#include "kernel/irql.h"
#include "kernel/registry.h"
#include "kernel/rtlstring.h"

namespace {

struct State {
  std::mutex lock;
  std::vector<kdevinterface::Interface> interfaces;
};

// Left undeleted on purpose of lifetime: the table and its lock stay valid until the process ends.
State& Interfaces() {
  static auto* state = new State();
  return *state;
}

std::u16string Upper(std::u16string text) {
  for (auto& c : text) c = RtlUpcaseUnicodeChar(c);
  return text;
}

std::u16string GuidText(const GUID& g) {
  // The text takes 38 characters and a terminator, 39 in all, so it fits. Only ASCII is written,
  // so widening it character by character is exact.
  char text[40];
  std::snprintf(text, sizeof(text), "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Length counts bytes, hence the division; no terminator is needed. A null string or buffer gives
// an empty text.
std::u16string Text(PCUNICODE_STRING s) {
  return s != nullptr && s->Buffer != nullptr ? std::u16string(s->Buffer, s->Length / sizeof(WCHAR)) : std::u16string();
}

// "\??\<instance, '\' as '#'>#{class}[\reference]".
std::u16string MakeLink(std::u16string instance, const GUID& interfaceClass, const std::u16string& reference) {
  std::replace(instance.begin(), instance.end(), u'\\', u'#');
  std::u16string link = u"\\??\\" + instance + u"#" + GuidText(interfaceClass);
  if (!reference.empty()) link += u"\\" + reference;
  return link;
}

// The caller must hold the table lock and use the result only under it, since adding or erasing
// entries can move them.
kdevinterface::Interface* FindLocked(State& s, const std::u16string& link) {
  const std::u16string key = Upper(link);
  for (auto& entry : s.interfaces)
    if (Upper(entry.link) == key) return &entry;
  return nullptr;
}

}  // namespace

NTSTATUS IoRegisterDeviceInterface(PDEVICE_OBJECT physicalDeviceObject, const GUID* interfaceClassGuid,
                                   PUNICODE_STRING referenceString, PUNICODE_STRING symbolicLinkName) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoRegisterDeviceInterface");
  if (physicalDeviceObject == nullptr || interfaceClassGuid == nullptr || symbolicLinkName == nullptr)
    return STATUS_INVALID_PARAMETER;
  // A device with another one below it is not the bottom of its stack, so it cannot be the
  // physical device.
  if (physicalDeviceObject->LowerDevice != nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  NTSTATUS status = kio::TakeFailure(kio::Call::RegisterInterface);
  if (!NT_SUCCESS(status)) return status;
  const std::u16string reference = Text(referenceString);
  // Asked before the table lock is taken, so the lock is not held across the registry call.
  std::u16string instance = kregistry::InstanceId(physicalDeviceObject);
  State& s = Interfaces();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  if (instance.empty()) {
    // An unbound device still gets a stable name of its own.
    const std::string number = std::to_string(reinterpret_cast<std::uintptr_t>(physicalDeviceObject));
    instance = u"ROOT\\UNBOUND\\" + std::u16string(number.begin(), number.end());
  }
  const std::u16string link = MakeLink(instance, *interfaceClassGuid, reference);
  // Registering the same link again adds no duplicate and leaves the existing entry, with its
  // enabled flag, as it is.
  if (FindLocked(s, link) == nullptr)
    s.interfaces.push_back({link, *interfaceClassGuid, physicalDeviceObject, reference, false});
  // The caller receives its own copy of the link and frees it with RtlFreeUnicodeString.
  return kinternal::AllocateUnicodeString(link, symbolicLinkName);
}

NTSTATUS IoSetDeviceInterfaceState(PUNICODE_STRING symbolicLinkName, BOOLEAN enable) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoSetDeviceInterfaceState");
  if (symbolicLinkName == nullptr || symbolicLinkName->Buffer == nullptr) return STATUS_INVALID_PARAMETER;
  NTSTATUS status = kio::TakeFailure(kio::Call::SetInterfaceState);
  if (!NT_SUCCESS(status)) return status;
  State& s = Interfaces();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  kdevinterface::Interface* entry = FindLocked(s, Text(symbolicLinkName));
  if (entry == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  // Comparing with FALSE turns any nonzero value into true, so 1 and 2 mean the same. Asking for
  // the state the entry already has, enabled or disabled, changes nothing and returns this status.
  if (entry->enabled == (enable != FALSE)) return STATUS_OBJECT_NAME_EXISTS;
  entry->enabled = enable != FALSE;
  return STATUS_SUCCESS;
}

namespace kdevinterface {

// Returns the enabled links of the class in the order they were registered.
std::vector<std::u16string> Enumerate(const GUID& interfaceClass) {
  State& s = Interfaces();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  std::vector<std::u16string> links;
  for (const auto& entry : s.interfaces)
    if (entry.enabled && entry.interfaceClass == interfaceClass) links.push_back(entry.link);
  return links;
}

// Unlike Enumerate, this includes disabled entries.
std::vector<Interface> Registered(PDEVICE_OBJECT physicalDevice) {
  State& s = Interfaces();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  std::vector<Interface> found;
  for (const auto& entry : s.interfaces)
    if (entry.physicalDevice == physicalDevice) found.push_back(entry);
  return found;
}

// A null `found` turns this into a plain test for existence; on failure the output is left
// untouched.
bool Find(const std::u16string& link, Interface* found) {
  State& s = Interfaces();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  const Interface* entry = FindLocked(s, link);
  if (entry == nullptr) return false;
  if (found != nullptr) *found = *entry;
  return true;
}

}  // namespace kdevinterface

namespace kinternal {

void ForgetDeviceInterfaces(PDEVICE_OBJECT device) {
  State& s = Interfaces();
  kinternal::Hidden<std::lock_guard<std::mutex>> guard(s.lock);
  // Matches by address only, so it has to run while that address still belongs to the device.
  std::erase_if(s.interfaces, [device](const kdevinterface::Interface& entry) { return entry.physicalDevice == device; });
}

}  // namespace kinternal
