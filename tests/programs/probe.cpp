// Test program: carries out the steps of its command line, separated by
// ";", and appends what each did to \probe.log on the device:
//   spawn PATH ARGS   start PATH with the command line ARGS ("," for ";")
//   delete PATH       DeleteFileW
//   wait-delete PATH  DeleteFileW every 100 ms until it succeeds (10 min)
//   write PATH        CreateFileW for writing
//   touch PATH        create PATH (not logged: a signal to another probe)
//   wait-file PATH    wait until PATH exists, at most 10 min (not logged)
//   create PATH       CreateFileW of a new file (CREATE_NEW)
//   mkdir PATH        CreateDirectoryW
//   sleep MS          Sleep
//   reboot            RebootDevice
//   box TEXT          MessageBoxW
//   args              log the command line as received
//   exit N            end with exit code N
//   crash             end by a signal, as a program fault does
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/utf.h"
#include "helpers/helpers.h"

namespace {

void Log(const std::u16string& line) {
  HANDLE log = CreateFileW(u"\\probe.log", GENERIC_WRITE, FILE_SHARE_WRITE,
                           NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE) return;
  SetFilePointer(log, 0, NULL, FILE_END);
  const std::string text = device::Utf16ToUtf8Lossy(line) + "\n";
  DWORD written;
  WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, NULL);
  CloseHandle(log);
}

std::u16string Number(long n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// "1" for success, "0 ERROR" for failure with the last error.
std::u16string Outcome(BOOL ok) {
  return ok ? u"1" : u"0 " + Number(static_cast<long>(GetLastError()));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR lpCmdLine, int) {
  const std::u16string script = lpCmdLine;
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find(u';', start);
    if (end == std::u16string::npos) end = script.size();
    const std::u16string step = script.substr(start, end - start);
    start = end + 1;
    const size_t space = step.find(u' ');
    const std::u16string verb = step.substr(0, space);
    const std::u16string arg =
        space == std::u16string::npos ? u"" : step.substr(space + 1);
    if (verb == u"spawn") {
      const size_t split = arg.find(u' ');
      const std::u16string path = arg.substr(0, split);
      std::u16string args =
          split == std::u16string::npos ? u"" : arg.substr(split + 1);
      for (auto& c : args) {
        if (c == u',') c = u';';
      }
      WCHAR command[MAX_PATH] = {0};
      args.copy(command, MAX_PATH - 1);
      PROCESS_INFORMATION pi;
      const BOOL ok = CreateProcessW(path.c_str(), command, NULL, NULL, FALSE,
                                     0, NULL, NULL, NULL, &pi);
      Log(u"spawn " + Outcome(ok));
    } else if (verb == u"delete") {
      const BOOL ok = DeleteFileW(arg.c_str());
      Log(u"delete " + Outcome(ok));
    } else if (verb == u"wait-delete") {
      BOOL ok = FALSE;
      for (int i = 0; i < 6000 && !ok; ++i) {
        ok = DeleteFileW(arg.c_str());
        if (!ok) Sleep(100);
      }
      Log(u"wait-delete " + Outcome(ok));
    } else if (verb == u"write") {
      HANDLE h = CreateFileW(arg.c_str(), GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL);
      Log(u"write " + Outcome(h != INVALID_HANDLE_VALUE));
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } else if (verb == u"touch") {
      HANDLE h = CreateFileW(arg.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, NULL);
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } else if (verb == u"wait-file") {
      for (int i = 0; i < 60000 && !FileExists(arg.c_str()); ++i) Sleep(10);
    } else if (verb == u"create") {
      HANDLE h = CreateFileW(arg.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, NULL);
      Log(u"create " + Outcome(h != INVALID_HANDLE_VALUE));
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    } else if (verb == u"mkdir") {
      Log(u"mkdir " + Outcome(CreateDirectoryW(arg.c_str(), NULL)));
    } else if (verb == u"sleep") {
      Sleep(
          static_cast<DWORD>(std::atol(device::Utf16ToUtf8Lossy(arg).c_str())));
    } else if (verb == u"reboot") {
      Log(u"reboot returned " + Number(RebootDevice()));
    } else if (verb == u"box") {
      Log(u"box " + Number(MessageBoxW(NULL, arg.c_str(), u"Probe", MB_OK)));
    } else if (verb == u"args") {
      Log(u"args [" + script + u"]");
    } else if (verb == u"crash") {
      std::abort();
    } else if (verb == u"exit") {
      return std::atoi(device::Utf16ToUtf8Lossy(arg).c_str());
    }
  }
  return 0;
}
