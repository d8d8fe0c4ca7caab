// A fixture that gives each test an empty device in a temporary host
// folder, installed as the process's device. The folder is removed when
// the test passes and kept, with its path printed, when it fails.
#ifndef SELFEXTRACT_TESTS_SUPPORT_TEMP_DEVICE_H_
#define SELFEXTRACT_TESTS_SUPPORT_TEMP_DEVICE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/host_device.h"
#include "device/process.h"

namespace testing_support {

class TempDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of a device-relative path written with "/". The helpers
  // that make names tell the device, as any host program that changes the
  // folder behind it must.
  std::string Host(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;
  void WriteHost(const std::string& relative,
                 const std::string& contents) const;
  std::string ReadHost(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeReadOnly(const std::string& relative) const;

  // Makes `device` (a decorator of host_, say) the process's device, with
  // `module_path` as the running program's file.
  void Install(device::Device* device, std::u16string module_path = {});

  std::string root_;
  std::unique_ptr<device::HostDevice> host_;

 private:
  std::unique_ptr<device::ScopedDevice> scope_;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_TEMP_DEVICE_H_
