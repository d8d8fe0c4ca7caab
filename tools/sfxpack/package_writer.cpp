// The writing of a planned package.
#include "sfxpack/package_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "common/host_file.h"
#include "device/utf.h"
#include "package_format.h"
#include "sfxpack/commands.h"
#include "sfxpack/interrupts.h"
#include "sfxpack/name_checks.h"
#include "sfxpack/parallel_md5.h"
#include "sfxpack/stub_check.h"
#include "sfxpack/trailer_writer.h"
#include "sfxpack/versions.h"

namespace sfxpack {

namespace {

namespace fs = std::filesystem;
using package_format::kMaxPackageBytes;
using package_format::kMaxTextBytes;

// The longest name or root, in UTF-16 code units.
constexpr uint32_t kMaxTextChars = kMaxTextBytes / 2;

// The prefix naming where delete item i came from, or "" when delete_sources has no entry, or an
// empty one, for it.
std::string Source(const PackagePlan& plan, size_t i) {
  return i < plan.delete_sources.size() && !plan.delete_sources[i].empty()
             ? plan.delete_sources[i] + ": "
             : "";
}

// The delete list as stored; false with `error` naming the item.
bool DeleteList(const PackagePlan& plan, std::string* stored,
                std::string* error) {
  // Each item goes from UTF-8 to UTF-16 to Windows-1252, and items are joined with single bars and
  // no leading one: \A and \B become \A|\B. With no items, `stored` is left as it was.
  for (size_t i = 0; i < plan.deletes.size(); ++i) {
    const std::string& item = plan.deletes[i];
    auto utf16 = device::Utf8ToUtf16(item);
    auto cp1252 = utf16 ? device::Utf16ToCp1252(*utf16) : std::nullopt;
    if (!cp1252) {
      *error = Source(plan, i) + "delete item '" + item +
               "' has characters that Windows-1252 cannot hold";
      return false;
    }
    // The two-character string is needed: from a plain "|\0" literal, the search set would hold
    // only the bar.
    if (cp1252->find_first_of(std::string("|\0", 2)) != std::string::npos) {
      *error = Source(plan, i) + "delete item '" + item +
               "' holds a | or NUL character";
      return false;
    }
    // Leading spaces and tabs are passed over before the backslash test; an item of only blanks
    // fails it.
    const size_t first = cp1252->find_first_not_of(" \t");
    if (first == std::string::npos || (*cp1252)[first] != '\\') {
      *error = Source(plan, i) + "delete item '" + item +
               "' is not an absolute device path";
      return false;
    }
    // The danger test runs on the UTF-16 form, and an item it flags still passes when the plan
    // allows dangerous deletes.
    if (const std::string why = DangerousDeleteReason(*utf16);
        !why.empty() && !plan.allow_dangerous_deletes) {
      *error = Source(plan, i) + "delete item '" + item + "' " + why +
               " (--allow-dangerous-deletes lets it pass)";
      return false;
    }
    if (!stored->empty()) *stored += '|';
    *stored += *cp1252;
  }
  return true;
}

// Copies one entry's data into the package.
bool CopyEntry(int out, const PlannedEntry& entry, std::string* error) {
  // Entries with bytes in memory are written whole; only those read from a host file are checked
  // against entry.size.
  if (entry.bytes) {
    return tools::WriteAll(out, entry.bytes->data(), entry.bytes->size(),
                           error);
  }
  const int in = ::open(entry.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = entry.host + ": " + std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 20);
  uint64_t copied = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = entry.host + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    // A file grown past its planned size stops before the overflowing piece is written. Planned at
    // 100 bytes, one read of 150 gives copied 150, and the size test below reports it, as it does
    // a file that shrank.
    if (copied > entry.size) break;
    std::string why;
    if (!tools::WriteAll(out, buffer.data(), static_cast<size_t>(n), &why)) {
      *error = why;
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok && copied != entry.size) {
    *error = entry.host + ": changed while it was being packed";
    ok = false;
  }
  return ok;
}

// The input that `plan`'s output is (the same file, by device and inode),
// or "": writing over an input would destroy it before it is read.
std::string OutputIsInput(const PackagePlan& plan) {
  struct stat out;
  // With "-", the output is whatever standard output is open on. A missing or non-regular output,
  // such as a pipe or a terminal, can be no input, so the answer is "".
  if (plan.output == "-" ? ::fstat(STDOUT_FILENO, &out) != 0
                         : ::stat(plan.output.c_str(), &out) != 0) {
    return "";
  }
  if (!S_ISREG(out.st_mode)) return "";
  std::vector<std::string> inputs = plan.inputs;
  inputs.push_back(plan.stub);
  for (const PlannedEntry& entry : plan.entries) {
    if (!entry.bytes) inputs.push_back(entry.host);
  }
  for (const std::string& input : inputs) {
    struct stat in;
    // Device and inode catch the same file under another spelling or through a hard link, which
    // comparing paths would miss.
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino) {
      return input;
    }
  }
  return "";
}

// A file of no name to build the package in before it is copied to
// standard output: the digests are read back from it, which a pipe cannot.
int AnonymousFile(std::string* error) {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir && *dir ? dir : "/tmp";
  // O_TMPFILE makes a file with no name at all. Where the file system refuses it, mkstemp's file
  // is unlinked at once, leaving only the descriptor. An empty TMPDIR counts as unset.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string temp = folder + "/sfxpack-XXXXXX";
  fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = folder + ": cannot make a temporary file: " + std::strerror(errno);
    return -1;
  }
  ::unlink(temp.c_str());
  return fd;
}

bool WriteToStandardOutput(
    const std::function<bool(int fd, std::string* error)>& write,
    std::string* error) {
  const int fd = AnonymousFile(error);
  if (fd < 0) return false;
  // The prefix is added only to the builder's own failures; the copy below reports its errors
  // without it.
  bool ok = write(fd, error);
  if (!ok) *error = "the package's temporary file: " + *error;
  if (ok && ::lseek(fd, 0, SEEK_SET) != 0) {
    *error = std::strerror(errno);
    ok = false;
  }
  std::vector<char> buffer(1 << 20);
  while (ok) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) *error = std::strerror(errno);
      // End of file is the only way out of the loop with ok still true.
      ok = n == 0;
      break;
    }
    std::string why;
    if (!tools::WriteAll(STDOUT_FILENO, buffer.data(), static_cast<size_t>(n),
                         &why)) {
      *error = "standard output: " + why;
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

// Returns "" when neither option is given or the target is known. The list of known names is
// complete only on the path that reports an unknown one, since a match returns early.
std::string StubChoiceProblem(const std::string& stub,
                              const std::string& target) {
  if (!stub.empty() && !target.empty()) {
    return "--stub and --target both choose the stub: give one";
  }
  if (target.empty()) return "";
  std::string names;
  for (const char* name : kStubTargets) {
    if (target == name) return "";
    names += names.empty() ? name : std::string(", ") + name;
  }
  return "unknown --target " + target + " (one of " + names + ")";
}

bool InstalledStub(const std::string& target, std::string* stub,
                   std::string* error) {
  // For example, sfxpack at /usr/bin/sfxpack looks for /usr/lib/selfextract/NAME/sfxstub.exe. For
  // the first target it also looks for sfxstub.exe beside itself, and tries that first.
  const std::string name = target.empty() ? kStubTargets[0] : target;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    *error = "cannot find the " + name +
             " stub: where sfxpack runs from is unknown (" + ec.message() +
             "); give --stub";
    return false;
  }
  const fs::path folder = self.parent_path();
  const fs::path installed =
      folder.parent_path() / "lib" / "selfextract" / name / "sfxstub.exe";
  std::vector<fs::path> candidates;
  if (name == kStubTargets[0]) candidates.push_back(folder / "sfxstub.exe");
  candidates.push_back(installed);
  for (const fs::path& candidate : candidates) {
    // An error while testing a candidate counts as its absence.
    if (fs::exists(candidate, ec)) {
      *stub = candidate.string();
      return true;
    }
  }
  *error = "no " + name + " stub: " + installed.lexically_normal().string() +
           " does not exist (is the " + name +
           " stub installed? --stub names any other)";
  return false;
}

bool DeviceName(const std::string& text, std::u16string* name,
                std::string* error) {
  auto utf16 = device::Utf8ToUtf16(text);
  if (!utf16) {
    *error = "device path '" + text + "' is not valid UTF-8";
    return false;
  }
  if (utf16->empty() || (*utf16)[0] != u'\\') {
    *error =
        "device path '" + text + "' is not absolute (it must begin with \\)";
    return false;
  }
  if (utf16->back() == u'\\') {
    *error = "device path '" + text + "' names a directory, not a file";
    return false;
  }
  // The format's limit is in bytes and each UTF-16 unit takes two, so the test is on twice the
  // unit count.
  if (utf16->size() * 2 > kMaxTextBytes) {
    *error = "device path '" + text.substr(0, 40) +
             "...' is longer than the format's " +
             std::to_string(kMaxTextChars) + " characters";
    return false;
  }
  *name = std::move(*utf16);
  return true;
}

int WritePackage(PackagePlan& plan) {
  // Without --stub, the installed stub for the target is looked up, and plan.stub then holds its
  // path.
  if (plan.stub.empty()) {
    std::string why;
    if (!InstalledStub(plan.target, &plan.stub, &why)) {
      return Fail(kExitBad, why);
    }
  }
  const bool to_stdout = plan.output == "-";
  const std::string shown = to_stdout ? "standard output" : plan.output;
  Trailer trailer;
  if (plan.root.size() * 2 > kMaxTextBytes) {
    return Fail(kExitBad, "--root is longer than the format's " +
                              std::to_string(kMaxTextChars) + " characters");
  }
  trailer.root = plan.root;
  std::string error;
  if (!DeleteList(plan, &trailer.delete_list, &error)) {
    return Fail(kExitBad, error);
  }

  std::string stub;
  if (!tools::ReadWholeFile(plan.stub, &stub, &error)) {
    return Fail(kExitBad, "stub " + error);
  }
  uint64_t image_size = 0;
  if (!CheckStub(plan.stub, stub, &image_size, &error)) {
    return Fail(kExitBad, error);
  }
  // Anything in the stub file beyond the image that CheckStub measured is dropped.
  stub.resize(image_size);

  const auto& entries = plan.entries;
  uint64_t offset = stub.size();
  // Records run from the plan's last entry to its first, each placed right after the one before.
  // With a 4096-byte stub and plan sizes 10 then 20, record 0 gets the 20 bytes at 4096 and record
  // 1 the 10 at 4116.
  for (size_t r = 0; r < entries.size(); ++r) {
    const PlannedEntry& entry = entries[entries.size() - 1 - r];
    // Stopping early keeps every offset and size under the package limit before the 32-bit casts;
    // the short record list is what the test below catches.
    if (offset + entry.size > kMaxPackageBytes) break;  // refused below
    trailer.records.push_back(Record{static_cast<uint32_t>(offset),
                                     static_cast<uint32_t>(entry.size),
                                     entry.name, u""});
    offset += entry.size;
  }
  if (trailer.records.size() != entries.size() ||
      offset + TrailerSize(trailer) > kMaxPackageBytes) {
    return Fail(kExitBad, shown +
                              ": the package would reach 2 GiB, more than "
                              "the format allows");
  }

  // What verify would flag, said now, while the inputs can still change.
  std::vector<std::u16string> names;
  for (const Record& record : trailer.records) names.push_back(record.name);
  std::vector<std::string> items;
  // Splits the stored list back into items and skips empty pieces; at may reach the length, so the
  // last piece is taken. For \A|\B, the bar at 2 gives \A; then there is no bar, so the end at 5
  // gives \B, and at becomes 6.
  for (size_t at = 0; at <= trailer.delete_list.size();) {
    size_t bar = trailer.delete_list.find('|', at);
    if (bar == std::string::npos) bar = trailer.delete_list.size();
    if (bar > at) items.push_back(trailer.delete_list.substr(at, bar - at));
    at = bar + 1;
  }
  std::vector<std::string> errors;
  // Only an error about an entry blocks the write; every note about the delete list, error or not,
  // becomes a warning.
  for (const NameNote& note : CheckNames(names, items)) {
    // Note indexes are record indexes, mapped back to plan entries as above; notes about entries
    // marked own are dropped.
    if (note.index >= 0 &&
        entries[entries.size() - 1 - static_cast<size_t>(note.index)].own) {
      continue;
    }
    // A dangerous delete item got here only by --allow-dangerous-deletes.
    (note.error && note.index >= 0 ? errors : plan.warnings)
        .push_back(note.text);
  }
  if (!plan.quiet) {
    for (const std::string& warning : plan.warnings) {
      std::fprintf(stderr, "sfxpack %s: warning: %s\n", plan.command,
                   warning.c_str());
    }
  }
  // Errors are printed unless the run is both quiet and allowed to carry them.
  if (!errors.empty() && (!plan.quiet || !plan.allow_errors)) {
    for (const std::string& text : errors) {
      std::fprintf(stderr, "sfxpack %s: %s: %s\n", plan.command,
                   plan.allow_errors ? "error, packed anyway" : "error",
                   text.c_str());
    }
  }
  if (!errors.empty() && !plan.allow_errors) {
    return Fail(kExitBad,
                shown + ": not written: " + std::to_string(errors.size()) +
                    (errors.size() == 1 ? " entry" : " entries") +
                    " would fail on the device (--allow-errors packs them "
                    "anyway)");
  }
  // This check comes after all the others, just before the output is touched.
  if (const std::string input = OutputIsInput(plan); !input.empty()) {
    return Fail(kExitBad, shown + ": not written: it is the input " + input +
                              "; write the package elsewhere");
  }

  // Writes the stub, then the entries in record order, then the trailer, so each record's offset
  // is where its bytes land. The trailer is encoded only after every digest is filled in.
  const auto write = [&](int fd, std::string* why) {
    if (!tools::WriteAll(fd, stub.data(), stub.size(), why)) return false;
    // Each entry is hashed from the package as written, on the other
    // cores while the next ones are copied.
    ParallelMd5 hasher(fd);
    for (size_t r = 0; r < trailer.records.size(); ++r) {
      if (!CopyEntry(fd, entries[entries.size() - 1 - r], why)) {
        return false;
      }
      // Start writing it out now, so that the closing fsync finds
      // little left to do.
      ::sync_file_range(fd, trailer.records[r].offset, trailer.records[r].size,
                        SYNC_FILE_RANGE_WRITE);
      if (plan.digests) {
        hasher.Add(trailer.records[r].offset, trailer.records[r].size);
      }
    }
    // A record whose result is empty stops the write below, as its data could not be read back.
    const auto digests = hasher.Finish();
    for (size_t r = 0; r < trailer.records.size(); ++r) {
      if (!plan.digests) {
        // Without digests, every record gets kZeroDigest.
        trailer.records[r].digest = kZeroDigest;
      } else if (digests[r]) {
        trailer.records[r].digest = *digests[r];
      } else {
        *why = "the written data cannot be read back";
        return false;
      }
    }
    const std::string bytes = EncodeTrailer(trailer);
    return tools::WriteAll(fd, bytes.data(), bytes.size(), why);
  };
  // Standard output goes through the unnamed file, since the hashes read the package back.
  if (to_stdout) {
    return WriteToStandardOutput(write, &error) ? kExitOk
                                                : Fail(kExitBad, error);
  }
  // Mode 0755 leaves the package executable.
  const bool ok = tools::WriteAtomically(plan.output, 0755, write, &error,
                                         CreateRemovedOnInterrupt,
                                         [] { RemoveOnInterrupt(""); });
  return ok ? kExitOk : Fail(kExitBad, error);
}

}  // namespace sfxpack
