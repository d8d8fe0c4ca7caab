// ExtractAll: the order of the callbacks and the entries, the delete
// phase, and where a run stops.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "device/fault_device.h"
#include "sfxstub/package_fixture.h"

namespace {

using device::FaultDevice;
using device::Op;
using device::Status;
using testing_support::kZeroDigest;
using testing_support::Md5Text;
using testing_support::RawPackage;

// The callback is a plain function pointer with no context argument, so the calls it sees are kept
// in this global, in the order they arrive; SetUp empties it before every test.
std::vector<std::u16string> g_calls;

// ExtractAll hands the callback exactly one of an entry or a status text, never both and never
// neither; each call is stored as "entry <name>" or "text <message>", so a whole run compares as
// one vector.
void Record(const SfxEntry* entry, LPCWSTR text) {
  EXPECT_TRUE((entry == nullptr) != (text == nullptr));
  g_calls.push_back(entry
                        ? u"entry " + std::u16string(entry->strName.GetString())
                        : u"text " + std::u16string(text));
}

class ExtractAllTest : public testing_support::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    // Cleared after the base SetUp, so nothing left from an earlier test can leak into this one's
    // expectations.
    g_calls.clear();
  }
  // \first, \second and \third, with `bad` given a wrong digest.
  RawPackage Three(int bad = -1) {
    RawPackage p;
    const char* names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i) {
      const std::string data = std::string(names[i]) + " data";
      // Widens the ASCII name one char at a time and puts a backslash in front, so "first" becomes
      // u"\\first", a path from the device root.
      const std::u16string name =
          u"\\" + std::u16string(names[i], names[i] + std::strlen(names[i]));
      // Only the entry at index `bad` is given the digest of the text "wrong", so only that entry
      // fails verification; the default -1 matches no index.
      p.Add(name, data, i == bad ? Md5Text("wrong") : Md5Text(data));
    }
    return p;
  }
};

TEST_F(ExtractAllTest, LastEntryFirstWithACallbackBeforeEach) {
  RawPackage p = Three();
  p.delete_list = "\\old.txt";
  WriteHost("old.txt", "x");
  Put(p);
  // An empty destination puts each entry at its own name, so "\\third" lands at the host path
  // "third".
  EXPECT_EQ(archive_.ExtractAll(CString(), Record), SFX_OK);
  // The delete status comes first, then one callback per entry from the last record back to the
  // first.
  EXPECT_EQ(g_calls, (std::vector<std::u16string>{
                         u"text Files are being deleted...", u"entry \\third",
                         u"entry \\second", u"entry \\first"}));
  EXPECT_FALSE(Exists("old.txt"));
  EXPECT_EQ(ReadHost("first"), "first data");
  EXPECT_EQ(ReadHost("third"), "third data");
}

TEST_F(ExtractAllTest, NoDeleteListNoDeleteStatus) {
  Put(Three());
  EXPECT_EQ(archive_.ExtractAll(CString(), Record), SFX_OK);
  ASSERT_FALSE(g_calls.empty());
  // With no delete list there is no status text, so the first call is already the last record.
  EXPECT_EQ(g_calls.front(), u"entry \\third");
}

TEST_F(ExtractAllTest, StopsAtTheFirstFailure) {
  Put(Three(/*bad=*/1));
  EXPECT_EQ(archive_.ExtractAll(CString(), Record), SFX_CHECKSUM_ERROR);
  // The callback for "\\second" fires before its digest check fails, and the run then stops, so
  // "\\first" never gets a callback.
  EXPECT_EQ(g_calls,
            (std::vector<std::u16string>{u"entry \\third", u"entry \\second"}));
  EXPECT_TRUE(Exists("third"));
  // The entry that failed verification is left on the device; only the entries after it are never
  // written.
  EXPECT_TRUE(Exists("second"));
  EXPECT_FALSE(Exists("first"));
}

TEST_F(ExtractAllTest, ReaderFailuresEndTheRunBeforeAnythingHappens) {
  RawPackage unsigned_package = Three();
  unsigned_package.delete_list = "\\old.txt";
  unsigned_package.signature = testing_support::Utf16Le(u"!TALVERO_SFX?");
  RawPackage empty = unsigned_package;
  empty.signature = testing_support::Utf16Le(testing_support::kSignature);
  empty.count = 0;
  // Each of these packages fails while it is being read, before the delete phase starts, so
  // old.txt stays and no callback fires.
  for (const auto& [package, result] :
       {std::pair{unsigned_package, INVALID_SIG},
        std::pair{empty, SFX_NO_DATA}}) {
    WriteHost("old.txt", "x");
    Put(package);
    EXPECT_EQ(archive_.ExtractAll(CString(), Record), result);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(Exists("old.txt"));
  }
  // Points the archive at a package path that does not exist, which fails at the first open.
  Install(host_.get(), u"\\none.exe");
  EXPECT_EQ(archive_.ExtractAll(CString(), Record), SFX_OPEN_FAILED);
}

TEST_F(ExtractAllTest, APackageThatCannotBeReopenedAfterTheDeletePhase) {
  RawPackage p = Three();
  p.delete_list = "\\old.txt";
  WriteHost("old.txt", "x");
  Put(p);
  FaultDevice faults(host_.get());
  Install(&faults, u"\\pkg.exe");
  // The first open reads the package and the delete phase runs; the second open, made after the
  // deletes, is the one that fails.
  faults.FailNth(Op::kOpen, 2, Status::kSharingViolation);
  EXPECT_EQ(archive_.ExtractAll(CString(), Record), SFX_INVALID_HANDLE);
  EXPECT_FALSE(Exists("old.txt"));
  EXPECT_FALSE(Exists("third"));
  // That one call is the delete status text; no entry is reached.
  EXPECT_EQ(g_calls.size(), 1u);
}

TEST_F(ExtractAllTest, WorksWithoutACallback) {
  RawPackage p = Three();
  p.delete_list = "\\old.txt";
  WriteHost("old.txt", "x");
  Put(p);
  // A null callback is skipped, and the deletes and extraction still run.
  EXPECT_EQ(archive_.ExtractAll(CString(), nullptr), SFX_OK);
  EXPECT_FALSE(Exists("old.txt"));
  EXPECT_TRUE(Exists("first"));
}

TEST_F(ExtractAllTest, DestinationGetsOneTrailingBackslash) {
  // Both spellings must end in exactly one backslash, so they give the same host path.
  for (const char16_t* destination : {u"\\Inst", u"\\Inst\\"}) {
    Put(Three());
    EXPECT_EQ(archive_.ExtractAll(CString(destination), nullptr), SFX_OK);
    // "\Inst\" + "\first": the name keeps its own backslash.
    EXPECT_EQ(ReadHost("Inst/first"), "first data");
    std::filesystem::remove_all(Host("Inst"));
  }
  CString text(u"\\a");
  archive_.EnsureTrailingBackslash(text);
  EXPECT_EQ(std::u16string(text.GetString()), u"\\a\\");
  // A second call sees the backslash already there and adds nothing.
  archive_.EnsureTrailingBackslash(text);
  EXPECT_EQ(std::u16string(text.GetString()), u"\\a\\");
}

}  // namespace
