/*
 * An in-memory registry: a tree of keys with typed values, reached through kernel-style calls on
 * handles and through direct helpers that take absolute paths. One State holds the root, the
 * device bindings and the queued failures, and its lock guards them all; internal functions that
 * take a State expect the caller to hold that lock. Handles share ownership of their key, so a key
 * removed from the tree stays usable through them. A device must be bound to an instance id before
 * its driver, profile or parameter keys can be opened. Queued failures make opens, value queries
 * and value writes return a chosen status. The tree can be saved to text and loaded back.
 */
#include "kernel/registry.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "internal.h"
#include "kernel/clock.h"
#include "kernel/debug.h"
#include "kernel/irql.h"

namespace {

using Name = std::u16string;

constexpr ULONG kKeyMagic = 0x5947454B;  // "KEGY"
constexpr const WCHAR* kRootName = u"REGISTRY";
constexpr const WCHAR* kDeviceParameters = u"Device Parameters";
constexpr const WCHAR* kHardwareProfilePath =
    u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Enum\\";
constexpr const WCHAR* kClassPath = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\";
constexpr const WCHAR* kMediaClassName = u"{4d36e96c-e325-11ce-bfc1-08002be10318}";
constexpr ULONG kMaxDriverInstances = 10000;

// Folds only a to z, so names that differ in the case of other letters stay distinct.
Name Upper(const Name& text) {
  Name upper = text;
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return upper;
}

struct Value {
  Name name;
  ULONG type;
  std::vector<UCHAR> data;
};

struct Key;
using KeyPtr = std::shared_ptr<Key>;

struct Key {
  Name name;
  std::map<Name, KeyPtr> children;  // by upper-cased name
  std::map<Name, Value> values;     // by upper-cased name
  LONGLONG lastWrite = 0;
};

KeyPtr NewKey(const Name& name) {
  auto key = std::make_shared<Key>();
  key->name = name;
  key->lastWrite = kclock::Now();
  return key;
}

struct Failure {
  kregistry::Operation operation;
  bool anyName;
  Name name;  // upper-cased
  NTSTATUS status;
  long count;
};

struct State {
  std::mutex lock;
  KeyPtr root = NewKey(kRootName);
  std::map<PDEVICE_OBJECT, Name> bindings;  // lowest device object of a stack -> instance id
  std::vector<Failure> failures;
};

State& Registry() {
  static State* state = new State();  // never destroyed: handles may outlive static destruction
  return *state;
}

// Header has to stay first, since a handle is cast to OBJECT_HEADER and then to this type. The
// object is made with new because Node needs its constructor and destructor.
struct KEY_OBJECT {
  OBJECT_HEADER Header;
  ULONG Magic;
  ACCESS_MASK Access;
  KeyPtr Node;
};

void DeleteKeyObject(OBJECT_HEADER* header) { delete reinterpret_cast<KEY_OBJECT*>(header); }

// Takes the handle itself as the object's address and reads its header, so a non-null handle must
// point to an object. Magic is read only after the type check, because other object types need not
// have that field; it then tells keys from other KObjectOther objects. A handle count of zero
// means that no handle is open.
KEY_OBJECT* KeyFromHandle(HANDLE handle) {
  if (handle == nullptr) return nullptr;
  auto* header = static_cast<OBJECT_HEADER*>(handle);
  if (header->ObjectType != KObjectOther || header->HandleCount <= 0) return nullptr;
  auto* key = reinterpret_cast<KEY_OBJECT*>(header);
  return key->Magic == kKeyMagic ? key : nullptr;
}

HANDLE NewKeyHandle(const KeyPtr& node, ACCESS_MASK access) {
  auto* object = new KEY_OBJECT{};
  ObInitializeObject(&object->Header, KObjectOther, DeleteKeyObject);
  object->Magic = kKeyMagic;
  object->Access = access;
  object->Node = node;
  HANDLE handle = ObCreateHandle(&object->Header);
  ObDereferenceObject(object);  // the handle holds the only reference
  return handle;
}

// Splits a path at backslashes; empty components make it invalid.
bool Split(const Name& path, std::vector<Name>* parts) {
  parts->clear();
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find(u'\\', start), path.size());
    if (end == start) return false;
    parts->push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// The components of an absolute path below "\Registry"; FALSE when it is not one.
bool SplitAbsolute(const Name& path, std::vector<Name>* parts) {
  if (path.empty() || path[0] != u'\\' || !Split(path.substr(1), parts)) return false;
  if (parts->empty() || Upper(parts->front()) != kRootName) return false;
  // The root key stands for the first component, so \Registry alone yields no parts and names the
  // root.
  parts->erase(parts->begin());
  return true;
}

// Returns nullptr at the first missing part; with a count of 0 it returns the starting key.
// Passing one less than the number of parts reaches the parent of the named key.
KeyPtr Walk(KeyPtr key, const std::vector<Name>& parts, size_t count) {
  for (size_t i = 0; i < count && key != nullptr; ++i) {
    auto it = key->children.find(Upper(parts[i]));
    key = it != key->children.end() ? it->second : nullptr;
  }
  return key;
}

KeyPtr EnsurePath(State& s, const std::vector<Name>& parts) {
  KeyPtr key = s.root;
  for (const Name& part : parts) {
    // Indexing the map inserts a null entry for a missing child. It has to be filled before the
    // lock is released, because code such as SaveKey follows child pointers without a null check.
    KeyPtr& child = key->children[Upper(part)];
    if (child == nullptr) child = NewKey(part);
    key = child;
  }
  return key;
}

KeyPtr EnsureAbsolute(State& s, const Name& path) {
  std::vector<Name> parts;
  if (!SplitAbsolute(path, &parts)) return nullptr;
  return EnsurePath(s, parts);
}

KeyPtr FindAbsolute(State& s, const Name& path) {
  std::vector<Name> parts;
  if (!SplitAbsolute(path, &parts)) return nullptr;
  return Walk(s.root, parts, parts.size());
}

// Uses the oldest queued failure that matches the operation and name, and returns STATUS_SUCCESS
// when none does. A count of 2 fails two matching calls and is then erased; a count of 0 or less
// is not used up and lasts until ClearFailures or Reset.
NTSTATUS TakeFailure(State& s, kregistry::Operation operation, const Name& name) {
  const Name upper = Upper(name);
  for (auto it = s.failures.begin(); it != s.failures.end(); ++it) {
    if (it->operation != operation || (!it->anyName && it->name != upper)) continue;
    const NTSTATUS status = it->status;
    if (it->count > 0 && --it->count == 0) s.failures.erase(it);
    return status;
  }
  return STATUS_SUCCESS;
}

// A missing string or buffer counts as the empty name, which is how a key's default value is
// addressed. Length is in bytes, so 6 gives three characters, while an odd length is refused.
bool ToName(const UNICODE_STRING* string, Name* name) {
  name->clear();
  if (string == nullptr || string->Buffer == nullptr) return true;
  if (string->Length % sizeof(WCHAR) != 0 || string->Length > string->MaximumLength) return false;
  name->assign(string->Buffer, string->Length / sizeof(WCHAR));
  return true;
}

PDEVICE_OBJECT Lowest(PDEVICE_OBJECT device) {
  while (device != nullptr && device->LowerDevice != nullptr) device = device->LowerDevice;
  return device;
}

// Resolves the key an OBJECT_ATTRIBUTES names: the parent key, the components below it.
NTSTATUS Resolve(State& s, const OBJECT_ATTRIBUTES* attributes, KeyPtr* base, std::vector<Name>* parts) {
  if (attributes == nullptr) return STATUS_INVALID_PARAMETER;
  Name path;
  if (!ToName(attributes->ObjectName, &path)) return STATUS_OBJECT_NAME_INVALID;
  if (attributes->RootDirectory != nullptr) {
    KEY_OBJECT* root = KeyFromHandle(attributes->RootDirectory);
    if (root == nullptr) return STATUS_INVALID_HANDLE;
    *base = root->Node;
    // An empty name opens the root handle's own key; without a root handle it is refused, because
    // SplitAbsolute needs a leading \Registry.
    if (path.empty()) {
      parts->clear();
      return STATUS_SUCCESS;
    }
    return Split(path, parts) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_INVALID;
  }
  *base = s.root;
  return SplitAbsolute(path, parts) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_INVALID;
}

Name LastComponent(const std::vector<Name>& parts, const KeyPtr& base) {
  return parts.empty() ? base->name : parts.back();
}

// The instance's hardware key; nullptr when the device is not bound.
KeyPtr HardwareKey(State& s, PDEVICE_OBJECT device, Name* instance) {
  // Any device of a stack finds the binding, since it is stored under the lowest one. The key
  // itself is created again if it was deleted in the meantime.
  auto it = s.bindings.find(Lowest(device));
  if (it == s.bindings.end()) return nullptr;
  if (instance != nullptr) *instance = it->second;
  return EnsureAbsolute(s, kregistry::kEnumPath + it->second);
}

// Ignores an odd final byte and strips the terminator and any further trailing nulls: the 6 bytes
// of ab plus terminator give ab.
Name StringValue(const Value& value) {
  Name text(value.data.size() / sizeof(WCHAR), u'\0');
  std::memcpy(text.data(), value.data.data(), text.size() * sizeof(WCHAR));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

std::vector<UCHAR> StringBytes(const Name& text) {
  std::vector<UCHAR> bytes((text.size() + 1) * sizeof(WCHAR), 0);
  std::memcpy(bytes.data(), text.data(), text.size() * sizeof(WCHAR));
  return bytes;
}

// Returns the instance's driver key path relative to the class root, choosing one on first use.
// The first unused four-digit number wins: with 0000 and 0001 taken it stores the media class name
// followed by \0002. A number counts as taken once its key exists, so BindDevice creates that key
// under the same lock. When all 10000 are in use the result is empty.
Name DriverValue(State& s, const KeyPtr& hardwareKey) {
  auto it = hardwareKey->values.find(u"DRIVER");
  if (it != hardwareKey->values.end()) return StringValue(it->second);
  KeyPtr classKey = EnsureAbsolute(s, Name(kClassPath) + kMediaClassName);
  for (ULONG n = 0; n < kMaxDriverInstances; ++n) {
    WCHAR number[5] = {static_cast<WCHAR>(u'0' + n / 1000), static_cast<WCHAR>(u'0' + n / 100 % 10),
                       static_cast<WCHAR>(u'0' + n / 10 % 10), static_cast<WCHAR>(u'0' + n % 10), 0};
    if (classKey->children.count(Upper(number)) != 0) continue;
    const Name value = Name(kMediaClassName) + u"\\" + number;
    hardwareKey->values[u"DRIVER"] = Value{u"Driver", REG_SZ, StringBytes(value)};
    return value;
  }
  return Name();
}

// Each string keeps its own terminator and one more null ends the list: ab and c take 6 + 4 + 2 =
// 12 bytes. An empty list is just the final two bytes.
std::vector<UCHAR> MultiString(const std::vector<Name>& strings) {
  std::vector<UCHAR> bytes;
  for (const Name& text : strings) {
    const std::vector<UCHAR> one = StringBytes(text);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Copies `bytes` behind a fixed part of `header` bytes under the query size rules.
NTSTATUS FillAnswer(const void* fixed, ULONG header, const void* bytes, ULONG count, PVOID information, ULONG length,
                    ULONG* resultLength) {
  // The full size is reported whatever the outcome, so a caller can retry with a large enough
  // buffer. With a header of 12 and 4 data bytes, a length of 10 copies nothing and returns
  // STATUS_BUFFER_TOO_SMALL, 14 copies the header only and returns STATUS_BUFFER_OVERFLOW, and 16
  // copies everything.
  const ULONG needed = header + count;
  if (resultLength != nullptr) *resultLength = needed;
  if (length < header) return STATUS_BUFFER_TOO_SMALL;
  if (information == nullptr) return STATUS_INVALID_PARAMETER;
  std::memcpy(information, fixed, header);
  if (length < needed) return STATUS_BUFFER_OVERFLOW;
  if (count != 0) std::memcpy(static_cast<UCHAR*>(information) + header, bytes, count);
  return STATUS_SUCCESS;
}

}  // namespace

namespace kinternal {
void ForgetDeviceBinding(PDEVICE_OBJECT device) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  // An entry exists only for a device that was the lowest of its stack when bound; for others this
  // does nothing.
  s.bindings.erase(device);
}
}  // namespace kinternal

namespace {
// The key path of an open or create, split at the deepest existing base, and the open's injected
// failure, if any.
NTSTATUS ResolveForOpen(State& s, OBJECT_ATTRIBUTES* attributes, KeyPtr* base, std::vector<Name>* parts) {
  const NTSTATUS status = Resolve(s, attributes, base, parts);
  if (!NT_SUCCESS(status)) return status;
  // Matched against the last component, or the base key's name if there are no parts. A queued
  // open failure is used up even when the key turns out not to exist, because the walk comes
  // later.
  return TakeFailure(s, kregistry::Operation::Open, LastComponent(*parts, *base));
}
}  // namespace

NTSTATUS ZwOpenKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwOpenKey");
  if (key == nullptr) return STATUS_INVALID_PARAMETER;
  *key = nullptr;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr base;
  std::vector<Name> parts;
  const NTSTATUS status = ResolveForOpen(s, attributes, &base, &parts);
  if (!NT_SUCCESS(status)) return status;
  KeyPtr found = Walk(base, parts, parts.size());
  if (found == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  *key = NewKeyHandle(found, access);
  return STATUS_SUCCESS;
}

NTSTATUS ZwCreateKey(HANDLE* key, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes, ULONG, PUNICODE_STRING, ULONG,
                     ULONG* disposition) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwCreateKey");
  if (key == nullptr) return STATUS_INVALID_PARAMETER;
  *key = nullptr;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr base;
  std::vector<Name> parts;
  const NTSTATUS status = ResolveForOpen(s, attributes, &base, &parts);
  if (!NT_SUCCESS(status)) return status;
  // No parts means the base itself is named; it exists, so nothing is created.
  if (parts.empty()) {
    *key = NewKeyHandle(base, access);
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return STATUS_SUCCESS;
  }
  KeyPtr parent = Walk(base, parts, parts.size() - 1);
  if (parent == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
  KeyPtr& child = parent->children[Upper(parts.back())];
  ULONG result = REG_OPENED_EXISTING_KEY;
  if (child == nullptr) {
    // RootDirectory is null for an absolute path and KeyFromHandle then gives nullptr, so the
    // right is required only of relative creates, and only when the key is missing.
    KEY_OBJECT* root = KeyFromHandle(attributes->RootDirectory);
    if (root != nullptr && (root->Access & KEY_CREATE_SUB_KEY) == 0) {
      // Removes the null entry that the index above inserted, so that no later walk over the
      // children meets a null key.
      parent->children.erase(Upper(parts.back()));
      return STATUS_ACCESS_DENIED;
    }
    child = NewKey(parts.back());
    result = REG_CREATED_NEW_KEY;
  }
  *key = NewKeyHandle(child, access);
  if (disposition != nullptr) *disposition = result;
  return STATUS_SUCCESS;
}

NTSTATUS ZwQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass,
                         PVOID information, ULONG length, ULONG* resultLength) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwQueryValueKey");
  if (resultLength != nullptr) *resultLength = 0;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KEY_OBJECT* object = KeyFromHandle(key);
  if (object == nullptr) return STATUS_INVALID_HANDLE;
  if ((object->Access & KEY_QUERY_VALUE) == 0) return STATUS_ACCESS_DENIED;
  if (infoClass != KeyValuePartialInformation) return STATUS_INVALID_INFO_CLASS;
  Name name;
  if (!ToName(valueName, &name)) return STATUS_OBJECT_NAME_INVALID;
  // Checked after the handle, rights and name, so a call refused for those does not use up a
  // queued failure.
  const NTSTATUS status = TakeFailure(s, kregistry::Operation::Query, name);
  if (!NT_SUCCESS(status)) return status;
  auto it = object->Node->values.find(Upper(name));
  if (it == object->Node->values.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  const Value& value = it->second;
  // Laid out as the fixed start of KEY_VALUE_PARTIAL_INFORMATION: title index, type and data
  // length.
  const ULONG fixed[3] = {0, value.type, static_cast<ULONG>(value.data.size())};
  return FillAnswer(fixed, kKeyValuePartialHeaderBytes, value.data.data(), fixed[2], information, length,
                    resultLength);
}

NTSTATUS ZwSetValueKey(HANDLE key, PUNICODE_STRING valueName, ULONG, ULONG type, PVOID data, ULONG dataSize) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwSetValueKey");
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KEY_OBJECT* object = KeyFromHandle(key);
  if (object == nullptr) return STATUS_INVALID_HANDLE;
  if ((object->Access & KEY_SET_VALUE) == 0) return STATUS_ACCESS_DENIED;
  if (data == nullptr && dataSize != 0) return STATUS_INVALID_PARAMETER;
  Name name;
  if (!ToName(valueName, &name)) return STATUS_OBJECT_NAME_INVALID;
  const NTSTATUS status = TakeFailure(s, kregistry::Operation::Set, name);
  if (!NT_SUCCESS(status)) return status;
  const auto* bytes = static_cast<const UCHAR*>(data);
  // Setting an existing value replaces its type, data and the casing of its name together. A null
  // pointer with size 0 stores an empty value.
  object->Node->values[Upper(name)] = Value{name, type, std::vector<UCHAR>(bytes, bytes + dataSize)};
  object->Node->lastWrite = kclock::Now();
  return STATUS_SUCCESS;
}

NTSTATUS ZwQueryKey(HANDLE key, KEY_INFORMATION_CLASS infoClass, PVOID information, ULONG length,
                    ULONG* resultLength) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "ZwQueryKey");
  if (resultLength != nullptr) *resultLength = 0;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KEY_OBJECT* object = KeyFromHandle(key);
  if (object == nullptr) return STATUS_INVALID_HANDLE;
  if (infoClass != KeyBasicInformation) return STATUS_INVALID_INFO_CLASS;
  const Name& name = object->Node->name;
  KEY_BASIC_INFORMATION fixed{};
  fixed.LastWriteTime.QuadPart = object->Node->lastWrite;
  fixed.NameLength = static_cast<ULONG>(name.size() * sizeof(WCHAR));
  return FillAnswer(&fixed, kKeyBasicHeaderBytes, name.data(), fixed.NameLength, information, length, resultLength);
}

NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT device, ULONG keyType, ACCESS_MASK access, HANDLE* key) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoOpenDeviceRegistryKey");
  if (key == nullptr || device == nullptr) return STATUS_INVALID_PARAMETER;
  *key = nullptr;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  Name instance;
  KeyPtr hardwareKey = HardwareKey(s, device, &instance);
  if (hardwareKey == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  KeyPtr target;
  // The flags are tested in this order and the first match decides: device plus hardware profile
  // (1 | 4 = 5) opens the profile key, not Device Parameters.
  if ((keyType & PLUGPLAY_REGKEY_DRIVER) != 0) {
    const Name driver = DriverValue(s, hardwareKey);
    target = driver.empty() ? nullptr : EnsureAbsolute(s, kClassPath + driver);
  } else if ((keyType & PLUGPLAY_REGKEY_CURRENT_HWPROFILE) != 0) {
    target = EnsureAbsolute(s, kHardwareProfilePath + instance);
  } else if ((keyType & PLUGPLAY_REGKEY_DEVICE) != 0) {
    KeyPtr& parameters = hardwareKey->children[Upper(kDeviceParameters)];
    if (parameters == nullptr) parameters = NewKey(kDeviceParameters);
    target = parameters;
  }
  if (target == nullptr) return STATUS_INVALID_PARAMETER;
  // Matched against the target's own name, such as Device Parameters or a four-digit driver
  // number. Keys created above remain even when the failure applies.
  const NTSTATUS status = TakeFailure(s, kregistry::Operation::Open, target->name);
  if (!NT_SUCCESS(status)) return status;
  *key = NewKeyHandle(target, access);
  return STATUS_SUCCESS;
}

NTSTATUS IoGetDeviceProperty(PDEVICE_OBJECT device, DEVICE_REGISTRY_PROPERTY property, ULONG bufferLength,
                             PVOID buffer, ULONG* resultLength) {
  KeAssertIrqlAtMost(PASSIVE_LEVEL, "IoGetDeviceProperty");
  if (resultLength == nullptr || (buffer == nullptr && bufferLength != 0)) return STATUS_INVALID_PARAMETER;
  *resultLength = 0;
  static const std::map<int, Name> kValueNames = {
      {DevicePropertyDeviceDescription, u"DEVICEDESC"},
      {DevicePropertyHardwareID, u"HARDWAREID"},
      {DevicePropertyCompatibleIDs, u"COMPATIBLEIDS"},
  };
  auto name = kValueNames.find(property);
  if (name == kValueNames.end()) return STATUS_INVALID_PARAMETER;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr hardwareKey = HardwareKey(s, device, nullptr);
  if (hardwareKey == nullptr) return STATUS_INVALID_DEVICE_REQUEST;
  auto value = hardwareKey->values.find(name->second);
  if (value == hardwareKey->values.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
  const ULONG needed = static_cast<ULONG>(value->second.data.size());
  *resultLength = needed;
  // Unlike in FillAnswer, a short buffer receives nothing; resultLength already tells the size
  // needed.
  if (bufferLength < needed) return STATUS_BUFFER_TOO_SMALL;
  if (needed != 0) std::memcpy(buffer, value->second.data.data(), needed);
  return STATUS_SUCCESS;
}

namespace kregistry {

const WCHAR* const kEnumPath = u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Enum\\";
const WCHAR* const kMediaClassPath =
    u"\\Registry\\Machine\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}";

NTSTATUS BindDevice(PDEVICE_OBJECT device, const std::u16string& instanceId,
                    const std::vector<std::u16string>& hardwareIds) {
  std::vector<Name> parts;
  // The parts are not used: splitting rejects an empty id or empty components, which guarantees
  // that EnsureAbsolute below returns a key.
  if (device == nullptr || !Split(instanceId, &parts)) return STATUS_INVALID_PARAMETER;
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr hardwareKey = EnsureAbsolute(s, kEnumPath + instanceId);
  hardwareKey->values[u"HARDWAREID"] = Value{u"HardwareID", REG_MULTI_SZ, MultiString(hardwareIds)};
  const Name driver = DriverValue(s, hardwareKey);
  if (driver.empty()) return STATUS_INSUFFICIENT_RESOURCES;
  EnsureAbsolute(s, kClassPath + driver);
  // Recorded last, so a bind that finds no free driver number adds no binding, though the hardware
  // key and its HardwareID stay.
  s.bindings[Lowest(device)] = instanceId;
  return STATUS_SUCCESS;
}

std::u16string InstanceId(PDEVICE_OBJECT device) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.bindings.find(Lowest(device));
  return it != s.bindings.end() ? it->second : std::u16string();
}

std::u16string DriverKeyPath(PDEVICE_OBJECT device) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr hardwareKey = HardwareKey(s, device, nullptr);
  return hardwareKey != nullptr ? kClassPath + DriverValue(s, hardwareKey) : Name();
}

void CreateKeyPath(const std::u16string& path) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  EnsureAbsolute(s, path);
}

void SetValue(const std::u16string& keyPath, const std::u16string& name, ULONG type, const std::vector<UCHAR>& data) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr key = EnsureAbsolute(s, keyPath);
  if (key != nullptr) key->values[Upper(name)] = Value{name, type, data};
}

bool GetValue(const std::u16string& keyPath, const std::u16string& name, ULONG* type, std::vector<UCHAR>* data) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  KeyPtr key = FindAbsolute(s, keyPath);
  if (key == nullptr) return false;
  auto it = key->values.find(Upper(name));
  if (it == key->values.end()) return false;
  if (type != nullptr) *type = it->second.type;
  if (data != nullptr) *data = it->second.data;
  return true;
}

bool KeyExists(const std::u16string& path) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  return FindAbsolute(s, path) != nullptr;
}

std::vector<std::u16string> ValueNames(const std::u16string& keyPath) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<std::u16string> names;
  // The names come in order of their upper-cased form, with the casing they were stored with; a
  // missing key gives an empty list.
  KeyPtr key = FindAbsolute(s, keyPath);
  if (key != nullptr)
    for (const auto& [upper, value] : key->values) names.push_back(value.name);
  return names;
}

std::vector<std::u16string> SubKeyNames(const std::u16string& keyPath) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<std::u16string> names;
  KeyPtr key = FindAbsolute(s, keyPath);
  if (key != nullptr)
    for (const auto& [upper, child] : key->children) names.push_back(child->name);
  return names;
}

void DeleteKeyTree(const std::u16string& path) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<Name> parts;
  // The root has no parts and cannot be deleted this way. Open handles keep a removed key and its
  // subtree alive, but it can no longer be reached by path.
  if (!SplitAbsolute(path, &parts) || parts.empty()) return;
  KeyPtr parent = Walk(s.root, parts, parts.size() - 1);
  if (parent != nullptr) parent->children.erase(Upper(parts.back()));
}

void FailNext(Operation operation, const WCHAR* name, NTSTATUS status, long count) {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  // A null name matches any name. Entries are appended, so an earlier one for the same call is
  // used first.
  s.failures.push_back(Failure{operation, name == nullptr, name != nullptr ? Upper(name) : Name(), status, count});
}

void ClearFailures() {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  s.failures.clear();
}

// ---- text form ----------------------------------------------------------------------------------
// "[<path>]" starts a key; "<type> <hex data or -> <name>" is one of its values. Line breaks and
// percent signs in names are written as %0D, %0A and %25.

namespace {

std::string Escape(const Name& text) {
  std::string out;
  for (char c : kdbg::ToUtf8(text.data(), text.size())) {
    // The percent sign has to be escaped too, or a name that contains the text %0A would come back
    // with a line break.
    if (c == '%') out += "%25";
    else if (c == '\n') out += "%0A";
    else if (c == '\r') out += "%0D";
    else out += c;
  }
  return out;
}

Name Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the percent sign, otherwise the sign is kept as it is; %41
    // becomes A. Text such as %zz makes stoi throw, which Load turns into a failure.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return kdbg::ToUtf16(out);
}

void SaveKey(const KeyPtr& key, const Name& path, std::ostringstream& out) {
  out << '[' << Escape(path) << "]\n";
  static const char* kHex = "0123456789ABCDEF";
  for (const auto& [upper, value] : key->values) {
    std::string hex;
    for (UCHAR byte : value.data) {
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    // Empty data is written as - so that the field is not blank and the parser finds both
    // separators where it expects them. A REG_DWORD of 1 named Start gives 4 01000000 Start.
    out << value.type << ' ' << (hex.empty() ? "-" : hex) << ' ' << Escape(value.name) << '\n';
  }
  for (const auto& [upper, child] : key->children) SaveKey(child, path + u"\\" + child->name, out);
}

bool ParseValueLine(const std::string& line, Value* value) {
  const size_t first = line.find(' ');
  // Only the first two spaces separate fields, so a name may contain spaces. For 4 01000000 My
  // Value they are at 1 and 10, the hex part is the 8 characters between, and the rest is the
  // name.
  const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  if (second == std::string::npos) return false;
  value->type = static_cast<ULONG>(std::stoul(line.substr(0, first)));
  const std::string hex = line.substr(first + 1, second - first - 1);
  value->data.clear();
  if (hex != "-") {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2)
      value->data.push_back(static_cast<UCHAR>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  value->name = Unescape(line.substr(second + 1));
  return true;
}

}  // namespace

std::string Save() {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  std::ostringstream out;
  SaveKey(s.root, u"\\" + s.root->name, out);
  return out.str();
}

bool Load(const std::string& text) {
  // Built aside without the lock and put in place at the end, so malformed text leaves the current
  // tree as it was.
  KeyPtr root = NewKey(kRootName);
  KeyPtr current;
  std::istringstream in(text);
  std::string line;
  try {
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      if (line.front() == '[' && line.back() == ']') {
        std::vector<Name> parts;
        if (!SplitAbsolute(Unescape(line.substr(1, line.size() - 2)), &parts)) return false;
        current = root;
        for (const Name& part : parts) {
          KeyPtr& child = current->children[Upper(part)];
          if (child == nullptr) child = NewKey(part);
          current = child;
        }
        continue;
      }
      Value value;
      if (current == nullptr || !ParseValueLine(line, &value)) return false;
      current->values[Upper(value.name)] = value;
    }
  } catch (const std::exception&) {
    return false;
  }
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  // Bindings and queued failures are kept. Handles opened earlier go on using keys of the old
  // tree. Last-write times start anew, as the text does not carry them.
  s.root = root;
  return true;
}

void Reset() {
  State& s = Registry();
  std::lock_guard<std::mutex> guard(s.lock);
  s.root = NewKey(kRootName);
  s.bindings.clear();
  s.failures.clear();
}

}  // namespace kregistry
