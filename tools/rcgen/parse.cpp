// The reading of a resource script: tokens, expressions and statements.
#include <cctype>
#include <set>

#include "rcgen/script.h"

namespace rcgen {
namespace {

// kDirective is a whole '#' line; kPunct is a single character.
enum class Kind { kEnd, kWord, kNumber, kString, kPunct, kDirective };

// line is the line on which the token starts, counted after blanks and comments are skipped.
struct Token {
  Kind kind = Kind::kEnd;
  std::string text;  // a string's decoded value; otherwise as written
  int line = 0;
};

// Reads the borrowed text one token per Next call. at_line_start_ is true at the start and after
// each newline, so '#' is a directive only when it is the first thing on its line; elsewhere it is
// punctuation.
class Lexer {
 public:
  explicit Lexer(const std::string& text) : text_(text) {}

  bool Next(Token* token, std::string* error) {
    SkipBlanks();
    token->line = line_;
    token->text.clear();
    if (pos_ >= text_.size()) {
      token->kind = Kind::kEnd;
      return true;
    }
    const char c = text_[pos_];
    // The directive runs to the end of its line. The newline is left in place so that SkipBlanks
    // counts it and sets the line start again.
    if (c == '#' && at_line_start_) {
      const size_t end = text_.find('\n', pos_);
      token->kind = Kind::kDirective;
      token->text = text_.substr(
          pos_, end == std::string::npos ? std::string::npos : end - pos_);
      pos_ = end == std::string::npos ? text_.size() : end;
      return true;
    }
    // Any token other than a directive means the next '#' on this line is not a directive.
    at_line_start_ = false;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      token->kind = Kind::kWord;
      while (pos_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[pos_])) ||
              text_[pos_] == '_')) {
        token->text += text_[pos_++];
      }
      return true;
    }
    // Letters are taken along with digits, so "0x1F" and "10L" are each one token, kept exactly as
    // written.
    if (std::isdigit(static_cast<unsigned char>(c))) {
      token->kind = Kind::kNumber;
      while (pos_ < text_.size() &&
             std::isalnum(static_cast<unsigned char>(text_[pos_]))) {
        token->text += text_[pos_++];
      }
      return true;
    }
    if (c == '"') return ReadString(token, error);
    // Every other character is a token of its own, so "||" arrives as two '|' tokens.
    token->kind = Kind::kPunct;
    token->text = std::string(1, c);
    ++pos_;
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
        at_line_start_ = true;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (text_.compare(pos_, 2, "//") == 0) {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (text_.compare(pos_, 2, "/*") == 0) {
        const size_t end = text_.find("*/", pos_ + 2);
        const size_t stop = end == std::string::npos ? text_.size() : end + 2;
        for (; pos_ < stop; ++pos_) line_ += text_[pos_] == '\n';
      } else {
        return;
      }
    }
  }

  // "..." with "" for a quotation mark and the C escapes \n \t \\ \".
  bool ReadString(Token* token, std::string* error) {
    // Example: "a""b" yields a"b, and "a\tb" yields a, a tab, then b.
    token->kind = Kind::kString;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size() || text_[pos_] == '\n') {
        *error = "unterminated string";
        return false;
      }
      const char c = text_[pos_++];
      if (c == '"') {
        if (pos_ < text_.size() && text_[pos_] == '"') {
          token->text += '"';
          ++pos_;
          continue;
        }
        return true;
      }
      // A backslash as the last character of the text is kept, and the next pass then reports an
      // unterminated string.
      if (c != '\\' || pos_ >= text_.size()) {
        token->text += c;
        continue;
      }
      const char e = text_[pos_++];
      switch (e) {
        case 'n':
          token->text += '\n';
          break;
        case 't':
          token->text += '\t';
          break;
        case '\\':
        case '"':
          token->text += e;
          break;
        default:
          *error = std::string("unknown escape \\") + e + " in a string";
          return false;
      }
    }
  }

  const std::string& text_;
  size_t pos_ = 0;
  int line_ = 1;
  bool at_line_start_ = true;
};

// Load options that may follow a resource type; they are skipped and not recorded.
const std::set<std::string>& MemoryOptions() {
  static const std::set<std::string> options = {
      "MOVEABLE", "FIXED",      "PURE",       "IMPURE",
      "PRELOAD",  "LOADONCALL", "DISCARDABLE"};
  return options;
}

// Keeps one token of lookahead in token_. Each helper returns false after leaving a reason in
// why_, set by Error or by the lexer through Advance, and Run turns it into "NAME:LINE: reason"
// through Fail.
class Parser {
 public:
  Parser(const std::string& text, const std::string& name)
      : lexer_(text), name_(name) {}

  bool Run(Script* script, std::string* error) {
    // Reads the first token, so that every statement starts with token_ already set.
    if (!Advance()) return Fail(error);
    while (token_.kind != Kind::kEnd) {
      if (!Statement(script)) return Fail(error);
    }
    return true;
  }

 private:
  // The line is that of the token where parsing stopped, which may be later than the line where
  // the statement began.
  bool Fail(std::string* error) {
    *error = name_ + ":" + std::to_string(token_.line) + ": " + why_;
    return false;
  }
  bool Error(const std::string& why) {
    why_ = why;
    return false;
  }
  bool Advance() { return lexer_.Next(&token_, &why_); }
  bool IsWord(const char* word) const {
    return token_.kind == Kind::kWord && token_.text == word;
  }
  bool IsPunct(char c) const {
    // Indexing [0] holds because a punctuation token is always exactly one character.
    return token_.kind == Kind::kPunct && token_.text[0] == c;
  }
  bool Expect(char c) {
    if (!IsPunct(c)) return Error(std::string("expected '") + c + "'");
    return Advance();
  }
  // BEGIN and '{' are accepted interchangeably, as END and '}' are in BlockEnds; the two ends of a
  // block need not match.
  bool Begin() {
    if (IsWord("BEGIN") || IsPunct('{')) return Advance();
    return Error("expected BEGIN");
  }
  // Whether a block ends here; an error at the end of the file.
  bool BlockEnds(bool* ends) {
    if (token_.kind == Kind::kEnd) return Error("expected END");
    *ends = IsWord("END") || IsPunct('}');
    return true;
  }
  bool SkipMemoryOptions() {
    while (token_.kind == Kind::kWord && MemoryOptions().count(token_.text)) {
      if (!Advance()) return false;
    }
    return true;
  }
  bool String(std::string* out) {
    if (token_.kind != Kind::kString) return Error("expected a string");
    *out = token_.text;
    return Advance();
  }

  // An operand: a number, an identifier, ( expression ), or - or ~ before
  // an operand.
  bool Operand(std::string* out) {
    // Expressions are copied as text and never evaluated. Example: A | (B+1) becomes "A | (B +
    // 1)": binary operators get spaces around them, parentheses are kept, and unary signs stay
    // attached.
    if (token_.kind == Kind::kNumber ||
        (token_.kind == Kind::kWord && token_.text != "NOT")) {
      *out += token_.text;
      return Advance();
    }
    if (IsPunct('-') || IsPunct('~')) {
      *out += token_.text;
      // A unary sign applies to the operand after it, recursively, so "-~1" is accepted and
      // written unchanged.
      return Advance() && Operand(out);
    }
    if (IsPunct('(')) {
      *out += "(";
      if (!Advance() || !Expression(out)) return false;
      *out += ")";
      return Expect(')');
    }
    if (IsWord("NOT")) return Error("NOT in a style is not supported");
    return Error("expected a number or a name");
  }
  bool Expression(std::string* out) {
    if (!Operand(out)) return false;
    // Only | & + and - continue an expression; any other token ends it and is left for the caller.
    while (IsPunct('|') || IsPunct('&') || IsPunct('+') || IsPunct('-')) {
      *out += " " + token_.text + " ";
      if (!Advance() || !Operand(out)) return false;
    }
    return true;
  }
  bool ExpressionThenComma(std::string* out) {
    return Expression(out) && Expect(',');
  }

  // A statement is a directive, LANGUAGE, STRINGTABLE, or a resource id expression followed by its
  // type.
  bool Statement(Script* script) {
    if (token_.kind == Kind::kDirective) {
      // rfind with position 0 tests only for a prefix, so "#include" must begin the directive
      // line.
      if (token_.text.rfind("#include", 0) != 0) {
        return Error("only #include is supported among directives");
      }
      script->includes.push_back(token_.text);
      return Advance();
    }
    if (IsWord("LANGUAGE")) {
      // The primary language being non-empty marks that a LANGUAGE was already read, since an
      // expression is never empty.
      if (!script->primary_language.empty()) {
        return Error("one LANGUAGE for the whole script");
      }
      return Advance() && ExpressionThenComma(&script->primary_language) &&
             Expression(&script->sub_language);
    }
    if (IsWord("STRINGTABLE")) return StringTable(script);
    if (token_.kind == Kind::kString) {
      return Error("named resources are not supported; use a number");
    }
    std::string id;
    const int line = token_.line;
    if (!Expression(&id)) return false;
    if (IsWord("DIALOG") || IsWord("DIALOGEX")) {
      return DialogStatement(script, id, line);
    }
    FileResource resource{"", id, "", line};
    // An icon keeps its id and file; its type is left empty because it goes to script->icons.
    if (IsWord("ICON")) {
      if (!Advance() || !SkipMemoryOptions() || !String(&resource.file)) {
        return false;
      }
      script->icons.push_back(resource);
      return true;
    }
    static const std::set<std::string> unsupported = {
        "MENU",         "MENUEX",       "BITMAP",  "CURSOR",
        "ACCELERATORS", "RCDATA",       "FONT",    "VERSIONINFO",
        "HTML",         "MESSAGETABLE", "DLGINIT", "TOOLBAR"};
    if (token_.kind == Kind::kWord && unsupported.count(token_.text)) {
      return Error(token_.text + " resources are not supported");
    }
    // Any other word, or a string, is taken as a custom type, which must name a file; such
    // resources go to script->data.
    if (token_.kind != Kind::kWord && token_.kind != Kind::kString) {
      return Error("expected a resource type");
    }
    resource.type = token_.text;
    if (!Advance() || !SkipMemoryOptions()) return false;
    if (token_.kind != Kind::kString) {
      return Error("a resource of type " + resource.type +
                   " must name its file");
    }
    if (!String(&resource.file)) return false;
    script->data.push_back(resource);
    return true;
  }

  // Each entry is an id expression, an optional comma, then a string, repeated until END or '}'.
  bool StringTable(Script* script) {
    if (!Advance() || !SkipMemoryOptions() || !Begin()) return false;
    for (bool ends = false;;) {
      if (!BlockEnds(&ends)) return false;
      if (ends) break;
      ::rcgen::String entry;
      if (!Expression(&entry.id)) return false;
      if (IsPunct(',') && !Advance()) return false;
      if (!String(&entry.text)) return false;
      script->strings.push_back(entry);
    }
    // Moves past the END or '}' that closed the block.
    return Advance();
  }

  // Entered with token_ on DIALOG or DIALOGEX. After x, y, cx and cy, the STYLE, EXSTYLE, CAPTION
  // and FONT statements may come in any order until BEGIN or '{'.
  bool DialogStatement(Script* script, const std::string& id, int line) {
    const bool extended = IsWord("DIALOGEX");
    Dialog dialog;
    dialog.id = id;
    dialog.line = line;
    if (!Advance() || !SkipMemoryOptions() || !ExpressionThenComma(&dialog.x) ||
        !ExpressionThenComma(&dialog.y) || !ExpressionThenComma(&dialog.cx) ||
        !Expression(&dialog.cy)) {
      return false;
    }
    // Only DIALOGEX takes the help id; after a plain DIALOG a comma reaches the loop below and is
    // reported as an unsupported statement.
    if (extended && IsPunct(',')) {
      std::string help_id;  // read and left: the device has no help
      if (!Advance() || !Expression(&help_id)) return false;
    }
    for (;;) {
      if (IsWord("STYLE")) {
        if (!Advance() || !Expression(&dialog.style)) return false;
      } else if (IsWord("EXSTYLE")) {
        if (!Advance() || !Expression(&dialog.ex_style)) return false;
      } else if (IsWord("CAPTION")) {
        dialog.has_caption = true;
        if (!Advance() || !String(&dialog.caption)) return false;
      } else if (IsWord("FONT")) {
        dialog.has_font = true;
        if (!Advance() || !ExpressionThenComma(&dialog.point_size) ||
            !String(&dialog.font)) {
          return false;
        }
        // Weight, italic and character set of DIALOGEX: not kept.
        while (IsPunct(',')) {
          std::string ignored;
          if (!Advance() || !Expression(&ignored)) return false;
        }
      } else if (IsWord("BEGIN") || IsPunct('{')) {
        break;
      } else {
        return Error("unsupported dialog statement '" + token_.text + "'");
      }
    }
    if (!Begin()) return false;
    for (bool ends = false;;) {
      if (!BlockEnds(&ends)) return false;
      if (ends) break;
      // Form: CONTROL "text", id, "class", style, x, y, cx, cy, with an optional exstyle at the
      // end.
      if (!IsWord("CONTROL")) {
        return Error("only CONTROL statements are supported in a dialog");
      }
      Control control;
      if (!Advance() || !String(&control.text) || !Expect(',') ||
          !ExpressionThenComma(&control.id)) {
        return false;
      }
      // The class must be a quoted string; a bare word such as BUTTON is rejected here.
      if (token_.kind != Kind::kString) {
        return Error("expected the control's class as a string");
      }
      if (!String(&control.window_class) || !Expect(',') ||
          !ExpressionThenComma(&control.style) ||
          !ExpressionThenComma(&control.x) ||
          !ExpressionThenComma(&control.y) ||
          !ExpressionThenComma(&control.cx) || !Expression(&control.cy)) {
        return false;
      }
      if (IsPunct(',') && (!Advance() || !Expression(&control.ex_style))) {
        return false;
      }
      dialog.controls.push_back(control);
    }
    script->dialogs.push_back(dialog);
    // Moves past the END or '}' that closed the control block.
    return Advance();
  }

  Lexer lexer_;
  std::string name_;
  Token token_;
  std::string why_;
};

}  // namespace

// *script is reset first; on failure it holds what was parsed before the error.
bool ParseScript(const std::string& text, const std::string& name,
                 Script* script, std::string* error) {
  *script = Script();
  Parser parser(text, name);
  return parser.Run(script, error);
}

}  // namespace rcgen
