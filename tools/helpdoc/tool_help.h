// A tool's help texts as the tool itself prints them: the top-level help
// and each command's, checked against the commands the build lists.
#ifndef SELFEXTRACT_TOOLS_HELPDOC_TOOL_HELP_H_
#define SELFEXTRACT_TOOLS_HELPDOC_TOOL_HELP_H_

#include <string>
#include <vector>

#include "helpdoc/help_text.h"

namespace helpdoc {

struct CommandHelp {
  std::string name;
  std::vector<Block> blocks;
};

struct ToolHelp {
  std::string name;
  std::vector<Block> top;
  std::vector<CommandHelp> commands;
};

// Takes the texts apart and checks them: each command's help begins with
// "usage: NAME COMMAND", and the top-level help's command table names
// exactly the listed commands.
bool MakeToolHelp(const std::string& name, const std::string& top_text,
                  const std::vector<std::string>& commands,
                  const std::vector<std::string>& command_texts, ToolHelp* help,
                  std::string* error);

// Runs `program --help` and `program COMMAND --help` for each command.
bool ReadToolHelp(const std::string& program, const std::string& name,
                  const std::vector<std::string>& commands, ToolHelp* help,
                  std::string* error);

}  // namespace helpdoc

#endif  // SELFEXTRACT_TOOLS_HELPDOC_TOOL_HELP_H_
