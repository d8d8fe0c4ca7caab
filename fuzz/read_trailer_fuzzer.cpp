// Fuzzes the package reader with whole package files on a device in a
// temporary folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "device/host_device.h"
#include "device/process.h"
#include "sfx_archive.h"

namespace {

struct Device {
  Device() {
    std::string pattern = "/tmp/selfextract-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    root = pattern;
    std::string error;
    host = device::HostDevice::Create(root, {}, &error);
    scope = std::make_unique<device::ScopedDevice>(host.get());
  }
  std::string root;
  std::unique_ptr<device::HostDevice> host;
  std::unique_ptr<device::ScopedDevice> scope;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Device device;
  {
    std::ofstream out(device.root + "/pkg.exe",
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(size));
  }
  CSfxArchive archive;
  const int result = archive.ReadTrailer(CString(TEXT("\\pkg.exe")));
  if (result == SFX_OK &&
      archive.m_entries.size() != static_cast<size_t>(archive.m_nEntryCount)) {
    std::abort();
  }
  if (result != SFX_OK && !archive.m_entries.empty()) std::abort();
  return 0;
}
