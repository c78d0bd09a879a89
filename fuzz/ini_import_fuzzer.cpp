// The INI import on arbitrary input. The bytes before the first line feed are the device's first
// hardware id (at most 200; without a line feed the id is a fixed one and every byte is the file);
// the rest is the file. After every input: no pool block is left behind, every imported value keeps
// the limits of a value line, and after a successful import (the file read whole, whatever values
// could not be written) a second start with the same file changes nothing. (The file may write
// "IniVersion" itself, so its presence after a failed read proves nothing; the unit tests check
// that the import never stores it then.)

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/IniFile.h"

namespace {

constexpr std::size_t kMaxHardwareId = 200;
constexpr std::size_t kMaxValueNameChars = 127;
const std::u16string kInstance = u"USB\\VID_1234&PID_5678\\1";
const std::u16string kDefaultHardwareId = u"USB\\VID_1234&PID_5678&REV_0100";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "ini_import: %s\n", what);
  std::abort();
}

// A system folder and a device stack that live as long as the process.
class Host {
 public:
  Host() {
    folder_ = std::filesystem::temp_directory_path() / ("corvane_ini_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    kfile::SetSystemRoot(folder_.string());
    driver_ = kdevice::CreateDriverObject(u"\\Driver\\Corvane");
    IoCreateDevice(driver_, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo_);
    IoCreateDevice(driver_, 0, nullptr, FILE_DEVICE_KS, 0, FALSE, &fdo_);
    IoAttachDeviceToDeviceStack(fdo_, pdo_);
    liveBlocks_ = kpool::LiveBlocksAll();
  }
  ~Host() {
    IoDeleteDevice(fdo_);
    IoDeleteDevice(pdo_);
    kdevice::DeleteDriverObject(driver_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The device bound under `hardwareId` in an empty registry, and the file in the system folder.
  void Prepare(const std::u16string& hardwareId, const std::uint8_t* file, std::size_t size) {
    kregistry::BindDevice(pdo_, kInstance, {hardwareId, u"USB\\VID_1234&PID_5678"});
    std::ofstream(folder_ / "Corvane.INI", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(size));
  }

  PDEVICE_OBJECT Fdo() const { return fdo_; }
  std::u16string SettingsPath() const { return kregistry::DriverKeyPath(pdo_) + u"\\Settings"; }
  long long LiveBlocks() const { return liveBlocks_; }

 private:
  std::filesystem::path folder_;
  PDRIVER_OBJECT driver_ = nullptr;
  PDEVICE_OBJECT pdo_ = nullptr;
  PDEVICE_OBJECT fdo_ = nullptr;
  long long liveBlocks_ = 0;
};

void CheckValues(const std::u16string& keyPath) {
  for (const std::u16string& name : kregistry::ValueNames(keyPath)) {
    ULONG type = 0;
    std::vector<UCHAR> data;
    kregistry::GetValue(keyPath, name, &type, &data);
    if (type != REG_SZ && type != REG_BINARY) Fail("a value of another type");
    if (data.size() > IniFile::kMaxValueBytes) Fail("a value longer than a value line holds");
    if (name.size() > kMaxValueNameChars) Fail("a value name longer than a value line holds");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  std::u16string hardwareId = kDefaultHardwareId;
  std::size_t fileStart = 0;
  for (std::size_t i = 0; i < size && i <= kMaxHardwareId; ++i) {
    if (data[i] != '\n') continue;
    hardwareId.assign(data, data + i);
    fileStart = i + 1;
    break;
  }
  host.Prepare(hardwareId, data + fileStart, size - fileStart);

  const NTSTATUS first = ImportIniSettings(host.Fdo());
  const std::u16string settings = host.SettingsPath();
  CheckValues(settings);
  for (const std::u16string& subkey : kregistry::SubKeyNames(settings)) CheckValues(settings + u"\\" + subkey);

  const std::string afterFirst = kregistry::Save();
  ImportIniSettings(host.Fdo());
  if (NT_SUCCESS(first) && kregistry::Save() != afterFirst)
    Fail("a second start with the same file changed the settings");
  if (kpool::LiveBlocksAll() != host.LiveBlocks()) Fail("pool blocks left behind");
  // Free what the input made, so that the fuzzer's leak check sees a balanced input.
  kregistry::Reset();
  kdbg::Clear();
  return 0;
}
