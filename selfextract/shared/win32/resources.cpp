// The own-module and resource calls over the program's resource table.
#include <atomic>

#include "win32/internal.h"
#include "win32/resource_table.h"

namespace win32 {

namespace {

// Null until SetProgramResources stores a table, and every lookup below fails while it is null;
// atomic so readers on other threads see the stored pointer.
std::atomic<const ResourceTable*> g_table{nullptr};

// The instance handle of the one module a device program has.
HMODULE ThisModule() { return reinterpret_cast<HMODULE>(0x10000); }

// An integer id matches only an equal integer, so a name never matches an id; names compare unit
// by unit through FoldCase and must also end together.
bool SameType(LPCWSTR a, LPCWSTR b) {
  if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) return a == b;
  for (; *a && *b; ++a, ++b) {
    if (device::FoldCase(*a) != device::FoldCase(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

// Only the pointer is kept, so the table must outlive every handle, dialog and text handed out
// from it.
void SetProgramResources(const ResourceTable* table) { g_table = table; }
const ResourceTable* ProgramResources() { return g_table; }

// A linear search, so when ids repeat the first dialog listed wins.
const DialogTemplate* FindDialogTemplate(int id) {
  const ResourceTable* table = g_table;
  if (!table) return nullptr;
  for (const auto& dialog : table->dialogs) {
    if (dialog.id == id) return &dialog;
  }
  return nullptr;
}

}  // namespace win32

HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
  if (lpModuleName != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return win32::ThisModule();
}

// Only integer names can be found; the error tells a type with no entries apart from a type whose
// entries lack the id, and the HRSRC is the entry's own address.
HRSRC WINAPI FindResourceW(HMODULE, LPCWSTR lpName, LPCWSTR lpType) {
  const win32::ResourceTable* table = win32::ProgramResources();
  bool type_seen = false;
  if (table && IS_INTRESOURCE(lpName)) {
    for (const auto& data : table->data) {
      if (!win32::SameType(data.type, lpType)) continue;
      type_seen = true;
      if (data.id == LOWORD(reinterpret_cast<ULONG_PTR>(lpName))) {
        return reinterpret_cast<HRSRC>(const_cast<win32::DataResource*>(&data));
      }
    }
  }
  SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND
                         : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Reads back the entry address from FindResourceW and returns a pointer into the table's bytes,
  // not a copy.
  return const_cast<BYTE*>(
      reinterpret_cast<const win32::DataResource*>(hResInfo)->bytes);
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC hResInfo) {
  if (!hResInfo) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(
      reinterpret_cast<const win32::DataResource*>(hResInfo)->size);
}

// Copies at most cchBufferMax-1 units and terminates: a 5-unit string into a 4-unit buffer gives 3
// units and returns 3; an unknown id leaves an empty string and returns 0.
int WINAPI LoadStringW(HINSTANCE, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  const win32::ResourceTable* table = win32::ProgramResources();
  if (table && lpBuffer && cchBufferMax > 0) {
    for (const auto& s : table->strings) {
      if (s.id != uID) continue;
      int n = 0;
      for (; s.text[n] && n < cchBufferMax - 1; ++n) lpBuffer[n] = s.text[n];
      lpBuffer[n] = 0;
      return n;
    }
  }
  if (lpBuffer && cchBufferMax > 0) lpBuffer[0] = 0;
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

// As with FindResourceW, only integer names match, against the low word; the handle is the icon
// entry's address.
HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR lpIconName) {
  const win32::ResourceTable* table = win32::ProgramResources();
  if (table && IS_INTRESOURCE(lpIconName)) {
    for (const auto& icon : table->icons) {
      if (icon.id == LOWORD(reinterpret_cast<ULONG_PTR>(lpIconName))) {
        return reinterpret_cast<HICON>(const_cast<win32::IconResource*>(&icon));
      }
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}
