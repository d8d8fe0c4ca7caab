// Journal: JSON Lines.
#include "cedevice/journal.h"

#include <cerrno>
#include <cstring>

#include "common/json.h"

namespace cedevice {

Json Json::Str(const std::string& utf8) {
  // JsonQuoteUtf8 supplies the quotes and escaping, so `text` can be spliced into an object as it
  // stands.
  return Json{tools::JsonQuoteUtf8(utf8)};
}
Json Json::Int(int64_t n) { return Json{std::to_string(n)}; }

Json Object(const JsonFields& fields) {
  std::string out = "{";
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ", ";
    // Keys are quoted here, but values are spliced as their written text, so each Json must
    // already be valid JSON.
    out += tools::JsonQuoteUtf8(fields[i].first) + ": " + fields[i].second.text;
  }
  return Json{out + "}"};
}

Journal::~Journal() {
  if (file_) std::fclose(file_);
}

bool Journal::Open(const std::string& path, std::string* error) {
  path_ = path;
  // Mode "w" truncates an existing journal, so each run starts it afresh.
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) *error = path + ": " + std::strerror(errno);
  return file_ != nullptr;
}

void Journal::Write(int64_t device_ms, const std::string& event,
                    const JsonFields& fields) {
  if (!file_) return;
  char t[32];
  // Device milliseconds print as seconds with three decimals; e.g. 1234 ms gives "t": 1.234.
  std::snprintf(t, sizeof t, "%.3f", static_cast<double>(device_ms) / 1000.0);
  // "t" and "ev" always come first, ahead of the caller's fields.
  JsonFields all = {{"t", Json::Raw(t)}, {"ev", Json::Str(event)}};
  all.insert(all.end(), fields.begin(), fields.end());
  // Only the first failure is kept, so later ones cannot hide its cause.
  if (std::fprintf(file_, "%s\n", Object(all).text.c_str()) < 0 &&
      error_.empty()) {
    error_ = path_ + ": " + std::strerror(errno);
  }
}

void Journal::Flush() {
  if (file_ && std::fflush(file_) != 0 && error_.empty()) {
    error_ = path_ + ": " + std::strerror(errno);
  }
}

}  // namespace cedevice
