// Pieces shared by the Win32 implementation files: the handle table and the
// one place where device outcomes become the platform's error codes.
#ifndef SELFEXTRACT_WIN32_INTERNAL_H_
#define SELFEXTRACT_WIN32_INTERNAL_H_

#include <windows.h>

#include <memory>

#include "device/device.h"
#include "device/path.h"
#include "device/status.h"

namespace win32 {

// Sets the calling thread's last error from a device outcome (kOk: 0).
void SetErrorFrom(device::Status status);

// The process's device, or null with the last error set.
device::Device* DeviceOrFail();

// A control that this thread changed for an owner waiting idle is left for
// this thread to paint, as it nearly always does at once (UpdateWindow):
// telling the owner's waker of it for every text cost two thread switches
// a file. Each call of this thread into the platform settles it first: a
// control still unpainted then has its owner woken in a moment. Cheap
// when nothing is owed.
void SettleOwnedPaint();

// Parses a path argument; on failure sets the last error and returns false.
bool ParseArgument(LPCWSTR text, device::Wildcards wildcards,
                   device::DevicePath* path);

enum class HandleKind { kFile, kFind, kWindow, kThread, kProcess };

class HandleObject {
 public:
  virtual ~HandleObject() = default;
};

// Handles are tagged with their kind and a generation, so that a wrong or
// stale handle is recognised instead of used.
HANDLE AddHandle(HandleKind kind, std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> FindHandle(HANDLE handle, HandleKind kind);
bool RemoveHandle(HANDLE handle, HandleKind kind);
// How many handles of `kind` are open in this process, so that tests can
// prove that every way out of an operation closed what it opened.
size_t OpenHandleCount(HandleKind kind);

template <typename T>
std::shared_ptr<T> LookUp(HANDLE handle, HandleKind kind) {
  return std::static_pointer_cast<T>(FindHandle(handle, kind));
}

// The same, setting ERROR_INVALID_HANDLE when the handle names no object
// of that kind.
template <typename T>
std::shared_ptr<T> LookUpOrFail(HANDLE handle, HandleKind kind) {
  auto object = LookUp<T>(handle, kind);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace win32

#endif  // SELFEXTRACT_WIN32_INTERNAL_H_
