// Deletions between versions, the guard on delete items, receipts, and the
// comparison of two packages' contents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sfxpack/package_diff.h"
#include "sfxpack/versions.h"

namespace {

using sfxpack::DangerousDeleteReason;
using sfxpack::DeletesForPrevious;
using Names = std::vector<std::u16string>;

// A name under \Temp holding the temporary-file marker, which InstalledFiles leaves out.
const std::u16string kTemp =
    u"\\Temp\\_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_x";

TEST(VersionsTest, InstalledFilesAreInInstallOrderWithoutTemporaryOnes) {
  // The records come last-installed first, so the result is reversed: {\c, marker, \b, \a} gives
  // {\a, \b, \c}.
  EXPECT_EQ(sfxpack::InstalledFiles({u"\\c", kTemp, u"\\b", u"\\a"}),
            (Names{u"\\a", u"\\b", u"\\c"}));
}

TEST(VersionsTest, DeletesForPrevious) {
  // previous holds one name list per earlier version, names the new version's files, given the
  // delete items already chosen; items, folders and file_or_folder are what DeletesForPrevious
  // must return.
  struct Case {
    const char* name;
    std::vector<Names> previous;
    Names names;
    Names given;
    Names items;
    Names folders;
    Names file_or_folder = {};
  };
  // Names are compared as the device reads them, ignoring letter case, trailing dots, . parts and
  // / against \; items keep the first spelling seen and the earlier versions' order.
  const Case cases[] = {
      {"a file the new version drops goes; one it keeps stays",
       {{u"\\App\\a.txt", u"\\App\\old.dll"}},
       {u"\\App\\a.txt"},
       {},
       {u"\\App\\old.dll"},
       {}},
      {"letter case alone changed: the same file",
       {{u"\\App\\Readme.TXT", u"\\app\\DATA\\x.bin"}},
       {u"\\APP\\readme.txt", u"\\App\\data\\X.BIN"},
       {},
       {},
       {}},
      {"names the device reads alike: trailing dots, . and /",
       {{u"\\App\\a.txt.", u"\\App\\.\\b.txt", u"/App/c.txt"}},
       {u"\\App\\a.txt", u"\\App\\b.txt", u"\\App\\c.txt"},
       {},
       {},
       {}},
      {"several versions: each file once, in their order",
       {{u"\\App\\one.dll", u"\\App\\both.dll"},
        {u"\\APP\\BOTH.DLL", u"\\App\\two.dll"}},
       {u"\\App\\new.dll"},
       {},
       {u"\\App\\one.dll", u"\\App\\both.dll", u"\\App\\two.dll"},
       {}},
      {"an item given already is not repeated",
       {{u"\\App\\x.txt", u"\\App\\y.txt"}},
       {},
       {u" \\app\\X.txt\n"},
       {u"\\App\\y.txt"},
       {}},
      {"a folder that became a file goes whole, its files with it",
       {{u"\\App\\a.txt", u"\\App\\Sub\\b.txt", u"\\App\\Sub\\Deep\\c.txt"}},
       {u"\\App\\a.txt", u"\\app\\SUB"},
       {},
       {u"\\App\\Sub"},
       {u"\\App\\Sub"}},
      {"a file of one version, a folder of another",
       {{u"\\App\\Data\\cfg.ini"}, {u"\\App\\data"}},
       {},
       {},
       {u"\\App\\Data\\cfg.ini", u"\\App\\data"},
       {},
       {u"\\App\\data"}},
      {"a file that became a folder goes as a file",
       {{u"\\App\\Sub"}},
       {u"\\App\\Sub\\b.txt"},
       {},
       {u"\\App\\Sub"},
       {}},
  };
  // folders lists the items that remove a whole folder because a new file took its name;
  // file_or_folder those that were a file in one earlier version and a folder in another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Given items match after spaces and newlines are trimmed, so " \app\X.txt\n" already covers
    // \App\x.txt.
    const auto out = DeletesForPrevious(c.previous, c.names, c.given);
    EXPECT_EQ(out.items, c.items);
    EXPECT_EQ(out.folders, c.folders);
    EXPECT_EQ(out.file_or_folder, c.file_or_folder);
  }
}

TEST(VersionsTest, DangerousDeleteItems) {
  struct Case {
    std::u16string item;
    const char* reason;  // a part of it; "" for none
  };
  const Case cases[] = {
      {u"\\", "root"},
      {u"  \\\t\n", "root"},
      {u"\\Windows", "\\Windows, a folder the device cannot lose"},
      {u"\\windows\\", "\\Windows,"},
      {u" \\WINDOWS\\ \n", "\\Windows,"},
      {u"/Windows", "\\Windows,"},
      {u"\\Windows.", "\\Windows,"},
      {u"\\Temp", "\\Temp,"},
      {u"\\My Documents\\", "\\My Documents,"},
      {u"\\program files", "\\Program Files,"},
      {u"\\Application", "\\Application,"},
      {u"\\Storage Card", "\\Storage Card,"},
      {u"\\flashdisk", "\\FlashDisk,"},
      {u"\\Windows\\x.txt", ""},
      {u"\\Program Files\\App", ""},
      {u"\\Windows2", ""},
      {u"\\Temp\\*.log", "wildcard"},
      {u"\\App\\file?.txt", "wildcard"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    // Narrows each UTF-16 unit to a byte for the trace, which prints these ASCII items as written.
    SCOPED_TRACE(std::string(c.item.begin(), c.item.end()));
    const std::string reason = DangerousDeleteReason(c.item);
    // An empty expected reason means the item must pass.
    if (*c.reason == '\0') {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

TEST(VersionsTest, ReceiptsRoundTripAndRefuseWhatIsNoPath) {
  const Names paths = {u"\\App\\caf\u00e9.txt", u"\\My Documents\\a b.txt",
                       u"\\App\\receipt.txt"};
  const std::string text = sfxpack::ReceiptText(paths);
  // Each path becomes UTF-8 followed by CRLF, the last line included; the accented letter is
  // written as two UTF-8 bytes.
  EXPECT_EQ(text,
            "\\App\\caf\xC3\xA9.txt\r\n\\My Documents\\a b.txt\r\n"
            "\\App\\receipt.txt\r\n");
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    Names paths;
  };
  // Reading skips a leading byte-order mark and blank lines and accepts LF alone or a missing
  // final newline; a relative path or bytes that are not UTF-8 fail the whole receipt.
  const Case cases[] = {
      {"as written", text, true, paths},
      {"with a byte-order mark", "\xEF\xBB\xBF\\a\r\n", true, {u"\\a"}},
      {"LF alone, no end, blank lines", "\\a\n\n\\b", true, {u"\\a", u"\\b"}},
      {"a relative line", "\\a\r\nb.txt\r\n", false, {}},
      {"not UTF-8", "\\a\r\n\\b\xFF\r\n", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Names parsed;
    std::string error;
    EXPECT_EQ(sfxpack::ParseReceipt(c.text, &parsed, &error), c.ok) << error;
    if (c.ok) {
      EXPECT_EQ(parsed, c.paths);
    } else {
      // Each failing case puts its fault on the second line, and the error must name that line.
      EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
  }
}

TEST(PackageDiffTest, TellsWhatInstallsDifferently) {
  using sfxpack::PackageContents;
  using sfxpack::PackedFile;
  // Root \, one delete item, two files given as name, size and digest, and the stub's digest.
  const PackageContents base = {
      u"\\",
      {u"\\Old\\x"},
      {{u"\\App\\a", 1, u"aa"}, {u"\\App\\b", 2, u"bb"}},
      "stub1"};
  struct Case {
    const char* name;
    void (*change)(PackageContents*);
    size_t added, removed, changed, renamed;
    // The counts are the expected sizes of DiffPackages' lists; the flags say whether order,
    // deletes, root and stub differ and whether Same holds.
    bool order, deletes, root, stub, same;
  };
  // A new stub is reported yet Same still holds; a name changing only in letter case counts as
  // renamed, not added and removed; swapping the two files changes only the order.
  const Case cases[] = {
      {"identical", [](PackageContents*) {}, 0, 0, 0, 0, false, false, false,
       false, true},
      {"another stub does not count",
       [](PackageContents* p) { p->stub_md5 = "stub2"; }, 0, 0, 0, 0, false,
       false, false, true, true},
      {"added and removed",
       [](PackageContents* p) { p->files[1].name = u"\\App\\c"; }, 1, 1, 0, 0,
       false, false, false, false, false},
      {"changed digest", [](PackageContents* p) { p->files[0].md5 = u"zz"; }, 0,
       0, 1, 0, false, false, false, false, false},
      {"changed size", [](PackageContents* p) { p->files[0].size = 9; }, 0, 0,
       1, 0, false, false, false, false, false},
      {"letter case alone",
       [](PackageContents* p) { p->files[0].name = u"\\APP\\A"; }, 0, 0, 0, 1,
       false, false, false, false, false},
      {"order", [](PackageContents* p) { std::swap(p->files[0], p->files[1]); },
       0, 0, 0, 0, true, false, false, false, false},
      {"delete list", [](PackageContents* p) { p->deletes.clear(); }, 0, 0, 0,
       0, false, true, false, false, false},
      {"root", [](PackageContents* p) { p->root = u"\\App"; }, 0, 0, 0, 0,
       false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageContents after = base;
    c.change(&after);
    const auto d = sfxpack::DiffPackages(base, after);
    EXPECT_EQ(d.added.size(), c.added);
    EXPECT_EQ(d.removed.size(), c.removed);
    EXPECT_EQ(d.changed.size(), c.changed);
    EXPECT_EQ(d.renamed.size(), c.renamed);
    // order_before is nonempty only when the install order changes.
    EXPECT_EQ(!d.order_before.empty(), c.order);
    EXPECT_EQ(d.deletes_differ, c.deletes);
    EXPECT_EQ(d.root_differs, c.root);
    EXPECT_EQ(d.stub_differs, c.stub);
    EXPECT_EQ(d.Same(), c.same);
  }
}

}  // namespace
