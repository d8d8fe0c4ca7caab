// Writes the bash completion script. The tool's data become case
// statements inside functions, so sourcing the script sets no variable.
#include "helpdoc/completion.h"

#include <algorithm>
#include <map>

namespace helpdoc {

namespace {

// The shell code that does not depend on the tool; @P@ is the prefix of
// its functions, @TOOL@ the tool.
const char kRuntime[] = R"sh(
# Sets the variable named $1 to the word $2 as the shell reads it.
_@P@_dequote() {
  local dq_word=$2 dq_out= dq_c= dq_quote= dq_i=0
  while ((dq_i < ${#dq_word})); do
    dq_c=${dq_word:dq_i:1}
    if [[ $dq_quote == "'" ]]; then
      if [[ $dq_c == "'" ]]; then dq_quote=; else dq_out+=$dq_c; fi
    elif [[ $dq_quote == '"' ]]; then
      if [[ $dq_c == '"' ]]; then
        dq_quote=
      elif [[ $dq_c == '\' && ${dq_word:dq_i+1:1} == [\"\\\$\`] ]]; then
        dq_i=$((dq_i + 1))
        dq_out+=${dq_word:dq_i:1}
      else
        dq_out+=$dq_c
      fi
    elif [[ $dq_c == "'" || $dq_c == '"' ]]; then
      dq_quote=$dq_c
    elif [[ $dq_c == '\' ]]; then
      dq_i=$((dq_i + 1))
      dq_out+=${dq_word:dq_i:1}
    else
      dq_out+=$dq_c
    fi
    dq_i=$((dq_i + 1))
  done
  printf -v "$1" '%s' "$dq_out"
}

# Host names for $1: file, dir, package (*.exe first) or command.
_@P@_files() {
  local f_cur
  _@P@_dequote f_cur "$cur"
  if [[ $1 == command ]]; then
    mapfile -t COMPREPLY < <(compgen -c -- "$f_cur")
    return 0
  fi
  if declare -F _filedir >/dev/null; then
    case $1 in
      dir) _filedir -d ;;
      package) _filedir exe; ((${#COMPREPLY[@]})) || _filedir ;;
      *) _filedir ;;
    esac
    return 0
  fi
  compopt -o filenames 2>/dev/null || :
  case $1 in
    dir) mapfile -t COMPREPLY < <(compgen -d -- "$f_cur") ;;
    package)
      mapfile -t COMPREPLY < <(compgen -f -X '!*.exe' -- "$f_cur"
                               compgen -d -- "$f_cur")
      ((${#COMPREPLY[@]})) ||
        mapfile -t COMPREPLY < <(compgen -f -- "$f_cur")
      ;;
    *) mapfile -t COMPREPLY < <(compgen -f -- "$f_cur") ;;
  esac
}
)sh";

// Only for a tool with a list command: it names a package's entries.
const char kEntries[] = R"sh(
# The entries of the package $1 that match the current word, quoted the
# way that word began: device paths are full of backslashes and spaces.
_@P@_entries() {
  local e_pkg e_prog e_json e_name e_cur e_q e_part e_slashes
  local -A e_seen=()
  _@P@_dequote e_pkg "$1"
  [[ $e_pkg == '~/'* ]] && e_pkg=$HOME/${e_pkg:2}
  [[ -f $e_pkg ]] || return 0
  _@P@_dequote e_prog "${COMP_WORDS[0]-@TOOL@}"
  e_json=$("$e_prog" list --json -- "$e_pkg" 2>/dev/null) || return 0
  _@P@_dequote e_cur "$cur"
  # No [[ =~ ]]: BASH_REMATCH cannot be kept local.
  while [[ $e_json == *'"name": "'* ]]; do
    e_json=${e_json#*'"name": "'}
    e_name=
    while [[ $e_json == *'"'* ]]; do
      e_part=${e_json%%'"'*}
      e_json=${e_json#*'"'}
      e_name+=$e_part
      # An odd run of backslashes escapes the quote.
      e_slashes=${e_part##*[!\\]}
      ((${#e_slashes} % 2)) || break
      e_name+='"'
    done
    e_name=${e_name//'\\'/$'\001'}
    e_name=${e_name//'\"'/'"'}
    e_name=${e_name//'\/'/'/'}
    # A control character, escaped in the listing, cannot be typed.
    [[ $e_name == *'\'* ]] && continue
    e_name=${e_name//$'\001'/'\'}
    [[ ${e_name,,} == "${e_cur,,}"* && -z ${e_seen[$e_name]-} ]] || continue
    e_seen[$e_name]=1
    case $cur in
      \'*)
        [[ $e_name == *"'"* ]] && continue
        e_q=$e_name
        ;;
      \"*)
        e_q=${e_name//'\'/'\\'}
        e_q=${e_q//'"'/'\"'}
        e_q=${e_q//'$'/'\$'}
        e_q=${e_q//'`'/'\`'}
        ;;
      *) printf -v e_q '%q' "$e_name" ;;
    esac
    COMPREPLY+=("$e_q")
  done
}
)sh";

// Words before the cursor are walked in order. The first word not starting with "-" is the
// command. An option for which _@P@_value succeeds marks the next word as its value. "--" ends the
// options, and every other word counts as a positional argument. The count of positional arguments
// selects the argument kind through _@P@_argument, and the final case turns the chosen kind into
// COMPREPLY.
const char kMain[] = R"sh(
_@P@() {
  local cword=${COMP_CWORD:-0} cmd= word= kind= opts= i
  local skip= joined= dashdash=
  local cur=${COMP_WORDS[cword]-}
  local -a positional=()
  COMPREPLY=()
  # An "=" stands as a word of its own: what follows belongs to the word
  # before it, an option's value or an entry's device path.
  for ((i = 1; i < cword; i++)); do
    word=${COMP_WORDS[i]-}
    if [[ -n $joined ]]; then
      joined= skip=
    elif [[ $word == = ]]; then
      joined=1
    elif [[ -n $skip ]]; then
      skip=
    elif [[ -z $cmd ]]; then
      [[ $word == -* ]] || cmd=$word
    elif [[ -z $dashdash && $word == -- ]]; then
      dashdash=1
    elif [[ -z $dashdash && $word == -?* ]]; then
      _@P@_value "$cmd" "$word" && skip=1
    else
      positional+=("$word")
    fi
  done
  if [[ -n $joined ]]; then
    word=${COMP_WORDS[cword-2]-}
    kind=none
    [[ -z $dashdash && $word == -?* ]] && _@P@_value "$cmd" "$word"
  elif [[ $cur == = ]]; then
    return 0
  elif [[ -n $skip ]]; then
    _@P@_value "$cmd" "${COMP_WORDS[cword-1]}"
  elif [[ -z $cmd ]]; then
    mapfile -t COMPREPLY < <(compgen -W '@COMMANDS@' -- "$cur")
    return 0
  elif [[ -z $dashdash && $cur == -* ]]; then
    _@P@_options "$cmd"
    mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
    return 0
  else
    _@P@_argument "$cmd" "${#positional[@]}"
  fi
  case $kind in
    words\ *) mapfile -t COMPREPLY < <(compgen -W "${kind#words }" -- "$cur") ;;
    entry) _@P@_entries "${positional[0]-}" ;;
    file | dir | package | command) _@P@_files "$kind" ;;
  esac
  return 0
}
complete -F _@P@ @TOOL@
)sh";

// The search resumes after the inserted text, so a replacement that contains `from` is never
// expanded again.
std::string Replace(std::string text, const std::string& from,
                    const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The gap goes only between words; an empty list gives "".
std::string Join(const std::vector<std::string>& words, const char* gap) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : gap) + w;
  return out;
}

// What a value or an argument completes to: "none", "file", "dir",
// "package" (a file, *.exe first), "command", "entry" (a name inside the
// package given before it), or "words a b c".
std::string PlaceholderKind(const std::string& placeholder) {
  static const std::map<std::string, std::string> kKinds = {
      {"DIR", "dir"},         {"DEVICE1", "dir"},
      {"DEVICE2", "dir"},     {"OUT", "file"},
      {"FILE", "file"},       {"STUB", "file"},
      {"MANIFEST", "file"},   {"ENTRY", "file"},
      {"OLD", "package"},     {"NEW", "package"},
      {"PACKAGE", "package"}, {"HOST-PACKAGE", "package"},
      {"PROGRAM", "command"}, {"NAME", "entry"}};
  const auto found = kKinds.find(placeholder);
  if (found != kKinds.end()) return found->second;
  // A placeholder not in the table is a folder if it ends in "DIR" (for example "OUTDIR");
  // otherwise, as with "COUNT", it completes to nothing.
  return placeholder.ends_with("DIR") ? "dir" : "none";
}

std::string ValueKind(const OptionTerm& option,
                      const std::vector<std::string>& description) {
  const std::vector<std::string> words = ValueWords(option, description);
  if (!words.empty()) return "words " + Join(words, " ");
  // Words named in the description win. Otherwise only the part of the value before any '[' is
  // looked up as a placeholder.
  return PlaceholderKind(option.value.substr(0, option.value.find('[')));
}

}  // namespace

CommandCompletion CompleteCommand(const CommandHelp& help,
                                  const std::string& tool) {
  CommandCompletion out;
  out.name = help.name;
  // takes_value records, for each option name, whether it is followed by a value. The synopsis
  // walk below uses it to skip that value rather than count it as an argument.
  std::map<std::string, bool> takes_value;
  for (const Block& block : help.blocks) {
    if (block.kind != Block::Kind::kTable) continue;
    for (const Row& row : block.rows) {
      const auto option = ParseOptionTerm(row.term);
      if (!option) continue;
      const std::string kind = ValueKind(*option, row.description);
      for (const std::string& name : option->names) {
        // "--" is a table row but not an option to offer.
        if (name == "--") continue;
        out.options.push_back(name);
        takes_value[name] = !option->value.empty();
        // Every name of the same row shares the row's value kind.
        if (!option->value.empty()) out.values.emplace_back(name, kind);
      }
    }
  }
  // The arguments from the longest synopsis: words in capitals
  // that no option takes.
  for (const Block& block : help.blocks) {
    if (block.kind != Block::Kind::kUsage) continue;
    for (const auto& entry : UsageEntries(block)) {
      std::vector<std::string> kinds;
      bool repeats = false;
      bool value_next = false;
      std::string text = Join(entry, " ");
      const std::string lead = tool + " " + help.name + " ";
      // The leading "TOOL COMMAND " is cut off, so only argument and option words remain.
      if (text.starts_with(lead)) text.erase(0, lead.size());
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        // `more` marks a bare "NAME..." as repeating; "[NAME]..." contains ']' and does not count.
        const bool more =
            word.ends_with("...") && word.find(']') == std::string::npos;
        word.erase(0, word.find_first_not_of('['));
        // Trailing "..." and "]" are stripped in any order: "[FILE...]" becomes "FILE".
        while (word.ends_with("...") || word.ends_with("]")) {
          word.erase(word.size() - (word.ends_with("]") ? 1 : 3));
        }
        if (word.empty() || word == "|" || word == "--") continue;
        if (word.starts_with('-')) {
          // An option missing from the tables is entered as taking no value, so the word after it
          // counts as an argument.
          value_next = takes_value[word.substr(0, word.find('='))];
          continue;
        }
        // The option's placeholder and the generic OPTIONS word are not arguments.
        if (value_next || word == "OPTIONS") {
          value_next = false;
          continue;
        }
        kinds.push_back(PlaceholderKind(word));
        repeats = more;
      }
      // The synopsis with the most argument words wins, and a tie keeps the earlier one. For
      // "PACKAGE NAME..." the kinds are package and entry, and the last repeats.
      if (kinds.size() > out.arguments.size()) {
        out.arguments = kinds;
        out.last_repeats = repeats;
      }
    }
  }
  return out;
}

std::string BashCompletion(const ToolHelp& help) {
  std::string prefix;
  for (char c : help.name) {
    // Characters not allowed in a shell function name become '_', so "my-tool" gives functions
    // named _my_tool_files and so on.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_';
    prefix += ok ? c : '_';
  }
  std::vector<std::string> names;
  for (const CommandHelp& command : help.commands) {
    names.push_back(command.name);
  }
  // Entry completion runs "TOOL list --json", so it is offered only when a list command exists.
  const bool lists =
      std::find(names.begin(), names.end(), "list") != names.end();
  std::vector<CommandCompletion> commands;
  for (const CommandHelp& command : help.commands) {
    commands.push_back(CompleteCommand(command, help.name));
  }

  std::string out = "# Bash completion for " + help.name +
                    ", made by helpdoc from " + help.name +
                    "'s own --help texts; edit those, not this.\n"
                    "# Works with or without the bash-completion package.\n";
  out += kRuntime;
  if (lists) out += kEntries;

  out +=
      "\n# Sets opts to the options of the command "
      "$1.\n_@P@_options() {\n"
      "  case $1 in\n";
  for (const CommandCompletion& c : commands) {
    out += "    " + c.name + ") opts='" + Join(c.options, " ") + "' ;;\n";
  }
  out += "  esac\n}\n";

  out +=
      "\n# Sets kind to what the value of the option $2 of the "
      "command $1 "
      "is;\n# fails for an option that takes none.\n_@P@_value() "
      "{\n"
      "  case $1:$2 in\n";
  for (const CommandCompletion& c : commands) {
    std::map<std::string, std::vector<std::string>> by_kind;
    for (const auto& [option, kind] : c.values) {
      // Without a list command _@P@_entries is not emitted, so "entry" values complete to nothing.
      const std::string real = kind == "entry" && !lists ? "none" : kind;
      by_kind[real].push_back(c.name + ":" + option);
    }
    // Options with the same kind share one case pattern, written in the sorted order of the kinds.
    for (const auto& [kind, options] : by_kind) {
      out += "    " + Join(options, " | ") + ") kind='" + kind + "' ;;\n";
    }
  }
  // The default branch fails, which tells _@P@ that an option takes no value and the next word is
  // not its value.
  out += "    *) return 1 ;;\n  esac\n}\n";

  out +=
      "\n# Sets kind to what the argument $2 (from 0) of the "
      "command $1 "
      "is.\n_@P@_argument() {\n  local -a a_kinds=()\n  local "
      "a_repeats=\n"
      "  case $1 in\n";
  for (const CommandCompletion& c : commands) {
    std::vector<std::string> kinds;
    for (const std::string& kind : c.arguments) {
      kinds.push_back(kind == "entry" && !lists ? "none" : kind);
    }
    out += "    " + c.name + ") a_kinds=(" + Join(kinds, " ") + ")";
    if (c.last_repeats) out += " a_repeats=1";
    out += " ;;\n";
  }
  // An index past the list takes the last kind only if that kind repeats. With a_kinds=(package
  // entry) and a_repeats=1, argument 3 is an entry; without a_repeats it is none.
  out +=
      "  esac\n"
      "  kind=none\n"
      "  if (($2 < ${#a_kinds[@]})); then\n"
      "    kind=${a_kinds[$2]}\n"
      "  elif [[ -n $a_repeats ]]; then\n"
      "    kind=${a_kinds[${#a_kinds[@]} - 1]}\n"
      "  fi\n"
      "}\n";
  out += kMain;
  // @P@ is replaced last, over the whole script, including the runtime and the generated case
  // lines.
  out = Replace(out, "@COMMANDS@", Join(names, " "));
  out = Replace(out, "@TOOL@", help.name);
  return Replace(out, "@P@", prefix);
}

}  // namespace helpdoc
