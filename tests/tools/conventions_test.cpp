// sfxpack as people and scripts use it: each case a command line, the exit
// status it must give, and words its output must hold.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/json_lines.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;

// Each test starts from good.exe, which holds \App\a.txt ("alpha", 5 bytes) and \App\b.bin (3 MiB
// of 'b'), packed in that argument order.
class ConventionsTest : public testing_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Write("in/a.txt", "alpha");
    // 3 << 20 is 3145728 bytes, which list --human shows as 3.0 MiB.
    Write("in/b.bin", std::string(3 << 20, 'b'));
    ASSERT_EQ(Sfxpack({"create", "-o", Path("good.exe"),
                       Path("in/a.txt") + "=\\App\\a.txt",
                       Path("in/b.bin") + "=\\App\\b.bin"})
                  .exit_code,
              0);
  }
  // Runs the sfxpack found in ToolDir, with the inherited environment only.
  ProcessResult Sfxpack(std::vector<std::string> args) {
    return testing_support::RunTool("sfxpack", std::move(args));
  }

  // One command line and what it must give. Each word is matched as a substring anywhere in its
  // stream, so a word can be a fragment or a whole message.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> out;  // words on standard output
    std::vector<std::string> err;  // words on standard error
    // Defaulted, so most cases give only the first four fields.
    std::vector<std::string> not_out = {};
  };
  // `program`: a copy of sfxpack elsewhere, for where it looks for stubs.
  void Check(const std::vector<Case>& cases, const std::string& program = "") {
    // All checks are EXPECTs, so every case runs even after a failure, and each message names the
    // command line that failed.
    for (const Case& c : cases) {
      std::string line;
      for (const auto& a : c.args) line += a + " ";
      // With `program` set, its path is argv[0] and RunProcess runs it directly instead of the one
      // in ToolDir.
      std::vector<std::string> argv{program};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      ProcessResult r =
          program.empty() ? Sfxpack(c.args) : testing_support::RunProcess(argv);
      EXPECT_EQ(r.exit_code, c.exit_code) << line << "\n" << r.out << r.err;
      for (const auto& w : c.out) {
        EXPECT_NE(r.out.find(w), std::string::npos) << line << w << "\n"
                                                    << r.out;
      }
      for (const auto& w : c.err) {
        EXPECT_NE(r.err.find(w), std::string::npos) << line << w << "\n"
                                                    << r.err;
      }
      // not_out checks only standard output.
      for (const auto& w : c.not_out) {
        EXPECT_EQ(r.out.find(w), std::string::npos) << line << w << "\n"
                                                    << r.out;
      }
    }
  }
};

// Help and version exit with 0, and usage errors exit with 2.
TEST_F(ConventionsTest, VersionHelpAndShortUsageErrors) {
  Check({
      {{"--version"}, 0, {"sfxpack "}, {}},
      {{"--help"}, 0, {"cat ", "--version"}, {}},
      {{"cat", "--help"}, 0, {"usage: sfxpack cat PACKAGE NAME"}, {}},
      {{"list", "--help"}, 0, {"--human", "\"error\""}, {}},
      {{"create", "--help"}, 0, {"--manifest FILE", "--quiet"}, {}},
      // A usage error is one line and a pointer, not the whole help.
      {{"extract", Path("good.exe")},
       2,
       {},
       {"sfxpack extract: no folder to install into (-C DIR)\n"
        "(see sfxpack extract --help)\n"}},
      {{"cat", Path("good.exe")}, 2, {}, {"needs PACKAGE NAME"}},
      {{"list", Path("good.exe"), "--json", "--human"}, 2, {}, {"not both"}},
      {{"frobnicate"}, 2, {}, {"unknown command 'frobnicate'"}},
  });
  // Exactly the usage error: the help's option lines stay out of it.
  ProcessResult r = Sfxpack({"extract", Path("good.exe")});
  // The usage error must not include an option line that appears only in the help.
  EXPECT_EQ(r.err.find("--apply-deletes"), std::string::npos) << r.err;
}

TEST_F(ConventionsTest, ListHumanVerifyCountsAndQuiet) {
  // twins.exe stores one file under three names: two differ only in letter case, and one is a
  // backslash plus 260 letters. The allow flags let it pack so that verify can then report it.
  Write("twins/A.txt", "1");
  ASSERT_EQ(Sfxpack({"create", "-q", "-o", Path("twins.exe"),
                     "--allow-dangerous-deletes", "--allow-errors", "--delete",
                     "\\Old\\*.tmp", Path("twins/A.txt") + "=\\A.txt",
                     Path("twins/A.txt") + "=\\a.TXT",
                     Path("twins/A.txt") + "=\\" + std::string(260, 'n')})
                .exit_code,
            0);
  // Plain list shows raw byte counts and no total, --quiet drops the summary, and verify exits
  // with 1 when it counts errors. In the quiet line, the long name, given last, is record 0 and is
  // installed 3rd of 3.
  Check({
      {{"list", Path("good.exe"), "--human"},
       0,
       {"5 B", "3.0 MiB", "total:    2 entries, 3.0 MiB"},
       {}},
      {{"list", Path("good.exe")}, 0, {"3145728"}, {}, {"MiB", "total"}},
      {{"list", Path("good.exe"), "--quiet"}, 0, {}, {}, {"entries"}},
      {{"verify", Path("good.exe")},
       0,
       {"2 entries: 2 verified, 0 not verified, 0 failed; 0 errors, 0 "
        "warnings"},
       {}},
      {{"verify", Path("twins.exe")},
       1,
       {"3 entries: 3 verified, 0 not verified, 0 failed; 2 errors, 1 "
        "warning",
        "MAX_PATH", "letter case", "wildcard"},
       {}},
      {{"verify", Path("twins.exe"), "--quiet"},
       1,
       {"error: record 0 (installed 3rd of 3) \\nnnn"},
       {},
       {"warning", "verified"}},
      {{"verify", Path("twins.exe"), "--json"},
       1,
       {"\"errors\": 2, \"warnings\": 1"},
       {}},
  });
}

TEST_F(ConventionsTest, CatWritesOneEntryOnlyWhenItMatchesItsDigest) {
  // Names are looked up without regard to letter case.
  ProcessResult a = Sfxpack({"cat", Path("good.exe"), "\\app\\A.TXT"});
  EXPECT_EQ(a.exit_code, 0) << a.err;
  EXPECT_EQ(a.out, "alpha");
  // A forward slash is accepted as the separator.
  ProcessResult b = Sfxpack({"cat", Path("good.exe"), "/App/b.bin"});
  EXPECT_EQ(b.exit_code, 0) << b.err;
  // Compared with EXPECT_TRUE so that a failure does not print 3 MiB of text.
  EXPECT_TRUE(b.out == std::string(3 << 20, 'b'));

  // Damage the data of \App\a.txt (the last data written) in place.
  std::string bytes = testing_support::FileText(Path("good.exe"));
  // Changes one byte of the stored "alpha", so its digest no longer matches.
  const size_t at = bytes.find("alpha");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'A';
  Write("bad.exe", bytes);
  Write("in/z.txt", "zero");
  // A package without a digest: cat writes the data but warns that it is not verified, and -q
  // silences that warning.
  ASSERT_EQ(Sfxpack({"create", "--no-digest", "-o", Path("zero.exe"),
                     Path("in/z.txt") + "=\\z.txt"})
                .exit_code,
            0);
  // The "lpha" in not_out shows that none of the damaged "Alpha" reached standard output before
  // the mismatch was found.
  Check({
      {{"cat", Path("bad.exe"), "\\App\\a.txt"},
       1,
       {},
       {Path("bad.exe") + ": \\App\\a.txt: data does not match its digest",
        "nothing written"},
       {"lpha"}},
      {{"cat", Path("good.exe"), "\\App\\none.txt"},
       1,
       {},
       {"\\App\\none.txt: no such entry"}},
      {{"cat", Path("zero.exe"), "\\z.txt"}, 0, {"zero"}, {"not verified"}},
  });
  ProcessResult quiet = Sfxpack({"cat", "-q", Path("zero.exe"), "\\z.txt"});
  EXPECT_EQ(quiet.err, "");
}

// Both a real package and a plain file are refused as --stub, with exit 1.
TEST_F(ConventionsTest, CreateRefusesWhatIsNotAStub) {
  Check({
      {{"create", "-o", Path("p.exe"), "--stub", Path("good.exe"),
        Path("in/a.txt") + "=\\a.txt"},
       1,
       {},
       {Path("good.exe") + ": a package, not a stub", "leave out --stub"}},
      {{"create", "-o", Path("p.exe"), "--stub", Path("in/a.txt"),
        Path("in/a.txt") + "=\\a.txt"},
       1,
       {},
       {Path("in/a.txt") + ": not a stub", "template trailer"}},
  });
  // Neither refused command leaves an output file.
  EXPECT_FALSE(fs::exists(Path("p.exe")));
  // The delivered stub, and a package of only an empty file, are stubs.
  Write("in/empty.txt", "");
  ASSERT_EQ(Sfxpack({"create", "-o", Path("empty.exe"),
                     Path("in/empty.txt") + "=\\e.txt"})
                .exit_code,
            0);
  // Both the delivered stub and a package holding one empty file are accepted as --stub.
  Check({
      {{"create", "-o", Path("p.exe"), "--stub",
        testing_support::BinDir() + "/sfxstub.exe",
        Path("in/a.txt") + "=\\a.txt"},
       0,
       {},
       {}},
      {{"create", "-o", Path("q.exe"), "--stub", Path("empty.exe"),
        Path("in/a.txt") + "=\\a.txt"},
       0,
       {},
       {}},
  });
}

// Installed, sfxpack finds each target's stub in its own folder under
// ../lib/selfextract; one beside sfxpack (a build tree) is the device's.
TEST_F(ConventionsTest, TargetPicksTheInstalledStub) {
  // Copies sfxpack into a fake install tree: usr/bin/sfxpack, with a stub per target under
  // usr/lib/selfextract.
  const std::string stub = testing_support::BinDir() + "/sfxstub.exe";
  const std::string bin = Path("usr/bin/sfxpack");
  const std::string lib = Path("usr/lib/selfextract/");
  fs::create_directories(Path("usr/bin"));
  fs::copy_file(testing_support::ToolDir() + "/sfxpack", bin);
  fs::create_directories(lib + "device");
  fs::copy_file(stub, lib + "device/sfxstub.exe");
  // A stand-in that is no stub shows which file was read.
  Write("usr/lib/selfextract/windows-x64/sfxstub.exe", "not a stub");
  const std::string a = Path("in/a.txt") + "=\\a.txt";
  const std::string out = Path("p.exe");
  // With no --target, and with --target device, the real device stub is used. An unknown target,
  // or --stub together with --target, is a usage error with exit 2.
  Check({{{"create", "-o", out, a}, 0, {}, {}},
         {{"create", "-o", out, "--target", "device", a}, 0, {}, {}},
         {{"create", "-o", out, "--target=windows-x64", a},
          1,
          {},
          {lib + "windows-x64/sfxstub.exe: not a stub"}},
         {{"create", "-o", out, "--target", "windows-x86", a},
          1,
          {},
          {"no windows-x86 stub: " + lib + "windows-x86/sfxstub.exe",
           "--stub names any other"}},
         {{"remover", Path("good.exe"), "-o", out, "--target", "windows-x64"},
          1,
          {},
          {lib + "windows-x64/sfxstub.exe: not a stub"}},
         {{"create", "-o", out, "--target", "arm", a},
          2,
          {},
          {"unknown --target arm (one of device, windows-x64, windows-x86)"}},
         {{"remover", Path("good.exe"), "-o", out, "--stub", stub, "--target",
           "device"},
          2,
          {},
          {"give one"}}},
        bin);
  // A stub beside sfxpack is the device's, ahead of the installed one.
  Write("usr/bin/sfxstub.exe", "not a stub either");
  // Once a file sits beside sfxpack, the default target reads it instead of lib/device. The
  // missing windows-x86 stub is still reported.
  Check({{{"create", "-o", out, a},
          1,
          {},
          {Path("usr/bin/sfxstub.exe") + ": not a stub"}},
         {{"create", "-o", out, "--target", "windows-x86", a},
          1,
          {},
          {"no windows-x86 stub"}}},
        bin);
}

// Each case still packs and only warns, except the wildcard delete and the empty folder, which
// exit with 1.
TEST_F(ConventionsTest, CreateWarnsAboutWhatVerifyWouldFlag) {
  const std::string a = Path("in/a.txt");
  fs::create_directories(Path("tree/real"));
  Write("tree/real/f.txt", "f");
  fs::create_symlink(Path("nowhere"), Path("tree/dangling"));
  fs::create_directory_symlink(Path("tree/real"), Path("tree/linked"));
  ASSERT_EQ(::mkfifo(Path("tree/pipe").c_str(), 0644), 0);
  // emptydir holds only a subfolder, so there are no regular files to pack.
  fs::create_directories(Path("emptydir/sub"));
  Check({
      {{"create", "-o", Path("p.exe"), a + "=\\A.txt", a + "=\\a.txt"},
       0,
       {},
       {"sfxpack create: warning: '\\A.txt' names the same file as "
        "'\\a.txt' (letter case aside); '\\a.txt', installed later, is the "
        "one that stays"}},
      {{"create", "-o", Path("p.exe"), a + "=\\x\\..\\a.txt"},
       0,
       {},
       {"'\\x\\..\\a.txt' has a . or .. component: it is installed as "
        "'\\a.txt'"}},
      {{"create", "-o", Path("p.exe"), a + "=\\App.\\a.txt ",
        a + "=\\app\\A.TXT"},
       0,
       {},
       {"'\\App.\\a.txt ' ends a name in a dot or a space, which the device "
        "drops: it is installed as '\\App\\a.txt'",
        "'\\App.\\a.txt ' names the same file as '\\app\\A.TXT' "
        "(as the device reads names)"}},
      {{"create", "-o", Path("p.exe"), "--delete", "\\Temp\\*.log",
        a + "=\\a.txt"},
       1,
       {},
       {"delete item '\\Temp\\*.log' is written as a wildcard",
        "--allow-dangerous-deletes"}},
      {{"create", "-o", Path("p.exe"), Path("tree/") + "=\\T\\"},
       0,
       {},
       {"skipped " + Path("tree/dangling") + ": a dangling link",
        "skipped " + Path("tree/linked") + ": a link to a folder",
        "skipped " + Path("tree/pipe") + ": a FIFO"}},
      {{"create", "-o", Path("p.exe"), Path("emptydir/") + "=\\E\\"},
       1,
       {},
       {"no files to pack: " + Path("emptydir/") + " holds no regular files"}},
  });
  // --quiet silences the letter-case warning as well, and the pack still succeeds.
  ProcessResult quiet = Sfxpack({"create", "--quiet", "-o", Path("p.exe"),
                                 a + "=\\A.txt", a + "=\\a.txt"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(ConventionsTest, CreateRefusesWhatVerifyCallsAnError) {
  const std::string a = Path("in/a.txt");
  // A manifest that maps a.txt; it is later named as its own output.
  Write("m.txt", a + "\t\\m.txt\n");
  // A hard link, so the output clash is caught by file identity, not by path text.
  ASSERT_EQ(::link(a.c_str(), Path("linked.txt").c_str()), 0);
  const std::string stub = testing_support::ToolDir() + "/sfxstub.exe";
  // A backslash plus 259 letters is 260 characters, which reaches MAX_PATH. Without
  // --allow-errors, the package is not written.
  Check({
      {{"create", "-o", Path("p.exe"), a + "=\\" + std::string(259, 'n')},
       1,
       {},
       {"sfxpack create: error: '\\nnn", "reaches MAX_PATH",
        Path("p.exe") + ": not written", "--allow-errors"}},
      {{"create", "-o", Path("p.exe"), a + "=\\x\ny.txt"},
       1,
       {},
       {"error: '\\x\ny.txt' is not a name the device can create"}},
      // The output may be none of what is read, under any name.
      {{"create", "-o", a, a + "=\\a.txt"},
       1,
       {},
       {a + ": not written: it is the input " + a}},
      {{"create", "-o", Path("linked.txt"), a + "=\\a.txt"},
       1,
       {},
       {"it is the input " + a}},
      {{"create", "-o", Path("m.txt"), "--manifest", Path("m.txt")},
       1,
       {},
       {"it is the input " + Path("m.txt")}},
      {{"create", "-o", Path("good.exe"), "--previous", Path("good.exe"),
        a + "=\\a.txt"},
       1,
       {},
       {"it is the input " + Path("good.exe")}},
      {{"create", "-o", Path("good.exe"), "--stub", Path("good.exe"),
        a + "=\\a.txt"},
       1,
       {},
       {Path("good.exe")}},
      {{"remover", Path("good.exe"), "-o", Path("good.exe")},
       1,
       {},
       {"it is the input " + Path("good.exe")}},
  });
  // After the refusals, no p.exe exists, a.txt is unchanged, and good.exe still verifies: no input
  // was overwritten.
  EXPECT_FALSE(fs::exists(Path("p.exe")));
  EXPECT_EQ(testing_support::FileText(a), "alpha");
  EXPECT_EQ(Sfxpack({"verify", Path("good.exe")}).exit_code, 0);
  // Packed on purpose, the error is still said, and verify finds it.
  Check({
      {{"create", "--allow-errors", "-o", Path("p.exe"),
        a + "=\\" + std::string(259, 'n')},
       0,
       {},
       {"error, packed anyway: '\\nnn"}},
      {{"verify", Path("p.exe")}, 1, {"MAX_PATH"}, {}},
  });
}

// Options take --name=value, and -- ends the options. Each command is exercised this way, and
// extract's --directory installs into x/.
TEST_F(ConventionsTest, OptionsTakeEqualsEndAtDoubleDashAndWriteToStdout) {
  const std::string a = Path("in/a.txt");
  Check({
      {{"create", "--output=" + Path("eq.exe"), "--root=\\R", "--delete=\\Old",
        "--", a + "=\\App\\a.txt"},
       0,
       {},
       {}},
      {{"list", "--", Path("eq.exe")}, 0, {"root:     \\R", "  \\Old\n"}, {}},
      {{"verify", "--json", "--", Path("eq.exe")}, 0, {"\"ok\": true"}, {}},
      {{"cat", "--", Path("eq.exe"), "\\App\\a.txt"}, 0, {"alpha"}, {}},
      {{"diff", "--", Path("eq.exe"), Path("eq.exe")}, 0, {}, {}},
      {{"extract", "--directory=" + Path("x"), "-q", "--", Path("eq.exe")},
       0,
       {},
       {}},
      {{"remover", "--output=" + Path("r.exe"), "--", Path("eq.exe")},
       0,
       {},
       {}},
      // After --, what looks like an option is an entry.
      {{"create", "-o", Path("dash.exe"), "--", "--root=x"},
       1,
       {},
       {"sfxpack: --root: No such file"}},
      // A flag takes no value.
      {{"list", "--json=yes", Path("eq.exe")},
       2,
       {},
       {"unknown option --json=yes"}},
      {{"list", "--help"},
       0,
       {"-q, --quiet", "record 0 is installed last"},
       {}},
      {{"cat", "--help"}, 0, {"-q, --quiet", "--  "}, {}},
      {{"create", "--help"},
       0,
       {"--allow-errors", "by its absolute device path", "- for"},
       {}},
  });
  // extract wrote the entry under the folder given by --directory.
  EXPECT_EQ(testing_support::FileText(Path("x/App/a.txt")), "alpha");
  // Standard output gets the very bytes a file would, and nothing else.
  ProcessResult piped = Sfxpack({"create", "-o", "-", a + "=\\App\\a.txt",
                                 Path("in/b.bin") + "=\\App\\b.bin"});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  // The same inputs as SetUp's good.exe must give the same bytes on standard output, so packing is
  // reproducible.
  EXPECT_TRUE(piped.out == testing_support::FileText(Path("good.exe")));
  ProcessResult remover = Sfxpack({"remover", Path("good.exe"), "-o", "-"});
  EXPECT_EQ(remover.exit_code, 0) << remover.err;
  ASSERT_EQ(
      Sfxpack({"remover", Path("good.exe"), "-o", Path("r2.exe")}).exit_code,
      0);
  // remover to standard output must equal remover to a file.
  EXPECT_TRUE(remover.out == testing_support::FileText(Path("r2.exe")));
}

// The manifest covers a byte order mark, blank lines, comments (indented ones too), a CRLF line,
// host paths relative to the manifest's own folder, one absolute host path, a folder entry and a
// delete line.
TEST_F(ConventionsTest, AManifestListsEntriesDeletesAndComments) {
  Write("m/files/one.txt", "one");
  Write("m/tree/x/y.txt", "y");
  Write("m/list.txt",
        "\xEF\xBB\xBF# the release\n"
        "\n"
        "files/one.txt\t\\App\\one.txt\r\n"
        "tree/\t\\App\\tree\\\n"
        "   # indented comment\n"
        "delete\t\\App\\old.dll\n" +
            Path("in/a.txt") + "\t\\App\\a.txt\n");
  ProcessResult r = Sfxpack(
      {"create", "-o", Path("m.exe"), "--manifest", Path("m/list.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ProcessResult list = Sfxpack({"list", Path("m.exe"), "--json"});
  const auto json = testing_support::ParseJson(list.out);
  // Installed in the order listed: the first line is the last record.
  std::vector<std::string> names;
  // Entries are listed by record order, so the manifest's last line, a.txt, comes first.
  for (const auto& e : json["entries"].items) names.push_back(e.Str("name"));
  EXPECT_EQ(names,
            (std::vector<std::string>{"\\App\\a.txt", "\\App\\tree\\x\\y.txt",
                                      "\\App\\one.txt"}));
  ASSERT_EQ(json["delete"].items.size(), 1u);
  EXPECT_EQ(json["delete"].items[0].string, "\\App\\old.dll");

  // Each bad manifest must exit with 1 and report file:line. Line numbers count blank and comment
  // lines too.
  const std::string m = Path("m/bad.txt");
  struct {
    std::string text;
    std::string err;
  } bad[] = {
      {"files/one.txt \\App\\one.txt\n", m + ":1: expected HOSTPATH<TAB>"},
      {"# ok\nfiles/one.txt\t\\a\tb\n", m + ":2: expected"},
      {"\n\nfiles/none.txt\t\\a.txt\n",
       m + ":3: " + Path("m/files/none.txt") + ": No such file"},
      {"files/one.txt\tApp\\one.txt\n", m + ":1: device path 'App\\one.txt'"},
      {"files/one.txt\t\\a.txt\ndelete\trelative\n",
       m + ":2: delete item 'relative'"},
      {"files/one.txt\t\n", m + ":1: nothing after the tab"},
  };
  // The same bad.txt is rewritten for each case.
  for (const auto& c : bad) {
    Write("m/bad.txt", c.text);
    ProcessResult e =
        Sfxpack({"create", "-o", Path("bad.exe"), "--manifest", m});
    EXPECT_EQ(e.exit_code, 1) << c.text;
    EXPECT_NE(e.err.find(c.err), std::string::npos) << c.err << "\n" << e.err;
  }
  ProcessResult missing =
      Sfxpack({"create", "-o", Path("bad.exe"), "--manifest", Path("none")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find(Path("none") + ": No such file"),
            std::string::npos);
  // None of the failed manifests left bad.exe behind.
  EXPECT_FALSE(fs::exists(Path("bad.exe")));
}

// 3000 entries, each file holding its own index as text, so cat of the last one reads "2999".
TEST_F(ConventionsTest, AManifestOfThousandsOfEntries) {
  std::string manifest;
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    Write("many/" + name, std::to_string(i));
    manifest += "many/" + name + "\t\\Data\\" + name + "\n";
  }
  Write("many.txt", manifest);
  ProcessResult r = Sfxpack(
      {"create", "-o", Path("many.exe"), "--manifest", Path("many.txt")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ProcessResult verify = Sfxpack({"verify", Path("many.exe"), "--json"});
  EXPECT_EQ(verify.exit_code, 0);
  const auto json = testing_support::ParseJson(verify.out);
  EXPECT_EQ(json["summary"].Num("verified"), count);
  ProcessResult one = Sfxpack({"cat", Path("many.exe"), "\\Data\\f2999.txt"});
  EXPECT_EQ(one.out, "2999");
  ProcessResult list = Sfxpack({"list", Path("many.exe")});
  // Install order runs from the last record index down to 0.
  EXPECT_NE(list.out.find("install order: 2999 down to 0\n"),
            std::string::npos);
}

}  // namespace

// Covers diff, remover, --previous and --receipt. Exit codes are 0 for same or success, 1 for a
// difference or refusal, and 2 for usage or an unreadable package.
TEST_F(ConventionsTest, VersionsCommandsAsScriptsUseThem) {
  Write("v2/a.txt", "alpha 2");
  // A file name with characters that the expected message says Windows-1252 cannot hold; it
  // becomes a delete item through --previous.
  Write(
      "wide/"
      "\xE6\x97\xA5.txt",
      "wide");
  // The second line of relative.txt has no leading backslash, so it is the one reported.
  Write("receipts/relative.txt", "\\App\\a.txt\r\nApp\\b.bin\r\n");
  Write("receipts/good.txt", "\\App\\a.txt\r\n\\App\\b.bin\r\n");
  ASSERT_EQ(Sfxpack({"create", "-o", Path("v2.exe"),
                     Path("v2/a.txt") + "=\\App\\a.txt"})
                .exit_code,
            0);
  ASSERT_EQ(
      Sfxpack({"create", "-o", Path("wide.exe"), Path("wide/") + "=\\App\\"})
          .exit_code,
      0);
  // v2's a.txt mapped to \App\a.txt, the argument used by the create cases below.
  const std::string a = Path("v2/a.txt") + "=\\App\\a.txt";
  // diff of good.exe against v2.exe shows b.bin removed and a.txt changed. --previous good.exe
  // turns \App\b.bin, which v3 no longer holds, into a delete item. A root-folder delete is
  // refused unless allowed, and verify still reports it.
  Check({
      {{"diff", "--help"}, 0, {"usage: sfxpack diff OLD NEW", "cmp"}, {}},
      {{"diff", Path("good.exe"), Path("good.exe")}, 0, {}, {}, {"+", "-"}},
      {{"diff", Path("good.exe"), Path("v2.exe")},
       1,
       {"- \\App\\b.bin\n", "~ \\App\\a.txt: 5 bytes"},
       {}},
      {{"diff", Path("good.exe"), Path("v2.exe"), "--json"},
       1,
       {"\"same\": false", "\"removed\": [{\"name\": \"\\\\App\\\\b.bin\""},
       {}},
      {{"diff", Path("good.exe"), Path("nothing.exe")},
       2,
       {},
       {Path("nothing.exe") + ": "}},
      {{"diff", Path("good.exe")}, 2, {}, {"two packages"}},
      {{"remover", "--help"}, 0, {"usage: sfxpack remover OLD -o OUT"}, {}},
      {{"remover", Path("good.exe")}, 2, {}, {"-o OUT"}},
      {{"remover", Path("good.exe"), "--receipt", Path("receipts/good.txt"),
        "-o", Path("r.exe")},
       2,
       {},
       {"either"}},
      {{"remover", "--receipt", Path("receipts/relative.txt"), "-o",
        Path("r.exe")},
       1,
       {},
       {Path("receipts/relative.txt") + ": line 2"}},
      {{"remover", "--receipt", Path("receipts/good.txt"), "-o", Path("r.exe")},
       0,
       {},
       {}},
      {{"list", Path("r.exe")},
       0,
       {"  \\App\\a.txt\n  \\App\\b.bin\n", "entries:  1"},
       {}},
      {{"create", "-o", Path("v3.exe"), "--previous", Path("nothing.exe"), a},
       1,
       {},
       {Path("nothing.exe") + ": "}},
      {{"create", "-o", Path("v3.exe"), "--previous", Path("wide.exe"), a},
       1,
       {},
       {"--previous: delete item '\\App\\\xE6\x97\xA5.txt' has characters "
        "that Windows-1252 cannot hold"}},
      {{"create", "-o", Path("v3.exe"), "--receipt", "\\APP\\A.TXT", a},
       1,
       {},
       {"--receipt: \\APP\\A.TXT is an entry of the package already"}},
      {{"create", "-o", Path("v3.exe"), "--previous", Path("good.exe"),
        "--delete", "\\Old", a},
       0,
       {},
       {}},
      {{"list", Path("v3.exe")}, 0, {"  \\Old\n  \\App\\b.bin\n"}, {}},
      {{"create", "-o", Path("v3.exe"), "--delete", "\\", a},
       1,
       {},
       {"delete item '\\' names the device's root folder"}},
      {{"create", "-o", Path("v3.exe"), "--allow-dangerous-deletes", "--delete",
        "\\", a},
       0,
       {},
       {}},
      {{"verify", Path("v3.exe")}, 1, {"root folder"}, {}},
  });
}
