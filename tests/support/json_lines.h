// A small JSON reader for the tests: the journal's lines and the tools'
// --json output.
#ifndef SELFEXTRACT_TESTS_SUPPORT_JSON_LINES_H_
#define SELFEXTRACT_TESTS_SUPPORT_JSON_LINES_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;  // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  const JsonValue& operator[](const std::string& key) const;
  std::string Str(const std::string& key) const { return (*this)[key].string; }
  double Num(const std::string& key) const { return (*this)[key].number; }
};

// Throws std::runtime_error on malformed text.
JsonValue ParseJson(const std::string& text);
std::vector<JsonValue> ParseJsonLines(const std::string& text);

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_JSON_LINES_H_
