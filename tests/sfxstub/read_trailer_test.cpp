// The package directory reader: the delivered stub, the format's edge
// cases, and damaged, truncated and hostile trailers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device/fault_device.h"
#include "sfx_archive.h"
#include "support/run_process.h"
#include "support/temp_device.h"
#include "support/trailer_builder.h"

namespace {

using testing_support::Le32;
using testing_support::RawPackage;
using testing_support::Utf16Le;

// All-zero digest text, for records whose digest the test does not look at.
const std::u16string kZero(32, u'0');
// The digest text the MD5 suite expects for "a", so entry 0 carries a real digest.
const std::u16string kDigestA = u"0cc175b9c0f1b6a831c399e269772661";

std::u16string Text(const CString& s) { return s.GetString(); }

class ReadTrailerTest : public testing_support::TempDeviceTest {
 protected:
  // Puts `bytes` on the temporary device as \pkg.exe and returns ReadTrailer's status code
  // unchanged.
  int Read(const std::string& bytes, CSfxArchive* archive) {
    WriteHost("pkg.exe", bytes);
    return archive->ReadTrailer(CString(u"\\pkg.exe"));
  }

  // After a failure the archive must keep no entries, no delete list and a count of 0. keeps_root
  // is for the count-of-0 case, where the root has already been read when the reader stops.
  static void ExpectEmpty(const CSfxArchive& a, bool keeps_root = false) {
    if (!keeps_root) {
      EXPECT_TRUE(a.m_strRootPath.IsEmpty());
    }
    EXPECT_TRUE(a.m_deleteList.empty());
    EXPECT_TRUE(a.m_entries.empty());
    EXPECT_EQ(a.m_nEntryCount, 0);
  }

  // A package of three entries with a delete list: every field in use.
  static RawPackage ThreeEntries() {
    RawPackage p;
    p.Add(u"\\Windows\\a.txt", "a", kDigestA);
    p.Add(u"\\Program Files\\App\\b.dat", "bb", kZero);
    p.Add(u"\\c", "", kZero);
    p.delete_list = "\\Old\\x.txt| \\Old\\dir |";
    return p;
  }
};

// The built stub is installed as the running program, so GetPackagePath must name it before it is
// read. The single entry is empty and its offset is the file size less kStubTrailerBytes, so its
// data ends where the trailer begins.
TEST_F(ReadTrailerTest, TheDeliveredStubIsAPackageOfOneEmptyEntry) {
  std::filesystem::copy_file(testing_support::BinDir() + "/sfxstub.exe",
                             Host("sfxstub.exe"));
  const auto size = std::filesystem::file_size(Host("sfxstub.exe"));
  Install(host_.get(), u"\\sfxstub.exe");
  CSfxArchive archive;
  ASSERT_EQ(Text(archive.GetPackagePath()), u"\\sfxstub.exe");
  ASSERT_EQ(archive.ReadTrailer(archive.GetPackagePath()), SFX_OK);
  EXPECT_EQ(Text(archive.m_strRootPath), u"\\");
  ASSERT_EQ(archive.m_nEntryCount, 1);
  ASSERT_EQ(archive.m_entries.size(), 1u);
  const SfxEntry& entry = archive.m_entries[0];
  EXPECT_EQ(Text(entry.strName), u"\\dummy.txt");
  EXPECT_EQ(entry.nSize, 0);
  EXPECT_EQ(Text(entry.strMd5), kZero);
  EXPECT_EQ(entry.nOffset, size - testing_support::kStubTrailerBytes);
  ASSERT_EQ(archive.m_deleteList.size(), 1u);
  EXPECT_EQ(archive.m_deleteList[0].size(), 29u);
  EXPECT_EQ(archive.m_deleteList[0][0], '\\');
}

// Overrides the root so that it is really read and not just left at its default. Each entry's
// offset and size must equal the values the builder wrote for that record.
TEST_F(ReadTrailerTest, ReadsEveryFieldOfEveryRecord) {
  CSfxArchive archive;
  RawPackage p = ThreeEntries();
  p.root = Utf16Le(u"\\Root");
  ASSERT_EQ(Read(p.Build(), &archive), SFX_OK);
  EXPECT_EQ(Text(archive.m_strRootPath), u"\\Root");
  ASSERT_EQ(archive.m_nEntryCount, 3);
  ASSERT_EQ(archive.m_entries.size(), 3u);
  const std::u16string names[] = {u"\\Windows\\a.txt",
                                  u"\\Program Files\\App\\b.dat", u"\\c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Text(archive.m_entries[i].strName), names[i]);
    EXPECT_EQ(archive.m_entries[i].nOffset, p.records[i].offset);
    EXPECT_EQ(archive.m_entries[i].nSize, p.records[i].size);
  }
  EXPECT_EQ(Text(archive.m_entries[0].strMd5), kDigestA);
  EXPECT_EQ(archive.m_deleteList,
            (std::vector<std::string>{"\\Old\\x.txt", "\\Old\\dir"}));
}

// The 252 bytes add up as 2 × (offset, size and name length, 4 bytes each, plus a 64-byte digest)
// = 152, plus the names 20 + 30 = 50, plus the delete list with its length 4 + 10 = 14, plus a
// 4-byte count, plus the root with its length 4 + 2 = 6, plus the 26-byte signature.
TEST_F(ReadTrailerTest, TrailerOfTwoEntriesIs252Bytes) {
  RawPackage p;
  p.image = "";
  p.data = std::string(1000, 'd');
  p.records = {{10, 1, std::string(20, 'x'), Utf16Le(kZero), std::nullopt},
               {20, 2, std::string(30, 'y'), Utf16Le(kZero), std::nullopt}};
  p.delete_list = "\\a|\\bb\\c|x";
  ASSERT_EQ(p.delete_list.size(), 10u);
  const std::string bytes = p.Build();
  ASSERT_EQ(p.TrailerSize(), 252u);
  // Record 0 starts 252 bytes before the end: its offset field is there.
  ASSERT_EQ(bytes.substr(bytes.size() - 252, 4), Le32(10));
  CSfxArchive archive;
  ASSERT_EQ(Read(bytes, &archive), SFX_OK);
  EXPECT_EQ(archive.m_entries[0].nOffset, 10u);
  EXPECT_EQ(archive.m_entries[1].nOffset, 20u);
  // Record 1's name is 30 bytes of UTF-16, which is 15 characters.
  EXPECT_EQ(archive.m_entries[1].strName.GetLength(), 15);
}

// Each signature position is replaced in turn by 'x', by NUL, and by itself with bit 0x20 flipped.
// A replacement equal to the original character is skipped. Every real change must give
// INVALID_SIG and leave the archive empty.
TEST_F(ReadTrailerTest, SignatureMustMatchExactly) {
  const std::u16string signature(testing_support::kSignature);
  for (size_t i = 0; i < signature.size(); ++i) {
    for (char16_t replacement :
         {u'x', u'\0', static_cast<char16_t>(signature[i] ^ 0x20)}) {
      std::u16string bad = signature;
      bad[i] = replacement;
      if (bad == signature) continue;
      RawPackage p = ThreeEntries();
      p.signature = Utf16Le(bad);
      CSfxArchive archive;
      EXPECT_EQ(Read(p.Build(), &archive), INVALID_SIG) << i;
      ExpectEmpty(archive);
    }
  }
}

// A count of 0 ends the read with SFX_NO_DATA after the root is read and before the delete list,
// so the delete list stays empty even though the package has one.
TEST_F(ReadTrailerTest, NoEntriesKeepsTheRootAndReadsNoDeleteList) {
  RawPackage p = ThreeEntries();
  p.count = 0;
  CSfxArchive archive;
  EXPECT_EQ(Read(p.Build(), &archive), SFX_NO_DATA);
  ExpectEmpty(archive, /*keeps_root=*/true);
  EXPECT_EQ(Text(archive.m_strRootPath), u"\\");
}

// Each text field ends at its first NUL: a name with junk after a NUL, a name that counts its
// trailing NUL, and a digest of "abc" and NUL padded with filler to its 64 bytes. The delete list
// stops in the middle, so "\\z" after the NUL is lost.
TEST_F(ReadTrailerTest, TextFieldsEndAtTheirFirstNul) {
  RawPackage p;
  p.Add(u"\\with-nul", "x", kZero);
  p.records[0].name = Utf16Le(std::u16string(u"\\a.txt\0junk", 11));
  p.Add(u"\\b.txt", "y", kDigestA);
  p.records[1].name += Utf16Le(std::u16string(1, u'\0'));  // counted NUL
  p.records[1].digest =
      Utf16Le(std::u16string(u"abc\0", 4)) + std::string(56, 'z');
  p.delete_list = std::string("\\x|\\y\0|\\z", 9);
  CSfxArchive archive;
  ASSERT_EQ(Read(p.Build(), &archive), SFX_OK);
  EXPECT_EQ(Text(archive.m_entries[0].strName), u"\\a.txt");
  EXPECT_EQ(Text(archive.m_entries[1].strName), u"\\b.txt");
  EXPECT_EQ(Text(archive.m_entries[1].strMd5), u"abc");
  EXPECT_EQ(archive.m_deleteList, (std::vector<std::string>{"\\x", "\\y"}));
}

// Sizes are 32-bit signed values widened afterwards: 0x80000000 becomes -2147483648 and 0xFFFFFFFF
// becomes -1.
TEST_F(ReadTrailerTest, LargeSizesBecomeNegative) {
  RawPackage p;
  p.Add(u"\\big", "", kZero);
  p.records[0].size = 0x80000000u;
  p.Add(u"\\max", "", kZero);
  p.records[1].size = 0xFFFFFFFFu;
  CSfxArchive archive;
  ASSERT_EQ(Read(p.Build(), &archive), SFX_OK);
  EXPECT_EQ(archive.m_entries[0].nSize, -2147483648LL);
  EXPECT_EQ(archive.m_entries[1].nSize, -1);
}

// A file that does not exist gives SFX_OPEN_FAILED. So does an archive built without a path, whose
// GetPackagePath is empty.
TEST_F(ReadTrailerTest, AMissingPackageCannotBeOpened) {
  CSfxArchive archive(CString(u"\\none.exe"));
  EXPECT_EQ(archive.ReadTrailer(archive.GetPackagePath()), SFX_OPEN_FAILED);
  ExpectEmpty(archive);
  CSfxArchive unnamed;  // no module: the empty path
  EXPECT_EQ(unnamed.ReadTrailer(unnamed.GetPackagePath()), SFX_OPEN_FAILED);
}

// Trailers whose lengths and counts do not fit their file are damaged
// packages: SFX_READ_FAILED, and nothing of them is kept.
TEST_F(ReadTrailerTest, HostileTrailersAreRefused) {
  // A label for the failure message, and a change applied to a fresh three-entry package.
  struct Case {
    const char* what;
    void (*damage)(RawPackage*);
  } cases[] = {
      {"root longer than its buffer",
       [](RawPackage* p) { p->root = std::string(2048, 'r'); }},
      {"root length before the file",
       [](RawPackage* p) { p->root_length = 0x7FFFFFF0; }},
      {"root length of 4 GiB", [](RawPackage* p) { p->root_length = ~0u; }},
      {"negative count", [](RawPackage* p) { p->count = 0x80000000u; }},
      {"count the file cannot hold", [](RawPackage* p) { p->count = 4; }},
      {"huge count", [](RawPackage* p) { p->count = 0x7FFFFFFF; }},
      {"delete list before the file",
       [](RawPackage* p) { p->delete_length = 0x7FFFFF00; }},
      {"delete list of 4 GiB", [](RawPackage* p) { p->delete_length = ~0u; }},
      {"name longer than its buffer",
       [](RawPackage* p) { p->records[1].name = std::string(2048, 'n'); }},
      {"name length before the file",
       [](RawPackage* p) { p->records[0].name_length = 0x7FFFFFF0; }},
      {"name length of 4 GiB",
       [](RawPackage* p) { p->records[2].name_length = ~0u; }},
      {"name length beyond the first record",
       [](RawPackage* p) {
         // With no image and no data, record 0 begins the file, so a name length of 200 claims
         // more bytes than that record holds.
         p->image.clear();
         p->data.clear();
         p->records[0].name_length = 200;
       }},
  };
  for (const auto& c : cases) {
    RawPackage p = ThreeEntries();
    c.damage(&p);
    CSfxArchive archive;
    // Reading a good package first proves that a failed read clears the state left by an earlier
    // success, not just an archive that was empty from the start.
    ASSERT_EQ(Read(ThreeEntries().Build(), &archive), SFX_OK);  // full first
    EXPECT_EQ(Read(p.Build(), &archive), SFX_READ_FAILED) << c.what;
    ExpectEmpty(archive);
  }
}

// Offsets are signed 32-bit moves, so a package is shorter than 2 GiB. The
// packages here are sparse: a valid trailer after a hole of the given size.
TEST_F(ReadTrailerTest, PackagesOf2GiBOrMoreAreRefused) {
  // The first case makes a file of exactly 0x7FFFFFFF bytes, the largest accepted; one more byte
  // is refused. The 4 GiB cases check that the file size is not reduced modulo 2^32.
  const std::string trailer = ThreeEntries().Build();
  const struct {
    uint64_t hole;
    int result;
  } cases[] = {
      {0x7FFFFFFFull - trailer.size(), SFX_OK},  // the longest package
      {0x80000000ull - trailer.size(), SFX_READ_FAILED},
      {0xFFFFFFFFull - trailer.size(), SFX_READ_FAILED},
      // Past 4 GiB by less than the trailer: its length less 4 GiB alone
      // would be too short for it, by more: long enough.
      {0x100000000ull, SFX_READ_FAILED},
      {0x100001000ull, SFX_READ_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hole);
    std::filesystem::remove(Host("big.exe"));
    {
      std::ofstream out(Host("big.exe"), std::ios::binary);
      // Seeking past the end leaves a hole of `hole` bytes, so the trailer ends the file without
      // the test writing gigabytes.
      out.seekp(static_cast<std::streamoff>(c.hole));
      out << trailer;
    }
    CSfxArchive archive;
    EXPECT_EQ(archive.ReadTrailer(CString(u"\\big.exe")), c.result);
    if (c.result != SFX_OK) ExpectEmpty(archive);
  }
  std::filesystem::remove(Host("big.exe"));
}

// Grows a minimal trailer field by field. A missing or partial signature gives INVALID_SIG. A
// whole signature with missing fields gives SFX_READ_FAILED. A count of 0 gives SFX_NO_DATA before
// any delete length is needed.
TEST_F(ReadTrailerTest, FilesTooShortForTheirTrailer) {
  const std::string signature = Utf16Le(testing_support::kSignature);
  struct {
    const char* name;
    std::string bytes;
    int result;
  } cases[] = {
      {"empty", "", INVALID_SIG},
      {"part of the signature", signature.substr(1), INVALID_SIG},
      {"the signature alone", signature, SFX_READ_FAILED},
      {"no count", Le32(0) + signature, SFX_READ_FAILED},
      {"a count of 0", Le32(0) + Le32(0) + signature, SFX_NO_DATA},
      {"a count and no delete length", Le32(1) + Le32(0) + signature,
       SFX_READ_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSfxArchive archive;
    EXPECT_EQ(Read(c.bytes, &archive), c.result) << c.bytes.size();
  }
}

// Every tail of a package, and every single-byte change of its trailer,
// gets an answer; a directory that is read is consistent.
TEST_F(ReadTrailerTest, TruncationAndCorruptionSweeps) {
  // Every tail of the package is read. Only tails at least as long as the trailer succeed, and in
  // every case the entry vector agrees with the count.
  const std::string whole = ThreeEntries().Build();
  const size_t trailer = ThreeEntries().TrailerSize();
  for (size_t keep = 0; keep <= whole.size(); ++keep) {
    CSfxArchive archive;
    const int result = Read(whole.substr(whole.size() - keep), &archive);
    EXPECT_TRUE(result == SFX_OK || result == SFX_READ_FAILED ||
                result == INVALID_SIG)
        << keep;
    EXPECT_EQ(result == SFX_OK, keep >= trailer) << keep;
    EXPECT_EQ(archive.m_entries.size(),
              static_cast<size_t>(archive.m_nEntryCount));
  }
  // Flips bit 0, bit 7, or all bits of each trailer byte. SFX_NO_DATA is allowed because a flipped
  // count byte can make the count 0.
  for (size_t at = whole.size() - trailer; at < whole.size(); ++at) {
    for (unsigned char flip : {0x01, 0x80, 0xFF}) {
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ flip);
      CSfxArchive archive;
      const int result = Read(bytes, &archive);
      EXPECT_TRUE(result == SFX_OK || result == SFX_READ_FAILED ||
                  result == INVALID_SIG || result == SFX_NO_DATA)
          << at;
      EXPECT_EQ(archive.m_entries.size(),
                static_cast<size_t>(archive.m_nEntryCount));
    }
  }
}

// A first, fault-free pass counts the device reads. Then each read in turn is made to fail with an
// I/O error. Exactly one fault must fire, and every failure point must give SFX_READ_FAILED with
// an empty archive.
TEST_F(ReadTrailerTest, AFailedOrShortReadIsADamagedPackage) {
  WriteHost("pkg.exe", ThreeEntries().Build());
  device::FaultDevice counting(host_.get());
  Install(&counting);
  CSfxArchive archive;
  ASSERT_EQ(archive.ReadTrailer(CString(u"\\pkg.exe")), SFX_OK);
  const int reads = counting.calls(device::Op::kRead);
  ASSERT_GT(reads, 10);
  for (int nth = 1; nth <= reads; ++nth) {
    device::FaultDevice faults(host_.get());
    faults.FailNth(device::Op::kRead, nth, device::Status::kIoError);
    Install(&faults);
    CSfxArchive failing;
    const int result = failing.ReadTrailer(CString(u"\\pkg.exe"));
    EXPECT_EQ(faults.faults_fired(), 1) << nth;
    EXPECT_EQ(result, SFX_READ_FAILED) << nth;
    ExpectEmpty(failing);
  }
  // Puts the plain host device back, because `faults` no longer exists once the loop ends.
  Install(host_.get());
}

}  // namespace
