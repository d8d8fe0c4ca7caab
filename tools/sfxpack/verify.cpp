// sfxpack verify: whether a package would install cleanly, as far as the
// package itself can tell: every entry's data inside the file and matching
// its digest, and what fails or surprises on every device although the
// bytes are intact.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "md5.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/package_view.h"
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack verify PACKAGE [--json]\n"
    "\n"
    "Checks that every entry's data lies inside PACKAGE before its trailer\n"
    "and matches the stored MD5 digest, and warns about what will fail or\n"
    "surprise on every device although the bytes are intact. Exit status 0\n"
    "only when the package would install cleanly, 1 otherwise.\n"
    "\n"
    "  --json      the same as one JSON object\n"
    "  -h, --help  show this help\n";

const std::u16string kMarker =
    u"_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_";

struct EntryReport {
  std::string status;  // verified, unverified, mismatch, will-fail, outside
  std::u16string computed;
};

struct Note {
  int index;  // -1: about the package, not one entry
  std::string text;
};

class HostFile {
 public:
  explicit HostFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~HostFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  uint64_t Size() const {
    struct stat st;
    return ::fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  }
  bool ReadAt(uint64_t offset, void* out, size_t count) const {
    auto* p = static_cast<char*>(out);
    while (count > 0) {
      const ssize_t n = ::pread(fd_, p, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      count -= static_cast<size_t>(n);
    }
    return true;
  }
  bool Md5(uint64_t offset, uint64_t size, std::u16string* digest) const {
    CMd5 md5;
    std::vector<char> buffer(1 << 20);
    while (size > 0) {
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
      if (!ReadAt(offset, buffer.data(), n)) return false;
      md5.Update(reinterpret_cast<const BYTE*>(buffer.data()),
                 static_cast<UINT>(n));
      offset += n;
      size -= n;
    }
    *digest = md5.FinalHex().GetString();
    return true;
  }

 private:
  int fd_;
};

std::u16string Lower(std::u16string text) {
  for (auto& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return text;
}

std::string Quoted(const std::u16string& name) {
  return "'" + Show(name) + "'";
}

// What each entry's name and digest will do on a device.
void CheckNames(const CSfxArchive& archive, std::vector<Note>* warnings,
                std::vector<Note>* errors) {
  std::map<std::u16string, int> seen;  // folded name -> index
  for (int i = 0; i < archive.m_nEntryCount; ++i) {
    const std::u16string name =
        Text(archive.m_entries[static_cast<size_t>(i)].strName);
    device::DevicePath path;
    const device::Status parsed =
        device::ParsePath(name, device::Wildcards::kReject, &path);
    if (name.empty()) {
      errors->push_back({i, "has no name"});
    } else if (parsed == device::Status::kNameTooLong) {
      errors->push_back({i, Quoted(name) +
                                " reaches MAX_PATH (260 characters): "
                                "it cannot be created"});
    } else if (parsed != device::Status::kOk || path.IsRoot() ||
               path.trailing_separator) {
      errors->push_back(
          {i, Quoted(name) + " is not a name the device can create"});
    } else {
      if (name[0] != u'\\') {
        warnings->push_back({i, Quoted(name) + " is not absolute (it does not "
                                               "begin with \\)"});
      }
      std::u16string folded = path.Text();
      for (auto& c : folded) c = device::FoldCase(c);
      const auto [it, fresh] = seen.emplace(folded, i);
      if (!fresh) {
        warnings->push_back({i, Quoted(name) +
                                    " names the same file as entry " +
                                    std::to_string(it->second) +
                                    " (letter case aside); entry " +
                                    std::to_string(std::min(i, it->second)) +
                                    " is installed last and stays"});
      }
    }
    if (name.find(kMarker) != std::u16string::npos) {
      warnings->push_back({i, Quoted(name) +
                                  " holds the temporary-file marker: "
                                  "it is written, verified and deleted again"});
    }
  }
  for (const std::string& item : archive.m_deleteList) {
    if (item.find_first_of("*?") != std::string::npos) {
      warnings->push_back({-1, "delete item " + Quoted(FromCp1252(item)) +
                                   " has wildcard characters: items are never "
                                   "patterns, so it matches nothing"});
    }
  }
}

EntryReport CheckEntry(const SfxEntry& entry, uint64_t data_end,
                       const HostFile& file, std::vector<Note>* notes,
                       int index, std::vector<Note>* errors) {
  EntryReport report;
  const std::u16string stored = Text(entry.strMd5);
  if (entry.nSize < 0 ||
      entry.nOffset + static_cast<uint64_t>(entry.nSize) > data_end) {
    report.status = "outside";
    errors->push_back(
        {index, "data at " + std::to_string(entry.nOffset) + " of " +
                    std::to_string(entry.nSize) +
                    " bytes does not lie inside the data area, which ends at " +
                    std::to_string(data_end)});
    return report;
  }
  if (!file.Md5(entry.nOffset, static_cast<uint64_t>(entry.nSize),
                &report.computed)) {
    report.status = "outside";
    errors->push_back({index, "its data cannot be read"});
    return report;
  }
  if (stored == std::u16string(kZeroDigest)) {
    report.status = "unverified";
    notes->push_back({index, "has the zero digest: it is not verified"});
  } else if (stored == report.computed) {
    report.status = "verified";
  } else if (stored.size() != 32) {
    report.status = "will-fail";
    errors->push_back({index, "digest has " + std::to_string(stored.size()) +
                                  " characters instead of 32: always "
                                  "\"Checksum error!\""});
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

std::string NoteText(const CSfxArchive& archive, const Note& note) {
  if (note.index < 0) return note.text;
  return "entry " + std::to_string(note.index) + " " +
         Show(
             Text(archive.m_entries[static_cast<size_t>(note.index)].strName)) +
         ": " + note.text;
}

std::string JsonNotes(const std::vector<Note>& notes) {
  std::string out = "[";
  for (size_t i = 0; i < notes.size(); ++i) {
    if (i) out += ", ";
    out += "{\"index\": " +
           (notes[i].index < 0 ? std::string("null")
                               : std::to_string(notes[i].index)) +
           ", \"text\": " + tools::JsonQuoteUtf8(notes[i].text) + "}";
  }
  return out + "]";
}

}  // namespace

int RunVerify(const std::vector<std::string>& args) {
  std::string package;
  bool json = false;
  if (int status =
          ParsePackageArguments("verify", kHelp, args, &package, &json);
      status >= 0) {
    return status;
  }
  PackageView view;
  CSfxArchive archive;
  if (int status = ReadPackageOrFail(package, &view, &archive); status >= 0) {
    return status;
  }

  HostFile file(package);
  const uint64_t size = file.Size();
  uint64_t trailer = 0;
  if (!file.ok() || MeasureTrailer(
                        size,
                        [&file](uint64_t at, void* out, size_t n) {
                          return file.ReadAt(at, out, n);
                        },
                        &trailer) != TailKind::kTrailer) {
    return Fail(kExitBad, package + ": the trailer cannot be measured");
  }
  std::vector<Note> warnings, errors;
  std::vector<EntryReport> reports;
  for (int i = 0; i < archive.m_nEntryCount; ++i) {
    reports.push_back(CheckEntry(archive.m_entries[static_cast<size_t>(i)],
                                 size - trailer, file, &warnings, i, &errors));
  }
  CheckNames(archive, &warnings, &errors);
  int verified = 0, unverified = 0;
  for (const auto& r : reports) {
    verified += r.status == "verified";
    unverified += r.status == "unverified";
  }
  const int failed = archive.m_nEntryCount - verified - unverified;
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
           ", \"failed\": " + std::to_string(failed) + "}}\n";
    std::fputs(out.c_str(), stdout);
  } else {
    std::printf("package: %s\n", package.c_str());
    std::printf("  %5s  %-10s %11s  %s\n", "index", "status", "size", "name");
    for (size_t i = 0; i < reports.size(); ++i) {
      const SfxEntry& e = archive.m_entries[i];
      std::printf("  %5zu  %-10s %11lld  %s\n", i, reports[i].status.c_str(),
                  static_cast<long long>(e.nSize),
                  Show(Text(e.strName)).c_str());
    }
    for (const Note& n : errors)
      std::printf("error: %s\n", NoteText(archive, n).c_str());
    for (const Note& n : warnings) {
      std::printf("warning: %s\n", NoteText(archive, n).c_str());
    }
    std::printf(
        "%d entr%s: %d verified, %d not verified, %d failed; %zu "
        "warning%s\n",
        archive.m_nEntryCount, archive.m_nEntryCount == 1 ? "y" : "ies",
        verified, unverified, failed, warnings.size(),
        warnings.size() == 1 ? "" : "s");
    std::printf("%s\n", ok ? "the package installs cleanly"
                           : "the package will not install cleanly");
  }
  return ok ? kExitOk : kExitBad;
}

}  // namespace sfxpack
