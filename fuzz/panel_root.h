#pragma once
// A temporary host folder that "C:\" of the panel's file layer stands for, for as long as the fuzz
// process runs.

#include <unistd.h>

#include <filesystem>
#include <string>

#include "win32/file.h"

class PanelRoot {
 public:
  explicit PanelRoot(const std::string& name) {
    folder_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    wfile::SetRoot(folder_.string());
  }
  ~PanelRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  PanelRoot(const PanelRoot&) = delete;
  PanelRoot& operator=(const PanelRoot&) = delete;

 private:
  std::filesystem::path folder_;
};
