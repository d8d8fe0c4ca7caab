// Reading a device folder into a DeviceTree, and comparing two.
#include "common/device_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "device/path.h"
#include "device/utf.h"
#include "md5.h"

namespace tools {

namespace {

namespace fs = std::filesystem;

// The file is hashed in 1 MiB chunks. The last, partial chunk is still counted through gcount()
// before eof ends the loop. bad() then separates a real read error from reaching the end.
bool Md5OfHostFile(const std::string& path, std::string* hex,
                   std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  CMd5 md5;
  constexpr size_t kChunk = 1 << 20;
  auto buffer = std::make_unique<char[]>(kChunk);
  while (in) {
    in.read(buffer.get(), kChunk);
    const auto got = in.gcount();
    if (got > 0) {
      md5.Update(reinterpret_cast<const BYTE*>(buffer.get()),
                 static_cast<UINT>(got));
    }
  }
  if (in.bad()) {
    *error = path + ": read error";
    return false;
  }
  *hex = device::Utf16ToUtf8Lossy(md5.FinalHex().GetString());
  return true;
}

// kFile breaks out of the switch, so "file" is also the answer for any value outside the three
// kinds.
std::string KindText(TreeNode::Kind kind) {
  switch (kind) {
    case TreeNode::Kind::kFolder:
      return "folder";
    case TreeNode::Kind::kLink:
      return "link";
    case TreeNode::Kind::kFile:
      break;
  }
  return "file";
}

}  // namespace

std::string FoldedPath(const std::string& device_path) {
  // A path that is not valid UTF-8 folds to the empty string. Each UTF-16 unit is folded on its
  // own.
  std::u16string wide = device::Utf8ToUtf16(device_path).value_or(u"");
  for (char16_t& c : wide) c = device::FoldCase(c);
  return device::Utf16ToUtf8Lossy(wide);
}

bool ReadDeviceTree(const std::string& root, DeviceTree* tree,
                    std::string* error,
                    const std::function<bool(const std::string&)>& skip) {
  // The tree is cleared first, so after a failure it holds whatever was read before it.
  tree->clear();
  std::error_code ec;
  auto it = fs::recursive_directory_iterator(root, ec);
  if (ec) {
    *error = root + ": " + ec.message();
    return false;
  }
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& host = it->path();
    std::string device_path;
    for (const auto& part : host.lexically_relative(root)) {
      device_path += "\\" + part.string();
    }
    // The device layer lists no host name it cannot spell, and neither does
    // its tree (cedevice's mark of a device is one).
    if (!device::Utf8ToUtf16(it->path().filename().string())) {
      // Disabling recursion also leaves out everything inside a folder whose name is skipped.
      it.disable_recursion_pending();
      continue;
    }
    TreeNode node;
    node.path = device_path;
    struct stat st;
    // lstat, not stat, so a symbolic link is recorded as a link rather than as its target.
    if (::lstat(host.c_str(), &st) != 0) {
      *error = host.string() + ": " + std::strerror(errno);
      return false;
    }
    node.read_only = (st.st_mode & S_IWUSR) == 0;
    // Two host names that fold to the same key share one entry, and the one visited later replaces
    // the earlier one.
    const std::string key = FoldedPath(device_path);
    if (S_ISDIR(st.st_mode)) {
      // `skip` is asked only about folders, and it is given the folded key.
      if (skip && skip(key)) {
        it.disable_recursion_pending();
        continue;
      }
      node.kind = TreeNode::Kind::kFolder;
    } else if (S_ISLNK(st.st_mode)) {
      node.kind = TreeNode::Kind::kLink;
    } else {
      // Anything that is neither a folder nor a link is sized and hashed as a file.
      node.size = static_cast<uint64_t>(st.st_size);
      if (!Md5OfHostFile(host.string(), &node.md5, error)) return false;
    }
    (*tree)[key] = std::move(node);
  }
  // A failed increment ends the loop above and is reported here against root.
  if (ec) {
    *error = root + ": " + ec.message();
    return false;
  }
  return true;
}

std::vector<TreeDifference> CompareTrees(const DeviceTree& first,
                                         const DeviceTree& second,
                                         bool letter_case) {
  using Kind = TreeDifference::Kind;
  std::vector<TreeDifference> out;
  auto a = first.begin();
  auto b = second.begin();
  // Both maps are sorted by folded path, so a single merge walk pairs equal keys. A key present on
  // one side only is reported as it is passed.
  while (a != first.end() || b != second.end()) {
    if (b == second.end() || (a != first.end() && a->first < b->first)) {
      out.push_back(
          {Kind::kOnlyFirst, a->second.path, KindText(a->second.kind), ""});
      ++a;
      continue;
    }
    if (a == first.end() || b->first < a->first) {
      out.push_back(
          {Kind::kOnlySecond, b->second.path, "", KindText(b->second.kind)});
      ++b;
      continue;
    }
    const TreeNode& x = a->second;
    const TreeNode& y = b->second;
    // Kind, size and contents are checked in turn and only the first mismatch is reported. Folders
    // and links have size 0 and an empty md5, so only their kinds can differ.
    if (x.kind != y.kind) {
      out.push_back({Kind::kKind, x.path, KindText(x.kind), KindText(y.kind)});
    } else if (x.size != y.size) {
      out.push_back({Kind::kSize, x.path, std::to_string(x.size),
                     std::to_string(y.size)});
    } else if (x.md5 != y.md5) {
      out.push_back({Kind::kContents, x.path, x.md5, y.md5});
    }
    // Read-only and letter case are checked apart from the above, so one path can yield up to
    // three differences.
    if (x.read_only != y.read_only) {
      out.push_back({Kind::kReadOnly, x.path,
                     x.read_only ? "read-only" : "writable",
                     y.read_only ? "read-only" : "writable"});
    }
    if (letter_case && x.path != y.path) {
      out.push_back({Kind::kLetterCase, x.path, x.path, y.path});
    }
    ++a;
    ++b;
  }
  return out;
}

std::string Describe(const TreeDifference& d) {
  using Kind = TreeDifference::Kind;
  switch (d.kind) {
    case Kind::kOnlyFirst:
      return "- " + d.path + " (" + d.first + " only in the first)";
    case Kind::kOnlySecond:
      return "+ " + d.path + " (" + d.second + " only in the second)";
    case Kind::kKind:
      return "~ " + d.path + ": a " + d.first + " in the first, a " + d.second +
             " in the second";
    case Kind::kSize:
      return "~ " + d.path + ": " + d.first + " bytes in the first, " +
             d.second + " in the second";
    case Kind::kContents:
      return "~ " + d.path + ": other contents (md5 " + d.first + " and " +
             d.second + ")";
    case Kind::kReadOnly:
      return "~ " + d.path + ": " + d.first + " in the first, " + d.second +
             " in the second";
    case Kind::kLetterCase:
      return "~ " + d.path + ": stored as " + d.first + " in the first, " +
             d.second + " in the second";
  }
  // Reached only for a value outside the enum.
  return "";
}

}  // namespace tools
