// Reads a help text by its layout alone: indentation and gaps of two spaces
// tell tables from paragraphs, so the texts need no markup of their own.
#include "helpdoc/help_text.h"

#include <algorithm>
#include <map>

namespace helpdoc {

namespace {

// Counts leading spaces; a line of spaces only counts its full length, which is what Blank tests
// for.
size_t Indent(std::string_view line) {
  const size_t n = line.find_first_not_of(' ');
  return n == std::string_view::npos ? line.size() : n;
}

bool Blank(std::string_view line) { return Indent(line) == line.size(); }

bool Lower(char c) { return c >= 'a' && c <= 'z'; }
bool Upper(char c) { return c >= 'A' && c <= 'Z'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Where a gap of two spaces or more ends on a row, from `from` on.
size_t GapEnd(std::string_view line, size_t from) {
  const size_t gap = line.find("  ", from);
  if (gap == std::string_view::npos) return gap;
  // Returns the column where the next word starts: 'ab   cd' searched from 0 gives 5.
  return line.find_first_not_of(' ', gap);
}

// An unindented row is one lowercase word, a gap, then text: the command
// table of a top-level help.
bool UnindentedRow(std::string_view line) {
  // Only lowercase letters, digits and hyphens form the word, so 'build  Builds it' starts a row
  // while a sentence opening with a capital does not.
  size_t i = 0;
  while (i < line.size() &&
         (Lower(line[i]) || Digit(line[i]) || line[i] == '-'))
    ++i;
  return i > 0 && line.substr(i).starts_with("  ") &&
         GapEnd(line, i) != std::string_view::npos;
}

bool RowStart(std::string_view line) {
  const size_t indent = Indent(line);
  if (Blank(line)) return false;
  // Four or more spaces of indentation make a literal block in ParseHelp instead, and unindented
  // lines are rows only in the command-table form.
  return (indent >= 1 && indent <= 3) || (indent == 0 && UnindentedRow(line));
}

struct RawRow {
  std::string line;  // the row's first line
  std::vector<std::string> more;
};

// Splits the rows at the column their descriptions share, which a term
// followed by a single space (the column was one too narrow) still keeps.
std::vector<Row> SplitRows(const std::vector<RawRow>& raw) {
  // Tallies each candidate column: the rows whose gap ends there and the continuation lines
  // indented to it. The most frequent column wins, and a tie goes to the leftmost, since the map
  // iterates in ascending order and only a strictly larger count replaces.
  std::map<size_t, int> columns;
  for (const RawRow& r : raw) {
    const size_t at = GapEnd(r.line, Indent(r.line));
    if (at != std::string::npos) ++columns[at];
    for (const std::string& m : r.more) ++columns[Indent(m)];
  }
  size_t column = 0;
  int best = 0;
  for (const auto& [at, count] : columns) {
    if (count > best) std::tie(column, best) = std::tie(at, count);
  }
  std::vector<Row> rows;
  for (const RawRow& r : raw) {
    Row row;
    const std::string_view line = r.line;
    const size_t indent = Indent(line);
    size_t at = GapEnd(line, indent);
    // A row without a two-space gap is split at the shared column only if one space sits right
    // before it with text on both sides: with column 24, '  --compression-level N Sets' has N at
    // 22, a space at 23 and text at 24.
    if (at == std::string::npos && column > indent + 1 &&
        line.size() > column && line[column - 1] == ' ' &&
        line[column - 2] != ' ' && line[column] != ' ') {
      at = column;
    }
    if (at == std::string::npos) {
      row.term = TrimRight(line.substr(indent));
    } else {
      row.term = TrimRight(line.substr(indent, at - indent));
      row.description.emplace_back(line.substr(at));
    }
    for (const std::string& m : r.more) {
      row.description.emplace_back(std::string_view(m).substr(Indent(m)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<Block> ParseHelp(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    // Right-trimming keeps trailing spaces from looking like a gap; a final newline adds no empty
    // line.
    lines.emplace_back(TrimRight(text.substr(start, end - start)));
    start = end + 1;
  }
  std::vector<Block> blocks;
  const size_t n = lines.size();
  for (size_t i = 0; i < n;) {
    const std::string& line = lines[i];
    Block block;
    if (Blank(line)) {
      ++i;
      continue;
    }
    if (line.starts_with("usage: ")) {
      constexpr size_t kPrefix = sizeof("usage: ") - 1;
      block.kind = Block::Kind::kUsage;
      block.lines.push_back(line.substr(kPrefix));
      // Continuation lines must begin with a space, and dropping at most the prefix length keeps
      // their alignment: helpdoc's own 19-space '--version' line keeps 12 spaces, under the text
      // after 'helpdoc man ', while its 7-space 'helpdoc bash' line drops to column 0 and so
      // starts a new entry in UsageEntries.
      for (++i; i < n && !Blank(lines[i]) && lines[i][0] == ' '; ++i) {
        const size_t drop = std::min(kPrefix, Indent(lines[i]));
        block.lines.push_back(lines[i].substr(drop));
      }
    } else if (RowStart(line)) {
      block.kind = Block::Kind::kTable;
      const size_t indent = Indent(line);
      std::vector<RawRow> raw;
      // The table ends at a blank line or a line indented less than its first row; deeper lines
      // continue the latest row, and the first line always opens one.
      while (i < n && !Blank(lines[i])) {
        const size_t at = Indent(lines[i]);
        if (at == indent && RowStart(lines[i])) {
          raw.push_back({lines[i], {}});
        } else if (at > indent) {
          raw.back().more.push_back(lines[i]);
        } else {
          break;
        }
        ++i;
      }
      block.rows = SplitRows(raw);
    } else if (Indent(line) >= 4) {
      block.kind = Block::Kind::kLiteral;
      const size_t indent = Indent(line);
      // Only the first line's indent is stripped, so deeper nesting survives.
      for (; i < n && !Blank(lines[i]) && Indent(lines[i]) >= indent; ++i) {
        block.lines.push_back(lines[i].substr(indent));
      }
    } else {
      // Later lines that look like command-table rows end the paragraph and open a table block.
      for (; i < n && !Blank(lines[i]) && Indent(lines[i]) == 0 &&
             (block.lines.empty() || !RowStart(lines[i]));
           ++i) {
        block.lines.push_back(lines[i]);
      }
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::vector<std::vector<std::string>> UsageEntries(const Block& usage) {
  std::vector<std::vector<std::string>> entries;
  for (const std::string& line : usage.lines) {
    // An indented first line still gets an entry, so no line is lost.
    if (entries.empty() || Indent(line) == 0) entries.emplace_back();
    entries.back().push_back(line);
  }
  return entries;
}

std::optional<OptionTerm> ParseOptionTerm(std::string_view term) {
  if (!term.starts_with('-')) return std::nullopt;
  OptionTerm option;
  // Each name runs to a space, comma or '='; then one comma and any spaces or equals signs are
  // skipped, so '--delay=SECONDS' gives --delay and SECONDS, and whatever remains once no hyphen
  // leads is the value.
  while (term.starts_with('-')) {
    size_t end = term.find_first_of(" ,=");
    if (end == std::string_view::npos) end = term.size();
    option.names.emplace_back(term.substr(0, end));
    term.remove_prefix(end);
    if (term.starts_with(',')) term.remove_prefix(1);
    while (term.starts_with(' ') || term.starts_with('='))
      term.remove_prefix(1);
  }
  option.value = term;
  return option;
}

std::vector<std::string> ValueWords(const OptionTerm& option,
                                    const std::vector<std::string>& text) {
  std::string_view value = option.value;
  value = value.substr(0, value.find_first_of("@["));
  std::vector<std::string> words;
  auto word_only = [](std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
      return Lower(c) || Digit(c) || c == '-' || c == '_';
    });
  };
  // One empty or non-lowercase piece, as in 'a||b' or 'a|FILE', voids the whole list.
  if (value.find('|') != std::string_view::npos) {
    for (size_t start = 0; start <= value.size();) {
      size_t end = value.find('|', start);
      if (end == std::string_view::npos) end = value.size();
      const std::string_view w = value.substr(start, end - start);
      if (!word_only(w)) return {};
      words.emplace_back(w);
      start = end + 1;
    }
    return words;
  }
  if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) {
        return Upper(c) || Digit(c) || c == '-' || c == '_';
      })) {
    return {};
  }
  std::string joined;
  for (const std::string& line : text)
    joined += (joined.empty() ? "" : " ") + line;
  const std::string key = std::string(value) + ": ";
  const size_t at = joined.find(key);
  if (at == std::string::npos) return {};
  std::string_view list = std::string_view(joined).substr(at + key.size());
  list = list.substr(0, list.find_first_of(";."));
  // "a (note), b or c": the notes go, then commas and "or" part the words.
  std::string plain;
  // Parenthesized notes go, nesting included, and commas become spaces: 'fast, small (slower) or
  // none' gives fast, small and none once 'or' is skipped.
  int depth = 0;
  for (char c : list) {
    if (c == '(') ++depth;
    if (depth == 0) plain += c == ',' ? ' ' : c;
    if (c == ')' && depth > 0) --depth;
  }
  size_t start = 0;
  while (start < plain.size()) {
    start = plain.find_first_not_of(' ', start);
    if (start == std::string::npos) break;
    size_t end = plain.find(' ', start);
    if (end == std::string::npos) end = plain.size();
    const std::string_view w =
        std::string_view(plain).substr(start, end - start);
    if (w != "or") {
      if (!word_only(w)) return {};
      words.emplace_back(w);
    }
    start = end;
  }
  // A single word is no choice list.
  if (words.size() < 2) return {};
  return words;
}

std::vector<std::string> Sentences(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    joined += (joined.empty() ? "" : " ") + line;
  }
  std::vector<std::string> sentences;
  size_t start = 0;
  for (size_t i = 0; i + 2 < joined.size(); ++i) {
    // Only a period, a space and a capital end a sentence, so 'e.g. foo' stays whole; the period
    // stays with its sentence.
    if (joined[i] == '.' && joined[i + 1] == ' ' && Upper(joined[i + 2])) {
      sentences.push_back(joined.substr(start, i + 1 - start));
      start = i + 2;
    }
  }
  if (start < joined.size()) sentences.push_back(joined.substr(start));
  return sentences;
}

}  // namespace helpdoc
