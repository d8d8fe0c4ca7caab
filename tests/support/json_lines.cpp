// A recursive-descent JSON reader.
#include "support/json_lines.h"

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

namespace {

// Holds only a reference to the text, so the text must outlive the parser. at_ is the cursor, and
// Value leaves it just past the value it consumed.
class Parser {
 public:
  explicit Parser(const std::string& text) : s_(text) {}

  JsonValue Value() {
    Skip();
    if (at_ >= s_.size()) Fail();
    const char c = s_[at_];
    JsonValue v;
    if (c == '{') {
      v.kind = JsonValue::kObject;
      ++at_;
      Skip();
      if (Peek('}')) return ++at_, v;
      for (;;) {
        Skip();
        std::string key = String();
        Skip();
        Expect(':');
        // A repeated key overwrites the value read earlier.
        v.fields[key] = Value();
        Skip();
        if (Peek('}')) return ++at_, v;
        // After a comma the loop calls String, which requires '"', so a trailing comma such as
        // {"a":1,} fails.
        Expect(',');
      }
    }
    if (c == '[') {
      v.kind = JsonValue::kArray;
      ++at_;
      Skip();
      if (Peek(']')) return ++at_, v;
      for (;;) {
        v.items.push_back(Value());
        Skip();
        if (Peek(']')) return ++at_, v;
        Expect(',');
      }
    }
    if (c == '"') {
      v.kind = JsonValue::kString;
      v.string = String();
      return v;
    }
    // Literals are matched as prefixes, and null keeps the default kind. Anything left after them
    // is handled by the caller, and End rejects it at the top level.
    if (s_.compare(at_, 4, "null") == 0) return at_ += 4, v;
    if (s_.compare(at_, 4, "true") == 0) {
      v.kind = JsonValue::kBool;
      v.boolean = true;
      return at_ += 4, v;
    }
    if (s_.compare(at_, 5, "false") == 0) {
      v.kind = JsonValue::kBool;
      return at_ += 5, v;
    }
    // Whatever strtod can read is taken as a number. If strtod reads nothing, the input is bad.
    char* end = nullptr;
    v.kind = JsonValue::kNumber;
    v.number = std::strtod(s_.c_str() + at_, &end);
    if (end == s_.c_str() + at_) Fail();
    at_ = static_cast<size_t>(end - s_.c_str());
    return v;
  }

  // Rejects any text that is not whitespace after the top-level value.
  void End() {
    Skip();
    if (at_ != s_.size()) Fail();
  }

 private:
  [[noreturn]] void Fail() {
    throw std::runtime_error("bad JSON at " + std::to_string(at_) + ": " + s_);
  }
  void Skip() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\n' ||
                               s_[at_] == '\t' || s_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Peek(char c) const { return at_ < s_.size() && s_[at_] == c; }
  void Expect(char c) {
    if (!Peek(c)) Fail();
    ++at_;
  }
  // Encodes a code point as UTF-8 in one to four bytes. For example, 0xE9 becomes 0xC3 0xA9.
  void Put(std::string* out, unsigned cp) {
    if (cp < 0x80) {
      *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      *out += static_cast<char>(0xC0 | (cp >> 6));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *out += static_cast<char>(0xE0 | (cp >> 12));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *out += static_cast<char>(0xF0 | (cp >> 18));
      *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  std::string String() {
    Expect('"');
    std::string out;
    // Unescaped bytes are copied as they are. If the text ends before a closing quote, the Expect
    // after the loop fails.
    while (at_ < s_.size() && s_[at_] != '"') {
      char c = s_[at_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) Fail();
      c = s_[at_++];
      switch (c) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          unsigned cp =
              static_cast<unsigned>(std::stoul(s_.substr(at_, 4), nullptr, 16));
          at_ += 4;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.compare(at_, 2, "\\u") == 0) {
            const unsigned low = static_cast<unsigned>(
                std::stoul(s_.substr(at_ + 2, 4), nullptr, 16));
            at_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          Put(&out, cp);
          break;
        }
        default:
          out += c;
      }
    }
    Expect('"');
    return out;
  }

  const std::string& s_;
  size_t at_ = 0;
};

}  // namespace

// A missing key returns a shared value of the default (null) kind, so lookups can be chained
// without checks.
const JsonValue& JsonValue::operator[](const std::string& key) const {
  static const JsonValue null_value;
  auto it = fields.find(key);
  return it == fields.end() ? null_value : it->second;
}

JsonValue ParseJson(const std::string& text) {
  Parser parser(text);
  JsonValue v = parser.Value();
  parser.End();
  return v;
}

// Splits the text on '\n' and skips empty lines. The last line is parsed even without a final
// newline, and a trailing '\r' is skipped as whitespace.
std::vector<JsonValue> ParseJsonLines(const std::string& text) {
  std::vector<JsonValue> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(ParseJson(text.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

}  // namespace testing_support
