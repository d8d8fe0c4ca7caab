// ExtractEntry, HasEnoughSpace and CreateParentDirectories: each result
// and the device it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>

#include "device/fault_device.h"
#include "sfxstub/package_fixture.h"

// Lets a test refuse the copy buffer: the next nothrow array allocation of
// this size fails. Every array form is replaced, so that allocation and
// release always pair (the sanitizers check that they do).
static size_t g_refuse_allocation_of = 0;

// Fails only the next nothrow array allocation whose size equals the armed value, then disarms, so
// each arming refuses at most once. A zero size asks malloc for one byte, so the pointer returned
// is never null.
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  if (size != 0 && size == g_refuse_allocation_of) {
    g_refuse_allocation_of = 0;
    return nullptr;
  }
  return std::malloc(size ? size : 1);
}
// Replaced too, so that every array form gets its memory from malloc and gives it back with free.
void* operator new[](size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Each release form frees with free(), matching the malloc in both allocation forms.
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

using device::FaultDevice;
using device::Op;
using device::Status;
using testing_support::kZeroDigest;
using testing_support::Md5Text;
using testing_support::RawPackage;

// Text that TheTemporaryFileMarker puts into entry names; the comparison is case-sensitive.
const std::string kMarker = "_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_";
// Bytes kept free on top of the data: free space must be strictly greater than the size plus
// 524288.
const uint64_t kMargin = 524288;

class ExtractEntryTest : public testing_support::PackageTest {
 protected:
  // One entry named `name` holding `data`, verified by `digest`.
  void LoadOne(const std::u16string& name, const std::string& data,
               const std::u16string& digest) {
    // Load replaces whatever the archive held before, so each loop case starts from a single entry
    // at index 0.
    RawPackage p;
    p.Add(name, data, digest);
    Load(p);
  }
  // Copies each byte into a char16_t unchanged, which is right only for ASCII text.
  std::u16string Name(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  }
};

TEST_F(ExtractEntryTest, WritesAndVerifiesTheFile) {
  const std::string data = "the file's contents";
  LoadOne(u"\\Program Files\\App\\f.txt", data, Md5Text(data));
  EXPECT_EQ(Extract(0), SFX_OK);
  EXPECT_EQ(ReadHost("Program Files/App/f.txt"), data);
}

TEST_F(ExtractEntryTest, AnEmptyEntryWithTheZeroDigestNeedsNoRead) {
  LoadOne(u"\\dummy.txt", "", kZeroDigest);
  FaultDevice faults(host_.get());
  Install(&faults, u"\\pkg.exe");
  EXPECT_EQ(Extract(0), SFX_OK);
  EXPECT_TRUE(Exists("dummy.txt"));
  EXPECT_EQ(ReadHost("dummy.txt"), "");
  // With the zero digest nothing is verified, and a size of zero leaves nothing to copy, so the
  // package is never read.
  EXPECT_EQ(faults.calls(Op::kRead), 0);
}

TEST_F(ExtractEntryTest, CopiesInChunksOfOneMebibyte) {
  struct {
    size_t size;
    int reads;
  } cases[] = {{1, 1}, {1048576, 1}, {1048577, 2}, {3 * 1048576 + 5, 4}};
  for (const auto& c : cases) {
    std::string data(c.size, '\0');
    for (size_t i = 0; i < data.size(); ++i)
      data[i] = static_cast<char>(i * 13);
    // The zero digest skips the read-back for verification, so the read count only counts chunks
    // taken from the package.
    LoadOne(u"\\big.bin", data, kZeroDigest);
    FaultDevice faults(host_.get());
    Install(&faults, u"\\pkg.exe");
    EXPECT_EQ(Extract(0), SFX_OK) << c.size;
    EXPECT_EQ(faults.calls(Op::kRead), c.reads) << c.size;
    EXPECT_EQ(faults.calls(Op::kWrite), c.reads) << c.size;
    EXPECT_TRUE(ReadHost("big.bin") == data) << c.size;
  }
}

TEST_F(ExtractEntryTest, FreeSpaceMustExceedSizeAndMargin) {
  const std::string data(1000, 'x');
  struct {
    bool exists;
    uint64_t free_bytes;
    int result;
  } cases[] = {
      {false, 1000 + kMargin, SFX_NO_SPACE},
      {false, 1000 + kMargin + 1, SFX_OK},
      {true, kMargin, SFX_NO_SPACE},  // a file there: the margin alone
      {true, kMargin + 1, SFX_OK},
  };
  // For the new file, 1000 + 524288 = 525288 free bytes is not enough; 525289 is.
  for (const auto& c : cases) {
    LoadOne(u"\\d\\f.bin", data, Md5Text(data));
    if (c.exists) {
      // The old 5000-byte file is larger than the new data, yet only the margin is asked for when
      // a file is already there.
      WriteHost("d/f.bin", std::string(5000, 'o'));
    } else {
      // Cases with no file start with no directory, so the test can check that a refused entry
      // makes none.
      std::filesystem::remove_all(Host("d"));
    }
    FaultDevice faults(host_.get());
    // The fault device answers free-space queries with this number instead of the host's.
    faults.SetFreeSpace(c.free_bytes);
    Install(&faults, u"\\pkg.exe");
    EXPECT_EQ(Extract(0), c.result) << c.free_bytes;
    if (c.result == SFX_NO_SPACE) {
      // Nothing changed: no directory made, the old file as it was.
      EXPECT_EQ(Exists("d"), c.exists);
      if (c.exists) {
        EXPECT_EQ(ReadHost("d/f.bin"), std::string(5000, 'o'));
      }
    } else {
      EXPECT_EQ(ReadHost("d/f.bin"), data);
    }
  }
}

// The target's directory does not exist, so the whole size counts; free space is 524298.
TEST_F(ExtractEntryTest, HasEnoughSpaceWithOddSizesAndAFailedQuery) {
  FaultDevice faults(host_.get());
  faults.SetFreeSpace(kMargin + 10);
  Install(&faults);
  CSfxArchive archive;
  const CString target(u"\\none\\f.bin");
  // 9 + 524288 = 524297 is less than 524298; 10 gives exactly 524298, which fails the strict test.
  EXPECT_TRUE(archive.HasEnoughSpace(target, 9));
  EXPECT_FALSE(archive.HasEnoughSpace(target, 10));
  EXPECT_FALSE(archive.HasEnoughSpace(target, -2147483648LL));  // 2^31 stored
  // The expectations fit a 32-bit unsigned sum: -1 is 0xFFFFFFFF, and adding 524288 wraps to
  // 524287, below the free space. The same sum for -524289 comes to 4294967295, far above it.
  EXPECT_TRUE(archive.HasEnoughSpace(target, -1));  // wraps below the margin
  EXPECT_FALSE(
      archive.HasEnoughSpace(target, -static_cast<LONGLONG>(kMargin) - 1));
  faults.FailNth(Op::kFreeSpace, 1, Status::kIoError);
  // A failed query counts as not enough space, even for a size of zero.
  EXPECT_FALSE(archive.HasEnoughSpace(target, 0));
}

// The digest text must match exactly: a change of case or length fails, and only kZeroDigest skips
// the check.
TEST_F(ExtractEntryTest, DigestsAreComparedExactly) {
  const std::string data = "verified data";
  const std::u16string good = Md5Text(data);
  struct {
    std::u16string digest;
    int result;
  } cases[] = {
      {good, SFX_OK},
      {testing_support::Upper(good), SFX_CHECKSUM_ERROR},
      {good.substr(0, 31), SFX_CHECKSUM_ERROR},
      {good + u"0", SFX_CHECKSUM_ERROR},
      {Md5Text("other data"), SFX_CHECKSUM_ERROR},
      {kZeroDigest, SFX_OK},
      {std::u16string(31, u'0'), SFX_CHECKSUM_ERROR},
      {std::u16string(33, u'0'), SFX_CHECKSUM_ERROR},
      {u"", SFX_CHECKSUM_ERROR},
  };
  for (const auto& c : cases) {
    LoadOne(u"\\f.txt", data, kZeroDigest);
    // The field holds 32 characters at most; longer texts are set here.
    archive_.m_entries[0].strMd5 = CString(c.digest.c_str());
    EXPECT_EQ(Extract(0), c.result);
    EXPECT_EQ(ReadHost("f.txt"), data);  // stays, matched or not
  }
}

TEST_F(ExtractEntryTest, ReadAndWriteFailuresLeaveThePartialFile) {
  // Three full chunks; failing the second read or write leaves only the first on the device.
  const std::string data(3 * 1048576, 'p');
  struct {
    Op op;
    bool digest;
    int result;
  } cases[] = {
      {Op::kRead, false, SFX_READ_FAILED},
      {Op::kRead, true, SFX_CHECKSUM_ERROR},
      {Op::kWrite, false, SFX_WRITE_FAILED},
      {Op::kWrite, true, SFX_CHECKSUM_ERROR},
  };
  for (const auto& c : cases) {
    // With a digest, the cases below expect SFX_CHECKSUM_ERROR for a broken copy in place of the
    // read or write error.
    LoadOne(u"\\part.bin", data, c.digest ? Md5Text(data) : kZeroDigest);
    FaultDevice faults(host_.get());
    faults.FailNth(c.op, 2, Status::kIoError);
    Install(&faults, u"\\pkg.exe");
    EXPECT_EQ(Extract(0), c.result);
    EXPECT_EQ(ReadHost("part.bin").size(), 1048576u);  // the first chunk
  }
}

TEST_F(ExtractEntryTest, DataBeyondThePackageIsAReadFailureNotALoop) {
  struct {
    uint32_t offset_delta;  // added to the true offset
    uint32_t size;
  } cases[] = {
      {0, 100000},       // size runs past the end of the file
      {1000000, 5},      // offset past the end
      {0x80000000u, 5},  // offset beyond any signed move
  };
  for (const auto& c : cases) {
    RawPackage p;
    p.Add(u"\\f.bin", "12345", kZeroDigest);
    // Moves the record's offset past where its data really is.
    p.records[0].offset += c.offset_delta;
    p.records[0].size = c.size;
    Load(p);
    // Each case must end with a read failure after a bounded number of calls.
    EXPECT_EQ(Extract(0), SFX_READ_FAILED) << c.offset_delta << "/" << c.size;
  }
}

TEST_F(ExtractEntryTest, AnEmptyEntryInstallsWhereverItsOffsetPoints) {
  // Only the low 32 bits of the size count: 2^32 is nothing to copy.
  struct {
    uint32_t offset;
    int64_t size;
    int result;
  } cases[] = {
      {0x80000000u, 0, SFX_OK},
      {0xFFFFFFFFu, 0, SFX_OK},
      {0x7FFFFFFFu, 0, SFX_OK},  // a move past the end succeeds
      {0x80000000u, int64_t{1} << 32, SFX_OK},
      {0x80000000u, 1, SFX_READ_FAILED},
      {0xFFFFFFFFu, 3, SFX_READ_FAILED},
  };
  for (const auto& c : cases) {
    LoadOne(u"\\e.txt", "", kZeroDigest);
    // The fields are set directly, so the test can give offsets and sizes that the package builder
    // would not write.
    archive_.m_entries[0].nOffset = c.offset;
    archive_.m_entries[0].nSize = c.size;
    // The older file is replaced by an empty one in every case, including the ones that fail, so
    // the target is made before any data is read.
    WriteHost("e.txt", "an older file");
    EXPECT_EQ(Extract(0), c.result) << c.offset << "/" << c.size;
    EXPECT_TRUE(Exists("e.txt"));
    EXPECT_EQ(ReadHost("e.txt"), "") << c.offset << "/" << c.size;
  }
}

TEST_F(ExtractEntryTest, CreateFailures) {
  // An old read-only file is not made writable: deletion and creation fail.
  LoadOne(u"\\new\\dirs\\ro.txt", "x", kZeroDigest);
  WriteHost("new/dirs/ro.txt", "old");
  MakeReadOnly("new/dirs/ro.txt");
  // The result is SFX_CREATE_FAILED and the old contents stay.
  EXPECT_EQ(Extract(0), SFX_CREATE_FAILED);
  EXPECT_EQ(ReadHost("new/dirs/ro.txt"), "old");

  // A directory in the way; the missing directories above it stay made.
  LoadOne(u"\\a\\b\\target", "x", kZeroDigest);
  // A non-empty directory with the target's name is in the way; the missing directories above it
  // get made before creation fails.
  MakeDir("a/b/target/inner");
  EXPECT_EQ(Extract(0), SFX_CREATE_FAILED);
  EXPECT_TRUE(Exists("a/b/target/inner"));

  LoadOne(u"\\c\\d\\e.txt", "x", kZeroDigest);
  FaultDevice faults(host_.get());
  Install(&faults, u"\\pkg.exe");
  faults.FailNth(Op::kOpen, 2, Status::kAccessDenied);  // after the source
  EXPECT_EQ(Extract(0), SFX_CREATE_FAILED);
  // The directories are made before the failed open of the target.
  EXPECT_TRUE(Exists("c/d"));
  EXPECT_FALSE(Exists("c/d/e.txt"));
}

TEST_F(ExtractEntryTest, AnOldFileIsReplaced) {
  LoadOne(u"\\f.txt", "new", Md5Text("new"));
  // Lookups ignore case, so "F.TXT" counts as the target; it is replaced, and the new file takes
  // the entry's spelling.
  WriteHost("F.TXT", "an older and longer file");
  EXPECT_EQ(Extract(0), SFX_OK);
  EXPECT_FALSE(Exists("F.TXT"));
  EXPECT_EQ(ReadHost("f.txt"), "new");
}

TEST_F(ExtractEntryTest, TheTemporaryFileMarker) {
  // Widens the ASCII marker unchanged.
  const std::u16string marker(kMarker.begin(), kMarker.end());
  std::string lower_marker = kMarker;
  lower_marker[kMarker.find('b')] = 'B';  // "4b53" in other case
  struct {
    std::u16string name;
    std::string host;
    bool stays;
  } cases[] = {
      {u"\\t\\setup" + marker + u".exe", "t/setup" + kMarker + ".exe", false},
      {u"\\t\\" + marker + u"\\f.dll", "t/" + kMarker + "/f.dll", false},
      {u"\\t\\" + Name(lower_marker) + u".exe", "t/" + lower_marker + ".exe",
       true},
  };
  for (const auto& c : cases) {
    LoadOne(c.name, "data", Md5Text("data"));
    EXPECT_EQ(Extract(0), SFX_OK);
    EXPECT_EQ(Exists(c.host), c.stays) << c.host;
    // Whatever happens to the file, the directory that holds it is kept.
    EXPECT_TRUE(Exists(c.host.substr(0, c.host.rfind('/'))));
  }
  // A failed verification keeps the file, marker or not.
  LoadOne(u"\\m" + marker, "data", Md5Text("else"));
  EXPECT_EQ(Extract(0), SFX_CHECKSUM_ERROR);
  EXPECT_TRUE(Exists("m" + kMarker));
}

TEST_F(ExtractEntryTest, DestinationIsPutInFrontOfTheName) {
  LoadOne(u"\\f.txt", "x", Md5Text("x"));
  // "\\Root" and "\\f.txt" are joined with no separator added, which gives \\Root\\f.txt.
  EXPECT_EQ(Extract(0, CString(u"\\Root")), SFX_OK);
  EXPECT_TRUE(Exists("Root/f.txt"));
}

TEST_F(ExtractEntryTest, ACopyBufferThatCannotBeHadFailsTheEntry) {
  LoadOne(u"\\f.txt", "x", kZeroDigest);
  // Refuses the 1 MiB copy buffer; the entry then fails with SFX_WRITE_FAILED.
  g_refuse_allocation_of = 1048576;
  EXPECT_EQ(Extract(0), SFX_WRITE_FAILED);
  // The hook disarmed itself, so the buffer really was asked for through nothrow new[] with
  // exactly this size.
  EXPECT_EQ(g_refuse_allocation_of, 0u);
}

TEST_F(ExtractEntryTest, CreateParentDirectoriesCountsItsAttempts) {
  CSfxArchive archive;
  // "", \A and \A\B: the empty prefix is attempted too and changes nothing.
  EXPECT_EQ(archive.CreateParentDirectories(CString(u"\\A\\B\\name")), 3);
  EXPECT_TRUE(Exists("A/B"));
  EXPECT_FALSE(Exists("A/B/name"));
  // \a and \a\b match the \A\B made above, since lookups ignore case, and only 2 attempts are
  // counted.
  EXPECT_EQ(archive.CreateParentDirectories(CString(u"\\a\\b\\c\\name")), 2);
  WriteHost("file", "x");
  EXPECT_EQ(archive.CreateParentDirectories(CString(u"\\file\\x\\y")), 2);
  // A name with no backslash has no parent directory, so nothing is attempted.
  EXPECT_EQ(archive.CreateParentDirectories(CString(u"name")), 0);
}

}  // namespace
