// Device paths: parsing and normalisation of the text a program passes, the
// device's case-insensitive name comparison and its wildcard matching.
#ifndef SELFEXTRACT_DEVICE_PATH_H_
#define SELFEXTRACT_DEVICE_PATH_H_

#include <string>
#include <string_view>
#include <vector>

#include "device/status.h"

namespace device {

inline constexpr size_t kMaxPath = 260;  // characters, terminator included

// A normalised absolute path: its components below the device root.
struct DevicePath {
  std::vector<std::u16string> parts;  // empty: the root itself
  bool trailing_separator = false;    // the text ended in "\" or "/"

  bool IsRoot() const { return parts.empty(); }
  DevicePath Parent() const;
  std::u16string Text() const;  // "\a\b"
};

enum class Wildcards { kReject, kAllowInLast };

// "\" and "/" separate; "." is dropped and ".." stops at the root; every
// path is taken from the root. Trailing dots of a name, and trailing
// spaces of the last, are dropped (not in a pattern). Fails with kNameTooLong
// at kMaxPath characters or more, kInvalidName for characters names cannot
// hold, and kPathNotFound for the empty text.
Status ParsePath(std::u16string_view text, Wildcards wildcards,
                 DevicePath* out);

char16_t FoldCase(char16_t c);
bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b);
bool HasWildcards(std::u16string_view name);
// "*" matches any run, "?" one character, letter case ignored; "*.*"
// matches every name, with or without a dot.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_PATH_H_
