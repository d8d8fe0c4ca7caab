// sfxpack create and list, driven as a program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/json_lines.h"
#include "support/md5_text.h"
#include "support/temp_folder.h"
#include "support/trailer_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::RunProcess;

// Runs the sfxpack program as a child process and keeps every file a test makes inside the base
// fixture's temporary folder, which tests reach by bare name through Path.
class SfxpackTest : public testing_support::TempFolderTest {
 protected:
  // Passes the arguments after the tool's name; the result holds the exit code and both output
  // streams, which the tests compare whole or search.
  ProcessResult Sfxpack(std::vector<std::string> args) {
    return testing_support::RunTool("sfxpack", std::move(args));
  }
  // Reads a file of the temporary folder by its bare name, so a built package's bytes can be
  // searched for stored text.
  std::string Read(const std::string& name) const {
    return testing_support::FileText(Path(name));
  }
};

// The stub as delivered carries a template trailer: root \, one delete item and a single empty
// entry with an all-zero digest.
TEST_F(SfxpackTest, ListsTheDeliveredStub) {
  const std::string stub = testing_support::BinDir() + "/sfxstub.exe";
  // The entry holds no bytes, so its offset is where the stub's template trailer begins: the
  // stub's size less kStubTrailerBytes.
  const auto offset =
      std::to_string(fs::file_size(stub) - testing_support::kStubTrailerBytes);
  ProcessResult json = Sfxpack({"list", stub, "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  // Every device backslash shows doubled by JSON escaping; keys come in the order package, root,
  // delete, count, entries, and the object ends with one newline.
  EXPECT_EQ(json.out,
            "{\"package\": \"" + stub +
                "\", \"root\": \"\\\\\", \"delete\": "
                "[\"\\\\FlashDisk\\\\Setup\\\\template.dat\"], \"count\": 1, "
                "\"entries\": [{\"index\": 0, \"name\": \"\\\\dummy.txt\", "
                "\"size\": 0, \"offset\": " +
                offset +
                ", \"md5\": \"00000000000000000000000000000000\"}]}\n");
  // The text form is only searched for the entry's name and the install-order line, so the rest of
  // its layout may change without failing this test.
  ProcessResult text = Sfxpack({"list", stub});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("\\dummy.txt"), std::string::npos);
  EXPECT_NE(text.out.find("install order: 0\n"), std::string::npos);
}

TEST_F(SfxpackTest, CreateThenListRoundTrip) {
  Write("in/a.txt", "alpha");
  Write("in/tree/z.bin", std::string(3000, 'z'));
  Write("in/tree/b/c.txt", "c");
  Write("in/tree/b-a.txt", "ba");
  // Each source=destination pair maps a host path to a device path; the source ending in / packs
  // that folder's files under \App\. The second delete item is given in UTF-8.
  ProcessResult r = Sfxpack({"create", "-o", Path("p.exe"), "--delete",
                             "\\Old\\x.txt", "--delete", "\\Caf\xC3\xA9",
                             Path("in/a.txt") + "=\\Windows\\a.txt",
                             Path("in/tree/") + "=\\App\\"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ProcessResult list = Sfxpack({"list", Path("p.exe"), "--json"});
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // The first given is installed first, so it is the last record; a folder
  // gives its files in name order.
  const std::vector<std::pair<std::string, std::string>> install_order = {
      {"\\\\Windows\\\\a.txt", "alpha"},
      {"\\\\App\\\\b\\\\c.txt", "c"},
      {"\\\\App\\\\b-a.txt", "ba"},
      {"\\\\App\\\\z.bin", std::string(3000, 'z')},
  };
  // The stub sfxpack takes by default.
  const std::string stub = testing_support::ToolDir() + "/sfxstub.exe";
  // The first record's data begins where the stub's own trailer began, since create drops that
  // trailer; each later record's data follows the one before.
  size_t offset = fs::file_size(stub) - testing_support::kStubTrailerBytes;
  std::string entries;
  for (size_t i = 0; i < install_order.size(); ++i) {
    // Record i is install_order's entry counted from the end, so index 0 is z.bin; b\c.txt
    // precedes b-a.txt because folder b sorts before the name b-a.txt.
    const auto& [name, data] = install_order[install_order.size() - 1 - i];
    if (i) entries += ", ";
    entries += "{\"index\": " + std::to_string(i) + ", \"name\": \"" + name +
               "\", \"size\": " + std::to_string(data.size()) +
               ", \"offset\": " + std::to_string(offset) + ", \"md5\": \"" +
               testing_support::Md5Hex(data) + "\"}";
    // With S as the start, offsets run z.bin at S, b-a.txt at S+3000, c.txt at S+3002 and a.txt at
    // S+3003.
    offset += data.size();
  }
  // The delete items, stored in the package joined by |, come back from list as UTF-8, and count 4
  // matches the four entries.
  EXPECT_EQ(list.out,
            "{\"package\": \"" + Path("p.exe") +
                "\", \"root\": \"\\\\\", \"delete\": [\"\\\\Old\\\\x.txt\", "
                "\"\\\\Caf\xC3\xA9\"], \"count\": 4, \"entries\": [" +
                entries + "]}\n");
  // Windows-1252 in the file.
  EXPECT_NE(Read("p.exe").find("\\Old\\x.txt|\\Caf\xE9"), std::string::npos);
}

TEST_F(SfxpackTest, OutputIsReproducibleAndReplacesTheStubsTrailer) {
  Write("a.txt", "a");
  // The stub sfxpack takes by default.
  const std::string stub = testing_support::ToolDir() + "/sfxstub.exe";
  // Two runs differ only in the output's name and the third names the default stub outright;
  // identical bytes from all three mean the output depends on neither.
  const std::vector<std::vector<std::string>> runs = {
      {"-o", Path("1.exe")},
      {"-o", Path("2.exe")},
      {"--stub", stub, "-o", Path("3.exe")}};
  // Each row is taken by value, so putting create in front and the options and single input at the
  // end leaves runs unchanged.
  for (std::vector<std::string> args : runs) {
    args.insert(args.begin(), "create");
    // --no-digest stores no checksum, which list later shows as 32 zeros.
    args.insert(args.end(), {"--no-digest", Path("a.txt") + "=\\a.txt"});
    ASSERT_EQ(Sfxpack(args).exit_code, 0);
  }
  EXPECT_TRUE(Read("1.exe") == Read("2.exe"));
  EXPECT_TRUE(Read("1.exe") == Read("3.exe"));
  // The stub's template trailer is gone: image, one byte, a trailer of
  // one record named \a.txt.
  EXPECT_EQ(fs::file_size(Path("1.exe")),
            fs::file_size(stub) - testing_support::kStubTrailerBytes + 1 +
                (testing_support::kTrailerFixedBytes + 2 +
                 testing_support::kRecordFixedBytes + 12));
  ProcessResult list = Sfxpack({"list", Path("1.exe"), "--json"});
  EXPECT_NE(list.out.find("\"md5\": \"00000000000000000000000000000000\""),
            std::string::npos);
}

TEST_F(SfxpackTest, RefusesWhatCannotBeStored) {
  Write("a.txt", "a");
  const std::string a = Path("a.txt");
  // A 2 GiB file costs nothing when sparse.
  { std::ofstream(Path("big.bin")); }
  // 0x7FFFFFF0 is 16 bytes under 2^31, so the limit is checked just below the 2 GiB boundary
  // rather than only beyond it.
  fs::resize_file(Path("big.bin"), 0x7FFFFFF0);
  // A backslash and 1023 letters make 1024 characters, one more than the 1023 the message names;
  // it serves both as a destination and as --root.
  const std::string long_name = "\\" + std::string(1023, 'n');
  // Each case adds its arguments after create -o out.exe and names a piece standard error must
  // hold; the delete items break, in turn, the Windows-1252, | or NUL, and absolute-path rules.
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{a + "=Windows\\a.txt"}, "not absolute"},
      {{Path("none.txt") + "=\\a.txt"}, "No such file"},
      {{a + "=" + long_name}, "1023 characters"},
      {{"--delete", "\\\xD0\x96", a + "=\\a.txt"}, "Windows-1252"},
      {{"--delete", "\\a|\\b", a + "=\\a.txt"}, "| or NUL"},
      {{"--delete", "relative", a + "=\\a.txt"}, "not an absolute"},
      {{"--root", long_name, a + "=\\a.txt"}, "--root"},
      {{"--stub", Path("none.exe"), a + "=\\a.txt"}, "none.exe"},
      {{Path("big.bin") + "=\\big.bin"}, "2 GiB"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"create", "-o", Path("out.exe")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = Sfxpack(args);
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused create must leave no out.exe, so every case starts from the same empty spot.
    EXPECT_FALSE(fs::exists(Path("out.exe"))) << c.message;
  }
  // No temporary file is left behind either.
  size_t files = 0;
  // Only a.txt and big.bin may be present; any file left over from the nine refused runs would
  // raise the count above 2.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);
}

// Exit code 2 marks a usage error, kept apart from 1 for a failed operation; create with -o but no
// input is one too.
TEST_F(SfxpackTest, UsageErrorsAndHelp) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{},
                                             {"frobnicate"},
                                             {"create"},
                                             {"create", "-o"},
                                             {"create", "-o", Path("x.exe")},
                                             {"create", "--bogus"},
                                             {"list"},
                                             {"list", "a", "b"},
                                             {"list", "--bogus"}}) {
    EXPECT_EQ(Sfxpack(args).exit_code, 2) << (args.empty() ? "" : args[0]);
  }
  // Help, at top level or for a command, exits 0 and writes its usage text to standard output.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"create", "--help"}, {"list", "--help"}}) {
    ProcessResult r = Sfxpack(args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("usage: sfxpack"), std::string::npos);
  }
}

// A file that cannot be read as a package gets the same words from every
// command that reads one: the file's name and the cause, and with --json
// one object on standard output that says the same.
TEST_F(SfxpackTest, ReadFailuresNameTheFileAndTheCause) {
  // One record \x holding the byte x with its digest; every other package below copies it and
  // changes one field.
  testing_support::RawPackage good;
  good.Add(u"\\x", "x", u"9dd4e461268c8034f5c8564e155c67a6");
  testing_support::RawPackage empty = good;
  empty.count = 0;
  testing_support::RawPackage hostile = good;
  // 65536 records claimed, far more than the file's bytes can hold.
  hostile.count = 0x10000;
  testing_support::RawPackage unsigned_package = good;
  // The signature differs from the accepted one only in letter case, as the case's name says, and
  // must still be refused.
  unsigned_package.signature = testing_support::Utf16Le(u"!talvero_sfx!");
  // The good package's bytes; dropping the last 10 cuts its trailer short for the third case.
  const std::string whole = good.Build();
  fs::create_directories(Path("folder.exe"));
  struct Case {
    const char* what;
    std::string bytes;  // written to p.exe unless `path` is given
    std::string path;
    const char* code;
    const char* words;
  } cases[] = {
      {"signature in other case", unsigned_package.Build(), "", "not-a-package",
       "not a package (no trailer signature"},
      {"text file", "hello\n", "", "not-a-package",
       "not a package (no trailer signature)"},
      {"cut short", whole.substr(0, whole.size() - 10), "", "not-a-package",
       "no trailer signature"},
      {"no entries", empty.Build(), "", "no-data",
       "Archive contains no data (1004)"},
      {"count beyond the file", hostile.Build(), "", "damaged-trailer",
       "damaged package"},
      {"missing", "", Path("none.exe"), "not-found",
       "No such file or directory"},
      {"folder", "", Path("folder.exe"), "not-a-file", "a folder"},
  };
  for (const Case& c : cases) {
    // Cases without a path write their bytes to p.exe, replacing the previous case's file.
    const std::string path = c.path.empty() ? Path("p.exe") : c.path;
    if (c.path.empty()) Write("p.exe", c.bytes);
    const std::string err = "sfxpack: " + path + ": ";
    // All four commands that read a package must fail alike; extract needs -C and cat the name of
    // the entry to print.
    for (const char* command : {"list", "verify", "extract", "cat"}) {
      std::vector<std::string> args = {command, path};
      if (std::string(command) == "extract") {
        args.insert(args.end(), {"-C", Path("out")});
      }
      if (std::string(command) == "cat") args.push_back("\\x");
      ProcessResult r = Sfxpack(args);
      EXPECT_EQ(r.exit_code, 1) << c.what << " " << command;
      // rfind from position 0 matches only at the start, so the message must begin with sfxpack,
      // the path and a colon.
      EXPECT_EQ(r.err.rfind(err, 0), 0u) << c.what << " " << command << r.err;
      EXPECT_NE(r.err.find(c.words), std::string::npos)
          << c.what << " " << command << r.err;
      EXPECT_EQ(r.out, "") << c.what << " " << command;
    }
    // A failed extract must not make its -C folder.
    EXPECT_FALSE(fs::exists(Path("out"))) << c.what;
    for (const char* command : {"list", "verify"}) {
      ProcessResult r = Sfxpack({command, path, "--json"});
      EXPECT_EQ(r.exit_code, 1) << c.what << " " << command;
      // --json must print exactly one object, carrying the package path and an error with a code
      // and a message holding the same words as standard error.
      const auto objects = testing_support::ParseJsonLines(r.out);
      ASSERT_EQ(objects.size(), 1u) << c.what << " " << command << r.out;
      EXPECT_EQ(objects[0].Str("package"), path);
      EXPECT_EQ(objects[0]["error"].Str("code"), c.code) << c.what;
      EXPECT_NE(objects[0]["error"].Str("message").find(c.words),
                std::string::npos)
          << c.what << r.out;
    }
  }
  // Root reads any file, so only another user sees the refusal.
  if (::geteuid() != 0) {
    Write("locked.exe", whole);
    // With no permission bits the open fails for a non-root user, and standard error must hold
    // exactly the path and Permission denied.
    fs::permissions(Path("locked.exe"), fs::perms::none);
    ProcessResult r = Sfxpack({"list", Path("locked.exe"), "--json"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "sfxpack: " + Path("locked.exe") + ": Permission denied\n");
    EXPECT_EQ(testing_support::ParseJson(r.out)["error"].Str("code"),
              "permission-denied");
  }
  // A readable package gives both commands' objects the same first key.
  Write("p.exe", whole);
  // Success output also begins with the package key, so a reader finds the path first whichever
  // command ran.
  for (const char* command : {"list", "verify"}) {
    ProcessResult r = Sfxpack({command, Path("p.exe"), "--json"});
    EXPECT_EQ(r.exit_code, 0) << command << r.err;
    EXPECT_EQ(r.out.rfind("{\"package\": \"" + Path("p.exe") + "\"", 0), 0u)
        << r.out;
  }
}

}  // namespace
