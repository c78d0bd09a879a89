/*
 * Keeps the table that maps handle values to shared objects, together with the last-error value. A
 * lookup must match both the value and the kind, so a handle of one kind is not accepted where
 * another is expected. One lock guards the counter and the map, while the last error is separate
 * for each thread.
 */
#include "handles.h"

#include <array>
#include <map>
#include <mutex>

namespace winternal {
namespace {

// Starting above zero keeps a null handle from ever being a live one.
constexpr UINT_PTR kFirstHandle = 0x1000;
constexpr UINT_PTR kHandleStep = 4;  // handle values are multiples of four, as on Windows

struct Entry {
  HandleKind kind;
  std::shared_ptr<HandleObject> object;
};

struct Table {
  std::mutex lock;
  UINT_PTR next = kFirstHandle;
  std::map<UINT_PTR, Entry> entries;
};

Table& Handles() {
  static Table* table = new Table();
  return *table;
}

thread_local DWORD lastError = ERROR_SUCCESS;

}  // namespace

UINT_PTR NewHandleValue() {
  Table& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  const UINT_PTR value = t.next;
  t.next += kHandleStep;
  return value;
}

void* InsertHandle(HandleKind kind, std::shared_ptr<HandleObject> object) {
  // Must come before the lock below, because NewHandleValue takes the same non-recursive lock.
  const UINT_PTR value = NewHandleValue();
  Table& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  t.entries.emplace(value, Entry{kind, std::move(object)});
  return reinterpret_cast<void*>(value);
}

std::shared_ptr<HandleObject> FindHandle(const void* handle, HandleKind kind) {
  Table& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.entries.find(reinterpret_cast<UINT_PTR>(handle));
  if (it == t.entries.end() || it->second.kind != kind) return nullptr;
  return it->second.object;
}

std::shared_ptr<HandleObject> RemoveHandle(const void* handle, HandleKind kind) {
  Table& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  const auto it = t.entries.find(reinterpret_cast<UINT_PTR>(handle));
  if (it == t.entries.end() || it->second.kind != kind) return nullptr;
  // Handing the object to the caller lets its destructor run after the table's lock is released.
  std::shared_ptr<HandleObject> object = std::move(it->second.object);
  t.entries.erase(it);
  return object;
}

long LiveHandles(HandleKind kind) {
  Table& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  long count = 0;
  for (const auto& [value, entry] : t.entries)
    if (entry.kind == kind) ++count;
  return count;
}

void DropHandles(HandleKind kind) {
  std::map<UINT_PTR, Entry> dropped;  // destroyed after the lock is released
  Table& t = Handles();
  std::lock_guard<std::mutex> guard(t.lock);
  for (auto it = t.entries.begin(); it != t.entries.end();) {
    if (it->second.kind == kind) {
      dropped.insert(t.entries.extract(it++));
    } else {
      ++it;
    }
  }
}

}  // namespace winternal

DWORD GetLastError() { return winternal::lastError; }
void SetLastError(DWORD error) { winternal::lastError = error; }

BOOL CloseHandle(HANDLE handle) {
  using winternal::HandleKind;
  // Other kinds, such as Find, are refused here and need their own closing call.
  for (HandleKind kind : {HandleKind::File, HandleKind::Mutex, HandleKind::Event, HandleKind::Thread})
    if (winternal::RemoveHandle(handle, kind)) return TRUE;
  return winternal::Fail(ERROR_INVALID_HANDLE, FALSE);
}
