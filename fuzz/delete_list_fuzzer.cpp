// Fuzzes the delete list: the text through SplitList and TrimString, each
// item through the Windows-1252 conversion, and the items through
// DeleteListedFiles on a small scratch tree whose symbolic links point at a
// canary outside the device.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/process.h"
#include "scratch_device.h"
#include "sfx_archive.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The items as the format defines them, written out plainly.
std::vector<std::string> Expected(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    std::string item = text.substr(
        start, bar == std::string::npos ? std::string::npos : bar - start);
    size_t front = 0;
    while (front < item.size() && Blank(item[front])) ++front;
    size_t back = item.size();
    while (back > front && (Blank(item[back - 1]) || item[back - 1] == '\n')) {
      --back;
    }
    if (back > front) items.push_back(item.substr(front, back - front));
    if (bar == std::string::npos) return items;
    start = bar + 1;
  }
}

// Windows-1252 keeps one UTF-16 unit per byte; below 0x80 and from 0xA0 up
// the unit equals the byte.
void CheckConversion(const std::string& item) {
  std::u16string wide(item.size() + 1, u'\xFFFF');
  const int needed =
      MultiByteToWideChar(CP_ACP, 0, item.c_str(), -1, nullptr, 0);
  if (needed != static_cast<int>(item.size()) + 1) std::abort();
  const int done =
      MultiByteToWideChar(CP_ACP, 0, item.c_str(), -1, wide.data(), needed);
  if (done != needed || wide[item.size()] != 0) std::abort();
  for (size_t i = 0; i < item.size(); ++i) {
    const auto byte = static_cast<unsigned char>(item[i]);
    if ((byte < 0x80 || byte >= 0xA0) && wide[i] != byte) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzing::ScratchDevice scratch;
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(text.find('\0') == std::string::npos ? text.size()
                                                   : text.find('\0'));

  std::vector<std::string> items;
  SplitList(text, "|", items);
  if (items != Expected(text)) std::abort();
  for (const std::string& item : items) {
    std::string again = item;
    TrimString(again);
    if (again != item) std::abort();
    CheckConversion(item);
  }

  scratch.Reset();
  {
    device::ScopedDevice scope(scratch.host());
    CSfxArchive archive;
    archive.m_deleteList = items;
    const int handed = archive.DeleteListedFiles();
    if (handed < 0 || static_cast<size_t>(handed) > items.size()) std::abort();
    // A file named in the list is gone afterwards, whatever its attributes.
    for (const std::string& item : items) {
      WCHAR path[MAX_PATH];
      if (MultiByteToWideChar(CP_ACP, 0, item.c_str(), -1, path, MAX_PATH) ==
          0) {
        continue;
      }
      const DWORD attributes = GetFileAttributesW(path);
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::abort();
      }
    }
  }
  fuzzing::ScratchDevice::CheckNoOpenHandles();
  scratch.CheckCanary();
  return 0;
}
