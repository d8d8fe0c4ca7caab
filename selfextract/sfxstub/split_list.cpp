// SplitList and TrimString: the delete list's items.
#include "sfx_archive.h"

// Only spaces and tabs are stripped at the front; line feeds are also stripped at the end. "\t a b
// \n" becomes "a b". For a text of only line feeds, last is npos and npos + 1 wraps to 0, which
// erases the whole text.
void TrimString(std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(0, first);
  const size_t last = text.find_last_not_of(" \t\n");
  text.erase(last + 1);
}

// Every character of `separators` ends an item. Empty items, from adjacent or trailing separators,
// are dropped, so "a||b|" gives "a" and "b". `items` is appended to, not cleared.
void SplitList(const std::string& text, const std::string& separators,
               std::vector<std::string>& items) {
  size_t start = 0;
  for (;;) {
    const size_t stop = text.find_first_of(separators, start);
    std::string item = text.substr(
        start, stop == std::string::npos ? std::string::npos : stop - start);
    TrimString(item);
    if (!item.empty()) items.push_back(std::move(item));
    if (stop == std::string::npos) return;
    start = stop + 1;
  }
}
