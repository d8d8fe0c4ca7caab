// The run's journal: one JSON object per line, each with the device time
// "t" in seconds and the event "ev".
#ifndef SELFEXTRACT_TOOLS_CEDEVICE_JOURNAL_H_
#define SELFEXTRACT_TOOLS_CEDEVICE_JOURNAL_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace cedevice {

// A JSON value already written out, and fields of an event.
struct Json {
  std::string text;
  static Json Str(const std::string& utf8);
  static Json Int(int64_t n);
  static Json Raw(std::string text) { return Json{std::move(text)}; }
};
using JsonFields = std::vector<std::pair<std::string, Json>>;
Json Object(const JsonFields& fields);

class Journal {
 public:
  Journal() = default;
  ~Journal();
  bool Open(const std::string& path, std::string* error);
  // Whether events are written at all: without a journal, the busiest
  // callers skip building them.
  bool IsOpen() const { return file_ != nullptr; }
  // Written out by Flush, or at the latest when the journal closes.
  void Write(int64_t device_ms, const std::string& event,
             const JsonFields& fields);
  void Flush();
  // A write or flush failed: the journal is incomplete. `error` says why.
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace cedevice

#endif  // SELFEXTRACT_TOOLS_CEDEVICE_JOURNAL_H_
