#pragma once
// The stand-in's process-wide state: capabilities, injected failures, the extra pitch, live objects.

#include <atomic>

#include "d3d9/control.h"

namespace d3dint {

// Whether an injected failure applies to this call (it is then counted off).
bool Injected(wd3d::Call call);
// The result an injected failure of the call gives.
HRESULT InjectedResult(wd3d::Call call);
UINT ExtraPitch();
void NoteBehaviorFlags(DWORD flags);

// Every object counts itself alive from construction to destruction; objects made before the last
// reset are no longer counted.
class LiveObject {
 public:
  LiveObject();
  ~LiveObject();
  LiveObject(const LiveObject&) = delete;
  LiveObject& operator=(const LiveObject&) = delete;

 private:
  unsigned generation_;
};

// AddRef and Release of an object that owns its own count: the last Release deletes it. A Release
// of an object whose count is already 0 does nothing.
template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    if (references_ == 0) return 0;
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  ~RefCounted() override = default;

 private:
  ULONG references_ = 1;
  LiveObject live_;
};

}  // namespace d3dint
