#pragma once
// Failure injection shared by the stand-ins: a list of armed failures, each for one kind of call
// (and, where the stand-in wants it, one name), failing the next `count` matching calls with its
// status (count -1: until cleared). Thread-safe.

#include <mutex>
#include <string>
#include <vector>

#include "kernel/ntdef.h"

template <typename Kind>
class CFailureList {
 public:
  void Arm(Kind kind, NTSTATUS status, long count = 1, std::u16string name = {}) {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Failures.push_back({kind, std::move(name), status, count});
  }

  // The status of the first armed failure for `kind` whose name matches (`matches(name)`; an armed
  // failure without a name matches every call), or STATUS_SUCCESS.
  template <typename Match>
  NTSTATUS Take(Kind kind, Match matches) {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (auto it = m_Failures.begin(); it != m_Failures.end(); ++it) {
      if (it->kind != kind || (!it->name.empty() && !matches(it->name))) continue;
      const NTSTATUS status = it->status;
      if (it->count > 0 && --it->count == 0) m_Failures.erase(it);
      return status;
    }
    return STATUS_SUCCESS;
  }
  NTSTATUS Take(Kind kind) {
    return Take(kind, [](const std::u16string&) { return true; });
  }

  void Clear() {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Failures.clear();
  }

 private:
  struct Failure {
    Kind kind;
    std::u16string name;
    NTSTATUS status;
    long count;
  };
  std::mutex m_Lock;
  std::vector<Failure> m_Failures;
};
