// sfxpack list: the directory of a package as the stub's reader sees it.
#include <cstdio>
#include <string>

#include "common/json.h"
#include "device/utf.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/package_view.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack list PACKAGE [--json | --human] [--quiet] [--]\n"
    "\n"
    "Shows the directory of PACKAGE as the stub reads it: root path, delete\n"
    "list, entry count, each entry's index, name, size, data offset and\n"
    "digest, and the order of installation (last record first). An index\n"
    "is a record index: record 0 is installed last.\n"
    "\n"
    "  --json      one JSON object: package, root, delete, count, entries;\n"
    "              on failure {\"package\", \"error\": {\"code\", "
    "\"message\"}}\n"
    "  --human     sizes in KiB and MiB, and a total line\n"
    "  -q, --quiet nothing on standard output: the exit status alone tells\n"
    "              whether PACKAGE can be read\n"
    "  -h, --help  show this help\n"
    "  --          what follows is PACKAGE, even if it begins with -\n";

// The whole object is built in one string and written by a single fputs at the end; the package
// name is quoted from its UTF-8 bytes, every other text from UTF-16.
void PrintJson(const std::string& package, const CSfxArchive& archive) {
  std::string out =
      "{\"package\": " + tools::JsonQuoteUtf8(package) +
      ", \"root\": " + tools::JsonQuote(Text(archive.m_strRootPath));
  out += ", \"delete\": [";
  for (size_t i = 0; i < archive.m_deleteList.size(); ++i) {
    if (i) out += ", ";
    // Delete items are held as Windows-1252 bytes, so they are widened to UTF-16 before quoting.
    out += tools::JsonQuote(FromCp1252(archive.m_deleteList[i]));
  }
  // count comes from m_nEntryCount, not from the size of m_entries, which the entries array shows
  // on its own.
  out += "], \"count\": " + std::to_string(archive.m_nEntryCount);
  out += ", \"entries\": [";
  for (size_t i = 0; i < archive.m_entries.size(); ++i) {
    const SfxEntry& e = archive.m_entries[i];
    if (i) out += ", ";
    // index is the position in m_entries, the record index of the help text.
    out += "{\"index\": " + std::to_string(i) +
           ", \"name\": " + tools::JsonQuote(Text(e.strName)) +
           ", \"size\": " + std::to_string(e.nSize) +
           ", \"offset\": " + std::to_string(e.nOffset) +
           ", \"md5\": " + tools::JsonQuote(Text(e.strMd5)) + "}";
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

// Fixed columns: record 6 wide, size and offset 11 each, md5 left-aligned in 32, and the name last
// and unpadded so a long name shifts no other column.
void PrintText(const std::string& package, const CSfxArchive& archive,
               bool human) {
  std::printf("package:  %s\n", package.c_str());
  std::printf("root:     %s\n", Show(Text(archive.m_strRootPath)).c_str());
  std::printf("delete:   %zu item%s\n", archive.m_deleteList.size(),
              archive.m_deleteList.size() == 1 ? "" : "s");
  for (const std::string& item : archive.m_deleteList) {
    std::printf("  %s\n", Show(FromCp1252(item)).c_str());
  }
  std::printf("entries:  %d\n", archive.m_nEntryCount);
  std::printf("  %6s %11s %11s  %-32s  %s\n", "record", "size", "offset", "md5",
              "name");
  uint64_t total = 0;
  for (size_t i = 0; i < archive.m_entries.size(); ++i) {
    const SfxEntry& e = archive.m_entries[i];
    // A negative nSize is printed as the raw number even with --human, since HumanSize takes an
    // unsigned value: -1 shows as -1, not as a huge size.
    const std::string size = human && e.nSize >= 0
                                 ? HumanSize(static_cast<uint64_t>(e.nSize))
                                 : std::to_string(e.nSize);
    // Only positive sizes are added, so a negative one cannot wrap the unsigned total.
    if (e.nSize > 0) total += static_cast<uint64_t>(e.nSize);
    std::printf("  %6zu %11s %11u  %-32s  %s\n", i, size.c_str(), e.nOffset,
                Show(Text(e.strMd5)).c_str(), Show(Text(e.strName)).c_str());
  }
  if (human) {
    // The entry count here is m_nEntryCount, while the byte total covers only the records held in
    // m_entries.
    std::printf("total:    %d entr%s, %s\n", archive.m_nEntryCount,
                archive.m_nEntryCount == 1 ? "y" : "ies",
                HumanSize(total).c_str());
  }
  // A long directory installs in the same order, too long to spell out.
  if (archive.m_nEntryCount > 10) {
    // For example, 25 entries print "install order: 24 down to 0".
    std::printf("install order: %d down to 0\n", archive.m_nEntryCount - 1);
    return;
  }
  std::printf("install order:");
  // Counts down from m_nEntryCount - 1: three entries print " 2 1 0"; with no entries the loop
  // does not run and only the label and newline are printed.
  for (int i = archive.m_nEntryCount - 1; i >= 0; --i) std::printf(" %d", i);
  std::printf("\n");
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  PackageArguments a;
  // A non-negative status means parsing already ended the command, with help shown or a usage
  // error, and is the exit code; a negative one means go on.
  if (int status = ParsePackageArguments("list", kHelp, args, true, &a);
      status >= 0) {
    return status;
  }
  // Checked after the whole command line is parsed, so the two flags are refused in either order.
  if (a.json && a.human)
    return UsageError("list", "--json or --human, not both");
  PackageView view;
  CSfxArchive archive;
  // a.json is handed to the reader, so that a failure can take the JSON error form the help
  // describes.
  if (int status = ReadPackageOrFail(a.package, a.json, &view, &archive);
      status >= 0) {
    return status;
  }
  // --quiet returns only after the read, so the exit status still tells whether the package could
  // be read.
  if (a.quiet) return kExitOk;
  if (a.json) {
    PrintJson(a.package, archive);
  } else {
    PrintText(a.package, archive, a.human);
  }
  return kExitOk;
}

}  // namespace sfxpack
