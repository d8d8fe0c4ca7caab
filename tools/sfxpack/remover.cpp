// sfxpack remover: a package that takes an installed one off the device.
// Its delete list is every file the old package installs (or its receipt
// names); its one entry is an empty temporary file, written, verified and
// deleted again, so that it leaves nothing behind but the cleanup helper.
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/host_file.h"
#include "device/utf.h"
#include "package_format.h"
#include "sfxpack/commands.h"
#include "sfxpack/package_view.h"
#include "sfxpack/package_writer.h"
#include "sfxpack/versions.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack remover OLD -o OUT [--stub STUB | --target TARGET]\n"
    "                       [--quiet] [--]\n"
    "       sfxpack remover --receipt FILE -o OUT\n"
    "                       [--stub STUB | --target TARGET] [--quiet]\n"
    "\n"
    "Builds the package OUT that removes what the package OLD installed, or\n"
    "what a receipt copied off a device names (see create --receipt):\n"
    "its delete list is each of those files, and its only entry is an empty\n"
    "temporary file that is deleted again once verified. Installing it\n"
    "deletes the files, leaves nothing new on the device but the cleanup\n"
    "helper, and restarts the device. Folders are not deleted: they may\n"
    "hold the user's own files.\n"
    "\n"
    "  -o, --output OUT  the package to write (replaced atomically); - for\n"
    "                    standard output, which gets the package alone\n"
    "  --receipt FILE    the files to delete from a receipt, not a package\n"
    "  --target TARGET   the installed stub built for TARGET: device (the\n"
    "                    default), windows-x64 or windows-x86; it lies in\n"
    "                    ../lib/selfextract/TARGET/ from sfxpack's folder\n"
    "  --stub STUB       any other stub program, in place of --target\n"
    "  -q, --quiet       no warnings\n"
    "  -h, --help        show this help\n"
    "  --                what follows is OLD, even if it begins with -\n"
    "Every --option VALUE may also be written --option=VALUE. OUT may not be\n"
    "OLD, the receipt or the stub.\n";

// Usage errors are reported under the remover's command name.
int Usage(const std::string& message) { return UsageError("remover", message); }

// The remover's own entry, in a folder every device has, so that it
// makes none.
std::u16string TemporaryEntryName() {
  // The temporary marker goes between the folder and the file name.
  return u"\\Windows\\" +
         std::u16string(
             package_format::Widen<char16_t>(package_format::kTempMarker)
                 .view()) +
         u"remover.tmp";
}

}  // namespace

int RunRemover(const std::vector<std::string>& given) {
  // Splits --option=VALUE into two arguments for these four options, so the loop below sees only
  // the spaced form.
  const std::vector<std::string> args =
      SplitOptionValues(given, {"--output", "--stub", "--target", "--receipt"});
  PackagePlan plan;
  plan.command = "remover";
  std::string old, receipt;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value. It is false when the option is the last
    // argument.
    auto value = [&](std::string* into) {
      if (i + 1 >= args.size()) return false;
      *into = args[++i];
      return true;
    };
    // After --, or for any argument that does not begin with '-', the argument is OLD. A lone "-"
    // therefore counts as an unknown option unless it comes after --.
    if (options_done || arg.empty() || arg[0] != '-') {
      if (!old.empty()) return Usage("one package at a time");
      old = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      // Help ends the run with success, whatever came before it.
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(&plan.output)) return Usage(arg + " needs a file");
    } else if (arg == "--stub") {
      if (!value(&plan.stub)) return Usage("--stub needs a file");
    } else if (arg == "--target") {
      if (!value(&plan.target)) return Usage("--target needs a target");
    } else if (arg == "--receipt") {
      if (!value(&receipt)) return Usage("--receipt needs a file");
    } else if (arg == "-q" || arg == "--quiet") {
      plan.quiet = true;
    } else {
      return Usage("unknown option " + arg);
    }
  }
  // These checks come after the loop, so the order of the options does not matter.
  if (plan.output.empty()) return Usage("no output file (-o OUT)");
  if (const std::string problem = StubChoiceProblem(plan.stub, plan.target);
      !problem.empty()) {
    return Usage(problem);
  }
  // Exactly one source is allowed: giving both OLD and a receipt, or neither, is a usage error.
  if (old.empty() == receipt.empty()) {
    return Usage("either a package OLD or --receipt FILE");
  }

  std::vector<std::u16string> files;
  std::string source;
  if (!old.empty()) {
    PackageContents contents;
    // A status of zero or more is the exit status of a failure already reported. A negative status
    // means the run goes on.
    if (int status = ReadContentsOrFail(old, false, &contents); status >= 0) {
      return status;
    }
    for (const PackedFile& file : contents.files) {
      // Entries with temporary names are not put on the delete list. Names from a receipt go in as
      // they are parsed.
      if (!IsTemporaryName(file.name)) files.push_back(file.name);
    }
    source = old;
    // Listing OLD as an input lets WritePackage refuse an output that would replace it.
    plan.inputs.push_back(old);
  } else {
    std::string text, error;
    // A receipt that cannot be read and a receipt that cannot be parsed both end the run with
    // kExitBad.
    if (!tools::ReadWholeFile(receipt, &text, &error)) {
      return Fail(kExitBad, error);
    }
    if (!ParseReceipt(text, &files, &error)) {
      return Fail(kExitBad, receipt + ": " + error);
    }
    source = receipt;
    plan.inputs.push_back(receipt);
  }
  // Each file once, as the device compares names.
  std::unordered_set<std::u16string> keys;
  for (const std::u16string& file : files) {
    // Of names that the device treats as the same, only the first spelling is kept, together with
    // its source.
    if (!keys.insert(DeviceKey(file)).second) continue;
    plan.deletes.push_back(device::Utf16ToUtf8Lossy(file));
    // delete_sources stays parallel to deletes, one source per delete item at the same index.
    plan.delete_sources.push_back(source);
  }
  // Nothing is written when nothing is left to delete, for example when every entry of OLD had a
  // temporary name.
  if (plan.deletes.empty()) {
    return Fail(kExitBad, source + ": it names no file to remove");
  }
  PlannedEntry entry;
  entry.name = TemporaryEntryName();
  // The data is given inline as an empty string, so no host file is read and the size stays 0.
  entry.bytes = std::string();
  entry.own = true;
  plan.entries.push_back(std::move(entry));
  // WritePackage reports its own failures and decides the exit status.
  return WritePackage(plan);
}

}  // namespace sfxpack
