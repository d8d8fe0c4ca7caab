// One entry to its place on the device: space check, directories, the old
// file replaced, the copy in chunks of 1 MiB, verification, and the
// temporary-file marker.
#include <memory>
#include <new>

#include "helpers/helpers.h"
#include "md5.h"
#include "package_format.h"
#include "sfx_archive.h"

namespace {

const DWORD kCopyChunk = 0x100000;
const ULONGLONG kSpaceMargin = 0x80000;
constexpr auto kTempMarker =
    package_format::Widen<WCHAR>(package_format::kTempMarker);
constexpr auto kZeroDigest =
    package_format::Widen<WCHAR>(package_format::kZeroDigest);

// Copies the low 32 bits of `size` bytes from the current position of
// `source` to `target`.
int CopyData(HANDLE source, HANDLE target, LONGLONG size) {
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kCopyChunk]);
  if (!buffer) return SFX_WRITE_FAILED;
  const DWORD total = static_cast<DWORD>(size);
  DWORD copied = 0;
  while (copied != total) {
    const DWORD remaining = total - copied;
    const DWORD request = remaining > kCopyChunk ? kCopyChunk : remaining;
    DWORD got = 0;
    if (!ReadFile(source, buffer.get(), request, &got, NULL)) {
      return SFX_READ_FAILED;
    }
    // The package ends before the entry's data does.
    if (got == 0) return SFX_READ_FAILED;
    DWORD written = 0;
    if (!WriteFile(target, buffer.get(), got, &written, NULL)) {
      return SFX_WRITE_FAILED;
    }
    copied += got;
  }
  return SFX_OK;
}

}  // namespace

int CSfxArchive::ExtractEntry(HANDLE source, int index, CString destination) {
  const SfxEntry& entry = m_entries[static_cast<size_t>(index)];
  const CString target = destination + entry.strName;
  if (!HasEnoughSpace(target, entry.nSize)) return SFX_NO_SPACE;
  CreateParentDirectories(target);
  if (FileExists(target)) DeleteFileW(target);

  HANDLE out = CreateFileW(target, GENERIC_WRITE, FILE_SHARE_WRITE, NULL,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == NULL || out == INVALID_HANDLE_VALUE) return SFX_CREATE_FAILED;
  // A move that fails would copy whatever lies at the old position; an
  // entry with nothing to copy does not care where the position is.
  const bool moved =
      SetFilePointer(source, static_cast<LONG>(entry.nOffset), NULL,
                     FILE_BEGIN) != INVALID_SET_FILE_POINTER;
  const int result = moved || static_cast<DWORD>(entry.nSize) == 0
                         ? CopyData(source, out, entry.nSize)
                         : SFX_READ_FAILED;
  CloseHandle(out);

  if (entry.strMd5.Compare(kZeroDigest.text) != 0 &&
      ComputeFileMd5(target).Compare(entry.strMd5) != 0) {
    return SFX_CHECKSUM_ERROR;
  }
  if (target.Find(kTempMarker.text) >= 0) DeleteFileW(target);
  return result;
}

BOOL CSfxArchive::HasEnoughSpace(const CString& targetPath, LONGLONG size) {
  ULARGE_INTEGER freeBytes;
  if (!GetDiskFreeSpaceOfPath(targetPath, &freeBytes)) return FALSE;
  // A replaced file needs only the margin; a negative size wraps around.
  const ULONGLONG required = FileExists(targetPath)
                                 ? kSpaceMargin
                                 : static_cast<ULONGLONG>(size) + kSpaceMargin;
  return freeBytes.QuadPart > required;
}

int CSfxArchive::CreateParentDirectories(const CString& path) {
  int attempts = 0;
  int start = 0;
  for (;;) {
    const int slash = path.Find(TEXT('\\'), start);
    if (slash < 0) return attempts;
    const CString prefix = path.Left(slash);
    if (!FileExists(prefix)) {
      CreateDirectoryW(prefix, NULL);
      ++attempts;
    }
    start = slash + 1;
  }
}
