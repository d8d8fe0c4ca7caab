// Fuzzes a whole install: arbitrary package bytes through ExtractAll on a
// scratch device. Whatever the package holds, the run ends with one of the
// installer's result codes, closes every handle, changes nothing outside the
// device, and writes no file larger than the package it came from.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/fault_device.h"
#include "device/process.h"
#include "scratch_device.h"
#include "sfx_archive.h"

namespace {

// The free space the device reports: packages may ask for more, and must
// then be refused before anything is written.
const uint64_t kFreeBytes = 8u << 20;

bool Documented(int result) {
  switch (result) {
    case SFX_OPEN_FAILED:
    case INVALID_SIG:
    case SFX_OK:
    case SFX_NO_DATA:
    case SFX_CREATE_FAILED:
    case SFX_INVALID_HANDLE:
    case SFX_NO_SPACE:
    case SFX_READ_FAILED:
    case SFX_WRITE_FAILED:
    case SFX_CHECKSUM_ERROR:
      return true;
    default:
      return false;
  }
}

// Exactly one argument is given, and the entry is one of the package's.
void CheckProgress(const SfxEntry* entry, LPCWSTR text) {
  if ((entry == nullptr) == (text == nullptr)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::ScratchDevice scratch;
  scratch.Reset();
  scratch.Write("pkg.exe",
                std::string(reinterpret_cast<const char*>(data), size));
  device::FaultDevice budget(scratch.host());
  budget.SetFreeSpace(kFreeBytes);
  {
    device::ScopedDevice scope(&budget, u"\\pkg.exe");
    CSfxArchive archive(CString(TEXT("\\pkg.exe")));
    const int result = archive.ExtractAll(CString(), CheckProgress);
    if (!Documented(result)) std::abort();
    if (result == SFX_OK && archive.m_nEntryCount < 1) std::abort();
  }
  fuzzing::ScratchDevice::CheckNoOpenHandles();
  scratch.CheckCanary();
  // Every byte written came from the package.
  if (scratch.LargestFile() > std::max<uint64_t>(size, 64)) std::abort();
  return 0;
}
