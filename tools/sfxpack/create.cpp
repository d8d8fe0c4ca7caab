// sfxpack create: the stub image, the data of every entry, then the
// trailer. Entries are installed in the order given; the stub installs
// from the last record to the first, so the first given is the last record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/host_file.h"
#include "device/utf.h"
#include "package_format.h"
#include "sfxpack/commands.h"
#include "sfxpack/manifest.h"
#include "sfxpack/name_checks.h"
#include "sfxpack/stub_check.h"
#include "sfxpack/parallel_md5.h"
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

namespace {

namespace fs = std::filesystem;
using package_format::kMaxPackageBytes;
using package_format::kMaxTextBytes;

// The longest name or root, in UTF-16 code units.
constexpr uint32_t kMaxTextChars = kMaxTextBytes / 2;

const char kHelp[] =
    "usage: sfxpack create -o OUT [--stub STUB] [--root TEXT] [--delete "
    "ITEM]...\n"
    "                      [--no-digest] [--manifest FILE] [--quiet] "
    "ENTRY...\n"
    "\n"
    "Builds the package OUT. An ENTRY is HOSTFILE=DEVICEPATH, or\n"
    "HOSTDIR/=DEVICEDIR\\ for every file below HOSTDIR in name order.\n"
    "Entries are installed in the order given, those of a manifest after\n"
    "those on the command line. Names that will fail or surprise on the\n"
    "device (as verify flags them) and files skipped in a folder (links\n"
    "to folders, dangling links, FIFOs) are warned about.\n"
    "\n"
    "  -o, --output OUT  the package to write (replaced atomically)\n"
    "  --stub STUB       the stub program (default: sfxstub.exe beside "
    "sfxpack)\n"
    "  --root TEXT       root path stored in the trailer (default: \\)\n"
    "  --delete ITEM     a device file or directory to delete before the\n"
    "                    installation; repeatable; stored in Windows-1252\n"
    "  --no-digest       store the zero digest: entries are not verified\n"
    "  --manifest FILE   entries from FILE, one a line: "
    "HOSTPATH<TAB>DEVICEPATH,\n"
    "                    delete<TAB>ITEM, or a # comment; a relative HOSTPATH\n"
    "                    is taken from FILE's folder\n"
    "  -q, --quiet       no warnings\n"
    "  -h, --help        show this help\n";

struct Input {
  std::string host;
  std::u16string name;
  uint64_t size = 0;
};

struct Options {
  std::string output;
  std::string stub;
  std::string root = "\\";
  std::vector<std::string> deletes;
  bool digests = true;
  bool quiet = false;
  std::string manifest;
  std::vector<std::string> entries;
};

std::string DefaultStub() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "sfxstub.exe";
  const fs::path beside = self.parent_path() / "sfxstub.exe";
  const fs::path installed =
      self.parent_path().parent_path() / "lib" / "selfextract" / "sfxstub.exe";
  return (fs::exists(beside, ec) || !fs::exists(installed, ec))
             ? beside.string()
             : installed.string();
}

// The device name of an entry, checked against the format.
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
  if (utf16->size() * 2 > kMaxTextBytes) {
    *error = "device path '" + text.substr(0, 40) +
             "...' is longer than the format's " +
             std::to_string(kMaxTextChars) + " characters";
    return false;
  }
  *name = std::move(*utf16);
  return true;
}

bool AddFile(const std::string& host, const std::string& device_path,
             std::vector<Input>* inputs, std::string* error) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    *error = host + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = host + ": not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxPackageBytes) {
    *error = host + ": larger than a package can hold (2 GiB)";
    return false;
  }
  Input input;
  input.host = host;
  input.size = static_cast<uint64_t>(st.st_size);
  if (!DeviceName(device_path, &input.name, error)) return false;
  inputs->push_back(std::move(input));
  return true;
}

// Why a folder's member is not packed, or "" when it is a file.
std::string SkipReason(const fs::directory_entry& member) {
  std::error_code ec;
  if (member.is_symlink(ec)) {
    if (!fs::exists(member.path(), ec)) return "a dangling link";
    if (fs::is_directory(member.path(), ec)) {
      return "a link to a folder (links to folders are not followed)";
    }
  }
  if (member.is_regular_file(ec) || member.is_directory(ec)) return "";
  if (member.is_fifo(ec)) return "a FIFO";
  if (member.is_socket(ec)) return "a socket";
  if (member.is_block_file(ec) || member.is_character_file(ec)) {
    return "a device file";
  }
  return "not a regular file";
}

bool AddHostPath(const std::string& host, const std::string& target,
                 std::vector<Input>* inputs, std::vector<std::string>* skipped,
                 std::string* error) {
  if (host.back() != '/') return AddFile(host, target, inputs, error);

  if (target.empty() || target.back() != '\\') {
    *error = host + ": a host folder needs a device folder ending in \\";
    return false;
  }
  std::error_code ec;
  if (!fs::is_directory(host, ec)) {
    *error = host + ": not a folder";
    return false;
  }
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(host, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code kind;
    if (it->is_regular_file(kind)) {
      files.push_back(it->path().lexically_relative(host));
    } else if (const std::string why = SkipReason(*it); !why.empty()) {
      skipped->push_back("skipped " + it->path().string() + ": " + why);
    }
  }
  if (ec) {
    *error = host + ": " + ec.message();
    return false;
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& relative : files) {
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    if (!AddFile(host + relative.string(), target + name, inputs, error)) {
      return false;
    }
  }
  return true;
}

bool ExpandEntry(const std::string& entry, std::vector<Input>* inputs,
                 std::vector<std::string>* skipped, std::string* error) {
  size_t split = entry.find("=\\");
  if (split == std::string::npos) split = entry.rfind('=');
  if (split == std::string::npos || split == 0) {
    *error = "entry '" + entry + "' is not HOSTFILE=DEVICEPATH";
    return false;
  }
  return AddHostPath(entry.substr(0, split), entry.substr(split + 1), inputs,
                     skipped, error);
}

bool DeleteList(const std::vector<std::string>& items, std::string* stored,
                std::string* error) {
  for (const std::string& item : items) {
    auto utf16 = device::Utf8ToUtf16(item);
    auto cp1252 = utf16 ? device::Utf16ToCp1252(*utf16) : std::nullopt;
    if (!cp1252) {
      *error = "delete item '" + item +
               "' has characters that Windows-1252 cannot hold";
      return false;
    }
    if (cp1252->find_first_of(std::string("|\0", 2)) != std::string::npos) {
      *error = "delete item '" + item + "' holds a | or NUL character";
      return false;
    }
    const size_t first = cp1252->find_first_not_of(" \t");
    if (first == std::string::npos || (*cp1252)[first] != '\\') {
      *error = "delete item '" + item + "' is not an absolute device path";
      return false;
    }
    if (!stored->empty()) *stored += '|';
    *stored += *cp1252;
  }
  return true;
}

// Copies one entry's data into the package.
bool CopyEntry(int out, const Input& input, std::string* error) {
  const int in = ::open(input.host.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = input.host + ": " + std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(1 << 20);
  uint64_t copied = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = input.host + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    copied += static_cast<uint64_t>(n);
    if (copied > input.size) break;
    std::string why;
    if (!tools::WriteAll(out, buffer.data(), static_cast<size_t>(n), &why)) {
      *error = why;
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok && copied != input.size) {
    *error = input.host + ": changed while it was being packed";
    ok = false;
  }
  return ok;
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "sfxpack create: %s\n(see sfxpack create --help)\n",
               message.c_str());
  return kExitUsage;
}

}  // namespace

int RunCreate(const std::vector<std::string>& args) {
  Options options;
  options.stub.clear();
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    if (options_done || arg.empty() || arg[0] != '-') {
      options.entries.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&options.output)) return Usage(arg + " needs a file");
    } else if (arg == "--stub") {
      if (!value(&options.stub)) return Usage("--stub needs a file");
    } else if (arg == "--root") {
      if (!value(&options.root)) return Usage("--root needs a text");
    } else if (arg == "--delete") {
      std::string item;
      if (!value(&item)) return Usage("--delete needs an item");
      options.deletes.push_back(item);
    } else if (arg == "--no-digest") {
      options.digests = false;
    } else if (arg == "--manifest") {
      if (!value(&options.manifest)) return Usage("--manifest needs a file");
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  if (options.output.empty()) return Usage("no output file (-o OUT)");
  if (options.entries.empty() && options.manifest.empty()) {
    return Usage("no entries to pack (ENTRY... or --manifest FILE)");
  }
  if (options.stub.empty()) options.stub = DefaultStub();

  std::string error;
  std::vector<Input> inputs;
  std::vector<std::string> warnings;
  for (const std::string& entry : options.entries) {
    if (!ExpandEntry(entry, &inputs, &warnings, &error)) {
      return Fail(kExitBad, error);
    }
  }
  Manifest manifest;
  if (!options.manifest.empty()) {
    if (!ReadManifest(options.manifest, &manifest, &error)) {
      return Fail(kExitBad, error);
    }
    for (const ManifestLine& line : manifest.entries) {
      if (!AddHostPath(line.host, line.target, &inputs, &warnings, &error)) {
        return Fail(kExitBad, line.where + ": " + error);
      }
    }
  }
  if (inputs.empty()) {
    std::vector<std::string> sources;
    for (const std::string& entry : options.entries) {
      sources.push_back(entry.substr(0, entry.find('=')));
    }
    if (!options.manifest.empty()) sources.push_back(options.manifest);
    std::string named;
    for (const std::string& source : sources) {
      named += (named.empty() ? "" : ", ") + source;
    }
    return Fail(kExitBad, "no files to pack: " + named +
                              (sources.size() == 1 ? " holds" : " hold") +
                              " no regular files");
  }

  Trailer trailer;
  auto root = device::Utf8ToUtf16(options.root);
  if (!root) return Fail(kExitBad, "--root is not valid UTF-8");
  if (root->size() * 2 > kMaxTextBytes) {
    return Fail(kExitBad, "--root is longer than the format's " +
                              std::to_string(kMaxTextChars) + " characters");
  }
  trailer.root = *root;
  if (!DeleteList(options.deletes, &trailer.delete_list, &error)) {
    return Fail(kExitBad, error);
  }
  for (const ManifestLine& line : manifest.deletes) {
    if (!DeleteList({line.target}, &trailer.delete_list, &error)) {
      return Fail(kExitBad, line.where + ": " + error);
    }
  }

  std::string stub;
  if (!tools::ReadWholeFile(options.stub, &stub, &error)) {
    return Fail(kExitBad, "stub " + error);
  }
  uint64_t image_size = 0;
  if (!CheckStub(options.stub, stub, &image_size, &error)) {
    return Fail(kExitBad, error);
  }
  stub.resize(image_size);

  uint64_t offset = stub.size();
  for (size_t r = 0; r < inputs.size(); ++r) {
    const Input& input = inputs[inputs.size() - 1 - r];
    if (offset + input.size > kMaxPackageBytes) break;  // refused below
    trailer.records.push_back(Record{static_cast<uint32_t>(offset),
                                     static_cast<uint32_t>(input.size),
                                     input.name, u""});
    offset += input.size;
  }
  if (trailer.records.size() != inputs.size() ||
      offset + TrailerSize(trailer) > kMaxPackageBytes) {
    return Fail(kExitBad, options.output +
                              ": the package would reach 2 GiB, more than "
                              "the format allows");
  }

  // What verify would flag, said now, while the inputs can still change.
  std::vector<std::u16string> names;
  for (const Record& record : trailer.records) names.push_back(record.name);
  std::vector<std::string> items;
  for (size_t at = 0; at <= trailer.delete_list.size();) {
    size_t bar = trailer.delete_list.find('|', at);
    if (bar == std::string::npos) bar = trailer.delete_list.size();
    if (bar > at) items.push_back(trailer.delete_list.substr(at, bar - at));
    at = bar + 1;
  }
  for (const NameNote& note : CheckNames(names, items)) {
    warnings.push_back(note.text);
  }
  if (!options.quiet) {
    for (const std::string& warning : warnings) {
      std::fprintf(stderr, "sfxpack create: warning: %s\n", warning.c_str());
    }
  }

  const bool ok = tools::WriteAtomically(
      options.output, 0755,
      [&](int fd, std::string* why) {
        if (!tools::WriteAll(fd, stub.data(), stub.size(), why)) return false;
        // Each entry is hashed from the package as written, on the other
        // cores while the next ones are copied.
        ParallelMd5 hasher(fd);
        for (size_t r = 0; r < trailer.records.size(); ++r) {
          if (!CopyEntry(fd, inputs[inputs.size() - 1 - r], why)) return false;
          // Start writing it out now, so that the closing fsync finds
          // little left to do.
          ::sync_file_range(fd, trailer.records[r].offset,
                            trailer.records[r].size, SYNC_FILE_RANGE_WRITE);
          if (options.digests) {
            hasher.Add(trailer.records[r].offset, trailer.records[r].size);
          }
        }
        const auto digests = hasher.Finish();
        for (size_t r = 0; r < trailer.records.size(); ++r) {
          if (!options.digests) {
            trailer.records[r].digest = kZeroDigest;
          } else if (digests[r]) {
            trailer.records[r].digest = *digests[r];
          } else {
            *why = options.output + ": the written data cannot be read back";
            return false;
          }
        }
        const std::string bytes = EncodeTrailer(trailer);
        return tools::WriteAll(fd, bytes.data(), bytes.size(), why);
      },
      &error);
  return ok ? kExitOk : Fail(kExitBad, error);
}

}  // namespace sfxpack
