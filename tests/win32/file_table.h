// The file calls as one table that runs on both platforms: on the emulated
// device (win32_tests) and, built by mingw-w64 against the real
// <windows.h>, under Wine (the conformance suite). The tree it works on is
// made with the same Win32 calls, below \t of the current drive. Each row
// holds the device's result; where desktop Windows differs, the row holds
// its result too, and why.
#ifndef SELFEXTRACT_TESTS_WIN32_FILE_TABLE_H_
#define SELFEXTRACT_TESTS_WIN32_FILE_TABLE_H_

#include <windows.h>

#include <string>
#include <vector>

namespace file_table {

using String = std::basic_string<WCHAR>;

inline constexpr DWORD kSentinel = 0xDEADBEEF;

enum class Call {
  kOpenRead,      // CreateFileW(GENERIC_READ, OPEN_EXISTING)
  kOpenWrite,     // CreateFileW(GENERIC_WRITE, OPEN_EXISTING)
  kCreateAlways,  // CreateFileW(GENERIC_WRITE, CREATE_ALWAYS)
  kAttributes,    // GetFileAttributesW
  kDelete,        // DeleteFileW
  kMakeDirectory,
  kRemoveDirectory,
  kFind,       // FindFirstFileW and FindNextFileW: the entries found
  kFreeSpace,  // GetDiskFreeSpaceExW
  kSeekBack,   // SetFilePointer 10 bytes before the start of an open file
  kCloseTwice  // CloseHandle of a handle already closed
};

struct Outcome {
  BOOL ok;
  DWORD error;     // the last error after the call (kSentinel: untouched)
  int found = -1;  // entries found by kFind
};

struct Row {
  Call call;
  String path;
  Outcome device;
  bool desktop_differs = false;
  Outcome desktop{};
  const char* why = "";
};

inline String Long(size_t n) { return String(TEXT("\\t\\")) + String(n, 'x'); }

// Every row, in order: some change the tree for the rows after them.
inline std::vector<Row> Rows() {
  const Outcome ok{TRUE, kSentinel};
  auto fail = [](DWORD error) { return Outcome{FALSE, error}; };
  auto found = [](int n) { return Outcome{TRUE, kSentinel, n}; };
  return {
      {Call::kAttributes, TEXT("\\t\\dir\\file.txt"), ok},
      {Call::kAttributes, TEXT("\\t\\none"), fail(ERROR_FILE_NOT_FOUND)},
      {Call::kAttributes, TEXT("\\t\\none\\x"), fail(ERROR_PATH_NOT_FOUND)},
      {Call::kAttributes, TEXT("\\t\\dir\\*"), fail(ERROR_INVALID_NAME)},
      {Call::kOpenRead, TEXT("\\t\\none"), fail(ERROR_FILE_NOT_FOUND)},
      {Call::kOpenRead, TEXT("\\t\\none\\f"), fail(ERROR_PATH_NOT_FOUND)},
      {Call::kOpenRead, TEXT("\\t\\ro.txt"), ok},
      {Call::kOpenWrite, TEXT("\\t\\ro.txt"), fail(ERROR_ACCESS_DENIED)},
      {Call::kOpenWrite, TEXT("\\t\\dir"), fail(ERROR_ACCESS_DENIED)},
      {Call::kCreateAlways,
       TEXT("\\t\\dir\\file.txt"),
       {TRUE, ERROR_ALREADY_EXISTS}},
      {Call::kCreateAlways, TEXT("\\t\\new.txt"), {TRUE, 0}},
      {Call::kCreateAlways, TEXT("\\t\\ro.txt"), fail(ERROR_ACCESS_DENIED)},
      {Call::kCreateAlways, TEXT("\\t\\a*b"), fail(ERROR_INVALID_NAME)},
      {Call::kCreateAlways, TEXT("\\t\\a?b"), fail(ERROR_INVALID_NAME)},
      {Call::kCreateAlways, TEXT("\\t\\a<b"), fail(ERROR_INVALID_NAME)},
      {Call::kCreateAlways, TEXT("\\t\\a|b"), fail(ERROR_INVALID_NAME)},
      {Call::kCreateAlways, Long(300), fail(ERROR_FILENAME_EXCED_RANGE), true,
       fail(ERROR_FILE_NOT_FOUND),
       "desktop has no 260-character limit here; the host's name limit "
       "answers"},
      {Call::kDelete, TEXT("\\t\\none"), fail(ERROR_FILE_NOT_FOUND)},
      {Call::kDelete, TEXT("\\t\\none\\f"), fail(ERROR_PATH_NOT_FOUND)},
      {Call::kDelete, TEXT("\\t\\ro.txt"), fail(ERROR_ACCESS_DENIED)},
      {Call::kDelete, TEXT("\\t\\dir"), fail(ERROR_ACCESS_DENIED)},
      {Call::kDelete, TEXT("\\t\\dir\\*.txt"), fail(ERROR_INVALID_NAME)},
      {Call::kDelete, TEXT("\\t\\new.txt"), ok},
      {Call::kMakeDirectory, TEXT("\\t\\dir"), fail(ERROR_ALREADY_EXISTS)},
      {Call::kMakeDirectory, TEXT("\\t\\a\\b"), fail(ERROR_PATH_NOT_FOUND)},
      {Call::kMakeDirectory, TEXT("\\t\\made"), ok},
      {Call::kRemoveDirectory, TEXT("\\t\\full"), fail(ERROR_DIR_NOT_EMPTY)},
      {Call::kRemoveDirectory, TEXT("\\t\\none"), fail(ERROR_FILE_NOT_FOUND)},
      {Call::kRemoveDirectory, TEXT("\\t\\dir\\file.txt"),
       fail(ERROR_DIRECTORY)},
      {Call::kRemoveDirectory, TEXT("\\t\\rodir"), fail(ERROR_ACCESS_DENIED),
       true, ok,
       "Wine keeps no read-only attribute on a directory, so nothing stops "
       "the removal"},
      {Call::kRemoveDirectory, TEXT("\\t\\made"), ok},
      {Call::kFind, TEXT("\\t\\dir\\*"), found(2), true, found(4),
       "desktop lists \".\" and \"..\" too"},
      {Call::kFind, TEXT("\\t\\dir\\sub\\*"), fail(ERROR_FILE_NOT_FOUND), true,
       found(2), "desktop lists \".\" and \"..\" of an empty folder"},
      {Call::kFind, TEXT("\\t\\dir\\*.txt"), found(1)},
      {Call::kFind, TEXT("\\t\\dir\\*.doc"), fail(ERROR_FILE_NOT_FOUND)},
      {Call::kFind, TEXT("\\t\\dir\\FILE.TXT"), found(1)},
      {Call::kFind, TEXT("\\t\\dir\\"), fail(ERROR_FILE_NOT_FOUND)},
      {Call::kFind, TEXT("\\t\\none\\*"), fail(ERROR_PATH_NOT_FOUND)},
      {Call::kFind, TEXT(""), fail(ERROR_PATH_NOT_FOUND)},
      {Call::kFreeSpace, TEXT("\\t\\dir"), ok},
      {Call::kFreeSpace, TEXT("\\t\\dir\\file.txt"), ok, true,
       fail(ERROR_DIRECTORY),
       "desktop answers for a directory only (the Windows build walks up)"},
      {Call::kFreeSpace, TEXT("\\t\\none\\new\\"), ok, true,
       fail(ERROR_PATH_NOT_FOUND),
       "desktop answers for an existing directory only (the Windows build "
       "walks up)"},
      {Call::kSeekBack, TEXT("\\t\\dir\\file.txt"), fail(ERROR_NEGATIVE_SEEK)},
      {Call::kCloseTwice, TEXT("\\t\\dir\\file.txt"),
       fail(ERROR_INVALID_HANDLE)},
  };
}

inline bool WriteFileText(const String& path, const char* text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  DWORD size = 0;
  while (text[size]) ++size;
  const BOOL ok = WriteFile(h, text, size, &done, NULL);
  CloseHandle(h);
  return ok && done == size;
}

// \t\dir\file.txt, \t\dir\sub\, \t\ro.txt (read-only), \t\full\x.txt,
// \t\rodir\ (read-only).
inline bool MakeTree() {
  return CreateDirectoryW(TEXT("\\t"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\dir"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\dir\\sub"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\full"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\rodir"), NULL) &&
         WriteFileText(TEXT("\\t\\dir\\file.txt"), "hello") &&
         WriteFileText(TEXT("\\t\\ro.txt"), "ro") &&
         WriteFileText(TEXT("\\t\\full\\x.txt"), "x") &&
         SetFileAttributesW(TEXT("\\t\\ro.txt"), FILE_ATTRIBUTE_READONLY) &&
         SetFileAttributesW(TEXT("\\t\\rodir"), FILE_ATTRIBUTE_READONLY);
}

inline Outcome Perform(Call call, const String& path) {
  const LPCWSTR p = path.c_str();
  SetLastError(kSentinel);
  Outcome out{FALSE, 0};
  auto open = [&](DWORD access, DWORD disposition) {
    HANDLE h = CreateFileW(p, access, FILE_SHARE_READ, NULL, disposition,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    out.error = GetLastError();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    out.ok = h != INVALID_HANDLE_VALUE;
  };
  switch (call) {
    case Call::kOpenRead:
      open(GENERIC_READ, OPEN_EXISTING);
      return out;
    case Call::kOpenWrite:
      open(GENERIC_WRITE, OPEN_EXISTING);
      return out;
    case Call::kCreateAlways:
      open(GENERIC_WRITE, CREATE_ALWAYS);
      return out;
    case Call::kAttributes:
      out.ok = GetFileAttributesW(p) != INVALID_FILE_ATTRIBUTES;
      break;
    case Call::kDelete:
      out.ok = DeleteFileW(p);
      break;
    case Call::kMakeDirectory:
      out.ok = CreateDirectoryW(p, NULL);
      break;
    case Call::kRemoveDirectory:
      out.ok = RemoveDirectoryW(p);
      break;
    case Call::kFind: {
      WIN32_FIND_DATAW data;
      HANDLE h = FindFirstFileW(p, &data);
      out.error = GetLastError();
      out.ok = h != INVALID_HANDLE_VALUE;
      if (!out.ok) return out;
      out.found = 1;
      while (FindNextFileW(h, &data)) ++out.found;
      FindClose(h);
      return out;
    }
    case Call::kFreeSpace: {
      ULARGE_INTEGER free_bytes;
      out.ok = GetDiskFreeSpaceExW(p, NULL, NULL, &free_bytes);
      break;
    }
    case Call::kSeekBack: {
      HANDLE h = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      SetLastError(kSentinel);
      out.ok = SetFilePointer(h, -10, NULL, FILE_CURRENT) !=
               INVALID_SET_FILE_POINTER;
      out.error = GetLastError();
      CloseHandle(h);
      return out;
    }
    case Call::kCloseTwice: {
      HANDLE h = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      CloseHandle(h);
      SetLastError(kSentinel);
      out.ok = CloseHandle(h);
      break;
    }
  }
  out.error = GetLastError();
  return out;
}

// Runs every row on a fresh tree; one line per row that the platform
// answers otherwise than the row says. `desktop` picks the desktop results.
inline std::vector<std::string> Run(bool desktop) {
  std::vector<std::string> failures;
  if (!MakeTree()) {
    failures.push_back("the tree below \\t could not be made");
    return failures;
  }
  int index = 0;
  for (const Row& row : Rows()) {
    ++index;
    const Outcome want =
        desktop && row.desktop_differs ? row.desktop : row.device;
    const Outcome got = Perform(row.call, row.path);
    // Success leaves the last error alone, unless the row says otherwise.
    const bool error_matters = !want.ok || want.error != kSentinel;
    if (got.ok != want.ok || (error_matters && got.error != want.error) ||
        (want.found >= 0 && got.found != want.found)) {
      std::string path;
      for (WCHAR c : row.path.substr(0, 40)) path += static_cast<char>(c);
      failures.push_back("row " + std::to_string(index) + " (" + path +
                         "): got ok=" + std::to_string(got.ok) +
                         " error=" + std::to_string(got.error) +
                         " found=" + std::to_string(got.found) +
                         ", want ok=" + std::to_string(want.ok) +
                         " error=" + std::to_string(want.error) +
                         " found=" + std::to_string(want.found));
    }
  }
  return failures;
}

}  // namespace file_table

#endif  // SELFEXTRACT_TESTS_WIN32_FILE_TABLE_H_
