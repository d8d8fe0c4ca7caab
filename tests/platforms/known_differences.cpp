// The table of known differences: a Markdown table read row by row.
#include "platforms/known_differences.h"

#include <sstream>

namespace platforms {

namespace {

// The cells of a table row, split at "|" but not at "\|", each trimmed and
// without the backquotes around it.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  // Starts at 1 to skip the leading bar, and text after the last bar is never pushed, so "| a | b
  // |" gives two cells; "\|" becomes a literal bar inside a cell.
  for (size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  // Only spaces are trimmed, and backquotes are removed only when they wrap the whole trimmed
  // cell, so " `x|y` " becomes x|y.
  for (std::string& c : cells) {
    const size_t first = c.find_first_not_of(' ');
    const size_t last = c.find_last_not_of(' ');
    c = first == std::string::npos ? "" : c.substr(first, last - first + 1);
    if (c.size() >= 2 && c.front() == '`' && c.back() == '`') {
      c = c.substr(1, c.size() - 2);
    }
  }
  return cells;
}

}  // namespace

bool KnownDifferences::Load(const std::string& markdown, std::string* error) {
  rows_.clear();
  std::istringstream in(markdown);
  std::string line;
  int number = 0;
  bool under_heading = false, in_table = false;
  // A heading decides whether the lines after it count; once the table has started, the next
  // heading or the first line that does not begin with a bar ends reading.
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("#", 0) == 0) {
      if (in_table) break;
      under_heading = line == kKnownDifferencesHeading;
      continue;
    }
    if (!under_heading) continue;
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    // The first bar line under the heading is the header; the rule after it is skipped unread, and
    // number still counts it so that errors name the right line.
    if (!in_table) {  // the header, then its rule
      in_table = true;
      std::getline(in, line);
      ++number;
      continue;
    }
    const std::string where = "line " + std::to_string(number) + ": ";
    if (cells.size() != 5) {
      *error = where +
               "a row needs 5 cells (platforms, in, pattern, "
               "becomes, why)";
      return false;
    }
    KnownDifference row;
    std::istringstream names(cells[0]);
    // The first cell is split at whitespace into platform names.
    for (std::string name; names >> name;) row.platforms.insert(name);
    row.in = cells[1];
    row.pattern_text = cells[2];
    if (row.platforms.empty() || (row.in != "journal" && row.in != "tree") ||
        row.pattern_text.empty() || cells[4].empty()) {
      *error = where +
               "platforms, \"journal\" or \"tree\", a pattern and "
               "the reason are needed";
      return false;
    }
    try {
      row.pattern = std::regex(row.pattern_text);
    } catch (const std::regex_error& e) {
      *error = where + "pattern " + row.pattern_text + ": " + e.what();
      return false;
    }
    // A becomes cell of "-" makes the row an allowance; any other text, even an empty one, makes
    // it a rewrite.
    if (cells[3] != "-") row.becomes = cells[3];
    row.why = cells[4];
    rows_.push_back(std::move(row));
  }
  // A heading with no table under it is an error, but a table with only its header and rule loads
  // with no rows.
  if (!in_table) {
    *error = std::string("no table under \"") + kKnownDifferencesHeading + "\"";
    return false;
  }
  return true;
}

std::string KnownDifferences::Rewrite(const std::string& platform,
                                      const std::string& in,
                                      const std::string& line) const {
  std::string out = line;
  for (const KnownDifference& row : rows_) {
    // Rows apply in table order, each to the previous row's result, and regex_replace replaces
    // every match of the pattern.
    if (row.becomes && row.in == in && row.platforms.count(platform)) {
      out = std::regex_replace(out, row.pattern, *row.becomes);
    }
  }
  return out;
}

const KnownDifference* KnownDifferences::Allowing(
    const std::string& a, const std::string& b, const std::string& in,
    const std::string& description) const {
  for (const KnownDifference& row : rows_) {
    // Only allowances count here; the first in table order whose platforms include a or b and
    // whose pattern occurs anywhere in the description is returned.
    if (!row.becomes && row.in == in &&
        (row.platforms.count(a) || row.platforms.count(b)) &&
        std::regex_search(description, row.pattern)) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace platforms
