#pragma once
// Test helpers: files under the host folder that "C:\" stands for, written and read directly.

#include <string>

namespace wtesting {

// `relative` uses '/' ("Data/setting.ini"); missing folders are made.
void HostWrite(const std::string& relative, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string HostRead(const std::string& relative);

}  // namespace wtesting
