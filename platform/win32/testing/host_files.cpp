/*
 * Writes and reads whole files in binary beneath `wfile::Root()`, using ordinary host streams.
 */
#include "host_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "win32/file.h"

namespace wtesting {

void HostWrite(const std::string& relative, const std::string& bytes) {
  const std::filesystem::path path = std::filesystem::path(wfile::Root()) / relative;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so a read straight after sees every
  // byte.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string HostRead(const std::string& relative) {
  std::ifstream in(std::filesystem::path(wfile::Root()) / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace wtesting
