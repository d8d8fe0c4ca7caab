// Names on the device: attributes, deletion, directories, searches and free
// space.
#include <vector>

#include "win32/internal.h"

namespace {

using device::DevicePath;
using device::Status;

// Runs `op` on the parsed path; sets the last error on failure.
template <typename Op>
bool OnPath(LPCWSTR name, Op op) {
  // Both early returns leave the last error as DeviceOrFail or ParseArgument set it. Only the
  // device operation's outcome is mapped here. Wildcards are rejected, so every caller of this
  // helper needs an exact name.
  device::Device* dev = win32::DeviceOrFail();
  DevicePath path;
  if (!dev || !win32::ParseArgument(name, device::Wildcards::kReject, &path)) {
    return false;
  }
  // The status the lambda returns alone decides the result. Anything the lambda writes through
  // captured references is for the caller to use only when this returns true.
  const Status status = op(*dev, path);
  if (status != Status::kOk) win32::SetErrorFrom(status);
  return status == Status::kOk;
}

// A search's results, taken whole when it starts. entries is a snapshot of the matching names and
// next is the index the next FindNextFileW call reports, so names added or removed later are not
// seen.
struct FindObject : win32::HandleObject {
  std::vector<device::FileInfo> entries;
  size_t next = 0;
};

// Windows file times count 100 ns from 1601.
FILETIME ToFileTime(int64_t unix_ns) {
  // The count of 100 ns ticks from 1601 to 1970. Example: unix_ns 0 gives ticks
  // 116444736000000000, which splits into high word 0x019DB1DE and low word 0xD53E8000.
  constexpr int64_t kEpochDelta = 116444736000000000;
  // Integer division truncates toward zero, so detail below 100 ns is dropped. A time before 1970
  // but after 1601 still gives a positive tick count.
  const auto ticks = static_cast<uint64_t>(unix_ns / 100 + kEpochDelta);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Value-initialising the whole struct first zeroes the reserved fields, the short name and every
// cFileName unit past the copy, so the name is always 0-terminated.
void Fill(const device::FileInfo& info, LPWIN32_FIND_DATAW data) {
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = info.attributes;
  // The device keeps one time per entry, so the creation, access and write times all report it.
  data->ftCreationTime = data->ftLastAccessTime = data->ftLastWriteTime =
      ToFileTime(info.modified_ns);
  data->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(info.size);
  // At most 259 code units are copied, which leaves room for the terminator in the 260-unit
  // buffer. A longer name is cut, not refused.
  const size_t n = std::min(info.name.size(), size_t{MAX_PATH - 1});
  for (size_t i = 0; i < n; ++i) data->cFileName[i] = info.name[i];
}

}  // namespace

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  // Stays INVALID_FILE_ATTRIBUTES unless GetInfo succeeds, so every failure, from a missing device
  // to a bad path, returns the same all-ones value with the last error set.
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  OnPath(lpFileName, [&](device::Device& dev, const DevicePath& path) {
    device::FileInfo info;
    const Status status = dev.GetInfo(path, &info);
    if (status == Status::kOk) attributes = info.attributes;
    return status;
  });
  return attributes;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  return OnPath(lpFileName, [&](device::Device& dev, const DevicePath& path) {
    // The attribute bits go to the device unchanged. Which of them it takes is for the device to
    // decide, and it reports that through the status.
    return dev.SetAttributes(path, dwFileAttributes);
  });
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  return OnPath(lpFileName, [](device::Device& dev, const DevicePath& path) {
    return dev.DeleteFile(path);
  });
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  // The security attributes are accepted and never read; the path is the only input.
  return OnPath(lpPathName, [](device::Device& dev, const DevicePath& path) {
    return dev.CreateDirectory(path);
  });
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  return OnPath(lpPathName, [](device::Device& dev, const DevicePath& path) {
    return dev.RemoveDirectory(path);
  });
}

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName,
                             LPWIN32_FIND_DATAW lpFindFileData) {
  device::Device* dev = win32::DeviceOrFail();
  if (!dev) return INVALID_HANDLE_VALUE;
  // A null or empty name is refused before parsing, with ERROR_PATH_NOT_FOUND.
  if (lpFileName == nullptr || lpFileName[0] == 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  DevicePath path;
  // Wildcards are permitted here under the kAllowInLast rule, and the code below relies on that by
  // testing only the last part for them.
  if (!win32::ParseArgument(lpFileName, device::Wildcards::kAllowInLast,
                            &path)) {
    return INVALID_HANDLE_VALUE;
  }
  // A path that names a directory by its trailing separator, or the root,
  // names no entry.
  if (path.trailing_separator || path.IsRoot()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>();
  // The root case has already returned, so this is either a pattern or the exact name sought.
  const std::u16string& last = path.parts.back();
  Status status;
  if (device::HasWildcards(last)) {
    const DevicePath directory = path.Parent();
    std::vector<device::FileInfo> listed;
    // Only the parent directory is listed. Matching against the pattern happens here, entry by
    // entry, and each match is moved out of the listing.
    status = dev->List(directory, &listed);
    if (status == Status::kOk) {
      // The device lists no "." or "..", below the root or anywhere.
      for (auto& entry : listed) {
        if (device::MatchesPattern(entry.name, last)) {
          search->entries.push_back(std::move(entry));
        }
      }
      // A directory that lists fine but has no match reports not-found, so an empty search never
      // gets a handle.
      if (search->entries.empty()) status = Status::kNotFound;
    }
  } else {
    device::FileInfo info;
    status = dev->GetInfo(path, &info);
    if (status == Status::kOk) search->entries.push_back(std::move(info));
  }
  if (status != Status::kOk) {
    win32::SetErrorFrom(status);
    return INVALID_HANDLE_VALUE;
  }
  // Entry 0 is reported at once, so next starts at 1 and FindNextFileW hands out the rest in
  // listing order.
  Fill(search->entries[0], lpFindFileData);
  search->next = 1;
  return win32::AddHandle(win32::HandleKind::kFind, std::move(search));
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData) {
  auto search =
      win32::LookUpOrFail<FindObject>(hFindFile, win32::HandleKind::kFind);
  if (!search) return FALSE;
  // Once the entries run out, every further call fails the same way and the handle stays valid
  // until FindClose.
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(search->entries[search->next++], lpFindFileData);
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  // A stale, unknown or non-search handle all give ERROR_INVALID_HANDLE, so closing the same
  // search twice fails the second time.
  if (!win32::RemoveHandle(hFindFile, win32::HandleKind::kFind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName,
                                PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes,
                                PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  uint64_t free_bytes = 0;
  // A null directory asks about the root.
  const bool ok = OnPath(lpDirectoryName ? lpDirectoryName : u"\\",
                         [&](device::Device& dev, const DevicePath& path) {
                           return dev.FreeSpace(path, &free_bytes);
                         });
  if (!ok) return FALSE;
  // Each output is optional, and a null pointer is skipped.
  if (lpFreeBytesAvailableToCaller) {
    lpFreeBytesAvailableToCaller->QuadPart = free_bytes;
  }
  // The device knows its free space only; its size is reported as that.
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = free_bytes;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free_bytes;
  return TRUE;
}
