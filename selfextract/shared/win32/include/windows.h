// The Win32 subset the device programs use, declared with the platform's own
// names, signatures and values, and implemented over the emulated device.
// On a Windows host this directory is not on the include path and the real
// <windows.h> is used instead.
#ifndef SELFEXTRACT_WIN32_WINDOWS_H_
#define SELFEXTRACT_WIN32_WINDOWS_H_

#include <cstddef>
#include <cstdint>

// ---- Basic types --------------------------------------------------------
typedef int BOOL;
// Sizes follow the platform, whatever the host's own int and long are: BYTE is 8 bits, WORD 16,
// DWORD and LONG 32, LONGLONG 64.
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef char CHAR;
typedef char16_t WCHAR;  // UTF-16 code unit, as on the device
typedef void VOID;
// Pointer names use the platform's prefixes: LP for a pointer, LPC for a pointer to const.
typedef void* LPVOID;
typedef const void* LPCVOID;
// HANDLE is an untyped pointer. The handle table puts encoded numbers in it, not addresses of
// objects.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef BOOL* LPBOOL;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef WCHAR* LPWSTR;
// LPCWSTR points at char16_t, so a u"..." literal converts to it directly, as with the root name
// GetDiskFreeSpaceExW falls back to.
typedef const WCHAR* LPCWSTR;
// TCHAR and the T string types are always the wide ones; there is no narrow variant here.
typedef WCHAR TCHAR;
typedef LPWSTR LPTSTR;
typedef LPCWSTR LPCTSTR;
// The pointer-sized integers follow uintptr_t and intptr_t, so WPARAM, LPARAM and LRESULT can
// carry a pointer on a 64-bit host.
typedef uintptr_t UINT_PTR;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;

#define WINAPI
#define CALLBACK
// WINAPI and CALLBACK expand to nothing, so declarations keep the platform's spelling and use the
// host's default calling convention.
#define CONST const

#ifndef TRUE
// Guarded so that a TRUE or FALSE defined earlier by another header is kept.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Pastes the u prefix onto a literal, so TEXT("Static") becomes u"Static", an array of const
// char16_t.
#define TEXT(quote) u##quote
#define _T(quote) u##quote

// LowPart and HighPart share storage with QuadPart. The file system calls write QuadPart only.
typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// A 64-bit tick count split into two 32-bit halves, low half first. ToFileTime fills both from one
// value.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

// Declared so that the platform signatures compile. CreateDirectoryW takes it and never reads it.
typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Left incomplete, so callers can pass a pointer to it but can never build one.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

// Counts the terminating 0, so a name in cFileName holds at most 259 units.
#define MAX_PATH 260

// nFileSizeHigh and nFileSizeLow are the upper and lower 32 bits of the size. Example: a 5 GiB
// file has high 1 and low 0x40000000.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;

// ---- Constants ----------------------------------------------------------
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// All 32 bits set, the value GetFileAttributesW returns on any failure.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
// The same all-ones value as INVALID_FILE_ATTRIBUTES, under its own name for SetFilePointer.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)

// Access rights are single bits, combined with | to ask for both reading and writing.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

// Sharing bits, combined with | in the same way.
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002

// Creation dispositions are plain values from 1 to 5. A caller picks one of them; they are not
// bits to combine.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attribute bits as they appear in dwFileAttributes, each tested with &, as in attributes &
// FILE_ATTRIBUTE_DIRECTORY.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080

// Access hints that share CreateFileW's flags word with the attribute bits, in its high bits.
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000

// Origins for SetFilePointer's move method.
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

// The code page value for MultiByteToWideChar.
#define CP_ACP 0

// ---- Error codes --------------------------------------------------------
#define NO_ERROR 0L
// Values read back through GetLastError. NO_ERROR and ERROR_SUCCESS are both 0.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
// Set by LookUpOrFail and FindClose for a handle the table refuses.
#define ERROR_INVALID_HANDLE 6L
// No name is declared for code 4, which AddHandle sets as a bare number when the handle table is
// full.
#define ERROR_NOT_ENOUGH_MEMORY 8L
// FindNextFileW's answer once a search has used up its entries.
#define ERROR_NO_MORE_FILES 18L
#define ERROR_NOT_READY 21L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L

// ---- Modules ------------------------------------------------------------
typedef struct HINSTANCE__* HINSTANCE;
// HMODULE is the same type as HINSTANCE, so the two convert freely.
typedef HINSTANCE HMODULE;

// The program's entry, as on the device: the command line without the
// program's own name.
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                   LPWSTR lpCmdLine, int nShowCmd);

// ---- Windows, messages and resources -----------------------------------
typedef struct HWND__* HWND;
// Each handle type points to its own incomplete struct, so passing an HWND where an HICON is
// expected fails to compile.
typedef struct HICON__* HICON;
typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;
// HMENU is a plain HANDLE, unlike the window and icon types, so it gets no such type check.
typedef HANDLE HMENU;
// WPARAM is unsigned while LPARAM and LRESULT are signed, all pointer-sized.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef uint16_t ATOM;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

// left and top are one corner and right and bottom the far edges, so a window's width is right -
// left.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

// The message record that queues hold. ThreadQueue's posted and input deques store it by value.
typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

// Procedure types: a dialog procedure returns INT_PTR rather than LRESULT, and a timer procedure
// returns nothing.
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

// Turns an integer id into a pointer, cutting the id to 16 bits first. Example:
// MAKEINTRESOURCEW(5) and MAKEINTRESOURCEW(0x10005) are both a pointer whose value is 5.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// True for any value below 0x10000, which is how an integer id is told apart from a pointer to a
// name string.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// Resource types are themselves integer ids made the same way.
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
// Packs two 16-bit halves, low half first. Example: MAKEWPARAM(IDOK, BN_CLICKED) is 1.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)((WORD)(l) | ((DWORD)(WORD)(h) << 16)))
// Example: LOWORD(0x00010002) is 2 and HIWORD(0x00010002) is 1. Both results are cut to 16 bits.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_SETICON 0x0080
#define WM_KEYDOWN 0x0100
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_TIMER 0x0113
// WM_USER and WM_APP are bases above which a program numbers its own messages, as in WM_APP + 1.
#define WM_USER 0x0400
#define WM_APP 0x8000

// Key codes, as carried in WM_KEYDOWN's wParam.
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

// Which of a window's two icons WM_SETICON sets. Window keeps an array of two icons, one slot per
// value.
#define ICON_SMALL 0
#define ICON_BIG 1

// A button's notification code, which goes in the high half of a WM_COMMAND wParam, as MAKEWPARAM
// builds it.
#define BN_CLICKED 0

#define IDOK 1
#define IDCANCEL 2

// MB_OK is 0, so it is what a box with no button flag gets.
#define MB_OK 0x00000000L
#define MB_TOPMOST 0x00040000L

// PeekMessageW's last argument takes one of these. PM_NOREMOVE is 0, so it is the value when no
// flag is given.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// Flags telling SetWindowPos to ignore its size or z-order arguments.
#define SWP_NOSIZE 0x0001
#define SWP_NOZORDER 0x0004

// Indexes for SetWindowLongPtrW and GetWindowLongPtrW. GWLP_USERDATA is negative, while the dialog
// slots count up from 0.
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
#define DWLP_USER 8

// Style bits, combined with | into one DWORD.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// Extended styles go in a separate word, so WS_EX_CAPTIONOKBTN can reuse WS_POPUP's bit value
// without a clash; ControlTemplate keeps style and ex_style apart for this.
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_CAPTIONOKBTN 0x80000000L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
// SS_LEFT is 0, so a left-aligned static is one with neither SS_CENTER nor another alignment bit
// set; testing style & SS_LEFT is always false.
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_NOTIFY 0x00000100L
#define SS_CENTERIMAGE 0x00000200L
// Button types share the low four bits. (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON picks out a
// default button, and a type of 0 is a plain push button.
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_TYPEMASK 0x0000000FL

#define THREAD_PRIORITY_NORMAL 3  // the device's normal priority
// A CreateThread flag that pairs with ResumeThread.
#define CREATE_SUSPENDED 0x00000004

// A control code for KernelIoControl.
#define IOCTL_HAL_REBOOT 0x0101003C

// What WindowOrFailLocked sets for a handle that names no live window.
#define ERROR_INVALID_WINDOW_HANDLE 1400L
// Errors for resource lookups: missing data, an unknown type or an unknown name.
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_BAD_EXE_FORMAT 193L

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;
// Left incomplete, so CreateProcessW's callers can only hand it a pointer.
typedef struct _STARTUPINFOW STARTUPINFOW, *LPSTARTUPINFOW;

// Messages and windows.
BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                        UINT wMsgFilterMax);
BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                         UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG* lpMsg);
LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// A sent message brings back an LRESULT; a posted one gives only a BOOL for whether it was queued.
LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
void WINAPI PostQuitMessage(int nExitCode);
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse,
                         TIMERPROC lpTimerFunc);
BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);
// A template named through MAKEINTRESOURCEW carries an integer id, the kind FindDialogTemplate
// looks up.
HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName,
                               HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam);
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
BOOL WINAPI DestroyWindow(HWND hWnd);
BOOL WINAPI IsWindow(HWND hWnd);
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);
BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString,
                            int cchMax);
BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
BOOL WINAPI UpdateWindow(HWND hWnd);
HWND WINAPI GetDesktopWindow(void);
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx,
                         int cy, UINT uFlags);
LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption,
                       UINT uType);

// Own module and resources.
HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName);
// Resource access goes in order: FindResourceW yields the HRSRC that both LoadResource and
// SizeofResource then take.
HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer,
                       int cchBufferMax);
HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);

// Processes, threads and time.
BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                           LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes,
                           BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                           LPSTARTUPINFOW lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes,
                           SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags,
                           LPDWORD lpThreadId);
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
DWORD WINAPI ResumeThread(HANDLE hThread);
DWORD WINAPI GetCurrentThreadId(void);
// Both count milliseconds.
void WINAPI Sleep(DWORD dwMilliseconds);
DWORD WINAPI GetTickCount(void);

// Kernel.
BOOL KernelIoControl(DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                     LPVOID lpOutBuf, DWORD nOutBufSize,
                     LPDWORD lpBytesReturned);

// ---- Errors -------------------------------------------------------------
DWORD WINAPI GetLastError(void);
// The last error is kept per thread, so one thread's failure does not change another's
// GetLastError.
void WINAPI SetLastError(DWORD dwErrCode);

// ---- Files --------------------------------------------------------------
HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess,
                          DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                          DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Byte counts are DWORDs, so one call moves less than 4 GiB.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer,
                      DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped);
// lDistanceToMove holds the low 32 bits of the distance, and lpDistanceToMoveHigh, when it is not
// null, holds the high 32 bits.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove,
                            PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL WINAPI CloseHandle(HANDLE hObject);

// ---- File system --------------------------------------------------------
DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
// A handle from FindFirstFileW is read with FindNextFileW and given back with FindClose, which
// removes it from the handle table.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName,
                             LPWIN32_FIND_DATAW lpFindFileData);
BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);
BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName,
                                PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes,
                                PULARGE_INTEGER lpTotalNumberOfFreeBytes);

// ---- Own module ---------------------------------------------------------
DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename,
                                DWORD nSize);

// ---- Text ---------------------------------------------------------------
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags,
                               LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);

#endif  // SELFEXTRACT_WIN32_WINDOWS_H_
