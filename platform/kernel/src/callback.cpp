/*
 * Keeps objects on which code registers functions, and calls those functions in registration
 * order, on the notifying thread, when the object is notified. A table of upper-cased names lets
 * callers who ask for the same name share one object; it takes no reference of its own, and an
 * object's delete routine removes its entry. Unregistration frees a record at once when no
 * notification is running; otherwise the record stays listed until the outermost notification
 * sweeps it out.
 */
#include "kernel/callback.h"

#include <algorithm>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "internal.h"
#include "kernel/irql.h"
#include "racecheck.h"

struct CALLBACK_REGISTRATION;

struct CALLBACK_OBJECT {
  OBJECT_HEADER Header;
  std::u16string Name;  // upper-cased: names are case-insensitive
  bool AllowMultiple;
  std::recursive_mutex Lock;  // held while notifying, so unregistration waits for callbacks in flight
  std::list<CALLBACK_REGISTRATION*> Registrations;
  int NotifyDepth = 0;  // a callback that unregisters during a notification is only marked
};

struct CALLBACK_REGISTRATION {
  CALLBACK_OBJECT* Object;
  PCALLBACK_FUNCTION Function;
  PVOID Context;
};

namespace {

struct Namespace {
  std::mutex lock;
  std::map<std::u16string, CALLBACK_OBJECT*> objects;
};

Namespace& Names() {
  static Namespace* names = new Namespace();
  return *names;
}

// Folds only ASCII a to z, so "Power" and "POWER" give one key while accented letters stay
// distinct. Creation and counting both look up through it and must agree.
std::u16string Normalise(const WCHAR* text, size_t count) {
  std::u16string name(text, count);
  for (auto& c : name)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return name;
}

// Given to ObInitializeObject as the delete routine. The cast from the header needs Header to stay
// the first member.
void DeleteCallbackObject(OBJECT_HEADER* header) {
  auto* object = reinterpret_cast<CALLBACK_OBJECT*>(header);
  {
    Namespace& names = Names();
    kinternal::Hidden<std::lock_guard<std::mutex>> hidden(names.lock);
    auto it = names.objects.find(object->Name);
    if (it != names.objects.end() && it->second == object) names.objects.erase(it);
  }
  delete object;
}

}  // namespace

void InitializeObjectAttributes(OBJECT_ATTRIBUTES* attributes, UNICODE_STRING* name, ULONG flags, HANDLE root,
                                PVOID security) {
  attributes->Length = sizeof(OBJECT_ATTRIBUTES);
  attributes->RootDirectory = root;
  attributes->ObjectName = name;
  attributes->Attributes = flags;
  attributes->SecurityDescriptor = security;
  attributes->SecurityQualityOfService = nullptr;
}

NTSTATUS ExCreateCallback(PCALLBACK_OBJECT* callbackObject, OBJECT_ATTRIBUTES* attributes, BOOLEAN create,
                          BOOLEAN allowMultipleCallbacks) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ExCreateCallback");
  if (callbackObject == nullptr || attributes == nullptr) return STATUS_INVALID_PARAMETER;
  *callbackObject = nullptr;
  const UNICODE_STRING* name = attributes->ObjectName;
  // A missing or empty name gives a private object that never enters the table.
  if (name == nullptr || name->Buffer == nullptr || name->Length == 0) {
    if (!create) return STATUS_OBJECT_NAME_INVALID;
    auto* object = new CALLBACK_OBJECT{};
    ObInitializeObject(&object->Header, KObjectCallback, DeleteCallbackObject);
    object->AllowMultiple = allowMultipleCallbacks != 0;
    *callbackObject = object;
    return STATUS_SUCCESS;
  }
  // Length counts bytes, so a 10-byte name yields 5 characters.
  const std::u16string key = Normalise(name->Buffer, name->Length / sizeof(WCHAR));
  Namespace& names = Names();
  // Held from the search to the insertion, so two threads creating the same name cannot both add
  // an object.
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(names.lock);
  auto it = names.objects.find(key);
  if (it != names.objects.end()) {
    // An existing object keeps the AllowMultiple it was created with; this call's flag is ignored.
    ObReferenceObject(it->second);
    *callbackObject = it->second;
    return STATUS_SUCCESS;
  }
  if (!create) return STATUS_OBJECT_NAME_NOT_FOUND;
  auto* object = new CALLBACK_OBJECT{};
  ObInitializeObject(&object->Header, KObjectCallback, DeleteCallbackObject);
  object->Name = key;
  object->AllowMultiple = allowMultipleCallbacks != 0;
  names.objects.emplace(key, object);
  *callbackObject = object;
  return STATUS_SUCCESS;
}

PVOID ExRegisterCallback(PCALLBACK_OBJECT object, PCALLBACK_FUNCTION function, PVOID context) {
  if (object == nullptr || function == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(object->Lock);
  if (!object->AllowMultiple && !object->Registrations.empty()) return nullptr;
  auto* registration = new CALLBACK_REGISTRATION{object, function, context};
  ObReferenceObject(object);  // a registration keeps its object alive
  object->Registrations.push_back(registration);
  return registration;
}

namespace {
void DeleteRegistration(CALLBACK_REGISTRATION* registration) {
  CALLBACK_OBJECT* object = registration->Object;
  delete registration;
  ObDereferenceObject(object);
}
}  // namespace

void ExUnregisterCallback(PVOID handle) {
  if (handle == nullptr) KeBugCheckEx("ExUnregisterCallback: NULL registration");
  auto* registration = static_cast<CALLBACK_REGISTRATION*>(handle);
  CALLBACK_OBJECT* object = registration->Object;
  {
    std::lock_guard<std::recursive_mutex> guard(object->Lock);
    auto it = std::find(object->Registrations.begin(), object->Registrations.end(), registration);
    // A null function means the record was already unregistered during the running notification,
    // so a second attempt stops here too.
    if (it == object->Registrations.end() || registration->Function == nullptr)
      KeBugCheckEx("ExUnregisterCallback: registration not found");
    // Another thread would still be waiting for the lock, so a nonzero depth means this thread is
    // inside a callback. Erasing now would invalidate the iterator of the loop further up the
    // stack.
    if (object->NotifyDepth > 0) {
      registration->Function = nullptr;  // removed when the notification ends
      return;
    }
    object->Registrations.erase(it);
  }
  // Must follow the guard's scope: dropping the last reference destroys the object, including the
  // mutex the guard has to unlock.
  DeleteRegistration(registration);
}

// Notification allocates nothing: it runs on the streaming path at DISPATCH_LEVEL.
void ExNotifyCallback(PCALLBACK_OBJECT object, PVOID argument1, PVOID argument2) {
  if (object == nullptr) return;
  // Keeps the object and its mutex alive until the guard is gone, even if callbacks drop the other
  // references.
  ObReferenceObject(object);
  {
    std::lock_guard<std::recursive_mutex> guard(object->Lock);
    ++object->NotifyDepth;
    // A callback may register another one: push_back leaves list iterators valid, and the new
    // entry is reached in this same pass.
    for (CALLBACK_REGISTRATION* registration : object->Registrations)
      if (registration->Function != nullptr) registration->Function(registration->Context, argument1, argument2);
    // A notification sent from a callback raises the depth to 2 and ends at 1, so it skips the
    // sweep while the outer loop still stands on a node.
    if (--object->NotifyDepth == 0) {
      for (auto it = object->Registrations.begin(); it != object->Registrations.end();) {
        CALLBACK_REGISTRATION* registration = *it;
        if (registration->Function != nullptr) {
          ++it;
          continue;
        }
        it = object->Registrations.erase(it);
        DeleteRegistration(registration);  // drops the registration's reference; ours keeps the object
      }
    }
  }
  ObDereferenceObject(object);
}

namespace kcallback {
ULONG RegistrationCount(const WCHAR* name) {
  size_t length = 0;
  while (name[length] != 0) ++length;
  const std::u16string key = Normalise(name, length);
  Namespace& names = Names();
  kinternal::Hidden<std::lock_guard<std::mutex>> hidden(names.lock);
  auto it = names.objects.find(key);
  if (it == names.objects.end()) return 0;
  std::lock_guard<std::recursive_mutex> objectGuard(it->second->Lock);
  // Records marked for removal are left out: three listed with one marked count as 2.
  return static_cast<ULONG>(std::count_if(it->second->Registrations.begin(), it->second->Registrations.end(),
                                          [](const CALLBACK_REGISTRATION* r) { return r->Function != nullptr; }));
}
}  // namespace kcallback
