// Open files: CreateFileW, ReadFile, WriteFile, SetFilePointer, CloseHandle.
#include "device/mutex.h"
#include "win32/internal.h"

namespace {

struct FileObject : win32::HandleObject {
  // Orders the transfers of threads that share the handle.
  device::Mutex position_lock;
  std::unique_ptr<device::File> file;
  // Holds kAccessRead and kAccessWrite bits taken from the GENERIC_ flags; if neither was asked it
  // is 0, and every read and write then fails with ERROR_ACCESS_DENIED.
  uint32_t access = 0;
  // Starts at 0 for each open, whatever the disposition, so writes to an existing file begin at
  // its start unless the position is moved.
  uint64_t position GUARDED_BY(position_lock) = 0;
};

std::shared_ptr<FileObject> FileOrFail(HANDLE handle) {
  return win32::LookUpOrFail<FileObject>(handle, win32::HandleKind::kFile);
}

// A read or a write at the handle's position, which then moves past what
// was transferred, whether or not the call failed.
template <typename Op>
BOOL Transfer(HANDLE handle, uint32_t access, LPDWORD transferred, Op op) {
  // The count is zeroed before any check, so every failure, including a bad handle, reports 0
  // bytes.
  if (transferred) *transferred = 0;
  auto object = FileOrFail(handle);
  if (!object) return FALSE;
  if (!(object->access & access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The lock is held across the transfer and the position update, so two threads on one handle
  // never transfer at the same offset.
  device::MutexLock lock(&object->position_lock);
  uint32_t done = 0;
  const device::Status status = op(*object->file, object->position, &done);
  // Partial progress counts even on failure: 60 of 100 bytes written before the disk fills moves
  // the position by 60, reports 60, and returns FALSE with ERROR_DISK_FULL.
  object->position += done;
  if (transferred) *transferred = done;
  if (status != device::Status::kOk) {
    win32::SetErrorFrom(status);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess,
                          DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE) {
  device::Disposition disposition;
  switch (dwCreationDisposition) {
    case CREATE_NEW:
      disposition = device::Disposition::kCreateNew;
      break;
    case CREATE_ALWAYS:
      disposition = device::Disposition::kCreateAlways;
      break;
    case OPEN_EXISTING:
      disposition = device::Disposition::kOpenExisting;
      break;
    case OPEN_ALWAYS:
      disposition = device::Disposition::kOpenAlways;
      break;
    case TRUNCATE_EXISTING:
      disposition = device::Disposition::kTruncateExisting;
      break;
    // An unknown disposition fails before the device is touched.
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  device::Device* dev = win32::DeviceOrFail();
  device::DevicePath path;
  // With no device the path is not parsed; either failure has already set the last error.
  if (!dev ||
      !win32::ParseArgument(lpFileName, device::Wildcards::kReject, &path)) {
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<FileObject>();
  if (dwDesiredAccess & GENERIC_READ) object->access |= device::kAccessRead;
  if (dwDesiredAccess & GENERIC_WRITE) object->access |= device::kAccessWrite;
  // Only read and write sharing reach the device; FILE_SHARE_DELETE is dropped.
  const uint32_t share = dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE);
  bool existed = false;
  const device::Status status = dev->Open(path, object->access, share,
                                          disposition, &object->file, &existed);
  if (status != device::Status::kOk) {
    win32::SetErrorFrom(status);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = win32::AddHandle(win32::HandleKind::kFile, std::move(object));
  if (handle == INVALID_HANDLE_VALUE) return handle;
  // On success the last error is cleared, except that CREATE_ALWAYS and OPEN_ALWAYS report
  // ERROR_ALREADY_EXISTS when the file was already there.
  const bool reports_existing = dwCreationDisposition == CREATE_ALWAYS ||
                                dwCreationDisposition == OPEN_ALWAYS;
  SetLastError(existed && reports_existing ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  return Transfer(hFile, device::kAccessRead, lpNumberOfBytesRead,
                  [&](device::File& file, uint64_t at, uint32_t* done) {
                    return file.ReadAt(at, lpBuffer, nNumberOfBytesToRead,
                                       done);
                  });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer,
                      DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  return Transfer(hFile, device::kAccessWrite, lpNumberOfBytesWritten,
                  [&](device::File& file, uint64_t at, uint32_t* done) {
                    return file.WriteAt(at, lpBuffer, nNumberOfBytesToWrite,
                                        done);
                  });
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                            PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto object = FileOrFail(hFile);
  if (!object) return INVALID_SET_FILE_POINTER;
  // The lock is held so a FILE_CURRENT base and the new position cannot interleave with a transfer
  // on another thread.
  device::MutexLock lock(&object->position_lock);
  int64_t base = 0;
  switch (dwMoveMethod) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = static_cast<int64_t>(object->position);
      break;
    case FILE_END: {
      uint64_t size = 0;
      if (const auto s = object->file->Size(&size); s != device::Status::kOk) {
        win32::SetErrorFrom(s);
        return INVALID_SET_FILE_POINTER;
      }
      base = static_cast<int64_t>(size);
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the distance is a signed 32-bit value.
  const int64_t distance =
      lpDistanceToMoveHigh
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(
                                      *lpDistanceToMoveHigh))
                                  << 32) |
                                 static_cast<uint32_t>(lDistanceToMove))
          : static_cast<int64_t>(lDistanceToMove);
  // With a high part, a high of -1 and a low of 0xFFFFFFF0 make -16; a target past the end of the
  // file is allowed.
  const int64_t target = base + distance;
  // A negative target leaves the position unchanged.
  if (target < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  object->position = static_cast<uint64_t>(target);
  if (lpDistanceToMoveHigh) {
    *lpDistanceToMoveHigh = static_cast<LONG>(object->position >> 32);
  }
  // For example, position 0x1FFFFFFFF returns a low part of 0xFFFFFFFF with a high part of 1, so
  // the failure value together with NO_ERROR means success; other successes leave the last error
  // as it was.
  const auto low = static_cast<DWORD>(object->position);
  // A position whose low part looks like the failure value is told apart
  // by a last error of 0.
  if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return low;
}

namespace win32 {
bool CloseThreadOrProcess(HANDLE handle);
}  // namespace win32

BOOL WINAPI CloseHandle(HANDLE hObject) {
  // File handles are tried first, then threads and processes; any other handle fails with
  // ERROR_INVALID_HANDLE.
  if (!win32::RemoveHandle(hObject, win32::HandleKind::kFile) &&
      !win32::CloseThreadOrProcess(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
