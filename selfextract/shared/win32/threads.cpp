// Threads, programs, pauses, tick counts and the HAL restart.
#include <thread>

#include "device/clock.h"
#include "device/mutex.h"
#include "device/runner_link.h"
#include "device/spawn.h"
#include "win32/fault_plan.h"
#include "win32/internal.h"

namespace {

// The state behind a thread handle; start_lock and changed let ResumeThread release a thread
// created suspended.
struct ThreadObject : win32::HandleObject {
  device::Mutex start_lock;
  device::CondVar changed;
  bool resumed GUARDED_BY(start_lock) = false;
};

struct ProcessObject : win32::HandleObject {
  int pid = 0;
};

std::shared_ptr<ThreadObject> ThreadOrFail(HANDLE handle) {
  return win32::LookUpOrFail<ThreadObject>(handle, win32::HandleKind::kThread);
}

}  // namespace

namespace win32 {

// CloseHandle's share for the kinds of this file.
bool CloseThreadOrProcess(HANDLE handle) {
  // Tries the thread kind first, then the process kind; true if either removed the handle.
  return RemoveHandle(handle, HandleKind::kThread) ||
         RemoveHandle(handle, HandleKind::kProcess);
}

}  // namespace win32

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T,
                           LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId) {
  if (win32::ShouldFail("CreateThread")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The started thread captures its own reference, so closing the handle does not free the state
  // it waits on.
  auto thread = std::make_shared<ThreadObject>();
  {
    device::MutexLock lock(&thread->start_lock);
    thread->resumed = (dwCreationFlags & CREATE_SUSPENDED) == 0;
  }
  HANDLE handle = win32::AddHandle(win32::HandleKind::kThread, thread);
  // When no handle can be made, nullptr is returned before any thread starts.
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  std::thread([thread, lpStartAddress, lpParameter] {
    {
      // Without CREATE_SUSPENDED resumed is already true, so the wait is skipped and the routine
      // runs at once.
      device::MutexLock lock(&thread->start_lock);
      while (!thread->resumed) thread->changed.Wait(&thread->start_lock);
    }
    lpStartAddress(lpParameter);
    // A paint this thread still owes an owner is settled before the thread ends, so the owner is
    // not left waiting on it.
    win32::SettleOwnedPaint();
  }).detach();
  if (lpThreadId) *lpThreadId = 0;  // ids are handed out at first use
  return handle;
}

// The priority is ignored; only the handle is checked.
BOOL WINAPI SetThreadPriority(HANDLE hThread, int) {
  return ThreadOrFail(hThread) ? TRUE : FALSE;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  auto thread = ThreadOrFail(hThread);
  if (!thread) return static_cast<DWORD>(-1);
  device::MutexLock lock(&thread->start_lock);
  // The suspend count is only ever 0 or 1, so a second ResumeThread returns 0.
  const DWORD previous = thread->resumed ? 0 : 1;
  thread->resumed = true;
  thread->changed.SignalAll();
  return previous;
}

void WINAPI Sleep(DWORD dwMilliseconds) {
  // Settled first, so an owner's pending paint is not held back for the length of the pause.
  win32::SettleOwnedPaint();
  device::SleepDevice(dwMilliseconds);
}

DWORD WINAPI GetTickCount(void) {
  // Truncating to 32 bits makes the count wrap about every 49.7 days.
  return static_cast<DWORD>(device::DeviceNowMs());
}

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                           DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW,
                           LPPROCESS_INFORMATION lpProcessInformation) {
  device::Device* dev = win32::DeviceOrFail();
  device::DevicePath program;
  if (!dev || !win32::ParseArgument(lpApplicationName,
                                    device::Wildcards::kReject, &program)) {
    return FALSE;
  }
  int pid = 0;
  const device::Status status = device::StartProgram(
      *dev, program, lpCommandLine ? lpCommandLine : u"", &pid);
  if (status != device::Status::kOk) {
    win32::SetErrorFrom(status);
    return FALSE;
  }
  if (lpProcessInformation) {
    auto process = std::make_shared<ProcessObject>();
    process->pid = pid;
    lpProcessInformation->hProcess =
        win32::AddHandle(win32::HandleKind::kProcess, process);
    // hThread is a second process-kind handle to the same process object, each to be closed on its
    // own; no thread id is given.
    lpProcessInformation->hThread =
        win32::AddHandle(win32::HandleKind::kProcess, process);
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = 0;
  }
  return TRUE;
}

BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID, DWORD, LPVOID, DWORD,
                     LPDWORD) {
  win32::SettleOwnedPaint();
  // Only the HAL restart code is handled; any other code fails with ERROR_NOT_SUPPORTED.
  if (dwIoControlCode != IOCTL_HAL_REBOOT) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Returns only when the device cannot restart.
  device::RequestRestart();
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}
