// The help texts of the tools taken apart: the usage, paragraphs, tables of
// term and description, and literal lines, for the man page and completion
// that are made from them.
#ifndef SELFEXTRACT_TOOLS_HELPDOC_HELP_TEXT_H_
#define SELFEXTRACT_TOOLS_HELPDOC_HELP_TEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helpdoc {

struct Row {
  std::string term;
  std::vector<std::string> description;  // its lines, unindented
};

struct Block {
  enum class Kind { kUsage, kParagraph, kTable, kLiteral };
  Kind kind = Kind::kParagraph;
  // Usage: the text after "usage: ", a continuation line keeping its
  // indentation under the first; paragraph: its lines; literal: its lines
  // less the block's indentation.
  std::vector<std::string> lines;
  std::vector<Row> rows;  // a table's
};

std::vector<Block> ParseHelp(std::string_view text);

// A usage block's synopses: each is a line with the lines that continue it.
std::vector<std::vector<std::string>> UsageEntries(const Block& usage);

// An option's term: "-o, --output OUT" names -o and --output, value OUT.
struct OptionTerm {
  std::vector<std::string> names;
  std::string value;  // empty for a flag
};

// Nothing for a term that is not an option's.
std::optional<OptionTerm> ParseOptionTerm(std::string_view term);

// The words an option's value must be: "enter|escape@SECONDS" gives enter
// and escape; a placeholder P those its description lists after "P: ", as
// in "TARGET: device (the default), windows-x64 or windows-x86".
std::vector<std::string> ValueWords(const OptionTerm& option,
                                    const std::vector<std::string>& text);

// A paragraph's sentences, each on one line.
std::vector<std::string> Sentences(const std::vector<std::string>& lines);

}  // namespace helpdoc

#endif  // SELFEXTRACT_TOOLS_HELPDOC_HELP_TEXT_H_
