#pragma once
// The one handle table of the layer. Values come from a counter that never goes back, so a closed
// handle stays invalid for the rest of the run.

#include <memory>
#include <string>

#include "win32/types.h"

namespace winternal {

enum class HandleKind { File, Find, Mutex, Key, Module, Event, Thread, Global, Cursor, Icon, DeviceNotify, Count };

struct HandleObject {
  virtual ~HandleObject() = default;
};

// A fresh value, never handed out before in this process.
UINT_PTR NewHandleValue();

void* InsertHandle(HandleKind kind, std::shared_ptr<HandleObject> object);
// The object behind a live handle of that kind, or null.
std::shared_ptr<HandleObject> FindHandle(const void* handle, HandleKind kind);
// Takes the handle out of the table; null when it is not a live handle of that kind.
std::shared_ptr<HandleObject> RemoveHandle(const void* handle, HandleKind kind);
long LiveHandles(HandleKind kind);
// Forgets every handle of the kind (the objects go when their last reference does).
void DropHandles(HandleKind kind);

template <typename T>
std::shared_ptr<T> FindAs(const void* handle, HandleKind kind) {
  return std::static_pointer_cast<T>(FindHandle(handle, kind));
}

// Sets the last error and returns `result`, for the many "fail with an error" paths.
template <typename R>
R Fail(DWORD error, R result) {
  SetLastError(error);
  return result;
}

}  // namespace winternal
