// sfxpack diff: what two packages install differently.
#include <cstdio>
#include <string>

#include "common/json.h"
#include "device/utf.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/package_diff.h"
#include "sfxpack/package_view.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack diff OLD NEW [--json] [--]\n"
    "\n"
    "Compares what two packages install: entries added (+), removed (-),\n"
    "changed in size or digest (~) and renamed in letter case only (=),\n"
    "names compared as the device compares them; the order of\n"
    "installation, the delete lists and the root text. A different stub is\n"
    "reported but does not count as a difference. Nothing is printed when\n"
    "the packages install the same.\n"
    "\n"
    "  --json      one JSON object: old, new, same, added, removed, changed,\n"
    "              renamed, order, delete, root, stub_differs\n"
    "  -h, --help  show this help\n"
    "  --          what follows is OLD and NEW, even if they begin with -\n"
    "\n"
    "Exit status, as diff and cmp have it (unlike the other commands): 0\n"
    "the packages install the same, 1 they differ, 2 trouble (a package\n"
    "that cannot be read, wrong usage).\n";

// diff has its own exit codes. Help exits kSame (0), and every usage or read problem exits
// kTrouble.
constexpr int kSame = 0, kDiffer = 1, kTrouble = 2;

// Name and md5 are quoted from UTF-16; the size is a plain decimal number.
std::string FileJson(const PackedFile& f) {
  return "{\"name\": " + tools::JsonQuote(f.name) +
         ", \"size\": " + std::to_string(f.size) +
         ", \"md5\": " + tools::JsonQuote(f.md5) + "}";
}

// Joins each(item) with ", " inside brackets; an empty vector gives "[]".
template <typename T, typename F>
std::string JsonList(const std::vector<T>& items, F each) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += each(items[i]);
  }
  return out + "]";
}

std::string TextListJson(const std::vector<std::u16string>& texts) {
  return JsonList(texts,
                  [](const std::u16string& t) { return tools::JsonQuote(t); });
}

void PrintJson(const std::string& old_path, const std::string& new_path,
               const PackageContents& before, const PackageContents& after,
               const PackageDiff& d) {
  auto change = [](const ChangedFile& c) {
    return "{\"old\": " + FileJson(c.before) +
           ", \"new\": " + FileJson(c.after) + "}";
  };
  // The package paths are host paths in UTF-8, so they use JsonQuoteUtf8 while the package texts
  // use JsonQuote.
  std::string out = "{\"old\": " + tools::JsonQuoteUtf8(old_path) +
                    ", \"new\": " + tools::JsonQuoteUtf8(new_path) +
                    ", \"same\": " + (d.Same() ? "true" : "false");
  out += ", \"added\": " + JsonList(d.added, FileJson);
  out += ", \"removed\": " + JsonList(d.removed, FileJson);
  out += ", \"changed\": " + JsonList(d.changed, change);
  out += ", \"renamed\": " + JsonList(d.renamed, change);
  out += ", \"order\": ";
  // An empty order_before prints null; the text output skips the order line in that same case.
  out += d.order_before.empty()
             ? std::string("null")
             : "{\"old\": " + TextListJson(d.order_before) +
                   ", \"new\": " + TextListJson(d.order_after) + "}";
  out += ", \"delete\": ";
  // When the delete lists or the roots differ, both whole values are printed, not just what
  // changed.
  out += d.deletes_differ
             ? "{\"old\": " + TextListJson(before.deletes) +
                   ", \"new\": " + TextListJson(after.deletes) + "}"
             : std::string("null");
  out += ", \"root\": ";
  out += d.root_differs ? "{\"old\": " + tools::JsonQuote(before.root) +
                              ", \"new\": " + tools::JsonQuote(after.root) + "}"
                        : std::string("null");
  // stub_differs is always present but is not part of d.Same().
  out += std::string(", \"stub_differs\": ") +
         (d.stub_differs ? "true" : "false") + "}\n";
  std::fputs(out.c_str(), stdout);
}

// Items are joined with " | ". An empty list prints "(none)", as in "delete list: \\Old ->
// (none)".
std::string Listed(const std::vector<std::u16string>& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : " | ") + Show(t);
  return out.empty() ? "(none)" : out;
}

void PrintText(const std::string& old_path, const std::string& new_path,
               const PackageContents& before, const PackageContents& after,
               const PackageDiff& d) {
  // The header appears only when something counts. Packages that install the same print nothing,
  // except the stub line when only the stub differs.
  if (!d.Same()) {
    std::printf("--- %s\n+++ %s\n", old_path.c_str(), new_path.c_str());
  }
  // Sections come in a fixed order: removed, added, changed, renamed, then order, delete list,
  // root and stub.
  for (const auto& f : d.removed) std::printf("- %s\n", Show(f.name).c_str());
  for (const auto& f : d.added) {
    std::printf("+ %s (%lld bytes)\n", Show(f.name).c_str(),
                static_cast<long long>(f.size));
  }
  for (const auto& c : d.changed) {
    // A changed entry is shown under its new name, c.after.name.
    std::printf(
        "~ %s: %lld bytes, md5 %s -> %lld bytes, md5 %s\n",
        Show(c.after.name).c_str(), static_cast<long long>(c.before.size),
        Show(c.before.md5).c_str(), static_cast<long long>(c.after.size),
        Show(c.after.md5).c_str());
  }
  for (const auto& c : d.renamed) {
    std::printf("= %s -> %s\n", Show(c.before.name).c_str(),
                Show(c.after.name).c_str());
  }
  if (!d.order_before.empty()) {
    std::printf("order of installation: %s -> %s\n",
                Listed(d.order_before).c_str(), Listed(d.order_after).c_str());
  }
  if (d.deletes_differ) {
    std::printf("delete list: %s -> %s\n", Listed(before.deletes).c_str(),
                Listed(after.deletes).c_str());
  }
  if (d.root_differs) {
    std::printf("root: %s -> %s\n", Show(before.root).c_str(),
                Show(after.root).c_str());
  }
  if (d.stub_differs) std::printf("stub differs (not counted)\n");
}

}  // namespace

int RunDiff(const std::vector<std::string>& args) {
  std::vector<std::string> packages;
  bool json = false;
  bool options_done = false;
  for (const std::string& arg : args) {
    if (options_done || arg.empty() || arg[0] != '-') {
      packages.push_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kSame;
    } else if (arg == "--json") {
      json = true;
    } else {
      // UsageError returns kExitUsage, which is also 2. kTrouble is returned explicitly so diff's
      // own codes stay the ones used.
      UsageError("diff", "unknown option " + arg);
      return kTrouble;
    }
  }
  if (packages.size() != 2) {
    UsageError("diff", "two packages, OLD and NEW, are compared");
    return kTrouble;
  }
  PackageContents before, after;
  // || stops at the first failure, so when OLD cannot be read, NEW is not read at all.
  if (ReadContentsOrFail(packages[0], json, &before) >= 0 ||
      ReadContentsOrFail(packages[1], json, &after) >= 0) {
    return kTrouble;
  }
  const PackageDiff d = DiffPackages(before, after);
  if (json) {
    PrintJson(packages[0], packages[1], before, after, d);
  } else {
    PrintText(packages[0], packages[1], before, after, d);
  }
  // Only what d.Same() counts decides the status, so a different stub alone still exits kSame.
  return d.Same() ? kSame : kDiffer;
}

}  // namespace sfxpack
