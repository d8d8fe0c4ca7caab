// Reading the manifest: one pass over the file, no lookups, so thousands of
// lines cost next to nothing before the files themselves are read.
#include "sfxpack/manifest.h"

#include <filesystem>

#include "common/host_file.h"

namespace sfxpack {

bool ReadManifest(const std::string& path, Manifest* manifest,
                  std::string* error) {
  std::string text;
  if (!tools::ReadWholeFile(path, &text, error)) return false;
  // Some editors start a UTF-8 file with a byte-order mark.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  const std::filesystem::path folder =
      std::filesystem::path(path).parent_path();
  size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 ||
        line.find('\t', tab + 1) != std::string::npos) {
      *error = where +
               ": expected HOSTPATH<TAB>DEVICEPATH, delete<TAB>ITEM or a # "
               "comment (one tab between two fields)";
      return false;
    }
    const std::string left = line.substr(0, tab);
    const std::string right = line.substr(tab + 1);
    if (right.empty()) {
      *error = where + ": nothing after the tab";
      return false;
    }
    if (left == "delete") {
      manifest->deletes.push_back({where, "", right});
      continue;
    }
    std::filesystem::path host(left);
    if (host.is_relative() && !folder.empty()) host = folder / host;
    manifest->entries.push_back({where, host.string(), right});
  }
  return true;
}

}  // namespace sfxpack
