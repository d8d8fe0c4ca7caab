// sfxpack create: the stub image, the data of every entry, then the
// trailer. Entries are installed in the order given; the stub installs
// from the last record to the first, so the first given is the last record.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "device/utf.h"
#include "package_format.h"
#include "sfxpack/commands.h"
#include "sfxpack/manifest.h"
#include "sfxpack/package_view.h"
#include "sfxpack/package_writer.h"
#include "sfxpack/versions.h"

namespace sfxpack {

namespace {

namespace fs = std::filesystem;

const char kHelp[] =
    "usage: sfxpack create -o OUT [--stub STUB | --target TARGET]\n"
    "                      [--root TEXT] [--delete ITEM]...\n"
    "                      [--previous OLD]... [--receipt DEVICEPATH]\n"
    "                      [--no-digest] [--manifest FILE] [--allow-errors]\n"
    "                      [--quiet] [--] ENTRY...\n"
    "\n"
    "Builds the package OUT. An ENTRY is HOSTFILE=DEVICEPATH, or\n"
    "HOSTDIR/=DEVICEDIR\\ for every file below HOSTDIR in name order.\n"
    "Entries are installed in the order given, those of a manifest after\n"
    "those on the command line. A name the device cannot create (what\n"
    "verify calls an error, such as one reaching MAX_PATH or holding a line\n"
    "feed) is refused, naming the entry by its device path and the cause,\n"
    "unless --allow-errors is given. Names that surprise on the device\n"
    "(what verify warns about) and files skipped in a folder (links to\n"
    "folders, dangling links, FIFOs) are warned about. OUT may not be one\n"
    "of the files read (an entry, the stub, a --previous package, the\n"
    "manifest). Interrupted (SIGINT, SIGTERM), create leaves no temporary\n"
    "file and exits 130 or 143.\n"
    "\n"
    "  -o, --output OUT  the package to write (replaced atomically); - for\n"
    "                    standard output, which gets the package alone\n"
    "  --target TARGET   the installed stub built for TARGET: device (the\n"
    "                    default), windows-x64 or windows-x86; it lies in\n"
    "                    ../lib/selfextract/TARGET/ from sfxpack's folder\n"
    "  --stub STUB       any other stub program, in place of --target\n"
    "  --root TEXT       the root path stored in the trailer (default: \\).\n"
    "                    The stub reads it and keeps it, but installs each\n"
    "                    entry by its absolute device path: the root does\n"
    "                    not move where files go\n"
    "  --delete ITEM     a device file or directory to delete before the\n"
    "                    installation; repeatable; stored in Windows-1252.\n"
    "                    A directory goes with everything in it.\n"
    "  --previous OLD    an upgrade from the package OLD: every file OLD\n"
    "                    installs and this package does not is deleted\n"
    "                    (after the --delete items); repeatable, for an\n"
    "                    upgrade from any of several versions. Only files\n"
    "                    are deleted, never folders, since a folder would\n"
    "                    go with the user's own files in it; the one\n"
    "                    exception, warned about, is a folder OLD filled\n"
    "                    where this package installs a file of that name.\n"
    "                    Names are compared as the device compares them:\n"
    "                    a file whose letter case alone changed stays.\n"
    "  --receipt DEVICEPATH\n"
    "                    install, after every other entry, a receipt at\n"
    "                    DEVICEPATH: each device path the package installs,\n"
    "                    itself included, one a line (UTF-8, CR LF), from\n"
    "                    which 'sfxpack remover --receipt' builds a remover\n"
    "  --allow-dangerous-deletes\n"
    "                    let a delete item name the root or a folder the\n"
    "                    device cannot lose (\\Windows, \\Temp, \\My "
    "Documents,\n"
    "                    \\Program Files, \\Application, \\Storage Card,\n"
    "                    \\FlashDisk), or be a wildcard; refused otherwise\n"
    "  --allow-errors    pack names the device cannot create anyway (for\n"
    "                    testing how a device fails); still reported\n"
    "  --no-digest       store the zero digest: entries are not verified\n"
    "  --manifest FILE   entries from FILE, one a line: "
    "HOSTPATH<TAB>DEVICEPATH,\n"
    "                    delete<TAB>ITEM, or a # comment; a relative HOSTPATH\n"
    "                    is taken from FILE's folder\n"
    "  -q, --quiet       no warnings\n"
    "  -h, --help        show this help\n"
    "  --                every argument after it is an ENTRY\n"
    "Every --option VALUE may also be written --option=VALUE.\n";

// These are the parsed command-line options. ENTRY texts are kept raw and expanded only after
// parsing, and deletes keep the order they were given in.
struct Options {
  std::string output;
  std::string stub;
  std::string target;
  std::string root = "\\";
  std::vector<std::string> deletes;
  bool digests = true;
  bool quiet = false;
  std::string manifest;
  std::vector<std::string> entries;
  std::vector<std::string> previous;
  std::string receipt;
  bool allow_dangerous_deletes = false;
  bool allow_errors = false;
};

// stat follows links, so a link to a regular file is packed as that file. The size recorded here
// comes from stat, and the limit applies to each file on its own. DeviceName may refuse the device
// path, and then nothing is added.
bool AddFile(const std::string& host, const std::string& device_path,
             std::vector<PlannedEntry>* inputs, std::string* error) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) {
    *error = host + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = host + ": not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > package_format::kMaxPackageBytes) {
    *error = host + ": larger than a package can hold (2 GiB)";
    return false;
  }
  PlannedEntry input;
  input.host = host;
  input.size = static_cast<uint64_t>(st.st_size);
  if (!DeviceName(device_path, &input.name, error)) return false;
  inputs->push_back(std::move(input));
  return true;
}

// Why a folder's member is not packed, or "" when it is a file.
std::string SkipReason(const fs::directory_entry& member) {
  std::error_code ec;
  // Links are checked first because the later tests follow links. Without this, a link to a folder
  // would return "" and pass silently, since the iterator does not descend into it.
  if (member.is_symlink(ec)) {
    if (!fs::exists(member.path(), ec)) return "a dangling link";
    if (fs::is_directory(member.path(), ec)) {
      return "a link to a folder (links to folders are not followed)";
    }
  }
  // A real folder returns "": the iterator descends into it, and its files are taken one by one.
  if (member.is_regular_file(ec) || member.is_directory(ec)) return "";
  if (member.is_fifo(ec)) return "a FIFO";
  if (member.is_socket(ec)) return "a socket";
  if (member.is_block_file(ec) || member.is_character_file(ec)) {
    return "a device file";
  }
  return "not a regular file";
}

bool AddHostPath(const std::string& host, const std::string& target,
                 std::vector<PlannedEntry>* inputs,
                 std::vector<std::string>* skipped, std::string* error) {
  // A trailing '/' marks a host folder. Coming from ExpandEntry, the host is never empty, because
  // a split at 0 is refused.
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
  // An error from the constructor or from increment ends the loop and is reported after it. Errors
  // while classifying a member, in `kind`, are not reported.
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
  // Sorting makes the installation order the paths' name order, whatever order the directory
  // listing returned.
  std::sort(files.begin(), files.end());
  for (const fs::path& relative : files) {
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    // host ends in '/', so plain concatenation gives the member's host path.
    if (!AddFile(host + relative.string(), target + name, inputs, error)) {
      return false;
    }
  }
  return true;
}

bool ExpandEntry(const std::string& entry, std::vector<PlannedEntry>* inputs,
                 std::vector<std::string>* skipped, std::string* error) {
  // The first "=\\" is preferred, so a host name holding '=' still works when the device path
  // begins with a backslash: "a=b.txt=\\App\\x" splits before "\\App". Without a backslash, the
  // last '=' is used, so such a device path cannot hold '='.
  size_t split = entry.find("=\\");
  if (split == std::string::npos) split = entry.rfind('=');
  // split == 0 means the host part is empty, as in "=\\App\\x".
  if (split == std::string::npos || split == 0) {
    *error = "entry '" + entry + "' is not HOSTFILE=DEVICEPATH";
    return false;
  }
  // split + 1 skips only the '=', so the device path keeps its leading backslash.
  return AddHostPath(entry.substr(0, split), entry.substr(split + 1), inputs,
                     skipped, error);
}

int Usage(const std::string& message) {
  std::fprintf(stderr, "sfxpack create: %s\n(see sfxpack create --help)\n",
               message.c_str());
  return kExitUsage;
}

}  // namespace

int RunCreate(const std::vector<std::string>& arguments) {
  // Only these options take values and so accept "--option=VALUE". A flag written with "=", such
  // as "--quiet=1", stays whole and is refused as unknown.
  const std::vector<std::string> args = SplitOptionValues(
      arguments, {"--output", "--stub", "--target", "--root", "--delete",
                  "--manifest", "--previous", "--receipt"});
  Options options;
  options.stub.clear();
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // On success, value advances i past the value, so the value is not read again as an option or
    // ENTRY. It returns false when the option is the last argument.
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    // An empty argument counts as an ENTRY; ExpandEntry refuses it later because it finds no '='.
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
    } else if (arg == "--target") {
      if (!value(&options.target)) return Usage("--target needs a target");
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
    } else if (arg == "--previous") {
      std::string old;
      if (!value(&old)) return Usage("--previous needs a package");
      options.previous.push_back(old);
    } else if (arg == "--receipt") {
      if (!value(&options.receipt))
        return Usage("--receipt needs a device path");
    } else if (arg == "--allow-dangerous-deletes") {
      options.allow_dangerous_deletes = true;
    } else if (arg == "--allow-errors") {
      options.allow_errors = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // These usage checks run before any file is read.
  if (options.output.empty()) return Usage("no output file (-o OUT)");
  // An empty problem text means the choice between --stub and --target is acceptable.
  if (const std::string problem =
          StubChoiceProblem(options.stub, options.target);
      !problem.empty()) {
    return Usage(problem);
  }
  if (options.entries.empty() && options.manifest.empty()) {
    return Usage("no entries to pack (ENTRY... or --manifest FILE)");
  }

  std::string error;
  std::vector<PlannedEntry> inputs;
  std::vector<std::string> warnings;
  // Command-line entries are expanded before manifest lines, which gives the installation order
  // the help promises.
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
        // The manifest line's location prefixes the error, so the message points at the line that
        // failed.
        return Fail(kExitBad, line.where + ": " + error);
      }
    }
  }
  // Every source is named, because any one of them may have been empty or held only skipped files.
  // Example: "no files to pack: a/, b/ hold no regular files".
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

  PackagePlan plan;
  plan.output = options.output;
  plan.stub = options.stub;
  plan.target = options.target;
  plan.digests = options.digests;
  plan.quiet = options.quiet;
  plan.allow_dangerous_deletes = options.allow_dangerous_deletes;
  plan.allow_errors = options.allow_errors;
  // plan.inputs lists the other files read besides entries and stub: each --previous package, then
  // the manifest.
  plan.inputs = options.previous;
  if (!options.manifest.empty()) plan.inputs.push_back(options.manifest);
  plan.warnings = std::move(warnings);
  auto root = device::Utf8ToUtf16(options.root);
  if (!root) return Fail(kExitBad, "--root is not valid UTF-8");
  plan.root = *root;
  plan.deletes = options.deletes;
  // delete_sources runs parallel to deletes: "" for a command-line item, the line's location for a
  // manifest item, and "--previous" for computed ones. Every push to one must push to the other.
  plan.delete_sources.assign(options.deletes.size(), "");
  for (const ManifestLine& line : manifest.deletes) {
    plan.deletes.push_back(line.target);
    plan.delete_sources.push_back(line.where);
  }

  // names holds the device paths in the order given. It is used for the receipt and for the
  // comparison with older packages.
  std::vector<std::u16string> names;
  for (const PlannedEntry& input : inputs) names.push_back(input.name);
  if (!options.receipt.empty()) {
    PlannedEntry receipt;
    if (!DeviceName(options.receipt, &receipt.name, &error)) {
      return Fail(kExitBad, "--receipt: " + error);
    }
    // DeviceKey makes a receipt path that differs from an entry only in letter case collide with
    // it too.
    const std::u16string key = DeviceKey(receipt.name);
    for (const auto& name : names) {
      if (DeviceKey(name) == key) {
        return Fail(kExitBad, "--receipt: " + options.receipt +
                                  " is an entry of the package already");
      }
    }
    // The receipt's own name is added before the text is built, so the receipt lists itself.
    // InstalledFiles receives the names from last given to first.
    names.push_back(receipt.name);
    receipt.bytes = ReceiptText(InstalledFiles({names.rbegin(), names.rend()}));
    // The receipt has no host file: its bytes are held in memory, and its size comes from that
    // text.
    receipt.size = receipt.bytes->size();
    inputs.push_back(std::move(receipt));
  }

  if (!options.previous.empty()) {
    std::vector<std::vector<std::u16string>> previous;
    for (const std::string& old : options.previous) {
      PackageContents contents;
      // Any failure to read an older package ends the command with kExitBad, whatever status was
      // returned.
      if (ReadContentsOrFail(old, false, &contents) >= 0) return kExitBad;
      std::vector<std::u16string> files;
      for (const PackedFile& file : contents.files) {
        // Names IsTemporaryName accepts are left out, so they never become deletes.
        if (!IsTemporaryName(file.name)) files.push_back(file.name);
      }
      previous.push_back(std::move(files));
    }
    std::vector<std::u16string> given;
    for (const std::string& item : plan.deletes) {
      // Delete items that are not valid UTF-8 become empty texts here.
      given.push_back(device::Utf8ToUtf16(item).value_or(u""));
    }
    // DeletesForPrevious gets each older package's files, every name this package installs (the
    // receipt included), and the delete items already planned.
    const PreviousDeletes deletes = DeletesForPrevious(previous, names, given);
    for (const std::u16string& item : deletes.items) {
      // Computed items are converted back lossily, because plan.deletes holds UTF-8 text like the
      // command-line items.
      plan.deletes.push_back(device::Utf16ToUtf8Lossy(item));
      plan.delete_sources.push_back("--previous");
    }
    for (const std::u16string& item : deletes.file_or_folder) {
      plan.warnings.push_back(
          "deleting '" + device::Utf16ToUtf8Lossy(item) +
          "', a file in one older version and a folder in another: on a "
          "device with the latter, the folder goes with all it holds");
    }
    for (const std::u16string& folder : deletes.folders) {
      plan.warnings.push_back(
          "deleting the folder '" + device::Utf16ToUtf8Lossy(folder) +
          "' with all it holds: an older version filled it, and this "
          "package installs a file of that name");
    }
  }
  // inputs is moved into the plan only after the receipt was appended to it. WritePackage's status
  // becomes the command's exit status.
  plan.entries = std::move(inputs);
  return WritePackage(plan);
}

}  // namespace sfxpack
