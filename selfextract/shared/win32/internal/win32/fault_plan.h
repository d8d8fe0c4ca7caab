// Failures of platform calls beyond the file system (starting a thread,
// setting a timer), chosen by the environment, so that end-to-end tests can
// drive a program down its paths for calls that do not fail by themselves.
#ifndef SELFEXTRACT_WIN32_FAULT_PLAN_H_
#define SELFEXTRACT_WIN32_FAULT_PLAN_H_

namespace win32 {

// "CALL:N,CALL:N...": the Nth call of CALL fails, N counted from 1.
inline constexpr char kFaultsEnv[] = "SELFEXTRACT_FAULTS";

// Counts this call of `call` and tells whether it is to fail.
bool ShouldFail(const char* call);

}  // namespace win32

#endif  // SELFEXTRACT_WIN32_FAULT_PLAN_H_
