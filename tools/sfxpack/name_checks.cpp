// Entry names and delete items through the device's own path rules.
#include "sfxpack/name_checks.h"

#include <algorithm>
#include <map>

#include "device/path.h"
#include "package_format.h"
#include "sfxpack/display.h"
#include "sfxpack/versions.h"

namespace sfxpack {

namespace {

// The temporary-file marker widened to UTF-16, so it can be searched for in entry names.
constexpr auto kMarker =
    package_format::Widen<char16_t>(package_format::kTempMarker);

std::string Quoted(const std::u16string& name) {
  return "'" + Show(name) + "'";
}

// A "." or ".." component: the device resolves it, so the file lands
// elsewhere than the name reads.
bool HasDotComponent(const std::u16string& name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'\\' && name[i] != u'/') continue;
    const std::u16string part = name.substr(start, i - start);
    if (part == u"." || part == u"..") return true;
    start = i + 1;
  }
  return false;
}

// A name that ends in dots or spaces: the device drops them (a name on
// the way keeps its spaces).
bool HasTrailingDotOrSpace(const std::u16string& name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'\\' && name[i] != u'/') continue;
    const std::u16string part = name.substr(start, i - start);
    // Empty parts and . or .. are passed over; for example, \a.\b has the part "a." and returns
    // true.
    if (!part.empty() && part != u"." && part != u".." &&
        (part.back() == u'.' || part.back() == u' ')) {
      return true;
    }
    start = i + 1;
  }
  return false;
}

}  // namespace

// Notes come in record order, then the delete items with index -1; the second field is true for
// the notes that say a name cannot be created or a delete item is refused, false for the rest.
std::vector<NameNote> CheckNames(const std::vector<std::u16string>& names,
                                 const std::vector<std::string>& delete_items) {
  std::vector<NameNote> notes;
  // Keyed by DeviceKey(name), so names the device reads as one file collide; the value is the
  // first record index with that key.
  std::map<std::u16string, int> seen;  // folded path -> index
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    const std::u16string& name = names[static_cast<size_t>(i)];
    device::DevicePath path;
    const device::Status parsed =
        device::ParsePath(name, device::Wildcards::kReject, &path);
    // The branches are tried in order: an empty name gets only "has no name", and a name that
    // fails to parse gets one note and skips every warning and the duplicate check below.
    if (name.empty()) {
      notes.push_back({i, true, "has no name"});
    } else if (parsed == device::Status::kNameTooLong) {
      notes.push_back({i, true,
                       Quoted(name) + " reaches MAX_PATH (260 characters): "
                                      "it cannot be created"});
    } else if (parsed != device::Status::kOk || path.IsRoot() ||
               path.trailing_separator) {
      notes.push_back(
          {i, true, Quoted(name) + " is not a name the device can create"});
    } else {
      // name[0] exists here, since the empty name took the first branch.
      if (name[0] != u'\\') {
        notes.push_back({i, false,
                         Quoted(name) + " is not absolute (it does not "
                                        "begin with \\)"});
      }
      if (HasDotComponent(name)) {
        notes.push_back({i, false,
                         Quoted(name) +
                             " has a . or .. component: it is "
                             "installed as " +
                             Quoted(path.Text())});
      } else if (HasTrailingDotOrSpace(name) &&
                 !device::EqualsIgnoreCase(path.Text(), name)) {
        notes.push_back({i, false,
                         Quoted(name) +
                             " ends a name in a dot or a space, which the "
                             "device drops: it is installed as " +
                             Quoted(path.Text())});
      }
      // emplace leaves an existing key untouched, so it keeps the first record's index and fresh
      // is false for each later one.
      const auto [it, fresh] = seen.emplace(DeviceKey(name), i);
      if (!fresh) {
        const std::u16string& other = names[static_cast<size_t>(it->second)];
        // The lower record is installed later, so its data stays.
        const std::u16string& stays =
            names[static_cast<size_t>(std::min(i, it->second))];
        notes.push_back({i, false,
                         Quoted(name) + " names the same file as " +
                             Quoted(other) +
                             (other == name ? ""
                              : device::EqualsIgnoreCase(other, name)
                                  ? " (letter case aside)"
                                  : " (as the device reads names)") +
                             "; " + Quoted(stays) +
                             ", installed later, is the one that stays"});
      }
    }
    // Runs for every name, including those refused above.
    if (name.find(kMarker.view()) != std::u16string::npos) {
      notes.push_back({i, false,
                       Quoted(name) +
                           " holds the temporary-file marker: it is written, "
                           "verified and deleted again"});
    }
  }
  for (const std::string& item : delete_items) {
    // Each item is widened from Windows-1252 and checked on its own, under index -1 since it
    // belongs to no entry.
    const std::u16string text = FromCp1252(item);
    if (const std::string why = DangerousDeleteReason(text); !why.empty()) {
      notes.push_back({-1, true, "delete item " + Quoted(text) + " " + why});
    }
  }
  return notes;
}

}  // namespace sfxpack
