// The shared file-call table, built for Windows: run under Wine by the
// conformance suite on an empty drive C:, it prints each row that Windows
// answers otherwise than the table says, and the expected differences with
// their reasons.
#include <windows.h>

#include <cstdio>

#include "win32/file_table.h"

int wmain() {
  if (!SetCurrentDirectoryW(L"C:\\")) {
    std::printf("no drive C:\n");
    return 2;
  }
  int index = 0;
  for (const file_table::Row& row : file_table::Rows()) {
    ++index;
    if (row.desktop_differs) {
      std::printf("expected difference, row %d: %s\n", index, row.why);
    }
  }
  const auto failures = file_table::Run(true);
  for (const auto& line : failures) std::printf("DIFFERS %s\n", line.c_str());
  return failures.empty() ? 0 : 1;
}
