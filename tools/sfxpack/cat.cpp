// sfxpack cat: one entry's data on standard output, and only once it has
// been found to match its digest, so a damaged entry never reaches a pipe.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/host_file.h"
#include "device/utf.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/package_check.h"
#include "sfxpack/package_file.h"
#include "sfxpack/package_view.h"
#include "sfxpack/trailer_writer.h"
#include "sfxpack/versions.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack cat PACKAGE NAME [--quiet] [--]\n"
    "\n"
    "Writes the data of the entry NAME (its device path, such as\n"
    "\\App\\a.txt; letter case aside) to standard output, after checking it\n"
    "against the entry's digest. When several entries name the same file,\n"
    "the one that stays on the device (installed last) is written.\n"
    "\n"
    "  -q, --quiet  no note about an entry that has no digest\n"
    "  -h, --help   show this help\n"
    "  --           what follows is PACKAGE and NAME, even if they begin\n"
    "               with -\n";

// The record of `name`: the exact name first, then the same file by the
// device's rules; among several, the lowest index, which is installed last.
int FindEntry(const CSfxArchive& archive, const std::u16string& name) {
  // The exact name is tried before the device's folding. If two records differ only in letter
  // case, the one spelled as typed wins. Both loops return the first, lowest, index they meet.
  for (size_t i = 0; i < archive.m_entries.size(); ++i) {
    if (Text(archive.m_entries[i].strName) == name) return static_cast<int>(i);
  }
  const std::u16string wanted = DeviceKey(name);
  for (size_t i = 0; i < archive.m_entries.size(); ++i) {
    if (DeviceKey(Text(archive.m_entries[i].strName)) == wanted) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

int RunCat(const std::vector<std::string>& args) {
  std::vector<std::string> positional;
  bool quiet = false;
  bool options_done = false;
  // A lone "-" begins with '-' and is not "--", so it is refused as an unknown option rather than
  // taken as PACKAGE or NAME.
  for (const std::string& arg : args) {
    if (options_done || arg.empty() || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else {
      return UsageError("cat", "unknown option " + arg);
    }
  }
  // Exactly two positionals are accepted; a third is refused just like a missing one.
  if (positional.size() != 2) return UsageError("cat", "needs PACKAGE NAME");
  const std::string& package = positional[0];
  const auto name = device::Utf8ToUtf16(positional[1]);
  if (!name) return UsageError("cat", "NAME is not valid UTF-8");

  PackageView view;
  CSfxArchive archive;
  // A status of zero or more ends the command with that status; only a negative one goes on to the
  // lookup.
  if (int status = ReadPackageOrFail(package, false, &view, &archive);
      status >= 0) {
    return status;
  }
  const int index = FindEntry(archive, *name);
  if (index < 0) {
    return Fail(kExitBad, package + ": " + positional[1] +
                              ": no such entry (see sfxpack list " + package +
                              ")");
  }
  const SfxEntry& entry = archive.m_entries[static_cast<size_t>(index)];
  const std::string where = package + ": " + Show(Text(entry.strName));
  PackageFile file(package);
  uint64_t data_end = 0;
  if (!file.DataEnd(&data_end)) {
    return Fail(kExitBad, package + ": the trailer cannot be measured");
  }
  // nSize is checked for being negative before the cast, since the cast would turn a negative size
  // into a huge one. The end is then compared with DataEnd, so the read cannot reach into the
  // trailer.
  if (entry.nSize < 0 ||
      entry.nOffset + static_cast<uint64_t>(entry.nSize) > data_end) {
    return Fail(kExitBad, where + ": its data does not lie inside the package");
  }
  const uint64_t size = static_cast<uint64_t>(entry.nSize);
  const std::u16string stored = Text(entry.strMd5);
  std::u16string digest;
  // With the zero digest there is nothing to check against. The data is written unverified, with a
  // note unless --quiet is given.
  if (stored == kZeroDigest) {
    if (!quiet) {
      std::fprintf(stderr,
                   "sfxpack: %s: not verified (the entry has the zero "
                   "digest)\n",
                   where.c_str());
    }
  } else {
    // This first pass only hashes. A mismatch is found before any byte goes to standard output, so
    // the pipe gets nothing.
    if (!file.Md5(entry.nOffset, size, &digest)) {
      return Fail(kExitBad, where + ": its data cannot be read");
    }
    if (digest != stored) {
      return Fail(kExitBad, where +
                                ": data does not match its digest "
                                "(stored " +
                                Show(stored) + ", data " + Show(digest) +
                                "); nothing written");
    }
  }
  std::string why;
  // The second pass streams each chunk to standard output and recomputes the digest at the same
  // time. `why` is set only when the write fails, so an empty `why` means the read itself failed.
  const bool written = file.Md5(
      entry.nOffset, size, &digest, [&why](const char* data, size_t n) {
        return tools::WriteAll(STDOUT_FILENO, data, n, &why);
      });
  if (!written) {
    return Fail(kExitBad, where + ": " +
                              (why.empty() ? "its data cannot be read"
                                           : "standard output: " + why));
  }
  // The digest is checked again because the file may have changed between the passes. Those bytes
  // are already written, so only the exit status can report it.
  if (stored != kZeroDigest && digest != stored) {
    return Fail(kExitBad, where + ": the package changed while it was read");
  }
  return kExitOk;
}

}  // namespace sfxpack
