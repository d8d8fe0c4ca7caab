// The file and name calls as one table that runs on both platforms: on the
// emulated device (win32_tests) and, built by mingw-w64 against the real
// <windows.h>, under Wine (the conformance suite). The tree it works on is
// made with the same Win32 calls, below \t of the current drive. Each row
// names itself and holds the device's result, the last error preset to a
// sentinel; where desktop Windows differs, the row holds its result too,
// and why. A device-only row tries what desktop has no notion of, with the
// host prepared by the device's runner; Wine skips it.
#ifndef SELFEXTRACT_TESTS_WIN32_FILE_TABLE_H_
#define SELFEXTRACT_TESTS_WIN32_FILE_TABLE_H_

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace file_table {

using String = std::basic_string<WCHAR>;

// Preset as the last error before each call. A wanted error of kSentinel means the call must leave
// the last error untouched, but Check holds the row to that only when the row fails, or when
// sentinel_kept asks for it.
inline constexpr DWORD kSentinel = 0xDEADBEEF;
// As a wanted value it means "do not compare": Check compares value only when the wanted one
// differs from this, and Describe leaves it out. kFreeSpace keeps measured figures below it, so a
// figure is never mistaken for it.
inline constexpr DWORD kAnyValue = 0xFFFFFFFE;
// The free bytes that the decorated device of Setup::kDecoratedDevice reports.
inline constexpr DWORD kDecoratedFreeSpace = 1234567;

// Chooses the branch that Perform takes for a row. kOpenWhileHeld and kOpenHeldByProgram share one
// branch; only kOpenWhileHeld opens the first handle itself.
enum class Call {
  kOpen,               // CreateFileW with the row's access, share, disposition
  kOpenWhileHeld,      // the same, while a handle with held_* is open; the
                       // file must also refuse deletion while held
  kOpenHeldByProgram,  // the same, the handle another device program's
  kAttributes,         // GetFileAttributesW: value is the attributes
  kSetAttributes,      // SetFileAttributesW with the row's attributes
  kDelete,             // DeleteFileW
  // CreateDirectoryW with no security attributes.
  kMakeDirectory,
  // RemoveDirectoryW.
  kRemoveDirectory,
  kFind,            // FindFirstFileW and FindNextFileW: names is what was found
  kFreeSpace,       // GetDiskFreeSpaceExW: value is the free bytes
  kMoves,           // the moves of Moves() on one handle, in order
  kWriteToReader,   // WriteFile on a handle opened for reading only
  kReadFromWriter,  // ReadFile on a handle opened for writing only
  kCloseTwice       // CloseHandle of a handle already closed
};

// One SetFilePointer call of kMoves: on a 10-byte file, the position
// each move leaves it at and the last error after it.
struct Move {
  // Passed as the low 32 bits, with no high part, so every move here stays within a signed 32-bit
  // distance.
  LONG distance;
  // FILE_BEGIN, FILE_CURRENT or FILE_END. One move gives 7, which is none of the three, and wants
  // ERROR_INVALID_PARAMETER.
  DWORD method;
  // The wanted return: the new position, or INVALID_SET_FILE_POINTER when the move is refused.
  DWORD result;
  // Compared exactly, with no exemption for success: kSentinel here means the move must not touch
  // the last error.
  DWORD error;
};

// Each move starts where the one before it left the position. On ten bytes: -3 from the end gives
// 7, +2 gives 9, 0 from the start gives 0. Then -1 from the start and -11 from the end (10-11 =
// -1) are both refused, and a 0 move from the current position still reads 0. The invalid method
// is refused, 12 from the start passes the end, and -10 from there gives 2. Reordering the moves
// changes every wanted result after the change.
inline std::vector<Move> Moves() {
  return {
      {-3, FILE_END, 7, kSentinel},
      {2, FILE_CURRENT, 9, kSentinel},
      {0, FILE_BEGIN, 0, kSentinel},
      {-1, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {-11, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {0, FILE_CURRENT, 0, kSentinel},  // the failed moves left it alone
      {0, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {12, FILE_BEGIN, 12, kSentinel},  // past the end is allowed
      {-10, FILE_CURRENT, 2, kSentinel},
  };
}

// Holds both what a row wants and what Perform measured. Check always compares ok and names,
// compares value only when the wanted value is not kAnyValue, and compares error only under the
// rule in Check.
struct Outcome {
  Outcome() = default;
  // value defaults to kAnyValue and names to empty, so a plain Outcome asks nothing about either.
  // Note that names is always compared, so the empty default must match an empty result.
  Outcome(BOOL ok_, DWORD error_, DWORD value_ = kAnyValue,
          std::string names_ = {})
      : ok(ok_), error(error_), value(value_), names(std::move(names_)) {}

  // For opens and searches this comes from whether the handle is valid; for kAttributes it comes
  // from whether the value is INVALID_FILE_ATTRIBUTES.
  BOOL ok = FALSE;
  DWORD error = 0;  // the last error after the call (kSentinel: untouched)
  // Attributes for kAttributes and free bytes for kFreeSpace. Otherwise it stays kAnyValue.
  DWORD value = kAnyValue;
  std::string names;  // kFind: the names found, sorted, each followed by ';'
  // Without this flag, a wanted success with error kSentinel ignores the last error entirely. Kept
  // sets it so that any change to the last error fails the row.
  bool sentinel_kept = false;  // success must leave the last error alone
};

// What the host holds ready for a device-only row, made by the device's
// runner before the call.
enum class Setup {
  // Nothing beyond MakeTree's tree and what earlier rows left in it.
  kNone,
  // \t\outside-link, a link to a file outside the device folder, and
  // \t\outside-dir, one to a folder there holding secret.txt.
  kLinksOut,
  // The device decorated to report kDecoratedFreeSpace free bytes.
  kDecoratedDevice,
  // Another device program holding the row's path with held_* for the row.
  kHolder,
  // Another device program running from \bin\holder.exe, until a row
  // that does not ask for it.
  kProgramRunning,
};

// One call and what it must return. The first four fields are filled by aggregate initialization
// in Open, Held, SetAttributes and Rows' call lambda; the rest are set afterwards by those helpers
// or by Desktop and DeviceOnly.
struct Row {
  std::string name;
  Call call;
  String path;
  Outcome device;
  // Used by kOpen and kOpenWhileHeld rows and left zero by other rows. The zero disposition of
  // "open with no disposition" is deliberate and wants ERROR_INVALID_PARAMETER.
  DWORD access = 0, share = 0, disposition = 0;
  // The first handle's bits. Twins made at the end of Rows copy them unchanged for the other
  // program to take.
  DWORD held_access = 0, held_share = 0;
  // Only read for kSetAttributes.
  DWORD attributes = 0;
  // Without this flag, Check holds both platforms to device, and desktop and why are ignored.
  bool desktop_differs = false;
  Outcome desktop{};
  // Explanation text only; nothing in this file reads it for checking.
  const char* why = "";
  // Set only through DeviceOnly. The twins at the end of Rows get it too.
  bool device_only = false;
  // Read by the device's runner, not by Perform, which only makes the call.
  Setup setup = Setup::kNone;

  // Works on a copy, so it chains on the temporary row that call, Open or Held returns, leaving
  // the device outcome as it was.
  Row Desktop(Outcome o, const char* reason) const {
    Row r = *this;
    r.desktop_differs = true;
    r.desktop = std::move(o);
    r.why = reason;
    return r;
  }
  // Also a copy. The default kNone marks a device-only row that needs nothing prepared on the
  // host, such as "open a host's absolute path".
  Row DeviceOnly(Setup s = Setup::kNone) const {
    Row r = *this;
    r.device_only = true;
    r.setup = s;
    return r;
  }
};

// "\t\" followed by n 'x' characters. Long(300) is 303 characters, past the 260-character limit
// that the device rows expect to be refused.
inline String Long(size_t n) { return String(TEXT("\\t\\")) + String(n, 'x'); }

// A success whose last error Check ignores. error_matters is false because ok is TRUE, error is
// kSentinel and sentinel_kept is false.
inline const Outcome kOk{TRUE, kSentinel};
// A success that must leave the last error alone; plain kOk does not ask.
inline Outcome Kept(DWORD value = kAnyValue) {
  // The value defaults to kAnyValue, so Kept() checks the untouched last error alone.
  // Kept(kDecoratedFreeSpace) checks both the error and the figure.
  Outcome o{TRUE, kSentinel, value};
  o.sentinel_kept = true;
  return o;
}
// The value stays kAnyValue, so only ok and the error are compared.
inline Outcome Fail(DWORD error) { return Outcome{FALSE, error}; }
// A call that succeeds and sets the last error.
inline Outcome OkWith(DWORD error) { return Outcome{TRUE, error}; }
// Success with a wanted value. The error is kSentinel and the flag is unset, so the last error is
// not checked.
inline Outcome Attributes(DWORD value) {
  return Outcome{TRUE, kSentinel, value};
}
// Perform reports INVALID_FILE_ATTRIBUTES as the value when the call fails, so a failed lookup
// matches on the value as well as the error.
inline Outcome NoAttributes(DWORD error) {
  return Outcome{FALSE, error, INVALID_FILE_ATTRIBUTES};
}
// The names must be in Perform's form, sorted byte by byte as UTF-8 with each followed by ';', for
// example "b.log;file.txt;sub;".
inline Outcome Found(std::string names) {
  return Outcome{TRUE, kSentinel, kAnyValue, std::move(names)};
}

// Builds a kOpen row. Every row with Call::kOpen comes from here, since the three CreateFileW
// arguments are set only here and in Held.
inline Row Open(std::string name, String path, DWORD access, DWORD share,
                DWORD disposition, Outcome device) {
  // Aggregate initialization fills name, call, path and device in declaration order; the rest keep
  // their defaults.
  Row r{std::move(name), Call::kOpen, std::move(path), std::move(device)};
  r.access = access;
  r.share = share;
  r.disposition = disposition;
  return r;
}

// "r", "w", "rw" or "-": access or share bits as the holder program takes
// them too.
inline std::string Letters(DWORD bits, DWORD read, DWORD write) {
  // Read before write, so both bits give "rw", never "wr".
  std::string s;
  if (bits & read) s += 'r';
  if (bits & write) s += 'w';
  // Neither bit gives "-", so a name never has an empty side around '|'.
  return s.empty() ? "-" : s;
}

// For example, GENERIC_READ | GENERIC_WRITE gives "rw".
inline std::string Access(DWORD bits) {
  return Letters(bits, GENERIC_READ, GENERIC_WRITE);
}
// For example, FILE_SHARE_READ gives "r", and 0 gives "-".
inline std::string Share(DWORD bits) {
  return Letters(bits, FILE_SHARE_READ, FILE_SHARE_WRITE);
}

// Named by the held handle's access|share, then the second open's.
inline Row Held(DWORD held_access, DWORD held_share, DWORD access, DWORD share,
                DWORD disposition, bool opens) {
  // For example, Held(R, SR, W, SR | SW, OPEN_EXISTING, false) is named "held r|r then w|rw" and
  // wants ERROR_SHARING_VIOLATION. An opening row wants OkWith(NO_ERROR), so the last error must
  // be zero, not merely untouched. Every such row works on \t\dir\file.txt.
  Row r{"held " + Access(held_access) + "|" + Share(held_share) + " then " +
            Access(access) + "|" + Share(share) +
            (disposition == CREATE_ALWAYS ? " recreated" : ""),
        Call::kOpenWhileHeld, TEXT("\\t\\dir\\file.txt"),
        opens ? OkWith(NO_ERROR) : Fail(ERROR_SHARING_VIOLATION)};
  // The end of Rows copies these into the other-program twin, together with access, share and
  // disposition.
  r.held_access = held_access;
  r.held_share = held_share;
  r.access = access;
  r.share = share;
  r.disposition = disposition;
  return r;
}

// Builds a kSetAttributes row; attributes is the value passed to SetFileAttributesW.
inline Row SetAttributes(std::string name, String path, DWORD attributes,
                         Outcome device) {
  Row r{std::move(name), Call::kSetAttributes, std::move(path),
        std::move(device)};
  r.attributes = attributes;
  return r;
}

// Shared reason for rows where desktop adds FILE_ATTRIBUTE_ARCHIVE to what the device reports.
inline constexpr const char* kArchive =
    "desktop marks a plain file for archiving (0x20); the device may give "
    "0x80 or 0x20, and the programs test single bits only";

// Every row, in order: some change the tree for the rows after them.
inline std::vector<Row> Rows() {
  // Short names keep the row lines readable. R | W is both access bits, and SR | SW is both share
  // bits.
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
  const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  const DWORD kNormal = FILE_ATTRIBUTE_NORMAL, kDir = FILE_ATTRIBUTE_DIRECTORY;
  const DWORD kReadOnly = FILE_ATTRIBUTE_READONLY;
  const DWORD kArchived = FILE_ATTRIBUTE_ARCHIVE;
  // A row that fills only the four leading fields. It serves every call that needs no access,
  // share, disposition or attributes.
  auto call = [](std::string name, Call c, String path, Outcome device) {
    return Row{std::move(name), c, std::move(path), std::move(device)};
  };
  using C = Call;
  using S = Setup;
  // Order is part of the test. "create" makes new.txt, which the attribute and delete rows later
  // need, and "open always a new file" makes always.txt for "delete". The "decorated free space of
  // a file" row expects file.txt to exist until "delete a file that another program held" removes
  // it. OkWith(0) wants the last error set to zero, while kOk does not look at it.
  std::vector<Row> rows = {
      // Attributes.
      call("attributes of a file", C::kAttributes, TEXT("\\t\\dir\\file.txt"),
           Attributes(kNormal))
          .Desktop(Attributes(kArchived), kArchive),
      call("attributes in other case", C::kAttributes,
           TEXT("\\T\\MIXED case.txt"), Attributes(kNormal))
          .Desktop(Attributes(kArchived), kArchive),
      call("attributes of a directory", C::kAttributes, TEXT("\\t\\dir"),
           Attributes(kDir)),
      call("attributes of a directory with a slash", C::kAttributes,
           TEXT("\\t\\dir\\"), Attributes(kDir)),
      call("attributes of the root", C::kAttributes, TEXT("\\"),
           Attributes(kDir)),
      call("attributes of a read-only file", C::kAttributes,
           TEXT("\\t\\ro.txt"), Attributes(kReadOnly))
          .Desktop(Attributes(kReadOnly | kArchived), kArchive),
      call("attributes of a read-only directory", C::kAttributes,
           TEXT("\\t\\rodir"), Attributes(kDir | kReadOnly))
          .Desktop(Attributes(kDir),
                   "Wine keeps no read-only attribute on a directory"),
      call("attributes of no file", C::kAttributes, TEXT("\\t\\none"),
           NoAttributes(ERROR_FILE_NOT_FOUND)),
      call("attributes in no directory", C::kAttributes, TEXT("\\t\\none\\x"),
           NoAttributes(ERROR_PATH_NOT_FOUND)),
      call("attributes of a wildcard", C::kAttributes, TEXT("\\t\\dir\\*"),
           NoAttributes(ERROR_INVALID_NAME)),
      call("attributes of a long path", C::kAttributes, Long(300),
           NoAttributes(ERROR_FILENAME_EXCED_RANGE))
          .Desktop(NoAttributes(ERROR_FILE_NOT_FOUND),
                   "desktop has no 260-character limit here; the host's "
                   "name limit answers"),
      call("attributes of a link out", C::kAttributes,
           TEXT("\\t\\outside-link"), Kept(kNormal))
          .DeviceOnly(S::kLinksOut),
      call("attributes through a link out", C::kAttributes,
           TEXT("\\t\\outside-dir\\secret.txt"),
           NoAttributes(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(S::kLinksOut),

      // Opening and creating.
      Open("open", TEXT("\\t\\dir\\file.txt"), R, SR, OPEN_EXISTING, OkWith(0)),
      Open("open in other case", TEXT("\\T\\DIR\\FILE.TXT"), R, SR,
           OPEN_EXISTING, OkWith(0)),
      Open("open with slashes only", TEXT("/t/dir/file.txt"), R, SR,
           OPEN_EXISTING, OkWith(0))
          .Desktop(Fail(ERROR_PATH_NOT_FOUND),
                   "Wine takes a path that begins with '/' for a path of its "
                   "host; '/' inside a path is '\\' there too"),
      Open("open with slashes inside", TEXT("\\t/dir/file.txt"), R, SR,
           OPEN_EXISTING, OkWith(0)),
      Open("open through dot-dots", TEXT("\\..\\..\\t\\dir\\..\\dir\\file.txt"),
           R, SR, OPEN_EXISTING, OkWith(0)),
      Open("open no file", TEXT("\\t\\dir\\none.txt"), R, SR, OPEN_EXISTING,
           Fail(ERROR_FILE_NOT_FOUND)),
      Open("open in no directory", TEXT("\\t\\none\\file.txt"), R, SR,
           OPEN_EXISTING, Fail(ERROR_PATH_NOT_FOUND)),
      Open("create in no directory", TEXT("\\t\\none\\f.txt"), W, 0,
           CREATE_ALWAYS, Fail(ERROR_PATH_NOT_FOUND)),
      Open("open below a file", TEXT("\\t\\dir\\file.txt\\x"), R, SR,
           OPEN_EXISTING, Fail(ERROR_PATH_NOT_FOUND)),
      Open("create", TEXT("\\t\\dir\\new.txt"), W, 0, CREATE_ALWAYS, OkWith(0)),
      Open("create again", TEXT("\\t\\dir\\new.txt"), W, 0, CREATE_ALWAYS,
           OkWith(ERROR_ALREADY_EXISTS)),
      Open("open always an existing file", TEXT("\\t\\dir\\file.txt"), R, SR,
           OPEN_ALWAYS, OkWith(ERROR_ALREADY_EXISTS)),
      Open("open always a new file", TEXT("\\t\\dir\\always.txt"), R, SR,
           OPEN_ALWAYS, OkWith(0)),
      Open("create new over a file", TEXT("\\t\\dir\\file.txt"), W, 0,
           CREATE_NEW, Fail(ERROR_FILE_EXISTS)),
      Open("truncate no file", TEXT("\\t\\dir\\truncated.txt"), W, 0,
           TRUNCATE_EXISTING, Fail(ERROR_FILE_NOT_FOUND)),
      Open("read a read-only file", TEXT("\\t\\ro.txt"), R, SR, OPEN_EXISTING,
           OkWith(0)),
      Open("write a read-only file", TEXT("\\t\\ro.txt"), W, 0, OPEN_EXISTING,
           Fail(ERROR_ACCESS_DENIED)),
      Open("recreate a read-only file", TEXT("\\t\\ro.txt"), W, 0,
           CREATE_ALWAYS, Fail(ERROR_ACCESS_DENIED)),
      Open("read a directory", TEXT("\\t\\dir"), R, SR, OPEN_EXISTING,
           Fail(ERROR_ACCESS_DENIED)),
      Open("write a directory", TEXT("\\t\\dir"), W, 0, OPEN_EXISTING,
           Fail(ERROR_ACCESS_DENIED)),
      Open("recreate a directory", TEXT("\\t\\dir"), W, 0, CREATE_ALWAYS,
           Fail(ERROR_ACCESS_DENIED)),
      Open("open the root", TEXT("\\"), R, SR, OPEN_EXISTING,
           Fail(ERROR_ACCESS_DENIED)),
      Open("open a '*' wildcard", TEXT("\\t\\dir\\*.txt"), R, SR, OPEN_EXISTING,
           Fail(ERROR_INVALID_NAME)),
      Open("open a '?' wildcard", TEXT("\\t\\dir\\fil?.txt"), R, SR,
           OPEN_EXISTING, Fail(ERROR_INVALID_NAME)),
      Open("create a name with '*'", TEXT("\\t\\a*b"), W, 0, CREATE_ALWAYS,
           Fail(ERROR_INVALID_NAME)),
      Open("create a name with '<'", TEXT("\\t\\a<b"), W, 0, CREATE_ALWAYS,
           Fail(ERROR_INVALID_NAME)),
      Open("create a name with '|'", TEXT("\\t\\a|b"), W, 0, CREATE_ALWAYS,
           Fail(ERROR_INVALID_NAME)),
      Open("create a name with ':'", TEXT("\\t\\a:b"), W, 0, CREATE_ALWAYS,
           Fail(ERROR_INVALID_NAME))
          .Desktop(OkWith(0),
                   "Wine keeps ':' in the host's name of the file (an NTFS "
                   "drive would make a stream of \\t\\a); the device has "
                   "neither"),
      Open("open an empty path", TEXT(""), R, SR, OPEN_EXISTING,
           Fail(ERROR_PATH_NOT_FOUND)),
      Open("create a long path", Long(300), W, 0, CREATE_ALWAYS,
           Fail(ERROR_FILENAME_EXCED_RANGE))
          .Desktop(Fail(ERROR_FILE_NOT_FOUND),
                   "desktop has no 260-character limit here; the host's "
                   "name limit answers"),
      Open("open with no disposition", TEXT("\\t\\dir\\file.txt"), R, SR, 0,
           Fail(ERROR_INVALID_PARAMETER)),
      // Confinement to the device folder.
      Open("open a link out", TEXT("\\t\\outside-link"), R, SR, OPEN_EXISTING,
           Fail(ERROR_ACCESS_DENIED))
          .DeviceOnly(S::kLinksOut),
      Open("recreate a link out", TEXT("\\t\\outside-link"), W, 0,
           CREATE_ALWAYS, Fail(ERROR_ACCESS_DENIED))
          .DeviceOnly(S::kLinksOut),
      Open("open through a link out", TEXT("\\t\\outside-dir\\secret.txt"), R,
           SR, OPEN_EXISTING, Fail(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(S::kLinksOut),
      Open("create through a link out", TEXT("\\t\\outside-dir\\planted.txt"),
           W, 0, CREATE_ALWAYS, Fail(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(S::kLinksOut),
      Open("open a host's absolute path", TEXT("/etc/passwd"), R, SR,
           OPEN_EXISTING, Fail(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(),

      // Sharing with a handle of this program: held access and share, then
      // the second open.
      Held(R, SR, R, SR, OPEN_EXISTING, true),
      Held(R, SR, R, SR | SW, OPEN_EXISTING, true),
      Held(R, SR, R, 0, OPEN_EXISTING, false),        // denies the reader there
      Held(R, SR, W, SR | SW, OPEN_EXISTING, false),  // writing not shared
      Held(R, SR | SW, W, SR | SW, OPEN_EXISTING, true),
      Held(R, SR | SW, W, SR, OPEN_EXISTING, true),   // nobody writes yet
      Held(W, SR | SW, R, SR, OPEN_EXISTING, false),  // denies the writer
      Held(W, SR | SW, R, SR | SW, OPEN_EXISTING, true),
      Held(W, 0, R, SR | SW, OPEN_EXISTING, false),
      Held(W, SW, W, SW, OPEN_EXISTING, true),
      Held(R | W, SR | SW, R | W, SR | SW, OPEN_EXISTING, true),
      Held(R, SR, W, SR, CREATE_ALWAYS, false),

      // Attributes set, and what they do.
      SetAttributes("make read-only", TEXT("\\t\\dir\\new.txt"), kReadOnly,
                    kOk),
      call("attributes made read-only", C::kAttributes,
           TEXT("\\t\\dir\\new.txt"), Attributes(kReadOnly))
          .Desktop(Attributes(kReadOnly | kArchived), kArchive),
      call("delete a file made read-only", C::kDelete,
           TEXT("\\t\\dir\\new.txt"), Fail(ERROR_ACCESS_DENIED)),
      SetAttributes("make normal in other case", TEXT("\\T\\DIR\\NEW.TXT"),
                    kNormal, kOk),
      call("attributes made normal", C::kAttributes, TEXT("\\t\\dir\\new.txt"),
           Attributes(kNormal))
          .Desktop(Attributes(kArchived), kArchive),
      SetAttributes("set attributes of no file", TEXT("\\t\\none"), kNormal,
                    Fail(ERROR_FILE_NOT_FOUND)),
      SetAttributes("set attributes in no directory", TEXT("\\t\\none\\x"),
                    kNormal, Fail(ERROR_PATH_NOT_FOUND)),
      // Nothing to clear on the link; its target keeps its mode.
      SetAttributes("make a link out normal", TEXT("\\t\\outside-link"),
                    kNormal, Kept())
          .DeviceOnly(S::kLinksOut),
      SetAttributes("make a link out read-only", TEXT("\\t\\outside-link"),
                    kReadOnly, Fail(ERROR_ACCESS_DENIED))
          .DeviceOnly(S::kLinksOut),

      // Deleting.
      call("delete in other case", C::kDelete, TEXT("\\T\\DIR\\New.Txt"), kOk),
      call("delete a deleted file", C::kDelete, TEXT("\\t\\dir\\new.txt"),
           Fail(ERROR_FILE_NOT_FOUND)),
      call("delete in no directory", C::kDelete, TEXT("\\t\\none\\f"),
           Fail(ERROR_PATH_NOT_FOUND)),
      call("delete a read-only file", C::kDelete, TEXT("\\t\\ro.txt"),
           Fail(ERROR_ACCESS_DENIED)),
      call("delete a directory", C::kDelete, TEXT("\\t\\dir"),
           Fail(ERROR_ACCESS_DENIED)),
      call("delete a wildcard", C::kDelete, TEXT("\\t\\dir\\*.txt"),
           Fail(ERROR_INVALID_NAME)),
      call("delete", C::kDelete, TEXT("\\t\\dir\\always.txt"), kOk),
      call("delete through a link out", C::kDelete,
           TEXT("\\t\\outside-dir\\secret.txt"), Fail(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(S::kLinksOut),
      // The link itself goes; what it points to stays.
      call("delete a link out", C::kDelete, TEXT("\\t\\outside-link"), Kept())
          .DeviceOnly(S::kLinksOut),
      call("attributes of a deleted link out", C::kAttributes,
           TEXT("\\t\\outside-link"), NoAttributes(ERROR_FILE_NOT_FOUND))
          .DeviceOnly(),

      // Letter case beyond ASCII: Windows-1252's letters.
      Open("create with Windows-1252 letters",
           TEXT("\\t\\\u0178\u00c9\u0160.txt"), W, 0, CREATE_ALWAYS, OkWith(0)),
      call("find Windows-1252 letters in other case", C::kFind,
           TEXT("\\t\\\u00ff\u00e9\u0161.TXT"),
           Found("\xc5\xb8\xc3\x89\xc5\xa0.txt;")),
      call("delete Windows-1252 letters in other case", C::kDelete,
           TEXT("\\t\\\u00ff\u00c9\u0161.txt"), kOk),

      // Names that end in dots or spaces: the last name loses both, a name
      // on the way its dots only.
      Open("create a name ending in a dot", TEXT("\\t\\dot."), W, 0,
           CREATE_ALWAYS, OkWith(0)),
      call("attributes without the dot", C::kAttributes, TEXT("\\t\\dot"),
           Attributes(kNormal))
          .Desktop(Attributes(kArchived), kArchive),
      call("find a name ending in dots and spaces", C::kFind,
           TEXT("\\t\\dot . "), Found("dot;")),
      call("make a directory ending in a dot and a space", C::kMakeDirectory,
           TEXT("\\t\\tail. "), kOk),
      Open("create below a directory ending in a dot",
           TEXT("\\t\\tail.\\f.txt"), W, 0, CREATE_ALWAYS, OkWith(0)),
      Open("create below a directory ending in a space",
           TEXT("\\t\\tail \\g.txt"), W, 0, CREATE_ALWAYS,
           Fail(ERROR_PATH_NOT_FOUND)),
      call("find in the directory without its dot", C::kFind,
           TEXT("\\t\\tail\\*"), Found("f.txt;"))
          .Desktop(Found(".;..;f.txt;"), "desktop lists \".\" and \"..\" too"),
      Open("create a name of dots only", TEXT("\\t\\..."), W, 0, CREATE_ALWAYS,
           Fail(ERROR_ACCESS_DENIED)),
      call("make a directory of a dot and spaces", C::kMakeDirectory,
           TEXT("\\t\\. ."), Fail(ERROR_ALREADY_EXISTS)),
      call("delete a name ending in a dot and a space", C::kDelete,
           TEXT("\\t\\tail.\\f.txt. "), kOk),
      call("remove a directory ending in a space and a dot",
           C::kRemoveDirectory, TEXT("\\t\\tail . "), kOk),
      call("delete a name ending in two dots", C::kDelete, TEXT("\\t\\dot.."),
           kOk),

      // Directories.
      call("make a directory", C::kMakeDirectory, TEXT("\\t\\new"), kOk),
      call("make it again in other case", C::kMakeDirectory, TEXT("\\t\\NEW"),
           Fail(ERROR_ALREADY_EXISTS)),
      call("make a directory over a file", C::kMakeDirectory,
           TEXT("\\t\\dir\\file.txt"), Fail(ERROR_ALREADY_EXISTS)),
      call("make a directory in no directory", C::kMakeDirectory,
           TEXT("\\t\\a\\b"), Fail(ERROR_PATH_NOT_FOUND)),
      call("make a directory with a slash", C::kMakeDirectory,
           TEXT("\\t\\new\\deeper\\"), kOk),
      call("make the root", C::kMakeDirectory, TEXT("\\"),
           Fail(ERROR_ALREADY_EXISTS)),
      call("make a directory through a link out", C::kMakeDirectory,
           TEXT("\\t\\outside-dir\\made"), Fail(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(S::kLinksOut),
      call("remove a directory not empty", C::kRemoveDirectory,
           TEXT("\\t\\new"), Fail(ERROR_DIR_NOT_EMPTY)),
      call("remove in other case", C::kRemoveDirectory,
           TEXT("\\t\\New\\Deeper"), kOk),
      call("remove a directory", C::kRemoveDirectory, TEXT("\\t\\new"), kOk),
      call("remove a removed directory", C::kRemoveDirectory, TEXT("\\t\\new"),
           Fail(ERROR_FILE_NOT_FOUND)),
      call("remove a directory holding a file", C::kRemoveDirectory,
           TEXT("\\t\\full"), Fail(ERROR_DIR_NOT_EMPTY)),
      call("remove a file", C::kRemoveDirectory, TEXT("\\t\\dir\\file.txt"),
           Fail(ERROR_DIRECTORY)),
      call("remove the root", C::kRemoveDirectory, TEXT("\\"),
           Fail(ERROR_ACCESS_DENIED))
          .Desktop(Fail(ERROR_SHARING_VIOLATION),
                   "the root is the program's current directory there, "
                   "which holds it open; the device has none"),

      // Searches.
      call("find all", C::kFind, TEXT("\\t\\dir\\*"),
           Found("b.log;file.txt;sub;"))
          .Desktop(Found(".;..;b.log;file.txt;sub;"),
                   "desktop lists \".\" and \"..\" too"),
      call("find in an empty directory", C::kFind, TEXT("\\t\\dir\\sub\\*"),
           Fail(ERROR_FILE_NOT_FOUND))
          .Desktop(Found(".;..;"),
                   "desktop lists \".\" and \"..\" of an empty folder"),
      call("find names beginning with a dot", C::kFind, TEXT("\\t\\dir\\.*"),
           Fail(ERROR_FILE_NOT_FOUND))
          .Desktop(Found(".;..;"), "desktop lists \".\" and \"..\""),
      call("find by extension", C::kFind, TEXT("\\t\\dir\\*.txt"),
           Found("file.txt;")),
      call("find with '?' in other case", C::kFind, TEXT("\\T\\DIR\\F?LE.*"),
           Found("file.txt;")),
      call("find nothing", C::kFind, TEXT("\\t\\dir\\*.doc"),
           Fail(ERROR_FILE_NOT_FOUND)),
      call("find a name in other case", C::kFind, TEXT("\\t\\dir\\FILE.TXT"),
           Found("file.txt;")),
      call("find a directory", C::kFind, TEXT("\\t\\dir"), Found("dir;")),
      call("find the stored case", C::kFind, TEXT("\\t\\mixed case.txt"),
           Found("Mixed Case.TXT;")),
      call("find files and directories", C::kFind, TEXT("\\t\\r*"),
           Found("ro.txt;rodir;")),
      call("find a directory with a slash", C::kFind, TEXT("\\t\\dir\\"),
           Fail(ERROR_FILE_NOT_FOUND)),
      call("find the root", C::kFind, TEXT("\\"), Fail(ERROR_FILE_NOT_FOUND)),
      call("find no file", C::kFind, TEXT("\\t\\none"),
           Fail(ERROR_FILE_NOT_FOUND)),
      call("find in no directory", C::kFind, TEXT("\\t\\none\\*"),
           Fail(ERROR_PATH_NOT_FOUND)),
      call("find an empty path", C::kFind, TEXT(""),
           Fail(ERROR_PATH_NOT_FOUND)),
      call("find through a link out", C::kFind, TEXT("\\t\\outside-dir\\*"),
           Fail(ERROR_PATH_NOT_FOUND))
          .DeviceOnly(S::kLinksOut),

      // Free space.
      call("free space of a directory", C::kFreeSpace, TEXT("\\t\\dir"), kOk),
      call("free space of the root", C::kFreeSpace, TEXT("\\"), kOk),
      call("free space of a file", C::kFreeSpace, TEXT("\\t\\dir\\file.txt"),
           kOk)
          .Desktop(Fail(ERROR_DIRECTORY),
                   "desktop answers for a directory only (the Windows "
                   "build walks up)"),
      call("free space of no directory", C::kFreeSpace,
           TEXT("\\t\\none\\new\\"), kOk)
          .Desktop(Fail(ERROR_PATH_NOT_FOUND),
                   "desktop answers for an existing directory only (the "
                   "Windows build walks up)"),

      // Handles.
      call("moves", C::kMoves, TEXT("\\t\\ten.bin"), kOk),
      call("write to a reader", C::kWriteToReader, TEXT("\\t\\dir\\file.txt"),
           Fail(ERROR_ACCESS_DENIED)),
      call("read from a writer", C::kReadFromWriter, TEXT("\\t\\dir\\file.txt"),
           Fail(ERROR_ACCESS_DENIED)),
      call("close twice", C::kCloseTwice, TEXT("\\t\\dir\\file.txt"),
           Fail(ERROR_INVALID_HANDLE)),

      // Last, as it may remove the directory on desktop.
      call("remove a read-only directory", C::kRemoveDirectory,
           TEXT("\\t\\rodir"), Fail(ERROR_ACCESS_DENIED))
          .Desktop(kOk,
                   "Wine keeps no read-only attribute on a directory, so "
                   "nothing stops the removal"),

      // Free space as a decorated device reports it, for any device path.
      call("decorated free space of the root", C::kFreeSpace, TEXT("\\"),
           Kept(kDecoratedFreeSpace))
          .DeviceOnly(S::kDecoratedDevice),
      call("decorated free space of a file", C::kFreeSpace,
           TEXT("\\t\\dir\\file.txt"), Kept(kDecoratedFreeSpace))
          .DeviceOnly(S::kDecoratedDevice),
      call("decorated free space of no directory", C::kFreeSpace,
           TEXT("\\t\\no\\such\\dir\\f.exe"), Kept(kDecoratedFreeSpace))
          .DeviceOnly(S::kDecoratedDevice),
      call("decorated free space of a bad name", C::kFreeSpace, TEXT("\\a|b"),
           Fail(ERROR_INVALID_NAME))
          .DeviceOnly(S::kDecoratedDevice),

      // Another program's holds end with it.
      call("delete a file that another program held", C::kDelete,
           TEXT("\\t\\dir\\file.txt"), kOk)
          .DeviceOnly(),

      // A running program's own file: shared for reading only; its deletion
      // refused as such, not as a sharing conflict.
      Open("read a running program", TEXT("\\bin\\HOLDER.EXE"), R, SR,
           OPEN_EXISTING, OkWith(0))
          .DeviceOnly(S::kProgramRunning),
      Open("read a running program sharing writes", TEXT("\\bin\\HOLDER.EXE"),
           R, SR | SW, OPEN_EXISTING, OkWith(0))
          .DeviceOnly(S::kProgramRunning),
      Open("read a running program sharing nothing", TEXT("\\bin\\HOLDER.EXE"),
           R, 0, OPEN_EXISTING, Fail(ERROR_SHARING_VIOLATION))
          .DeviceOnly(S::kProgramRunning),
      Open("write a running program", TEXT("\\bin\\HOLDER.EXE"), W, SR,
           OPEN_EXISTING, Fail(ERROR_SHARING_VIOLATION))
          .DeviceOnly(S::kProgramRunning),
      Open("write a running program sharing writes", TEXT("\\bin\\HOLDER.EXE"),
           W, SR | SW, OPEN_EXISTING, Fail(ERROR_SHARING_VIOLATION))
          .DeviceOnly(S::kProgramRunning),
      call("delete a running program", C::kDelete, TEXT("\\bin\\holder.exe"),
           Fail(ERROR_ACCESS_DENIED))
          .DeviceOnly(S::kProgramRunning),
      Open("recreate a running program", TEXT("\\bin\\holder.exe"), W, 0,
           CREATE_ALWAYS, Fail(ERROR_SHARING_VIOLATION))
          .DeviceOnly(S::kProgramRunning),
      call("delete a program that ended", C::kDelete, TEXT("\\bin\\holder.exe"),
           kOk)
          .DeviceOnly(),
  };
  // Each sharing row again with the first handle another device program's,
  // right after its twin.
  for (size_t i = rows.size(); i-- > 0;) {
    // Runs from the end so that a row inserted at i+1 lies behind the loop and is never visited.
    // The i-- > 0 form reaches index 0 without wrapping the unsigned index.
    if (rows[i].call != C::kOpenWhileHeld ||
        rows[i].disposition != OPEN_EXISTING) {
      // Of the twelve Held rows, only the CREATE_ALWAYS one is skipped, so eleven twins are added.
      continue;
    }
    // Copies everything, including the held bits, the second open's arguments and the wanted
    // device outcome, so the other program's hold must give the same answers as this program's
    // own.
    Row other = rows[i].DeviceOnly(S::kHolder);
    other.name += ", another program's";
    // Perform's shared branch then opens no first handle here; the hold comes from the program
    // that Setup::kHolder provides.
    other.call = C::kOpenHeldByProgram;
    // Placed straight after its twin. For example, "held r|r then r|r" is followed by "held r|r
    // then r|r, another program's".
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i) + 1, other);
  }
  return rows;
}

// Writes a whole file with CREATE_ALWAYS and no sharing, then closes it, whether or not the write
// succeeded.
inline bool WriteFileText(const String& path, const char* text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  // A file that cannot be created fails MakeTree at once through its && chain.
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD done = 0;
  DWORD size = 0;
  while (text[size]) ++size;
  // Empty text gives a write of 0 bytes, with done 0, which equals size and so counts as success.
  const BOOL ok = WriteFile(h, text, size, &done, NULL);
  CloseHandle(h);
  // Success needs both the call and a full count; a short write returns false.
  return ok && done == size;
}

// \t\dir\file.txt "hello", \t\dir\b.log, \t\dir\sub\, \t\Mixed Case.TXT,
// \t\ro.txt (read-only), \t\full\x.txt, \t\ten.bin "0123456789",
// \t\rodir\ (read-only, empty).
inline bool MakeTree() {
  // && stops at the first failure. CreateDirectoryW refuses an existing \t, so this runs only on a
  // drive without the tree. Files are written before the read-only bits are set, since writing or
  // recreating a read-only file is refused.
  return CreateDirectoryW(TEXT("\\t"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\dir"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\dir\\sub"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\full"), NULL) &&
         CreateDirectoryW(TEXT("\\t\\rodir"), NULL) &&
         WriteFileText(TEXT("\\t\\dir\\file.txt"), "hello") &&
         WriteFileText(TEXT("\\t\\dir\\b.log"), "") &&
         WriteFileText(TEXT("\\t\\Mixed Case.TXT"), "mc") &&
         WriteFileText(TEXT("\\t\\ro.txt"), "ro") &&
         WriteFileText(TEXT("\\t\\full\\x.txt"), "x") &&
         WriteFileText(TEXT("\\t\\ten.bin"), "0123456789") &&
         SetFileAttributesW(TEXT("\\t\\ro.txt"), FILE_ATTRIBUTE_READONLY) &&
         SetFileAttributesW(TEXT("\\t\\rodir"), FILE_ATTRIBUTE_READONLY);
}

// UTF-8, with '?' for a surrogate.
inline std::string Narrow(const String& s) {
  // Each WCHAR is handled on its own, so only UTF-16 units are converted, not whole code points.
  std::string out;
  for (WCHAR wc : s) {
    const unsigned c = static_cast<unsigned>(wc);
    // ASCII is one byte.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c >= 0xD800 && c < 0xE000) {
      out += '?';
    } else {
      // Three bytes. For example, U+20AC gives 0xE2, 0x82 and 0xAC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Performs the row's call; `problem` tells what else went wrong.
inline Outcome Perform(const Row& row, std::string* problem) {
  // Points into row.path, which outlives every call below.
  const LPCWSTR p = row.path.c_str();
  // The sentinel is set before any call, so a call that leaves the last error alone shows
  // kSentinel.
  SetLastError(kSentinel);
  // Starts as a failure with error 0. An early return for a missing first handle reports exactly
  // that.
  Outcome out{FALSE, 0};
  // Writes into out and problem by reference. Each opened handle is closed at once, so no handle
  // from this lambda outlives the call.
  auto open = [&](DWORD access, DWORD share, DWORD disposition) {
    SetLastError(kSentinel);
    HANDLE h = CreateFileW(p, access, share, NULL, disposition,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    // Read straight after CreateFileW, before CloseHandle can change the last error.
    out.error = GetLastError();
    out.ok = h != INVALID_HANDLE_VALUE;
    // A NULL return is not INVALID_HANDLE_VALUE, so it would count as success; it is flagged as a
    // problem instead.
    if (out.ok && h == NULL) *problem = "a null handle";
    if (out.ok) CloseHandle(h);
  };
  switch (row.call) {
    case Call::kOpen:
      open(row.access, row.share, row.disposition);
      // Returns directly, because the common read of the last error at the end would take
      // CloseHandle's error instead of CreateFileW's.
      return out;
    case Call::kOpenWhileHeld:
    case Call::kOpenHeldByProgram: {
      // For kOpenHeldByProgram this stays INVALID_HANDLE_VALUE, and the closing step below skips
      // it.
      HANDLE held = INVALID_HANDLE_VALUE;
      if (row.call == Call::kOpenWhileHeld) {
        held = CreateFileW(p, row.held_access, row.held_share, NULL,
                           OPEN_EXISTING, 0, NULL);
        // No first handle means the row tests nothing, so it fails through problem, whatever out
        // holds.
        if (held == INVALID_HANDLE_VALUE) {
          *problem = "the first handle did not open";
          return out;
        }
      }
      // The second open has already closed its own handle, so the deletion below meets only the
      // first hold.
      open(row.access, row.share, row.disposition);
      // An open file cannot be deleted, whatever it shares.
      SetLastError(kSentinel);
      // A deletion that succeeds or fails for any other reason is reported. The wanted result of
      // the second open is still judged from out alone.
      if (DeleteFileW(p) || GetLastError() != ERROR_SHARING_VIOLATION) {
        *problem = "deleting the held file gave error " +
                   std::to_string(GetLastError());
      }
      // Closed only after the deletion attempt, so the file is held while the deletion is tried.
      if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
      return out;
    }
    case Call::kAttributes:
      // INVALID_FILE_ATTRIBUTES on failure, which NoAttributes rows also want as the value.
      out.value = GetFileAttributesW(p);
      out.ok = out.value != INVALID_FILE_ATTRIBUTES;
      // The last error is read after the switch, with nothing called in between.
      break;
    case Call::kSetAttributes:
      out.ok = SetFileAttributesW(p, row.attributes);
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
      // Only the first entry's data is kept here; the loop below adds the rest.
      HANDLE h = FindFirstFileW(p, &data);
      // Read straight away. FindClose is not reached on failure, so nothing follows that could
      // change it.
      out.error = GetLastError();
      out.ok = h != INVALID_HANDLE_VALUE;
      // A failed search returns empty names, as Fail rows want.
      if (!out.ok) return out;
      std::vector<std::string> names;
      // The first name comes from FindFirstFileW, and each further one from FindNextFileW until it
      // returns FALSE.
      do {
        names.push_back(Narrow(data.cFileName));
      } while (FindNextFileW(h, &data));
      // The search must end because the entries ran out, not for any other error.
      if (GetLastError() != ERROR_NO_MORE_FILES) {
        *problem =
            "the search ended with error " + std::to_string(GetLastError());
      }
      FindClose(h);
      // Sorting makes the result independent of enumeration order. As bytes, '.' sorts before
      // letters, so desktop's list begins ".;..;".
      std::sort(names.begin(), names.end());
      for (const auto& n : names) out.names += n + ";";
      return out;
    }
    // Only the bytes available to the caller and the free bytes are asked for, not the total.
    case Call::kFreeSpace: {
      ULARGE_INTEGER available{}, free_bytes{};
      out.ok = GetDiskFreeSpaceExW(p, &available, NULL, &free_bytes);
      // Read before anything else can change it; this branch returns without the common read.
      out.error = GetLastError();
      // Only a figure that both counts agree on and that fits is comparable.
      out.value = available.QuadPart == free_bytes.QuadPart &&
                          free_bytes.QuadPart < kAnyValue
                      ? static_cast<DWORD>(free_bytes.QuadPart)
                      : 0xFFFFFFFF;
      return out;
    }
    // Every move is checked here and reported through problem. The row's own outcome is fixed to
    // match kOk, so problem alone decides the row.
    case Call::kMoves: {
      HANDLE h = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      int index = 0;
      for (const Move& m : Moves()) {
        ++index;
        SetLastError(kSentinel);
        // The high part is NULL, so distance is taken as a signed 32-bit value.
        const DWORD result = SetFilePointer(h, m.distance, NULL, m.method);
        const DWORD error = GetLastError();
        // For example, if the fourth move returned 0, problem would get "move 4 gave 0 error ...;
        // ", and the messages of later moves would be appended.
        if (result != m.result || error != m.error) {
          *problem += "move " + std::to_string(index) + " gave " +
                      std::to_string(result) + " error " +
                      std::to_string(error) + "; ";
        }
      }
      CloseHandle(h);
      out.ok = TRUE;
      out.error = kSentinel;
      return out;
    }
    case Call::kWriteToReader:
    case Call::kReadFromWriter: {
      // true for kWriteToReader: open for reading, then try to write. For kReadFromWriter it is
      // the other way round.
      const bool reader = row.call == Call::kWriteToReader;
      // Both share bits are requested, so the refusal comes from the handle's access, not from
      // sharing.
      HANDLE h = CreateFileW(p, reader ? GENERIC_READ : GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      char byte = 'x';
      // Preset to a non-zero count, so a call that leaves it unset is caught as well as one that
      // moved bytes.
      DWORD done = 99;
      SetLastError(kSentinel);
      out.ok = reader ? WriteFile(h, &byte, 1, &done, NULL)
                      : ReadFile(h, &byte, 1, &done, NULL);
      // Read before CloseHandle can overwrite it.
      out.error = GetLastError();
      if (done != 0) *problem = "bytes were moved";
      CloseHandle(h);
      return out;
    }
    // The handle is closed once normally; only the second close is measured.
    case Call::kCloseTwice: {
      HANDLE h = CreateFileW(p, GENERIC_READ, FILE_SHARE_READ, NULL,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
      CloseHandle(h);
      SetLastError(kSentinel);
      out.ok = CloseHandle(h);
      // Falls through to the common read, since nothing runs after the second CloseHandle.
      break;
    }
  }
  // Shared by the cases that break out of the switch: each has made exactly one call since the
  // sentinel was set.
  out.error = GetLastError();
  return out;
}

inline std::string Describe(const Outcome& o) {
  // ok is a BOOL, so it prints as 0 or 1. For example, a failed attributes lookup prints "ok=0
  // error=2 value=4294967295".
  std::string s =
      "ok=" + std::to_string(o.ok) + " error=" + std::to_string(o.error);
  // kAnyValue is left out, so rows that do not care about the value print no value.
  if (o.value != kAnyValue) s += " value=" + std::to_string(o.value);
  if (!o.names.empty()) s += " found=" + o.names;
  return s;
}

// How the platform answered otherwise than the row says: empty when it
// answered as the row says. `desktop` picks the desktop results.
inline std::string Check(const Row& row, bool desktop) {
  // Desktop results are used only on the desktop and only when the row records a difference;
  // otherwise the device outcome holds for both.
  const Outcome& want =
      desktop && row.desktop_differs ? row.desktop : row.device;
  std::string problem;
  // The call happens here, so calling Check again repeats it. Rows that change the tree, such as
  // "create" or "delete", then meet a different tree.
  const Outcome got = Perform(row, &problem);
  // Success leaves the last error alone, unless the row says otherwise.
  const bool error_matters =
      !want.ok || want.error != kSentinel || want.sentinel_kept;
  // names is compared even when both are empty, so a search that finds something where the row
  // wants failure is caught.
  if (got.ok != want.ok || (error_matters && got.error != want.error) ||
      (want.value != kAnyValue && got.value != want.value) ||
      got.names != want.names || !problem.empty()) {
    // The path is cut to 40 wide characters before narrowing, so Long(300) stays short and no
    // multi-byte character is split. A non-empty problem is appended after "; ".
    return Narrow(row.path.substr(0, 40)) + ": got " + Describe(got) +
           ", want " + Describe(want) + (problem.empty() ? "" : "; ") + problem;
  }
  // Empty means the platform answered as the row says.
  return {};
}

}  // namespace file_table

#endif  // SELFEXTRACT_TESTS_WIN32_FILE_TABLE_H_
