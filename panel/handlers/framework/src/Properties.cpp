// Property reads and writes: the two cores over the configuration library, the local store and the
// value cache, and the interface variants that choose the device.

#include <algorithm>
#include <cstring>

#include "Internal.h"
#include "framework/DriverInstance.h"
#include "framework/ShownValues.h"
#include "panel/Strings.h"

namespace framework_detail {

// Sizes the copies into and out of the fixed buffers, so one rule bounds them all. For example,
// type 2 with size 0 gives 4, type 3 with size 0 gives 0 and copies nothing, and a size of 5000
// gives 1024.
std::size_t BlockBytes(std::int32_t type, std::int32_t size) {
  if (size == 0 && type >= 0 && type <= 2) return sizeof(std::int32_t);
  return static_cast<std::size_t>(std::clamp<std::int32_t>(size, 0, quenlink::kPropertyBufferBytes));
}

std::u16string_view BufferText(const void* buffer, std::size_t bytes) {
  const auto* units = static_cast<const char16_t*>(buffer);
  // Counts whole UTF-16 units, so an odd last byte is left out: 7 bytes give at most 3 units.
  const std::size_t limit = bytes / sizeof(char16_t);
  return std::u16string_view(units, std::find(units, units + limit, u'\0') - units);
}

}  // namespace framework_detail

namespace {

using framework_detail::BlockBytes;
using Guard = std::lock_guard<std::recursive_mutex>;

// Sent in place of the caller's argument type and key name when the key stands in
// m_VirtualSurroundKeys. The type is outside 0 to 2, so BlockBytes takes the block's size as
// given.
constexpr std::int32_t kSurroundArgType = 4;
constexpr const char16_t* kSurroundControl = u"VirtualSurroundEffectControl";

// The length test comes first so that both characters exist: "__" already counts as local, "_a"
// does not.
bool IsLocalPropertyName(const std::u16string& key) { return key.size() >= 2 && key[0] == u'_' && key[1] == u'_'; }

// The answer text converted to the requested type, into `out` (size bytes at most).
void ConvertAnswer(const void* answer, std::int32_t type, std::size_t size, void* out) {
  // Whichever source answered, the buffer is taken as UTF-16 text here, whereas a write passes on
  // the raw bytes of its value.
  const std::u16string_view text = framework_detail::BufferText(answer, quenlink::kPropertyBufferBytes);
  if (type == 0 || type == 1) {
    const std::int32_t number = ToInt32(text);
    // Copies no more than the number has and no more than the caller asked for: size 2 gets two
    // bytes, size 16 gets four and the rest of the caller's block stays as it was.
    std::memcpy(out, &number, std::min(size, sizeof number));
  } else if (type == 2) {
    const auto number = static_cast<float>(ParseDecimal(text));
    std::memcpy(out, &number, std::min(size, sizeof number));
  } else {
    // Other types get the bytes unconverted. BlockBytes has already held size to the buffer's
    // length, so this cannot read past the answer.
    std::memcpy(out, answer, size);
  }
}

}  // namespace

// Exact match over the table; null means an ordinary key. The pointer leads into
// m_VirtualSurroundKeys itself, so it holds only as long as the table is not changed.
const CDriverInstance::VirtualSurroundKey* CDriverInstance::FindVirtualSurroundKey(const std::u16string& key) const {
  for (const VirtualSurroundKey& entry : m_VirtualSurroundKeys)
    if (entry.name == key) return &entry;
  return nullptr;
}

std::int32_t CDriverInstance::DriverSetProperty(DeviceRecord* device, const std::u16string& key, const void* value,
                                                std::int32_t type, std::int32_t size, const void* args,
                                                std::int32_t argType, std::int32_t argSize) {
  // A write needs a current device even when it goes to another one; DriverGetProperty does not
  // ask for that.
  if (m_Config.propertyControl == nullptr || m_pCurrentDevice == nullptr || device == nullptr) return kResultMissing;
  // WriteLocked gives up its hold on m_WriteLock before it returns, so NoteWrite, which may post a
  // settle request, runs after that.
  const std::int32_t result = WriteLocked(device, key, value, type, size, args, argType, argSize);
  shown::NoteWrite(key);  // whatever the device answered, what shows the key is shown again
  return result;
}

std::int32_t CDriverInstance::WriteLocked(DeviceRecord* device, const std::u16string& key, const void* value,
                                          std::int32_t type, std::int32_t size, const void* args,
                                          std::int32_t argType, std::int32_t argSize) {
  // The two write buffers are members shared by all writes, so the lock has to last from filling
  // them until the library has answered and the cache has taken its copy.
  Guard guard(m_WriteLock);
  const VirtualSurroundKey* translated = FindVirtualSurroundKey(key);
  // The table entry's block replaces whatever arguments the caller passed. Only the library sees
  // the replacement name below; the local store and the cache go on using the caller's key.
  if (translated != nullptr) {
    args = &translated->args;
    argType = kSurroundArgType;
    argSize = sizeof translated->args;
  }
  // Stamped before the attempt, so refused writes and writes to the local store move the time as
  // well.
  m_LastSetTime = framework_detail::CurrentTicks();
  // Cleared first because a short value would otherwise be followed by the tail of a longer one
  // written earlier.
  m_WriteValueBuffer.fill(0);
  // The caller's block must really hold BlockBytes(type, size) bytes: type 0 with size 0 reads
  // four.
  if (value != nullptr) std::memcpy(m_WriteValueBuffer.data(), value, BlockBytes(type, size));
  m_WriteArgBuffer.fill(0);
  if (args != nullptr) std::memcpy(m_WriteArgBuffer.data(), args, BlockBytes(argType, argSize));
  const std::int32_t kind = device->identity.endpointKind;
  // Local keys end here, without reaching the library or the value cache.
  if (IsLocalPropertyName(key))
    return m_DeviceInfoSetting.AccessLocalProperty(kind, key, m_WriteValueBuffer.data(), type,
                                                   static_cast<std::int32_t>(BlockBytes(type, size)), true);
  // The library receives a pointer to a copy, so nothing it changes there reaches the device
  // record.
  DeviceIdentity identity = device->identity;
  void* valuePointer = m_WriteValueBuffer.data();
  void* argPointer = m_WriteArgBuffer.data();
  // A missing value or argument block is passed as a null pointer, not as a zeroed buffer. The
  // closing 1 marks a write; ObtainAnswer passes 0 for a read.
  const std::int32_t result = m_Config.propertyControl(&identity, translated != nullptr ? kSurroundControl : key.c_str(),
                                                       value != nullptr ? &valuePointer : nullptr,
                                                       args != nullptr ? &argPointer : nullptr, 1);
  // Stored only after success, so a refused write leaves the cached value alone. The copy comes
  // from the buffer after the call, not from the caller's block.
  if (result == 0 && value != nullptr)
    m_ValueCache.Store(kind, key, m_WriteValueBuffer.data(), type, static_cast<std::int32_t>(BlockBytes(type, size)),
                       args != nullptr ? m_WriteArgBuffer.data() : nullptr);
  return result;
}

// Under the read lock: the answer of the local store, the cache or the library in m_ReadValueBuffer and
// the answered arguments in m_ReadArgBuffer (a translated key with its own block); `block` is the
// caller's argument block, or null.
std::int32_t CDriverInstance::ObtainAnswer(const DeviceIdentity& device, const std::u16string& key, const void* block,
                                           std::int32_t argType, std::int32_t argSize, std::int32_t type,
                                           std::int32_t size, std::int32_t fromCache) {
  // As in WriteLocked, a table key overrides the caller's arguments, so the caller's block is
  // neither read nor needed for it.
  const VirtualSurroundKey* translated = FindVirtualSurroundKey(key);
  if (translated != nullptr) {
    block = &translated->args;  // read from its copy in m_ReadArgBuffer: the table stays as built
    argType = kSurroundArgType;
    argSize = sizeof translated->args;
  }
  m_ReadArgBuffer.fill(0);  // without arguments the library sees zeros, not the last read's block
  if (block != nullptr) std::memcpy(m_ReadArgBuffer.data(), block, BlockBytes(argType, argSize));
  m_ReadValueBuffer.fill(0);
  const std::int32_t kind = device.endpointKind;
  // The cache is told by null that there were no arguments, while the library below is handed the
  // zeroed buffer.
  const void* cacheArgs = block != nullptr ? m_ReadArgBuffer.data() : nullptr;
  // Tested before fromCache, so a local key is answered by the local store whatever that flag
  // says.
  if (IsLocalPropertyName(key))
    return m_DeviceInfoSetting.AccessLocalProperty(kind, key, m_ReadValueBuffer.data(), type,
                                                   static_cast<std::int32_t>(BlockBytes(type, size)), false);
  // The cache's result is returned as it is; there is no second try at the library when it has no
  // answer.
  if (fromCache != 0) return m_ValueCache.Read(kind, key, m_ReadValueBuffer.data(), type, cacheArgs);
  DeviceIdentity identity = device;
  void* valuePointer = m_ReadValueBuffer.data();
  void* argPointer = m_ReadArgBuffer.data();
  return m_Config.propertyControl(&identity, translated != nullptr ? kSurroundControl : key.c_str(), &valuePointer,
                                  &argPointer, 0);
}

// Obtains the answer in the shared buffers, records it for the shown panels, then converts it into
// the caller's block and, if asked, into the cache. The read lock spans all of this, since another
// read would overwrite both buffers.
std::int32_t CDriverInstance::DriverGetProperty(DeviceRecord* device, const std::u16string& key, void** value,
                                                std::int32_t type, std::int32_t size, void** args, std::int32_t argType,
                                                std::int32_t argSize, std::int32_t updateCache, std::int32_t fromCache) {
  if (m_Config.propertyControl == nullptr || device == nullptr) return kResultMissing;
  Guard guard(m_ReadLock);
  void* callerBlock = args != nullptr ? *args : nullptr;
  const std::int32_t result =
      ObtainAnswer(device->identity, key, callerBlock, argType, argSize, type, size, fromCache);
  // Recorded before the failure return, so that failed reads are kept too and can be asked again.
  // It must also precede the copy back below, which overwrites the arguments the caller asked
  // with.
  if (shown::IsRecording()) NoteShownRead(device->identity, key, callerBlock, argType, argSize, type, size,
                                          fromCache, result);
  // On failure the caller's value and arguments stay untouched, so a default set before the call
  // survives.
  if (result != 0) return result;
  const std::size_t valueBytes = BlockBytes(type, size);
  // A caller may pass no value block; the read still takes place and its answered arguments are
  // still handed back, but nothing is cached.
  const bool hasValue = value != nullptr && *value != nullptr;
  if (hasValue) ConvertAnswer(m_ReadValueBuffer.data(), type, valueBytes, *value);
  // The answered arguments go back into the caller's block (a translated key's stayed in the buffer).
  if (callerBlock != nullptr && FindVirtualSurroundKey(key) == nullptr)
    std::memcpy(callerBlock, m_ReadArgBuffer.data(), BlockBytes(argType, argSize));
  // The cache gets the converted value, not the answer text: an answer of "12" read as type 0 is
  // stored as the four-byte number 12.
  if (updateCache != 0 && hasValue)
    m_ValueCache.Store(device->identity.endpointKind, key, *value, type, static_cast<std::int32_t>(valueBytes),
                       callerBlock != nullptr || FindVirtualSurroundKey(key) != nullptr ? m_ReadArgBuffer.data()
                                                                                      : nullptr);
  return 0;
}

// Copies everything needed to repeat the read later, since the caller's block and the shared
// buffer do not outlast it. Must run under the read lock while m_ReadValueBuffer still holds this
// answer.
void CDriverInstance::NoteShownRead(const DeviceIdentity& device, const std::u16string& key, const void* block,
                                    std::int32_t argType, std::int32_t argSize, std::int32_t type, std::int32_t size,
                                    std::int32_t fromCache, std::int32_t result) {
  shown::Read read;
  read.device = device;
  read.key = key;
  read.type = type;
  read.size = size;
  read.argType = argType;
  read.fromCache = fromCache != 0;
  read.result = result;
  // Without a block args stays empty, which ReadAgain turns back into null. The argument size is
  // not kept apart: a type 0 block of size 0 is recorded as 4 bytes, and those give 4 again on the
  // repeat.
  if (block != nullptr) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    read.args.assign(bytes, bytes + BlockBytes(argType, argSize));
  }
  // The answer is kept as text up to the first NUL, whatever the type, and stays empty for a
  // failed read.
  if (result == 0) read.answer = framework_detail::BufferText(m_ReadValueBuffer.data(), m_ReadValueBuffer.size());
  shown::NoteRead(std::move(read));
}

// Repeats a recorded read from its copied identity, without looking the device up in the list. It
// goes straight to ObtainAnswer, so the repeat is not recorded, converted or stored in the cache,
// and its text compares directly with the recorded answer.
std::int32_t CDriverInstance::ReadAgain(const shown::Read& read, std::u16string* answer) {
  if (m_Config.propertyControl == nullptr) return kResultMissing;
  Guard guard(m_ReadLock);
  const std::int32_t result = ObtainAnswer(read.device, read.key, read.args.empty() ? nullptr : read.args.data(),
                                           read.argType, static_cast<std::int32_t>(read.args.size()), read.type,
                                           read.size, read.fromCache ? 1 : 0);
  *answer = result == 0 ? std::u16string(framework_detail::BufferText(m_ReadValueBuffer.data(),
                                                                      m_ReadValueBuffer.size()))
                        : std::u16string();
  return result;
}

// The interface variants from here on differ in how they choose the device. Each holds
// m_DeviceListLock from the choice until the call returns, and the read or write lock is taken
// inside it; code that needs both must keep this order or risk a deadlock.
std::int32_t CDriverInstance::SetProperty(const std::u16string& key, const void* value, std::int32_t type,
                                          std::int32_t size, const void* args, std::int32_t argType,
                                          std::int32_t argSize) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = RoleDevice(DeviceRole::Current);
  if (device == nullptr) return kResultNoDevice;
  return DriverSetProperty(device, key, value, type, size, args, argType, argSize);
}

std::int32_t CDriverInstance::SetPropertyOfKind(std::int32_t kind, const std::u16string& key, const void* value,
                                                std::int32_t type, std::int32_t size, const void* args,
                                                std::int32_t argType, std::int32_t argSize) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = ActiveOfKind(kind);
  // WriteMasterMute relies on this result to pass over a kind without an output instead of undoing
  // its earlier writes.
  if (device == nullptr) return kResultNoDevice;
  return DriverSetProperty(device, key, value, type, size, args, argType, argSize);
}

std::int32_t CDriverInstance::SetPropertyOfPrimaryRender(const std::u16string& key, const void* value,
                                                         std::int32_t type, std::int32_t size, const void* args,
                                                         std::int32_t argType, std::int32_t argSize) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = RoleDevice(DeviceRole::PrimaryRender);
  // The primary render device keeps its role here only while it is active; otherwise the write is
  // turned down before any buffer or time stamp changes.
  if (!framework_detail::IsActive(device)) return kResultNoDevice;
  return DriverSetProperty(device, key, value, type, size, args, argType, argSize);
}

std::int32_t CDriverInstance::GetProperty(const std::u16string& key, void** value, std::int32_t type, std::int32_t size,
                                          void** args, std::int32_t argType, std::int32_t argSize,
                                          std::int32_t updateCache, std::int32_t fromCache) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = RoleDevice(DeviceRole::Current);
  // Gives the same result as a missing library function, so a caller cannot tell the two apart;
  // SetProperty answers kResultNoDevice instead.
  if (device == nullptr) return kResultMissing;
  return DriverGetProperty(device, key, value, type, size, args, argType, argSize, updateCache, fromCache);
}

std::int32_t CDriverInstance::GetPropertyOfKind(std::int32_t kind, const std::u16string& key, void** value,
                                                std::int32_t type, std::int32_t size, void** args, std::int32_t argType,
                                                std::int32_t argSize, std::int32_t updateCache, std::int32_t fromCache) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = ActiveOfKind(kind);
  if (device == nullptr) return kResultMissing;
  return DriverGetProperty(device, key, value, type, size, args, argType, argSize, updateCache, fromCache);
}

std::int32_t CDriverInstance::GetPropertyOfPrimaryRender(const std::u16string& key, void** value, std::int32_t type,
                                                         std::int32_t size, void** args, std::int32_t argType,
                                                         std::int32_t argSize, std::int32_t updateCache,
                                                         std::int32_t fromCache) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = RoleDevice(DeviceRole::PrimaryRender);
  // Unlike GetProperty, this answers kResultNoDevice, also for a record that exists but is not
  // active.
  if (!framework_detail::IsActive(device)) return kResultNoDevice;
  return DriverGetProperty(device, key, value, type, size, args, argType, argSize, updateCache, fromCache);
}

std::int32_t CDriverInstance::GetPropertyOfDefaultRender(const std::u16string& key, void** value, std::int32_t type,
                                                         std::int32_t size, void** args, std::int32_t argType,
                                                         std::int32_t argSize, std::int32_t updateCache,
                                                         std::int32_t fromCache) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = RoleDevice(DeviceRole::DefaultRender);
  // Only a null record is turned down; IsActive is not asked here, as it is for the primary render
  // device.
  if (device == nullptr) return kResultNoDevice;
  return DriverGetProperty(device, key, value, type, size, args, argType, argSize, updateCache, fromCache);
}

std::int32_t CDriverInstance::GetPropertyOfDefaultCapture(const std::u16string& key, void** value, std::int32_t type,
                                                          std::int32_t size, void** args, std::int32_t argType,
                                                          std::int32_t argSize, std::int32_t updateCache,
                                                          std::int32_t fromCache) {
  Guard guard(m_DeviceListLock);
  DeviceRecord* device = RoleDevice(DeviceRole::DefaultCapture);
  // Same rule as for the default render device: a record is enough, whether or not it is active.
  if (device == nullptr) return kResultNoDevice;
  return DriverGetProperty(device, key, value, type, size, args, argType, argSize, updateCache, fromCache);
}
