// The scenario generator: a small deterministic generator of its own
// (splitmix64), so that a seed means the same scenario with any standard
// library.
#include "platforms/package_generator.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "device/path.h"
#include "device/utf.h"

namespace platforms {

namespace {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 <= result < n
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }
  bool Chance(int percent) {
    return Below(100) < static_cast<uint64_t>(percent);
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
  std::string Bytes(size_t size) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; i += 8) {
      uint64_t v = Next();
      for (size_t k = 0; k < 8 && i + k < size; ++k, v >>= 8) {
        out[i + k] = static_cast<char>(v & 0xff);
      }
    }
    return out;
  }

 private:
  uint64_t state_;
};

// Letters a name may hold: ASCII and Windows-1252's own, upper and lower.
const std::u16string kLetters =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    u"\u00e9\u00c9\u00e8\u00e0\u00c0\u00e7\u00c7\u00f1\u00d1\u00f6\u00d6"
    u"\u00fc\u00dc\u00df\u00f8\u00d8\u00e5\u00c5\u00e6\u00c6\u0153\u0152"
    u"\u0161\u0160\u017e\u017d\u00ff\u0178";
const std::u16string kInside = u" -_+()!&,";

std::u16string Name(Random& r) {
  std::u16string name;
  const size_t length = 1 + r.Below(10);
  for (size_t i = 0; i < length; ++i) {
    // Inside characters neither first nor last: a name keeps them there.
    if (i > 0 && i + 1 < length && r.Chance(12)) {
      name += kInside[r.Below(kInside.size())];
    } else {
      name += kLetters[r.Below(kLetters.size())];
    }
  }
  return name;
}

std::u16string FileName(Random& r) {
  static const std::vector<std::u16string> extensions = {
      u".txt", u".DAT", u".Bin", u"", u".exe", u".d\u00e9f", u".tar.gz"};
  std::u16string name = Name(r) + r.Pick(extensions);
  // A name that ends in dots or a space, which the device drops.
  if (r.Chance(6)) name += r.Chance(50) ? u"." : u" ";
  return name;
}

// The same path in other letter case here and there.
std::u16string Recase(Random& r, const std::u16string& path) {
  std::u16string out = path;
  for (char16_t& c : out) {
    if (!r.Chance(30)) continue;
    if (c >= u'a' && c <= u'z') {
      c = static_cast<char16_t>(c - 32);
    } else if (c >= u'A' && c <= u'Z') {
      c = static_cast<char16_t>(c + 32);
    }
  }
  return out;
}

// "\A\b" as the relative host path "A/b" (UTF-8).
std::string HostPath(const std::u16string& device_path) {
  std::string out = device::Utf16ToUtf8Lossy(device_path.substr(1));
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Cp1252(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    switch (c) {
      case 0x152:
        out += '\x8c';
        break;
      case 0x153:
        out += '\x9c';
        break;
      case 0x160:
        out += '\x8a';
        break;
      case 0x161:
        out += '\x9a';
        break;
      case 0x17d:
        out += '\x8e';
        break;
      case 0x17e:
        out += '\x9e';
        break;
      case 0x178:
        out += '\x9f';
        break;
      default:
        out += '?';
        break;
    }
  }
  return out;
}

// Sizes from the empty to a few MiB, with the copy's and the reader's
// boundaries (64 KiB windows, 1 MiB chunks) and their neighbours.
size_t Size(Random& r) {
  static const std::vector<size_t> edges = {65535,  65536,   65537,   131071,
                                            131072, 1048575, 1048576, 1048577};
  const uint64_t kind = r.Below(100);
  if (kind < 10) return 0;
  if (kind < 30) return 1 + r.Below(100);
  if (kind < 50) return 100 + r.Below(8000);
  if (kind < 75) return r.Pick(edges);
  return 8192 + r.Below(3 << 20);
}

// Names as the device folds them, so that no two made on the host differ
// in letter case alone: the host would keep both, the device cannot.
class Names {
 public:
  // A new name below `parent` that no other folds to.
  std::u16string Fresh(Random& r, const std::u16string& parent, bool file) {
    for (;;) {
      const std::u16string name = file ? FileName(r) : Name(r);
      if (taken_.insert(Folded(parent + u"\\" + Stored(name))).second) {
        return name;
      }
    }
  }

 private:
  static std::u16string Stored(std::u16string name) {
    while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) {
      name.pop_back();
    }
    return name;
  }
  static std::u16string Folded(std::u16string path) {
    for (char16_t& c : path) c = device::FoldCase(c);
    return path;
  }
  std::set<std::u16string> taken_;
};

// The path as the device stores it: each name without its trailing dots,
// the last without its trailing spaces too.
std::u16string StoredPath(const std::u16string& path) {
  std::u16string out;
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    std::u16string part = path.substr(start, end - start);
    const bool last = end == path.size();
    while (!part.empty() &&
           (part.back() == u'.' || (last && part.back() == u' '))) {
      part.pop_back();
    }
    out += u"\\" + part;
    start = end + 1;
  }
  return out;
}

}  // namespace

Scenario GenerateScenario(uint64_t seed) {
  Random r(seed);
  Names names;
  Scenario s;
  s.inputs = {"--press", "OK@0", "--press", "Reboot now@0.5"};

  // Folders the entries share: the device's own, and new ones nested up to
  // three deep, as first written (entries may use them in other case).
  std::vector<std::u16string> folders = {u"\\Program Files", u"\\My Documents",
                                         u"\\Windows"};
  const size_t new_folders = 1 + r.Below(3);
  for (size_t i = 0; i < new_folders; ++i) {
    std::u16string folder = r.Chance(50) ? r.Pick(folders) : u"";
    const size_t depth = 1 + r.Below(3);
    for (size_t d = 0; d < depth; ++d) {
      folder += u"\\" + names.Fresh(r, StoredPath(folder), false);
    }
    // A name on the way that ends in a dot, which the device drops.
    if (r.Chance(5)) folder += u".";
    folders.push_back(folder);
  }

  const size_t entries = 1 + r.Below(8);
  std::vector<std::u16string> targets;  // as stored, before any recasing
  size_t total = 0;
  for (size_t i = 0; i < entries && total < (8u << 20); ++i) {
    Entry e;
    std::u16string target;
    if (i > 0 && r.Chance(10)) {
      target = targets[r.Below(targets.size())];
    } else if (r.Chance(8)) {
      const std::string m(kMarker);
      const std::u16string marker(m.begin(), m.end());
      const std::u16string folder = r.Pick(folders);
      target =
          r.Chance(50)
              ? folder + u"\\" + marker + u"\\" +
                    names.Fresh(r, StoredPath(folder) + u"\\" + marker, true)
              : folder + u"\\a" + marker + u".tmp";
    } else {
      const std::u16string folder = r.Pick(folders);
      target = folder + u"\\" + names.Fresh(r, StoredPath(folder), true);
    }
    targets.push_back(target);
    e.name = Recase(r, target);
    e.contents = r.Bytes(Size(r));
    total += e.contents.size();
    e.zero_digest = r.Chance(10);
    s.entries.push_back(std::move(e));
  }
  if (r.Chance(8)) s.entries[r.Below(s.entries.size())].bad_digest = true;

  // Targets that are there already, some read-only; one file each.
  std::set<std::u16string> existing_targets;
  for (const std::u16string& target : targets) {
    const std::u16string stored = StoredPath(target);
    if (!r.Chance(20) || !existing_targets.insert(stored).second) continue;
    s.existing.push_back(
        {HostPath(stored), r.Bytes(r.Below(300)), r.Chance(15)});
  }

  // Files and trees beside, and a delete list naming some of them, their
  // letter case changed, with missing items and blanks.
  std::vector<std::string> items;
  const std::u16string old_root = u"\\" + names.Fresh(r, u"", false);
  const size_t old_files = r.Below(4);
  for (size_t i = 0; i < old_files; ++i) {
    const std::u16string path =
        StoredPath(old_root + u"\\" + names.Fresh(r, old_root, true));
    s.existing.push_back({HostPath(path), r.Bytes(r.Below(200)), r.Chance(25)});
    if (r.Chance(60)) items.push_back(Cp1252(Recase(r, path)));
  }
  if (r.Chance(40)) {
    const std::u16string tree =
        old_root + u"\\" + names.Fresh(r, old_root, false);
    const std::u16string sub =
        r.Chance(50) ? u"\\" + names.Fresh(r, tree, false) : u"";
    const size_t files = 1 + r.Below(3);
    for (size_t i = 0; i < files; ++i) {
      const std::u16string folder = i == 0 ? tree + sub : tree;
      const std::u16string file =
          folder + u"\\" + names.Fresh(r, folder, false) + u".x";
      s.existing.push_back(
          {HostPath(file), r.Bytes(r.Below(100)), r.Chance(25)});
    }
    items.push_back(Cp1252(Recase(r, tree)));
  }
  if (r.Chance(30)) {
    items.push_back(Cp1252(old_root + u"\\" + names.Fresh(r, old_root, false)));
  }
  if (r.Chance(20)) items.push_back("  ");
  if (r.Chance(10)) {
    // An entry's target, deleted before it is installed anew.
    items.push_back(Cp1252(StoredPath(targets[0])));
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s.delete_list += r.Chance(80) ? "|" : " | ";
    s.delete_list += items[i];
  }

  if (r.Chance(12)) {
    const std::u16string folder =
        u"\\Temp\\" + names.Fresh(r, u"\\Temp", false);
    s.existing.push_back({HostPath(folder), "", false, true});
    s.package = device::Utf16ToUtf8Lossy(
        folder + u"\\" + names.Fresh(r, folder, false) + u".exe");
  }
  if (r.Chance(8) && total > 0) {
    // Room for some entries, not for the largest.
    size_t largest = 0;
    for (const Entry& e : s.entries) {
      largest = std::max(largest, e.contents.size());
    }
    s.free_bytes = 0x80000 + largest / 2;
  }
  return s;
}

std::string DescribeScenario(const Scenario& s) {
  std::string out;
  char line[64];
  for (const Existing& e : s.existing) {
    std::snprintf(line, sizeof line, "%zu bytes", e.contents.size());
    out += "  before: " + e.path +
           (e.directory ? " (folder)" : " " + std::string(line)) +
           (e.read_only ? ", read-only" : "") + "\n";
  }
  for (size_t i = 0; i < s.entries.size(); ++i) {
    const Entry& e = s.entries[i];
    std::snprintf(line, sizeof line, "  entry %zu: ", i);
    out += line + device::Utf16ToUtf8Lossy(e.name) + " (" +
           std::to_string(e.contents.size()) + " bytes" +
           (e.bad_digest ? ", wrong digest" : "") +
           (e.zero_digest ? ", not verified" : "") + ")\n";
  }
  if (!s.delete_list.empty()) {
    std::u16string text;
    for (char c : s.delete_list) text += static_cast<unsigned char>(c);
    out += "  delete list: " + device::Utf16ToUtf8Lossy(text) +
           " (Windows-1252, shown as Latin-1)\n";
  }
  out += "  package: " + s.package + "\n";
  if (s.free_bytes) {
    out += "  free bytes: " + std::to_string(*s.free_bytes) + "\n";
  }
  return out;
}

}  // namespace platforms
