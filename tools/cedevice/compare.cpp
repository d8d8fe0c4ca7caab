// cedevice compare: the differences of two devices, as the device sees
// its files: names without regard to letter case, sizes, contents and the
// read-only attribute.
#include "cedevice/compare.h"

#include <cstdio>
#include <string>

#include "common/device_tree.h"
#include "common/json.h"

namespace cedevice {

namespace {

// The exit statuses of compare, in the same order as the help text's "Exit status" line: 0 when
// the two trees match, 1 when they differ, 2 for bad usage or a folder that cannot be read; asking
// for help also returns kEqual.
constexpr int kEqual = 0, kDiffer = 1, kTrouble = 2;

// Gives the word that the JSON output writes as a difference's "kind", one per enumerator; the
// empty string after the switch is reached only by a value that is none of the listed kinds.
const char* KindWord(tools::TreeDifference::Kind kind) {
  using Kind = tools::TreeDifference::Kind;
  switch (kind) {
    case Kind::kOnlyFirst:
      return "only-first";
    case Kind::kOnlySecond:
      return "only-second";
    case Kind::kKind:
      return "kind";
    case Kind::kSize:
      return "size";
    case Kind::kContents:
      return "contents";
    case Kind::kReadOnly:
      return "read-only";
    case Kind::kLetterCase:
      return "letter-case";
  }
  return "";
}

}  // namespace

// Not in the anonymous namespace, so help.cpp's CommandHelp returns this same text for "compare".
const char kCompareHelp[] =
    "usage: cedevice compare DEVICE1 DEVICE2 [--json]\n"
    "\n"
    "Lists the differences of two device folders as the device sees them:\n"
    "files and folders present in one only (names compared without regard\n"
    "to letter case, as the device compares them), a file in one where the\n"
    "other has a folder, sizes, contents and the read-only attribute.\n"
    "Symbolic links are compared as links, never followed.\n"
    "\n"
    "  --json      one JSON object: first, second, equal, differences (each\n"
    "              with kind, path, first, second)\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 the devices are equal, 1 they differ, 2 trouble (a\n"
    "folder that cannot be read, wrong usage).\n";

// One pass over the arguments, in any order: options and the two folders may be mixed. The pass
// stops at the first -h/--help or unknown option, so "--bogus -h" returns 2, while "-h --bogus"
// prints help and returns 0. A lone "-" counts as an unknown option, and an empty argument counts
// as a folder.
int RunCompare(const std::vector<std::string>& args) {
  std::vector<std::string> roots;
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::fputs(kCompareHelp, stdout);
      return kEqual;
    }
    if (arg == "--json") {
      json = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::fprintf(stderr,
                   "cedevice: unknown option %s\n(see cedevice compare "
                   "--help)\n",
                   arg.c_str());
      return kTrouble;
    } else {
      roots.push_back(arg);
    }
  }
  // Exactly two folders are needed: one or three give status 2 before any folder is read.
  if (roots.size() != 2) {
    std::fputs(
        "cedevice: compare needs two device folders\n(see cedevice compare "
        "--help)\n",
        stderr);
    return kTrouble;
  }
  // Both trees are read in full before any comparison; the first folder that cannot be read ends
  // the run with 2, and the second is then not read.
  tools::DeviceTree trees[2];
  for (int i = 0; i < 2; ++i) {
    std::string error;
    if (!tools::ReadDeviceTree(roots[i], &trees[i], &error)) {
      std::fprintf(stderr, "cedevice: %s: %s\n", roots[i].c_str(),
                   error.c_str());
      return kTrouble;
    }
  }
  const auto differences = tools::CompareTrees(trees[0], trees[1]);
  // The JSON is written by hand as one line, with every string quoted by JsonQuoteUtf8; equal
  // devices give {"first": …, "second": …, "equal": true, "differences": []}.
  if (json) {
    std::string out =
        "{\"first\": " + tools::JsonQuoteUtf8(roots[0]) +
        ", \"second\": " + tools::JsonQuoteUtf8(roots[1]) +
        ", \"equal\": " + (differences.empty() ? "true" : "false") +
        ", \"differences\": [";
    for (size_t i = 0; i < differences.size(); ++i) {
      const auto& d = differences[i];
      // A separator goes before every element but the first, so no comma trails the last.
      if (i) out += ", ";
      out += std::string("{\"kind\": \"") + KindWord(d.kind) +
             "\", \"path\": " + tools::JsonQuoteUtf8(d.path) +
             ", \"first\": " + tools::JsonQuoteUtf8(d.first) +
             ", \"second\": " + tools::JsonQuoteUtf8(d.second) + "}";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
  } else {
    // Plain output is one line per difference, as Describe words it; equal devices print nothing,
    // and only the status tells them apart.
    for (const auto& d : differences) {
      std::printf("%s\n", tools::Describe(d).c_str());
    }
  }
  return differences.empty() ? kEqual : kDiffer;
}

}  // namespace cedevice
