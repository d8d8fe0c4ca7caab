// sfxpack verify and extract on packages from the test's own writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/md5_text.h"
#include "support/temp_folder.h"
#include "support/trailer_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Md5Text;
using testing_support::ProcessResult;
using testing_support::RawPackage;

// Thirty-two zero characters, the length of a digest, mark a record as carrying no digest.
const std::u16string kZero(32, u'0');

class VerifyExtractTest : public testing_support::TempFolderTest {
 protected:
  ProcessResult Sfxpack(std::vector<std::string> args) {
    return testing_support::RunTool("sfxpack", std::move(args));
  }
  // Every call writes the same p.exe, truncating it, so each case replaces the package the case
  // before left.
  std::string Put(const RawPackage& p) {
    const std::string path = dir_ + "/p.exe";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << p.Build();
    return path;
  }
  std::string Read(const std::string& path) {
    return testing_support::FileText(path);
  }
  // Two records whose digests match their data, so the unchanged package verifies; each case
  // alters a copy.
  static RawPackage Good() {
    RawPackage p;
    p.Add(u"\\App\\a.txt", "alpha", Md5Text("alpha"));
    p.Add(u"\\App\\sub\\b.txt", "beta", Md5Text("beta"));
    return p;
  }
};

TEST_F(VerifyExtractTest, VerifyTellsGoodPackagesFromBadOnes) {
  // change alters one field of a fresh Good(); exit_code is verify's expected result and expect a
  // piece of its JSON output.
  struct Case {
    const char* what;
    void (*change)(RawPackage*);
    int exit_code;
    const char* expect;  // in the JSON output
  } cases[] = {
      {"good", [](RawPackage*) {}, 0, "\"status\": \"verified\""},
      {"zero digest",
       [](RawPackage* p) {
         // A zero digest cannot be checked, so verify reports unverified yet still succeeds.
         p->records[0].digest = testing_support::Utf16Le(kZero);
       },
       0, "\"status\": \"unverified\""},
      {"damaged data", [](RawPackage* p) { p->data[1] = 'X'; }, 1,
       "\"status\": \"mismatch\""},
      {"upper-case digest",
       [](RawPackage* p) {
         std::u16string d = Md5Text("alpha");
         // Subtracting 32 turns a to f into A to F, for example 0x61 into 0x41, while digits stay;
         // an upper-case digest is refused.
         for (auto& c : d) c = (c >= u'a' && c <= u'f') ? c - 32 : c;
         p->records[0].digest = testing_support::Utf16Le(d);
       },
       1, "upper case"},
      {"short digest",
       [](RawPackage* p) {
         // 31 characters plus one UTF-16 NUL keep the field at 64 bytes, the size of 32
         // characters, while the text ends a character early.
         p->records[1].digest =
             testing_support::Utf16Le(Md5Text("beta").substr(0, 31)) +
             std::string(2, '\0');
       },
       1, "31 characters"},
      {"data past the data area",
       [](RawPackage* p) { p->records[1].size += 3; }, 1,
       "\"status\": \"outside\""},
      {"offset past the end",
       [](RawPackage* p) { p->records[1].offset = 99999; }, 1,
       "\"status\": \"outside\""},
      {"name reaching MAX_PATH",
       [](RawPackage* p) {
         // A backslash and 259 letters make 260 characters, reaching MAX_PATH.
         p->records[0].name =
             testing_support::Utf16Le(u"\\" + std::u16string(259, u'n'));
       },
       1, "MAX_PATH"},
      {"letter-case twins",
       [](RawPackage* p) {
         // Differs from record 0 only in letter case; verify warns but exits 0.
         p->records[1].name = testing_support::Utf16Le(u"\\APP\\A.TXT");
       },
       0, "names the same file as '\\\\App\\\\a.txt' (letter case aside)"},
      {"wildcard delete item",
       [](RawPackage* p) { p->delete_list = "\\Old\\*.txt"; }, 1, "wildcard"},
      {"delete item naming a folder the device cannot lose",
       [](RawPackage* p) { p->delete_list = "\\old.txt| \\WINDOWS\\ "; }, 1,
       "cannot lose"},
      {"temporary-file marker",
       [](RawPackage* p) {
         // The name carries the temporary-file marker, which is reported but does not fail verify.
         p->records[0].name = testing_support::Utf16Le(
             u"\\t\\_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_.exe");
       },
       0, "marker"},
      {"relative name",
       [](RawPackage* p) {
         // A name without a leading backslash is reported as not absolute, still with exit 0.
         p->records[0].name = testing_support::Utf16Le(u"a.txt");
       },
       0, "not absolute"},
  };
  for (const Case& c : cases) {
    RawPackage p = Good();
    c.change(&p);
    const std::string path = Put(p);
    ProcessResult json = Sfxpack({"verify", path, "--json"});
    EXPECT_EQ(json.exit_code, c.exit_code) << c.what << "\n"
                                           << json.out << json.err;
    EXPECT_NE(json.out.find(c.expect), std::string::npos) << c.what << "\n"
                                                          << json.out;
    // "ok": true appears exactly when verify exits 0, so warnings alone leave a package ok.
    EXPECT_EQ(json.out.find("\"ok\": true") != std::string::npos,
              c.exit_code == 0)
        << c.what;
    // The text form must reach the same verdict as --json.
    ProcessResult text = Sfxpack({"verify", path});
    EXPECT_EQ(text.exit_code, c.exit_code) << c.what;
  }
  RawPackage unsigned_package = Good();
  // A signature unlike the accepted one is refused with the same not-a-package words the other
  // commands use.
  unsigned_package.signature = testing_support::Utf16Le(u"!TALVERO_SFX ");
  const std::string refused_path = Put(unsigned_package);
  ProcessResult refused = Sfxpack({"verify", refused_path});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err.rfind("sfxpack: " + refused_path +
                                  ": not a package (no trailer signature",
                              0),
            0u)
      << refused.err;
}

TEST_F(VerifyExtractTest, ExtractInstallsIntoTheFolder) {
  RawPackage p = Good();
  // The items delete a folder holding a file, a file the package then installs, and one whose ..
  // parts would climb above the -C folder.
  p.delete_list = "\\Old|\\App\\a.txt|\\..\\..\\outside.txt";
  const std::string path = Put(p);
  const std::string root = dir_ + "/device";
  fs::create_directories(root + "/Old");
  std::ofstream(root + "/Old/x.txt") << "x";
  std::ofstream(dir_ + "/outside.txt") << "o";
  // Without --apply-deletes the delete list is ignored and nothing is written to standard error.
  ProcessResult skipped = Sfxpack({"extract", path, "-C", root});
  EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
  EXPECT_EQ(skipped.err, "");
  EXPECT_EQ(Read(root + "/App/a.txt"), "alpha");
  EXPECT_EQ(Read(root + "/App/sub/b.txt"), "beta");
  EXPECT_TRUE(fs::exists(root + "/Old/x.txt"));  // the list was not applied

  // A second extract into the now filled folder, this time applying the delete list.
  ProcessResult applied =
      Sfxpack({"extract", path, "-C", root, "--apply-deletes"});
  EXPECT_EQ(applied.exit_code, 0) << applied.err;
  EXPECT_FALSE(fs::exists(root + "/Old"));
  EXPECT_EQ(Read(root + "/App/a.txt"), "alpha");   // deleted, then installed
  EXPECT_TRUE(fs::exists(dir_ + "/outside.txt"));  // ".." stops at DIR
}

// The stub's words and code stay; the tool adds the entry, the decoded
// last error, and what the device refused in a name.
TEST_F(VerifyExtractTest, ExtractReportsEachFailure) {
  // words holds pieces standard error must contain, the first also labelling a failure; in the
  // first case byte 0 of the data belongs to a.txt, so its checksum fails while the last error
  // stays 0.
  struct Case {
    void (*change)(RawPackage*);
    std::vector<std::string> words;
  } cases[] = {
      {[](RawPackage* p) { p->data[0] = 'X'; },
       {"\\App\\a.txt: Checksum error! (1014); last error 0 (no error)"}},
      {[](RawPackage* p) {
         p->records[1].size = 100000;  // past the end of the file
         // With no digest to check, the failure can only come from reading past the end.
         p->records[1].digest = testing_support::Utf16Le(kZero);
       },
       {"\\App\\sub\\b.txt: Could not read from source! (1011)"}},
      {[](RawPackage* p) { p->signature[0] = 'x'; },
       {"not a package (no trailer signature"}},
      {[](RawPackage* p) { p->count = 0; },
       {"Archive contains no data (1004)"}},
      {[](RawPackage* p) {
         // \blocked exists as a nonempty folder before each run, so creating a file of that name
         // is refused with access denied.
         p->records[1].name = testing_support::Utf16Le(u"\\blocked");
       },
       {"\\blocked: Error creating output file! (1005); last error 5 "
        "(access denied)"}},
      {[](RawPackage* p) {
         // A ? in a name is refused by the device; the stub's code is 1009 and the tool adds the
         // reason.
         p->records[1].name = testing_support::Utf16Le(u"\\what?.txt");
       },
       {"\\what?.txt: Not enough space to extract! (1009)",
        "the device refuses this name"}},
      {[](RawPackage* p) {
         // One backslash and 270 letters make 271 characters, past the 260 the device allows.
         p->records[1].name =
             testing_support::Utf16Le(u"\\" + std::u16string(270, u'n'));
       },
       {"Not enough space to extract! (1009)",
        "the device refuses paths of 260 characters or more (this one has "
        "271)"}},
  };
  for (const Case& c : cases) {
    RawPackage p = Good();
    c.change(&p);
    // A fresh device folder for each case, with \blocked present as a folder holding another.
    const std::string root = dir_ + "/dev";
    fs::remove_all(root);
    fs::create_directories(root + "/blocked/inner");
    const std::string path = Put(p);
    ProcessResult r = Sfxpack({"extract", path, "-C", root});
    EXPECT_EQ(r.exit_code, 1) << c.words[0];
    // Every failure line starts with sfxpack and the package path.
    EXPECT_EQ(r.err.rfind("sfxpack: " + path + ": ", 0), 0u) << r.err;
    for (const std::string& w : c.words) {
      EXPECT_NE(r.err.find(w), std::string::npos) << w << "\n" << r.err;
    }
  }
}

TEST_F(VerifyExtractTest, ExtractMakesItsFolderOnlyForAPackage) {
  const std::string good = Put(Good());
  std::ofstream(dir_ + "/text.exe") << "not a package";
  EXPECT_EQ(
      Sfxpack({"extract", dir_ + "/text.exe", "-C", dir_ + "/a/b"}).exit_code,
      1);
  // The -C folder a/b is made only once the file reads as a package, so a must not exist.
  EXPECT_FALSE(fs::exists(dir_ + "/a"));
  // A folder that cannot be made is named with its cause.
  std::ofstream(dir_ + "/file") << "x";
  // file is a regular file, so file/sub cannot be made and the error names it with Not a
  // directory.
  ProcessResult r = Sfxpack({"extract", good, "-C", dir_ + "/file/sub"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(dir_ + "/file/sub: Not a directory"), std::string::npos)
      << r.err;
  // With a readable package both missing folder levels are made.
  ProcessResult ok = Sfxpack({"extract", good, "-C", dir_ + "/a/b"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(Read(dir_ + "/a/b/App/a.txt"), "alpha");
}

TEST_F(VerifyExtractTest, UsageAndHelp) {
  // A missing package or a missing -C value is a usage error, exit 2; help exits 0.
  EXPECT_EQ(Sfxpack({"verify"}).exit_code, 2);
  EXPECT_EQ(Sfxpack({"extract", "x.exe"}).exit_code, 2);
  EXPECT_EQ(Sfxpack({"extract", "-C"}).exit_code, 2);
  EXPECT_EQ(Sfxpack({"verify", "--help"}).exit_code, 0);
  EXPECT_EQ(Sfxpack({"extract", "--help"}).exit_code, 0);
  // A missing package is a failed operation, exit 1, and the message names the file.
  ProcessResult missing = Sfxpack({"extract", dir_ + "/none.exe", "-C", dir_});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("none.exe"), std::string::npos);
}

}  // namespace
