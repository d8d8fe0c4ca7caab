// How a program declares its resources for the emulated device: dialog
// templates with their controls, strings, icons and custom data, once, in
// the program's res/ folder. The Win32 resource calls read this table.
#ifndef SELFEXTRACT_WIN32_RESOURCE_TABLE_H_
#define SELFEXTRACT_WIN32_RESOURCE_TABLE_H_

#include <windows.h>

#include <cstddef>
#include <vector>

namespace win32 {

struct ControlTemplate {
  int id;
  LPCWSTR window_class;  // TEXT("Static"), TEXT("Button")
  LPCWSTR text;
  short x, y, cx, cy;  // dialog units
  DWORD style;
  DWORD ex_style;
};

struct DialogTemplate {
  int id;
  short x, y, cx, cy;
  DWORD style;
  DWORD ex_style;
  LPCWSTR title;
  LPCWSTR font;
  int point_size;
  std::vector<ControlTemplate> controls;
};

struct StringResource {
  UINT id;
  LPCWSTR text;
};

struct IconResource {
  int id;
  std::vector<int> sizes;  // square images, in pixels
  int colors;
};

struct DataResource {
  LPCWSTR type;  // a type name such as TEXT("IDR_EXE")
  int id;
  const BYTE* bytes;
  size_t size;
};

struct ResourceTable {
  WORD language;
  std::vector<DialogTemplate> dialogs;
  std::vector<StringResource> strings;
  std::vector<IconResource> icons;
  std::vector<DataResource> data;
};

// Makes `table` the running program's resources. A program's resource file
// calls this from a static initialiser; tests call it directly.
void SetProgramResources(const ResourceTable* table);
const ResourceTable* ProgramResources();
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace win32

#endif  // SELFEXTRACT_WIN32_RESOURCE_TABLE_H_
