// The differences between platforms that the comparisons allow, read from
// the one table that shows them with their reasons (docs/platforms.md,
// "Differences the comparisons allow"). A row either rewrites a platform's
// journal line or tree path before the comparison (a pattern and what it
// becomes), or allows a difference between two of its platforms whose
// description the pattern matches.
#ifndef SELFEXTRACT_TESTS_PLATFORMS_KNOWN_DIFFERENCES_H_
#define SELFEXTRACT_TESTS_PLATFORMS_KNOWN_DIFFERENCES_H_

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace platforms {

struct KnownDifference {
  std::set<std::string> platforms;  // "device-x64", "wine-x86", ...
  std::string in;                   // "journal" or "tree"
  std::string pattern_text;
  std::regex pattern;
  std::optional<std::string> becomes;  // a rewrite; none: an allowance
  std::string why;
};

class KnownDifferences {
 public:
  // Reads the table below the heading of `markdown`'s text; false with
  // `error` naming the line when it is missing or malformed.
  bool Load(const std::string& markdown, std::string* error);

  // `line` of `platform`'s journal or tree ("journal", "tree") with every
  // rewrite of the table for that platform applied.
  std::string Rewrite(const std::string& platform, const std::string& in,
                      const std::string& line) const;
  // The row that allows a difference between platforms `a` and `b` (one of
  // them among the row's, which behave otherwise than the rest), as
  // `description` tells it, or null.
  const KnownDifference* Allowing(const std::string& a, const std::string& b,
                                  const std::string& in,
                                  const std::string& description) const;

  const std::vector<KnownDifference>& rows() const { return rows_; }

 private:
  std::vector<KnownDifference> rows_;
};

// The heading the table stands under.
inline constexpr char kKnownDifferencesHeading[] =
    "## Differences the comparisons allow";

}  // namespace platforms

#endif  // SELFEXTRACT_TESTS_PLATFORMS_KNOWN_DIFFERENCES_H_
