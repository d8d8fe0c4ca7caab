// Fuzzes the package reader with whole package files on a scratch device:
// a read either fills the directory consistently or leaves it empty, and
// closes the package again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/process.h"
#include "scratch_device.h"
#include "sfx_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::ScratchDevice scratch;
  scratch.Write("pkg.exe",
                std::string(reinterpret_cast<const char*>(data), size));
  {
    device::ScopedDevice scope(scratch.host());
    CSfxArchive archive;
    const int result = archive.ReadTrailer(CString(TEXT("\\pkg.exe")));
    if (result == SFX_OK && (archive.m_nEntryCount < 1 ||
                             archive.m_entries.size() !=
                                 static_cast<size_t>(archive.m_nEntryCount))) {
      std::abort();
    }
    if (result != SFX_OK &&
        (!archive.m_entries.empty() || !archive.m_deleteList.empty() ||
         archive.m_nEntryCount != 0)) {
      std::abort();
    }
    for (const std::string& item : archive.m_deleteList) {
      if (item.empty() || item.find('|') != std::string::npos) std::abort();
    }
  }
  fuzzing::ScratchDevice::CheckNoOpenHandles();
  return 0;
}
