// Snapshots of the device folder, with MD5 digests of the contents.
#include "cedevice/snapshot.h"

#include <filesystem>
#include <fstream>

#include "md5.h"

namespace cedevice {

namespace fs = std::filesystem;

namespace {

std::string DigestOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  CMd5 md5;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    md5.Update(reinterpret_cast<const BYTE*>(buffer),
               static_cast<UINT>(in.gcount()));
  }
  const std::u16string hex = md5.FinalHex().GetString();
  return std::string(hex.begin(), hex.end());
}

}  // namespace

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot snapshot;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    std::string path =
        "\\" + it->path().lexically_relative(root).generic_string();
    for (auto& c : path) {
      if (c == '/') c = '\\';
    }
    snapshot[path] = FileState{it->file_size(ec), DigestOf(it->path())};
  }
  return snapshot;
}

std::vector<Change> Compare(const Snapshot& before, const Snapshot& after) {
  std::vector<Change> changes;
  for (const auto& [path, state] : after) {
    auto old = before.find(path);
    if (old == before.end()) {
      changes.push_back({'+', path, state.size});
    } else if (old->second.size != state.size ||
               old->second.digest != state.digest) {
      changes.push_back({'~', path, state.size});
    }
  }
  for (const auto& [path, state] : before) {
    if (!after.count(path)) changes.push_back({'-', path, state.size});
  }
  return changes;
}

}  // namespace cedevice
