#pragma once
// For tests: a driver object with a physical device object and a function device object attached
// to it (with an extension of the given size), bound to a device instance in the registry (hardware
// key, driver key, hardware ids).

#include <string>
#include <vector>

#include "kernel/kernel.h"

class TestDeviceStack {
 public:
  explicit TestDeviceStack(const std::vector<std::u16string>& hardwareIds = {u"USB\\VID_1234&PID_5678&REV_0100",
                                                                             u"USB\\VID_1234&PID_5678"},
                           const std::u16string& instance = u"USB\\VID_1234&PID_5678\\5&12AB&0&1",
                           ULONG fdoExtensionBytes = 0) {
    driver_ = kdevice::CreateDriverObject(u"\\Driver\\Corvane");
    IoCreateDevice(driver_, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo_);
    IoCreateDevice(driver_, fdoExtensionBytes, nullptr, FILE_DEVICE_KS, 0, FALSE, &fdo_);
    IoAttachDeviceToDeviceStack(fdo_, pdo_);
    kregistry::BindDevice(pdo_, instance, hardwareIds);
  }
  ~TestDeviceStack() {
    IoDeleteDevice(fdo_);
    IoDeleteDevice(pdo_);
    kdevice::DeleteDriverObject(driver_);
  }
  TestDeviceStack(const TestDeviceStack&) = delete;
  TestDeviceStack& operator=(const TestDeviceStack&) = delete;

  PDEVICE_OBJECT Fdo() const { return fdo_; }
  PDEVICE_OBJECT Pdo() const { return pdo_; }
  // The driver key's "Settings" subkey (or a subkey of it).
  std::u16string SettingsPath(const std::u16string& subkey = u"") const {
    return kregistry::DriverKeyPath(pdo_) + u"\\Settings" + (subkey.empty() ? u"" : u"\\" + subkey);
  }
  // A setting's bytes; empty when absent.
  std::vector<UCHAR> Setting(const std::u16string& name, ULONG* type = nullptr,
                             const std::u16string& subkey = u"") const {
    std::vector<UCHAR> data;
    kregistry::GetValue(SettingsPath(subkey), name, type, &data);
    return data;
  }
  bool HasSetting(const std::u16string& name, const std::u16string& subkey = u"") const {
    return kregistry::GetValue(SettingsPath(subkey), name, nullptr, nullptr);
  }
  void PutSetting(const std::u16string& name, ULONG type, const std::vector<UCHAR>& data) const {
    kregistry::SetValue(SettingsPath(), name, type, data);
  }

 private:
  PDRIVER_OBJECT driver_ = nullptr;
  PDEVICE_OBJECT pdo_ = nullptr;
  PDEVICE_OBJECT fdo_ = nullptr;
};
