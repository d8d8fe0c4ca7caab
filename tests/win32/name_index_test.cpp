// Names in other letter case on a folder that another device program
// changes between this process's lookups: what one process makes,
// removes or holds is seen by the other at once, however fast the changes
// come.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/spawn.h"
#include "support/run_process.h"
#include "support/temp_device.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every test starts with empty bin and d folders on the device, and the probe program copied into
// bin as probe.exe.
class NameIndexTest : public testing_support::TempDeviceTest {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    MakeDir("bin");
    MakeDir("d");
    fs::copy_file(testing_support::HelperDir() + "/probe",
                  Host("bin/probe.exe"));
  }

  // Runs the probe's script on the device and returns what it logged.
  std::string Probe(const std::string& script) {
    // The probe runs on the device named by SELFEXTRACT_DEVICE; a non-zero exit is reported
    // together with its stderr, but its log is still returned.
    const auto r = testing_support::RunProcess(
        device::ProgramCommand(Host("bin/probe.exe"), script),
        {"SELFEXTRACT_DEVICE=" + root_});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string log = testing_support::FileText(Host("probe.log"));
    // The log is removed after it is read, so each Probe returns only the lines of its own script.
    fs::remove(Host("probe.log"));
    return log;
  }

  // The stored name of `path` as a search finds it, or "" with the error.
  static std::u16string Found(const char16_t* path, DWORD* error) {
    WIN32_FIND_DATAW data;
    // The sentinel makes a failure show the error this call set; after a successful search, error
    // is cleared to 0.
    SetLastError(0xDEADBEEF);
    HANDLE search = FindFirstFileW(path, &data);
    *error = GetLastError();
    if (search == INVALID_HANDLE_VALUE) return u"";
    FindClose(search);
    *error = 0;
    // cFileName is the name as stored, which may differ in letter case from the path that was
    // looked up.
    return data.cFileName;
  }
};

struct Round {
  const char* script;  // run by the other program
  // Each path paired with the stored name a search must find after the script; "" when nothing
  // must be found.
  std::vector<std::pair<const char16_t*, const char16_t*>> looked_up;
};

TEST_F(NameIndexTest, ChangesOfAnotherProgramAreSeenAtOnce) {
  // Each path's stored name after the round; "" for none.
  const Round kRounds[] = {
      {"create \\d\\README.TXT", {{u"\\d\\readme.txt", u"README.TXT"}}},
      {"delete \\d\\README.TXT", {{u"\\d\\readme.txt", u""}}},
      // Several changes within one clock tick.
      {"create \\d\\A.TXT;delete \\d\\A.TXT;create \\d\\B.TXT",
       {{u"\\d\\a.txt", u""}, {u"\\d\\b.txt", u"B.TXT"}}},
      {"delete \\d\\B.TXT;create \\d\\b.txt", {{u"\\d\\B.TXT", u"b.txt"}}},
      {"mkdir \\d\\SUB;create \\d\\SUB\\X.TXT",
       {{u"\\d\\sub", u"SUB"}, {u"\\d\\sub\\x.txt", u"X.TXT"}}},
      {"delete \\d\\SUB\\X.TXT;create \\d\\SUB\\Y.TXT",
       {{u"\\d\\sub\\x.txt", u""}, {u"\\d\\Sub\\y.txt", u"Y.TXT"}}},
  };
  // Three passes run the same rounds over the same folder, so any state this process keeps between
  // lookups is tested again after earlier passes.
  for (int pass = 0; pass < 3; ++pass) {
    for (const Round& round : kRounds) {
      SCOPED_TRACE(round.script);
      DWORD error;
      // Looked up first, so that this process knows the folder before.
      for (const auto& [path, name] : round.looked_up) Found(path, &error);
      Probe(round.script);
      for (const auto& [path, name] : round.looked_up) {
        EXPECT_EQ(Found(path, &error), name);
        // The attributes call must agree with the search: it succeeds exactly when a stored name
        // is expected.
        EXPECT_EQ(GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES,
                  *name != u'\0');
      }
    }
    // The rounds leave b.txt and SUB holding Y.TXT; removing them and then the folder itself
    // empties d, so the next pass starts as the first did.
    Probe("delete \\d\\b.txt;delete \\d\\SUB\\Y.TXT");
    ASSERT_TRUE(RemoveDirectoryW(u"\\d\\sub"));
  }
}

TEST_F(NameIndexTest, NoSecondNameInOtherLetterCase) {
  DWORD error;
  // The name is looked up before the probe creates it, so this process has seen the folder without
  // the file.
  Found(u"\\d\\notes.txt", &error);
  ASSERT_EQ(Probe("create \\d\\NOTES.TXT"), "create 1\n");
  SetLastError(0xDEADBEEF);
  HANDLE h = CreateFileW(u"\\d\\notes.txt", GENERIC_WRITE, 0, NULL, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  // CREATE_NEW in lower case must see the probe's upper-case file, and so must CreateDirectoryW in
  // mixed case.
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"\\d\\Notes.txt", NULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // CREATE_ALWAYS replaces the other program's file under its own name.
  h = CreateFileW(u"\\d\\notes.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Host("d"))) {
    names.push_back(e.path().filename().string());
  }
  // Only one entry may be on the host: CREATE_ALWAYS kept the stored upper-case name instead of
  // adding a lower-case file beside it.
  EXPECT_EQ(names, std::vector<std::string>{"NOTES.TXT"});
}

TEST_F(NameIndexTest, ChangesOfThisProcessAreSeenByAnother) {
  DWORD error;
  // The lookup before the create makes this process's view of d include the absence of own.txt.
  Found(u"\\d\\own.txt", &error);
  HANDLE h = CreateFileW(u"\\d\\own.txt", GENERIC_WRITE, 0, NULL, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(Probe("write \\d\\OWN.TXT;create \\d\\Own.Txt"),
            "write 1\ncreate 0 80\n");
  // The delete is spelled in yet another case, and the probe's log that follows must show that the
  // file is gone.
  ASSERT_TRUE(DeleteFileW(u"\\d\\OWN.txt"));
  EXPECT_EQ(Probe("write \\d\\OWN.TXT;create \\d\\Own.Txt"),
            "write 0 2\ncreate 1\n");
  // The probe created the file again as Own.Txt, and a search here must find that spelling.
  EXPECT_EQ(Found(u"\\d\\own.txt", &error), u"Own.Txt");
  // The other program's file, changed by this one, then by it again.
  ASSERT_TRUE(DeleteFileW(u"\\d\\own.TXT"));
  // A folder now stands under the name, so the probe's create must fail, and so must its delete of
  // a missing x.
  ASSERT_TRUE(CreateDirectoryW(u"\\d\\OWN.TXT", NULL));
  EXPECT_EQ(Probe("create \\d\\own.txt;delete \\d\\x"),
            "create 0 5\ndelete 0 2\n");
}

}  // namespace

namespace {

// What `path` holds as text, or "error N".
std::string Contents(const char16_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    return "error " + std::to_string(GetLastError());
  }
  char buffer[64];
  DWORD n = 0;
  // A single read of at most 64 bytes, so longer contents come back cut to 64; a failed open gives
  // "error" with the last error number.
  ReadFile(h, buffer, sizeof buffer, &n, NULL);
  CloseHandle(h);
  return std::string(buffer, n);
}

TEST_F(NameIndexTest, FoldersChangedBetweenCallsAreWalkedAgain) {
  // The outside folder sits beside the device folder and holds sub/f.txt with "outside"; no step
  // may read that text through the device.
  const std::string outside = root_ + ".elsewhere";
  fs::create_directories(outside + "/sub");
  std::ofstream(outside + "/sub/f.txt") << "outside";
  struct Step {
    const char* name;
    std::function<void()> change;
    const char16_t* path;
    std::string contents;
  };
  const Step kSteps[] = {
      {"a new folder under the old name",
       [&] {
         // The old folder is moved aside and a new one is made under the same name, so a path
         // already walked must lead into the new folder.
         fs::rename(Host("d"), Host("d.old"));
         WriteHost("d/sub/f.txt", "new");
       },
       u"\\d\\sub\\f.txt", "new"},
      {"a folder renamed to other letter case",
       [&] { fs::rename(Host("d/sub"), Host("d/SUB")); }, u"\\d\\sub\\f.txt",
       "new"},
      {"back to the spelled name",
       [&] { fs::rename(Host("d/SUB"), Host("d/sub")); }, u"\\d\\sub\\f.txt",
       "new"},
      {"a folder moved out of the device",
       [&] { fs::rename(Host("d/sub"), outside + "/moved"); },
       u"\\d\\sub\\f.txt", "error 3"},
      {"a link to a folder outside in its place",
       [&] { fs::create_directory_symlink(outside + "/sub", Host("d/sub")); },
       u"\\d\\sub\\f.txt", "error 3"},
      {"the first folder gone",
       [&] {
         fs::remove_all(Host("d"));
         // After the folder goes, a new one is made on the host as upper-case D, which the
         // lower-case device path must still reach.
         WriteHost("D/sub/f.txt", "again");
       },
       u"\\d\\sub\\f.txt", "again"},
  };
  WriteHost("d/sub/f.txt", "old");
  // This first read walks the path before any change, so each step tests a path this process has
  // already walked.
  ASSERT_EQ(Contents(u"\\d\\sub\\f.txt"), "old");
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    step.change();
    EXPECT_EQ(Contents(step.path), step.contents);
  }
  // The outside folder lies beside the device folder, so it is removed here.
  fs::remove_all(outside);
}

}  // namespace
