// The shared file-call table, built for Windows: run under Wine by the
// conformance suite on an empty drive C:, it prints each row that Windows
// answers otherwise than the table says, by name, and the expected
// differences with their reasons. Device-only rows are not run.
#include <windows.h>

#include <cstdio>

#include "win32/file_table.h"

int wmain() {
  if (!SetCurrentDirectoryW(L"C:\\")) {
    std::printf("no drive C:\n");
    return 2;
  }
  if (!file_table::MakeTree()) {
    std::printf("DIFFERS: the tree below \\t could not be made\n");
    return 1;
  }
  bool differs = false;
  for (const file_table::Row& row : file_table::Rows()) {
    if (row.device_only) continue;
    if (row.desktop_differs) {
      std::printf("expected difference, %s: %s\n", row.name.c_str(), row.why);
    }
    const std::string failure = file_table::Check(row, true);
    if (!failure.empty()) {
      std::printf("DIFFERS %s: %s\n", row.name.c_str(), failure.c_str());
      differs = true;
    }
  }
  return differs ? 1 : 0;
}
