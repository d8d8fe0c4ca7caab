// sfxpack verify: whether a package would install cleanly, as far as the
// package itself can tell: every entry's data inside the file and matching
// its digest, and what fails or surprises on every device although the
// bytes are intact.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "package_format.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/name_checks.h"
#include "sfxpack/package_check.h"
#include "sfxpack/package_file.h"
#include "sfxpack/package_view.h"
#include "sfxpack/parallel_md5.h"
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack verify PACKAGE [--json] [--quiet] [--]\n"
    "\n"
    "Checks that every entry's data lies inside PACKAGE before its trailer\n"
    "and matches the stored MD5 digest, and warns about what will fail or\n"
    "surprise on every device although the bytes are intact. Exit status 0\n"
    "only when the package would install cleanly, 1 otherwise. An entry is\n"
    "named by its record index (record 0 is installed last), its place in\n"
    "the order of installation, and its device path.\n"
    "\n"
    "  --json      the same as one JSON object: package, ok, entries,\n"
    "              warnings, errors, summary; on failure to read PACKAGE\n"
    "              {\"package\", \"error\": {\"code\", \"message\"}}\n"
    "  -q, --quiet only the errors\n"
    "  -h, --help  show this help\n"
    "  --          what follows is PACKAGE, even if it begins with -\n";

// `computed` stays empty when no digest was taken.
struct EntryReport {
  std::string status;  // verified, unverified, mismatch, will-fail, outside
  std::u16string computed;
};

struct Note {
  int index;  // -1: about the package, not one entry
  std::string text;
};

// Only ASCII A–Z are folded. This is enough to catch a correct digest written in upper case.
std::u16string Lower(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

// What each entry's name and the delete list will do on a device.
void CheckNames(const CSfxArchive& archive, std::vector<Note>* warnings,
                std::vector<Note>* errors) {
  std::vector<std::u16string> names;
  for (const SfxEntry& e : archive.m_entries) names.push_back(Text(e.strName));
  // Each note goes to the errors or the warnings by its own error flag.
  for (const NameNote& n : sfxpack::CheckNames(names, archive.m_deleteList)) {
    (n.error ? errors : warnings)->push_back({n.index, n.text});
  }
}

// A negative size is outside. Otherwise the data must end at or before data_end: offset 100 with
// size 50 fits a data area ending at 150.
bool InsideData(const SfxEntry& entry, uint64_t data_end) {
  return entry.nSize >= 0 &&
         entry.nOffset + static_cast<uint64_t>(entry.nSize) <= data_end;
}

// `computed`: the digest of the entry's data, none when it lies outside
// the data area or cannot be read.
EntryReport CheckEntry(const SfxEntry& entry, uint64_t data_end,
                       const std::optional<std::u16string>& computed,
                       std::vector<Note>* notes, int index,
                       std::vector<Note>* errors) {
  EntryReport report;
  const std::u16string stored = Text(entry.strMd5);
  // Data that lies outside is reported without being read. An entry that could not be read is also
  // given the status "outside".
  if (!InsideData(entry, data_end)) {
    report.status = "outside";
    errors->push_back(
        {index, "data at " + std::to_string(entry.nOffset) + " of " +
                    std::to_string(entry.nSize) +
                    " bytes does not lie inside the data area, which ends at " +
                    std::to_string(data_end)});
    return report;
  }
  if (!computed) {
    report.status = "outside";
    errors->push_back({index, "its data cannot be read"});
    return report;
  }
  report.computed = *computed;
  // The zero digest is tested first, so such an entry counts as unverified whatever its data; the
  // caller passes the warnings list as `notes`.
  if (stored == std::u16string(kZeroDigest)) {
    report.status = "unverified";
    notes->push_back({index, "has the zero digest: it is not verified"});
  } else if (stored == report.computed) {
    report.status = "verified";
  } else if (stored.size() != package_format::kDigestChars) {
    report.status = "will-fail";
    errors->push_back({index, "digest has " + std::to_string(stored.size()) +
                                  " characters instead of " +
                                  std::to_string(package_format::kDigestChars) +
                                  ": always \"Checksum error!\""});
  } else if (Lower(stored) == report.computed) {
    report.status = "will-fail";
    errors->push_back({index,
                       "digest is written in upper case: always "
                       "\"Checksum error!\""});
  } else {
    report.status = "mismatch";
    errors->push_back({index, "data does not match its digest: stored " +
                                  Show(stored) + ", data " +
                                  Show(report.computed)});
  }
  return report;
}

// "1st", "2nd", "11th": a place in the order of installation.
std::string Ordinal(int n) {
  const char* suffix = "th";
  // 11, 12 and 13 (also 111 and so on) take "th". Otherwise the last digit decides: 21st, 22nd,
  // 23rd, 101st.
  if (n % 100 < 11 || n % 100 > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

// Records are installed from the last to the first, so both orders are
// named: scripts count records, people count installations.
std::string NoteText(const CSfxArchive& archive, const Note& note) {
  // Notes about the package as a whole carry no prefix.
  if (note.index < 0) return note.text;
  const int count = archive.m_nEntryCount;
  // With 3 records, record 0 is installed 3rd of 3 and record 2 is installed 1st.
  return "record " + std::to_string(note.index) + " (installed " +
         Ordinal(count - note.index) + " of " + std::to_string(count) + ") " +
         Show(
             Text(archive.m_entries[static_cast<size_t>(note.index)].strName)) +
         ": " + note.text;
}

std::string JsonNotes(const std::vector<Note>& notes) {
  std::string out = "[";
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i) out += ", ";
    // Package-wide notes get a null index in the JSON.
    out += "{\"index\": " +
           (notes[i].index < 0 ? std::string("null")
                               : std::to_string(notes[i].index)) +
           ", \"text\": " + tools::JsonQuoteUtf8(notes[i].text) + "}";
  }
  return out + "]";
}

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  PackageArguments a;
  // A status of zero or more means the run stops now, for example after help or a usage error.
  if (int status = ParsePackageArguments("verify", kHelp, args, false, &a);
      status >= 0) {
    return status;
  }
  const std::string& package = a.package;
  const bool json = a.json;
  PackageView view;
  CSfxArchive archive;
  if (int status = ReadPackageOrFail(package, json, &view, &archive);
      status >= 0) {
    return status;
  }

  PackageFile file(package);
  uint64_t data_end = 0;
  // data_end is where the trailer begins. Without it, no entry can be checked.
  if (!file.DataEnd(&data_end)) {
    return ReportPackageError(
        package, {"damaged-trailer", "the trailer cannot be measured"}, json);
  }
  // The entries are hashed on every core; the reports keep their order.
  std::vector<std::optional<std::u16string>> digests(archive.m_entries.size());
  {
    // The hasher lives only in this block, so its threads are joined while `file`, whose
    // descriptor they read, is still open.
    ParallelMd5 hasher(file.fd());
    std::vector<size_t> hashed;
    for (size_t i = 0; i < archive.m_entries.size(); ++i) {
      const SfxEntry& e = archive.m_entries[i];
      // Entries outside the data area are never queued, so nothing is read past the trailer's
      // start.
      if (!InsideData(e, data_end)) continue;
      hasher.Add(e.nOffset, static_cast<uint64_t>(e.nSize));
      hashed.push_back(i);
    }
    auto found = hasher.Finish();
    for (size_t k = 0; k < hashed.size(); ++k) {
      // `hashed` maps the k-th result back to the entry it came from.
      digests[hashed[k]] = std::move(found[k]);
    }
  }
  std::vector<Note> warnings, errors;
  std::vector<EntryReport> reports;
  for (int i = 0; i < archive.m_nEntryCount; ++i) {
    const size_t at = static_cast<size_t>(i);
    // Passing the warnings list as `notes` makes zero-digest notes count as warnings.
    reports.push_back(CheckEntry(archive.m_entries[at], data_end, digests[at],
                                 &warnings, i, &errors));
  }
  // Name checks come after the entry checks, so their notes are listed after them.
  CheckNames(archive, &warnings, &errors);
  int verified = 0, unverified = 0;
  for (const auto& r : reports) {
    verified += r.status == "verified";
    unverified += r.status == "unverified";
  }
  // Failed means every entry that is neither verified nor unverified: outside, will-fail or
  // mismatch.
  const int failed = archive.m_nEntryCount - verified - unverified;
  // Only errors make a package fail. Warnings and unverified entries do not.
  const bool ok = errors.empty();

  if (json) {
    std::string out = "{\"package\": " + tools::JsonQuoteUtf8(package) +
                      ", \"ok\": " + (ok ? "true" : "false") +
                      ", \"entries\": [";
    for (size_t i = 0; i < reports.size(); ++i) {
      const SfxEntry& e = archive.m_entries[i];
      if (i) out += ", ";
      out += "{\"index\": " + std::to_string(i) +
             ", \"name\": " + tools::JsonQuote(Text(e.strName)) +
             ", \"size\": " + std::to_string(e.nSize) +
             ", \"offset\": " + std::to_string(e.nOffset) +
             ", \"md5\": " + tools::JsonQuote(Text(e.strMd5)) +
             ", \"computed\": " +
             (reports[i].computed.empty()
                  ? std::string("null")
                  : tools::JsonQuote(reports[i].computed)) +
             ", \"status\": \"" + reports[i].status + "\"}";
    }
    out += "], \"warnings\": " + JsonNotes(warnings) +
           ", \"errors\": " + JsonNotes(errors) +
           ", \"summary\": {\"entries\": " +
           std::to_string(archive.m_nEntryCount) +
           ", \"verified\": " + std::to_string(verified) +
           ", \"unverified\": " + std::to_string(unverified) +
           ", \"failed\": " + std::to_string(failed) +
           ", \"errors\": " + std::to_string(errors.size()) +
           ", \"warnings\": " + std::to_string(warnings.size()) + "}}\n";
    std::fputs(out.c_str(), stdout);
  } else if (a.quiet) {
    // Quiet output prints the errors alone, with no table and no summary.
    for (const Note& n : errors)
      std::printf("error: %s\n", NoteText(archive, n).c_str());
  } else {
    std::printf("package: %s\n", package.c_str());
    std::printf("  %6s  %-10s %11s  %s\n", "record", "status", "size", "name");
    for (size_t i = 0; i < reports.size(); ++i) {
      const SfxEntry& e = archive.m_entries[i];
      std::printf("  %6zu  %-10s %11lld  %s\n", i, reports[i].status.c_str(),
                  static_cast<long long>(e.nSize),
                  Show(Text(e.strName)).c_str());
    }
    for (const Note& n : errors)
      std::printf("error: %s\n", NoteText(archive, n).c_str());
    for (const Note& n : warnings) {
      std::printf("warning: %s\n", NoteText(archive, n).c_str());
    }
    // The wording agrees with the counts: "1 entry" but "2 entries", "1 error" but "0 errors".
    std::printf(
        "%d entr%s: %d verified, %d not verified, %d failed; %zu error%s, "
        "%zu warning%s\n",
        archive.m_nEntryCount, archive.m_nEntryCount == 1 ? "y" : "ies",
        verified, unverified, failed, errors.size(),
        errors.size() == 1 ? "" : "s", warnings.size(),
        warnings.size() == 1 ? "" : "s");
    std::printf("%s\n", ok ? "the package installs cleanly"
                           : "the package will not install cleanly");
  }
  // The exit status follows `ok`, whichever form of output was chosen.
  return ok ? kExitOk : kExitBad;
}

}  // namespace sfxpack
