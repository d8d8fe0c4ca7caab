// CSfxArchive: the package path and the reading of the trailer.
//
// The trailer is read backwards from the end of the file, one move and one
// exact read per field. Every length and count is checked against the file
// before it is used, so a damaged or hostile trailer can neither steer a
// read outside the file nor make the reader allocate more than the file
// holds.
#include "package_format.h"
#include "sfx_archive.h"

namespace {

namespace format = package_format;

const DWORD kTextBuffer = format::kMaxTextBytes + 2;  // UTF-16 terminator
constexpr auto kSignature = format::Widen<WCHAR>(format::kSignature);

class TrailerReader {
 public:
  explicit TrailerReader(HANDLE file) : m_hFile(file) {}

  // Length of the file, or false when it cannot be learnt or is beyond the
  // format. The high part is asked for too: without it a file past 4 GiB
  // would measure as its length less a multiple of 4 GiB.
  bool Measure() {
    LONG high = 0;
    const DWORD end = SetFilePointer(m_hFile, 0, &high, FILE_END);
    if ((end == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) ||
        high != 0 || end > format::kMaxPackageBytes) {
      return false;
    }
    m_nLength = end;
    return true;
  }
  DWORD Length() const { return m_nLength; }

  // Reads exactly `count` bytes that start `distance` bytes before the end.
  bool ReadBack(ULONGLONG distance, void* buffer, DWORD count) {
    if (distance > m_nLength || count > distance) return false;
    if (SetFilePointer(m_hFile, -static_cast<LONG>(distance), NULL, FILE_END) ==
        INVALID_SET_FILE_POINTER) {
      return false;
    }
    DWORD done = 0;
    return ReadFile(m_hFile, buffer, count, &done, NULL) && done == count;
  }

  bool ReadU32(ULONGLONG distance, DWORD* value) {
    BYTE bytes[format::kU32Bytes];
    if (!ReadBack(distance, bytes, format::kU32Bytes)) return false;
    *value = static_cast<DWORD>(bytes[0]) |
             (static_cast<DWORD>(bytes[1]) << 8) |
             (static_cast<DWORD>(bytes[2]) << 16) |
             (static_cast<DWORD>(bytes[3]) << 24);
    return true;
  }

  // A UTF-16LE field of `count` bytes, cut at its first NUL character.
  bool ReadText(ULONGLONG distance, DWORD count, CString* text) {
    for (DWORD i = 0; i < kTextBuffer; ++i) m_buffer[i] = 0;
    if (!ReadBack(distance, m_buffer, count)) return false;
    *text = CString();
    text->Preallocate(static_cast<int>(count / 2));
    for (DWORD i = 0; i + 1 < kTextBuffer; i += 2) {
      const WCHAR ch = static_cast<WCHAR>(m_buffer[i] | (m_buffer[i + 1] << 8));
      if (ch == 0) break;
      *text += ch;
    }
    return true;
  }

 private:
  HANDLE m_hFile;
  DWORD m_nLength = 0;
  BYTE m_buffer[kTextBuffer];
};

int ReadDirectory(HANDLE file, CSfxArchive& archive) {
  TrailerReader reader(file);
  if (!reader.Measure()) return SFX_READ_FAILED;
  const ULONGLONG end = reader.Length();
  if (end < format::kSignatureBytes) return INVALID_SIG;
  CString signature;
  if (!reader.ReadText(format::kSignatureBytes, format::kSignatureBytes,
                       &signature)) {
    return SFX_READ_FAILED;
  }
  if (signature.Compare(kSignature.text) != 0) return INVALID_SIG;

  DWORD rootLength = 0;
  const ULONGLONG rootLengthAt = format::kRootLengthFromEnd;
  if (!reader.ReadU32(rootLengthAt, &rootLength) ||
      rootLength > format::kMaxTextBytes ||
      !reader.ReadText(rootLengthAt + rootLength, rootLength,
                       &archive.m_strRootPath)) {
    return SFX_READ_FAILED;
  }

  DWORD storedCount = 0;
  if (!reader.ReadU32(format::kCountFromEnd + ULONGLONG{rootLength},
                      &storedCount)) {
    return SFX_READ_FAILED;
  }
  const int count = static_cast<int>(storedCount);
  if (count == 0) return SFX_NO_DATA;
  if (count < 0) return SFX_READ_FAILED;

  DWORD deleteLength = 0;
  const ULONGLONG deleteLengthAt =
      format::kDeleteLengthFromEnd + ULONGLONG{rootLength};
  if (!reader.ReadU32(deleteLengthAt, &deleteLength)) return SFX_READ_FAILED;
  ULONGLONG distance = deleteLengthAt + deleteLength;
  // Every record needs at least its fixed part; the file must hold them.
  if (distance > end || static_cast<ULONGLONG>(count) >
                            (end - distance) / format::kRecordFixedBytes) {
    return SFX_READ_FAILED;
  }
  std::string deleteText(deleteLength, '\0');
  if (!reader.ReadBack(distance, deleteText.data(), deleteLength)) {
    return SFX_READ_FAILED;
  }
  deleteText.resize(deleteText.find('\0') == std::string::npos
                        ? deleteText.size()
                        : deleteText.find('\0'));
  std::vector<std::string> items;
  SplitList(deleteText, "|", items);

  std::vector<SfxEntry> entries(static_cast<size_t>(count));
  for (int i = count - 1; i >= 0; --i) {
    SfxEntry& entry = entries[static_cast<size_t>(i)];
    DWORD nameLength = 0;
    const ULONGLONG nameLengthAt = distance + format::kNameLengthFromRecordEnd;
    if (!reader.ReadText(distance + format::kDigestBytes, format::kDigestBytes,
                         &entry.strMd5) ||
        !reader.ReadU32(nameLengthAt, &nameLength) ||
        nameLength > format::kMaxTextBytes ||
        !reader.ReadText(nameLengthAt + nameLength, nameLength,
                         &entry.strName)) {
      return SFX_READ_FAILED;
    }
    DWORD size = 0;
    if (!reader.ReadU32(distance + format::kSizeFromRecordEnd + nameLength,
                        &size) ||
        !reader.ReadU32(distance + format::kOffsetFromRecordEnd + nameLength,
                        &entry.nOffset)) {
      return SFX_READ_FAILED;
    }
    entry.nSize = static_cast<LONG>(size);  // widened with its sign
    distance += format::kRecordFixedBytes + nameLength;
  }
  archive.m_deleteList = std::move(items);
  archive.m_entries = std::move(entries);
  archive.m_nEntryCount = count;
  return SFX_OK;
}

}  // namespace

CSfxArchive::CSfxArchive(const CString& packagePath)
    : m_strPackagePath(packagePath) {}

CSfxArchive::~CSfxArchive() {}

void CSfxArchive::Clear() {
  m_strRootPath.Empty();
  m_deleteList.clear();
  m_entries.clear();
  m_nEntryCount = 0;
}

CString CSfxArchive::GetPackagePath() const {
  if (!m_strPackagePath.IsEmpty()) return m_strPackagePath;
  WCHAR path[MAX_PATH] = {0};
  GetModuleFileNameW(NULL, path, MAX_PATH);
  return CString(path);
}

int CSfxArchive::ReadTrailer(const CString& path) {
  Clear();
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL,
                            OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, NULL);
  if (file == NULL || file == INVALID_HANDLE_VALUE) return SFX_OPEN_FAILED;
  const int result = ReadDirectory(file, *this);
  CloseHandle(file);
  if (result == SFX_NO_DATA) {
    const CString root = m_strRootPath;
    Clear();
    m_strRootPath = root;
  } else if (result != SFX_OK) {
    Clear();
  }
  return result;
}
