// Writes man(7) source. Every character of the help texts reaches roff
// escaped, so a device path full of backslashes prints as written.
#include "helpdoc/man_page.h"

#include <algorithm>
#include <cstdio>

namespace helpdoc {

namespace {

bool Alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}
bool WordChar(char c) { return Alnum(c) || c == '_' || c == '-'; }

// Non-ASCII characters go by their code point: the page then reads the
// same whatever encoding man assumes.
void AppendUtf8(std::string_view text, size_t* i, std::string* out) {
  const auto lead = static_cast<unsigned char>(text[*i]);
  // The lead byte gives the count of continuation bytes; a stray continuation byte gets -1. For C3
  // A9: code 0x03, then (0x03 << 6) | 0x29 = 0xE9, written \[u00E9].
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  char32_t code = extra == 3   ? lead & 0x07u
                  : extra == 2 ? lead & 0x0Fu
                               : lead & 0x1Fu;
  bool valid = extra > 0 && *i + static_cast<size_t>(extra) < text.size();
  for (int k = 1; valid && k <= extra; ++k) {
    const auto next =
        static_cast<unsigned char>(text[*i + static_cast<size_t>(k)]);
    valid = (next & 0xC0u) == 0x80u;
    code = (code << 6) | (next & 0x3Fu);
  }
  // A bad or truncated sequence prints U+FFFD and consumes only its lead byte; a good one moves *i
  // to its last byte, ready for the caller's ++i.
  if (!valid) code = 0xFFFD;
  *i += valid ? static_cast<size_t>(extra) : 0;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\[u%04X]",
                static_cast<unsigned>(code));
  *out += buffer;
}

void AppendChar(std::string_view text, size_t* i, bool minus,
                std::string* out) {
  const char c = text[*i];
  // A hyphen becomes the \- minus only when minus is set, so ordinary words keep a plain hyphen.
  if (c == '\\') {
    *out += "\\e";
  } else if (c == '-') {
    *out += minus ? "\\-" : "-";
  } else if (c == '\'') {
    *out += "\\(aq";
  } else if (c == '`') {
    *out += "\\(ga";
  } else if (static_cast<unsigned char>(c) >= 0x80) {
    AppendUtf8(text, i, out);
  } else {
    *out += c;
  }
}

// A dot or apostrophe opening a line would make it a request.
std::string ProtectLine(std::string line) {
  // \& is zero-width, so the line no longer begins with the control character.
  if (line.starts_with('.') || line.starts_with('\'')) line.insert(0, "\\&");
  return line;
}

std::string Code(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) AppendChar(text, &i, true, &out);
  return ProtectLine(out);
}

std::string Bold(std::string_view text) { return "\\fB" + Code(text) + "\\fR"; }

void Paragraph(const std::vector<std::string>& lines, bool* fresh,
               std::string* out) {
  if (lines.empty()) return;
  // fresh is true while the section has no body yet, so its first block needs no .PP; an empty
  // list changes nothing.
  if (!*fresh) *out += ".PP\n";
  for (const std::string& line : lines) *out += RoffText(line) + "\n";
  *fresh = false;
}

void Blocks(const std::vector<Block>& blocks, bool* fresh, std::string* out) {
  for (const Block& block : blocks) {
    switch (block.kind) {
      case Block::Kind::kParagraph:
        Paragraph(block.lines, fresh, out);
        break;
      case Block::Kind::kUsage:
        // Unfilled, so usage lines keep their alignment.
        if (!*fresh) *out += ".PP\n";
        *out += ".nf\n";
        for (const std::string& line : block.lines) {
          *out += RoffMarkup(line) + "\n";
        }
        *out += ".fi\n";
        break;
      case Block::Kind::kTable:
        // Each row is a tagged paragraph: an option term is marked up word by word, any other term
        // is bold.
        for (const Row& row : block.rows) {
          *out += ".TP\n";
          *out += (row.term.starts_with('-') ? RoffMarkup(row.term)
                                             : Bold(row.term)) +
                  "\n";
          for (const std::string& line : row.description) {
            *out += RoffText(line) + "\n";
          }
        }
        break;
      case Block::Kind::kLiteral:
        if (!*fresh) *out += ".PP\n";
        *out += ".RS 4\n.EX\n";
        for (const std::string& line : block.lines) *out += Code(line) + "\n";
        *out += ".EE\n.RE\n";
        break;
    }
    *fresh = false;
  }
}

const Section* Find(const std::vector<Section>& sections,
                    std::string_view title) {
  for (const Section& s : sections) {
    if (s.title == title) return &s;
  }
  return nullptr;
}

std::string Collapse(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    for (char c : line) {
      // Spaces are squeezed and leading ones dropped, and lines are joined by one space: {'a  b',
      // ' c'} gives 'a b c'.
      if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    }
    if (!out.empty() && out.back() != ' ') out += ' ';
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

std::string RoffText(std::string_view line) {
  std::string out;
  bool option = false;  // inside a word that began with a hyphen
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool word_start = i == 0 || !WordChar(line[i - 1]);
    if (word_start && Alnum(c)) {
      // A name with its section, as in md5sum(1), is set in bold.
      size_t end = i;
      while (end < line.size() && (WordChar(line[end]) || line[end] == '.')) {
        ++end;
      }
      // Dots count as part of the name, as in ld.so(8); only the name is bold, and the '(8)'
      // follows as plain text.
      if (end + 2 < line.size() && line[end] == '(' && line[end + 1] >= '1' &&
          line[end + 1] <= '9' && line[end + 2] == ')') {
        out += Bold(line.substr(i, end - i));
        i = end - 1;
        continue;
      }
    }
    // \% keeps roff from breaking an option across lines.
    if (c == '-' && word_start && !option) {
      option = true;
      out += "\\%";
    }
    if (!WordChar(c)) option = false;
    AppendChar(line, &i, option, &out);
  }
  return ProtectLine(out);
}

std::string RoffMarkup(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (!WordChar(text[i])) {
      // AppendChar may move i past a UTF-8 sequence, so ++i follows it.
      AppendChar(text, &i, true, &out);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && WordChar(text[end])) ++end;
    const std::string_view word = text.substr(i, end - i);
    // A word with capitals and no lowercase is an italic placeholder unless it starts with a
    // hyphen: 'helpdoc man --program PATH' sets PATH in italics and the rest bold.
    const bool capitals =
        std::any_of(word.begin(), word.end(),
                    [](char c) { return c >= 'A' && c <= 'Z'; }) &&
        std::none_of(word.begin(), word.end(),
                     [](char c) { return c >= 'a' && c <= 'z'; });
    out += (capitals && !word.starts_with('-') ? "\\fI" : "\\fB") + Code(word) +
           "\\fR";
    i = end;
  }
  return out;
}

bool ParseSections(std::string_view text, std::vector<Section>* sections,
                   std::string* error) {
  std::vector<std::string> bodies;
  size_t line_number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    // Tested before '# ', so '## note' is a comment, not a section.
    if (line.starts_with("##")) continue;  // a comment
    if (line.starts_with("# ")) {
      sections->push_back({std::string(line.substr(2)), {}});
      bodies.emplace_back();
    } else if (sections->empty()) {
      // Only blank lines may precede the first heading; the error counts lines from 1.
      if (line.find_first_not_of(' ') == std::string_view::npos) continue;
      *error = "line " + std::to_string(line_number) +
               ": text before the first '# SECTION' line";
      return false;
    } else {
      bodies.back() += std::string(line) + "\n";
    }
  }
  for (size_t i = 0; i < sections->size(); ++i) {
    (*sections)[i].blocks = ParseHelp(bodies[i]);
  }
  return true;
}

bool ManPage(const ToolHelp& help, const std::vector<Section>& extra,
             const PageFacts& facts, std::string* page, std::string* error) {
  const Section* name = Find(extra, "NAME");
  // NAME becomes the single line after the name and \-, so one paragraph is required.
  if (name == nullptr || name->blocks.size() != 1 ||
      name->blocks[0].kind != Block::Kind::kParagraph) {
    *error = "the extra sections need a NAME of one paragraph";
    return false;
  }
  std::string title = help.name;
  std::transform(title.begin(), title.end(), title.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  });
  std::string& out = *page;
  out = ".\\\" Made by helpdoc from " + help.name +
        "'s own --help texts; edit those, not this.\n";
  out += ".TH " + title + " 1 " + facts.date + " \"selfextract " +
         facts.version + "\" \"User Commands\"\n";
  out += ".SH NAME\n" + Code(help.name) + " \\- " +
         RoffText(Collapse(name->blocks[0].lines)) + "\n";

  // Each synopsis once: the top-level usage may already give a command's.
  out += ".SH SYNOPSIS\n.nf\n";
  std::vector<std::string> seen;
  auto synopsis = [&](const std::vector<Block>& blocks) {
    for (const Block& block : blocks) {
      if (block.kind != Block::Kind::kUsage) continue;
      for (const auto& entry : UsageEntries(block)) {
        // Entries are compared with spacing collapsed, so a command synopsis the top-level usage
        // already gave is printed once, at its first place.
        const std::string key = Collapse(entry);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        for (const std::string& line : entry) out += RoffMarkup(line) + "\n";
      }
    }
  };
  synopsis(help.top);
  for (const CommandHelp& command : help.commands) synopsis(command.blocks);
  out += ".fi\n";

  // The top-level help without its pointers to the commands' help; its
  // exit status has a section of its own.
  out += ".SH DESCRIPTION\n";
  bool fresh = true;
  std::vector<std::string> exit_status;
  for (const Block& block : help.top) {
    if (block.kind == Block::Kind::kUsage) continue;
    if (block.kind != Block::Kind::kParagraph) {
      Blocks({block}, &fresh, &out);
      continue;
    }
    std::vector<std::string> kept;
    // Sentences mentioning --help are dropped, those starting 'Exit status' go to EXIT STATUS, and
    // a paragraph left empty writes nothing.
    for (const std::string& sentence : Sentences(block.lines)) {
      if (sentence.find("--help") != std::string::npos) continue;
      (sentence.starts_with("Exit status") ? exit_status : kept)
          .push_back(sentence);
    }
    Paragraph(kept, &fresh, &out);
  }
  if (const Section* more = Find(extra, "DESCRIPTION")) {
    Blocks(more->blocks, &fresh, &out);
  }
  // Still fresh means neither the top-level help nor the extra DESCRIPTION wrote anything.
  if (fresh) {
    *error = "nothing for DESCRIPTION";
    return false;
  }

  out += ".SH COMMANDS\n";
  for (const CommandHelp& command : help.commands) {
    out += ".SS " + Code(command.name) + "\n";
    fresh = true;
    Blocks(command.blocks, &fresh, &out);
  }

  auto exit_section = [&](const Section* more) {
    out += ".SH \"EXIT STATUS\"\n";
    fresh = true;
    Paragraph(exit_status, &fresh, &out);
    if (more != nullptr) Blocks(more->blocks, &fresh, &out);
  };
  // Without an extra EXIT STATUS the collected sentences get their own section after COMMANDS;
  // with one, they open it where the file places it.
  if (Find(extra, "EXIT STATUS") == nullptr && !exit_status.empty()) {
    exit_section(nullptr);
  }
  for (const Section& section : extra) {
    // The other sections follow in file order, titles quoted so a title of several words stays one
    // argument.
    if (section.title == "NAME" || section.title == "DESCRIPTION") continue;
    if (section.title == "EXIT STATUS") {
      exit_section(&section);
      continue;
    }
    out += ".SH \"" + section.title + "\"\n";
    fresh = true;
    Blocks(section.blocks, &fresh, &out);
  }
  return true;
}

}  // namespace helpdoc
