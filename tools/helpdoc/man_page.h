// The man(7) page of a tool, from its help texts and a file of further
// sections written in the same layout.
#ifndef SELFEXTRACT_TOOLS_HELPDOC_MAN_PAGE_H_
#define SELFEXTRACT_TOOLS_HELPDOC_MAN_PAGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "helpdoc/help_text.h"
#include "helpdoc/tool_help.h"

namespace helpdoc {

// One line of running text for roff: backslashes, apostrophes, a leading
// dot, the hyphens of options (as minus signs) and names such as ls(1).
std::string RoffText(std::string_view line);

// A term or synopsis line: options and literal words bold, placeholders
// (words in capitals) italic, every hyphen a minus sign.
std::string RoffMarkup(std::string_view text);

struct Section {
  std::string title;
  std::vector<Block> blocks;
};

// Sections begin with "# TITLE"; lines beginning "##" are comments; other
// text before the first section is an error.
bool ParseSections(std::string_view text, std::vector<Section>* sections,
                   std::string* error);

struct PageFacts {
  std::string version;
  std::string date;  // YYYY-MM-DD
};

// The extra sections' NAME is the one-line summary; their DESCRIPTION and
// EXIT STATUS follow what the help says; the rest come after COMMANDS.
bool ManPage(const ToolHelp& help, const std::vector<Section>& extra,
             const PageFacts& facts, std::string* page, std::string* error);

}  // namespace helpdoc

#endif  // SELFEXTRACT_TOOLS_HELPDOC_MAN_PAGE_H_
