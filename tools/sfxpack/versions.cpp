// Deletions between versions, the guard on delete items, and receipts.
#include "sfxpack/versions.h"

#include <algorithm>
#include <unordered_set>

#include "device/path.h"
#include "device/utf.h"
#include "package_format.h"

namespace sfxpack {

namespace {

// The folders a device cannot lose; "" stands for the root.
constexpr std::u16string_view kProtectedFolders[] = {
    u"Windows",     u"Temp",         u"My Documents", u"Program Files",
    u"Application", u"Storage Card", u"FlashDisk"};

// Copies the text and folds each UTF-16 unit with device::FoldCase, so that two spellings that
// differ only in letter case produce the same lookup key.
std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  for (char16_t& c : folded) c = device::FoldCase(c);
  return folded;
}

// The stub's trimming of a delete item.
std::u16string_view Trimmed(std::u16string_view item) {
  // Only spaces and tabs come off the front, while LF also comes off the back, so u" \\A\t\n"
  // becomes u"\\A" but a leading LF stays.
  while (!item.empty() && (item.front() == u' ' || item.front() == u'\t'))
    item.remove_prefix(1);
  while (!item.empty() &&
         (item.back() == u' ' || item.back() == u'\t' || item.back() == u'\n'))
    item.remove_suffix(1);
  return item;
}

// Prefixes each of the first `count` parts with a backslash: parts {Program Files, App, x.exe}
// with count 2 give "\Program Files\App", and count 0 gives "\" for the root.
std::u16string Join(const std::vector<std::u16string>& parts, size_t count) {
  std::u16string text;
  for (size_t i = 0; i < count; ++i) text += u'\\' + parts[i];
  return text.empty() ? std::u16string(u"\\") : text;
}

}  // namespace

std::u16string DeviceKey(std::u16string_view path) {
  device::DevicePath parsed;
  if (device::ParsePath(path, device::Wildcards::kReject, &parsed) !=
      device::Status::kOk) {
    // A path the parser refuses, such as one with a wildcard, is keyed on its raw folded text, so
    // it still matches regardless of case but is not normalised.
    return Folded(path);
  }
  return Folded(parsed.Text());
}

bool IsTemporaryName(std::u16string_view name) {
  static const auto marker =
      package_format::Widen<char16_t>(package_format::kTempMarker);
  // The marker may appear anywhere in the name, not only as a prefix or suffix.
  return name.find(marker.view()) != std::u16string_view::npos;
}

std::vector<std::u16string> InstalledFiles(
    const std::vector<std::u16string>& record_names) {
  std::vector<std::u16string> files;
  // Walks backwards because record 0 is installed last, so the output runs in install order.
  for (auto it = record_names.rbegin(); it != record_names.rend(); ++it) {
    if (!IsTemporaryName(*it)) files.push_back(*it);
  }
  return files;
}

PreviousDeletes DeletesForPrevious(
    const std::vector<std::vector<std::u16string>>& previous,
    const std::vector<std::u16string>& names,
    const std::vector<std::u16string>& given) {
  std::unordered_set<std::u16string> installs;
  for (const auto& name : names) installs.insert(DeviceKey(name));
  std::unordered_set<std::u16string> listed;
  // Given items are trimmed as the stub trims them before keying, so padded --delete entries still
  // suppress duplicates.
  for (const auto& item : given) listed.insert(DeviceKey(Trimmed(item)));

  PreviousDeletes out;
  for (const auto& files : previous) {
    for (const auto& file : files) {
      const std::u16string key = DeviceKey(file);
      if (installs.count(key)) continue;  // the same file, maybe renamed case
      device::DevicePath parsed;
      const bool parses = device::ParsePath(file, device::Wildcards::kReject,
                                            &parsed) == device::Status::kOk;
      // A folder on the way that the new package makes a file of.
      bool below_folder = false;
      // Checks each proper ancestor from the shallowest down: for old "\A\B\c.txt" with the new
      // package installing "\A\B", depth 1 "\A" misses and depth 2 "\A\B" hits.
      for (size_t depth = 1; parses && depth < parsed.parts.size(); ++depth) {
        const std::u16string folder = Join(parsed.parts, depth);
        const std::u16string folder_key = Folded(folder);
        if (!installs.count(folder_key)) continue;
        below_folder = true;
        // The insert drops the folder if another file, another version or `given` already listed
        // it; otherwise the folder is recorded both as an item and as a folder.
        if (listed.insert(folder_key).second) {
          out.items.push_back(folder);
          out.folders.push_back(folder);
        }
        // Only the shallowest matching folder counts, since anything deeper lies inside it.
        break;
      }
      // Its files go with the folder.
      if (below_folder || !listed.insert(key).second) continue;
      out.items.push_back(file);
    }
  }
  // Gathers every ancestor folder of every older file across all versions, used to spot names that
  // are a file in one version and a folder in another.
  std::unordered_set<std::u16string> old_folders;
  for (const auto& files : previous) {
    for (const auto& file : files) {
      device::DevicePath parsed;
      if (device::ParsePath(file, device::Wildcards::kReject, &parsed) !=
          device::Status::kOk) {
        continue;
      }
      for (size_t depth = 1; depth < parsed.parts.size(); ++depth) {
        old_folders.insert(Folded(Join(parsed.parts, depth)));
      }
    }
  }
  // Example: v1 installs file "\A\x" and v2 installs "\A\x\y", and the new package has neither;
  // "\A\x" becomes an item from v1 and matches v2's folder, so it lands in file_or_folder.
  for (const auto& item : out.items) {
    const bool folder = std::find(out.folders.begin(), out.folders.end(),
                                  item) != out.folders.end();
    if (!folder && old_folders.count(DeviceKey(item))) {
      out.file_or_folder.push_back(item);
    }
  }
  return out;
}

std::string DangerousDeleteReason(std::u16string_view item) {
  item = Trimmed(item);
  // Blank or whitespace-only items are harmless.
  if (item.empty()) return "";
  // The wildcard test runs on the trimmed raw text, before parsing.
  if (item.find_first_of(u"*?") != std::u16string_view::npos) {
    return "is written as a wildcard, which the stub takes literally: it "
           "deletes nothing";
  }
  device::DevicePath parsed;
  if (device::ParsePath(item, device::Wildcards::kReject, &parsed) !=
      device::Status::kOk) {
    // An item the parser refuses gets no reason.
    return "";
  }
  if (parsed.IsRoot()) return "names the device's root folder";
  // Only single-component paths are compared, so "\Windows\x" passes.
  if (parsed.parts.size() != 1) return "";
  for (std::u16string_view folder : kProtectedFolders) {
    if (device::EqualsIgnoreCase(parsed.parts[0], folder)) {
      return "names \\" + device::Utf16ToUtf8Lossy(folder) +
             ", a folder the device cannot lose";
    }
  }
  return "";
}

// Every path, the last included, ends in CR LF; an empty list gives "".
std::string ReceiptText(const std::vector<std::u16string>& installed) {
  std::string text;
  for (const auto& path : installed) {
    text += device::Utf16ToUtf8Lossy(path);
    text += "\r\n";
  }
  return text;
}

bool ParseReceipt(std::string_view text, std::vector<std::u16string>* paths,
                  std::string* error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Counts every line, blank ones included, so error messages cite the line as it stands in the
  // file.
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With no LF left, the rest of the text is the final line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Stripping a trailing CR accepts both CR LF and LF-only endings; a line holding just CR then
    // counts as empty.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    auto path = device::Utf8ToUtf16(line);
    if (!path) {
      *error = "line " + std::to_string(number) + " is not valid UTF-8";
      return false;
    }
    if ((*path)[0] != u'\\') {
      *error = "line " + std::to_string(number) + " ('" + std::string(line) +
               "') is not an absolute device path";
      return false;
    }
    // Paths appended before a failing line stay in *paths.
    paths->push_back(std::move(*path));
  }
  return true;
}

}  // namespace sfxpack
