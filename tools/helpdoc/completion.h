// The bash completion of a tool, from its help texts: its commands, each
// command's options, and what each option's value and argument is.
#ifndef SELFEXTRACT_TOOLS_HELPDOC_COMPLETION_H_
#define SELFEXTRACT_TOOLS_HELPDOC_COMPLETION_H_

#include <string>
#include <vector>

#include "helpdoc/tool_help.h"

namespace helpdoc {

struct CommandCompletion {
  std::string name;
  std::vector<std::string> options;
  std::vector<std::pair<std::string, std::string>> values;  // option, kind
  std::vector<std::string> arguments;                       // their kinds
  bool last_repeats = false;
};

CommandCompletion CompleteCommand(const CommandHelp& help,
                                  const std::string& tool);

std::string BashCompletion(const ToolHelp& help);

}  // namespace helpdoc

#endif  // SELFEXTRACT_TOOLS_HELPDOC_COMPLETION_H_
