// Device path parsing, case folding and wildcard matching.
#include "device/path.h"

namespace device {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsForbidden(char16_t c) {
  return c < 32 || c == u'<' || c == u'>' || c == u':' || c == u'"' ||
         c == u'|';
}

bool IsWildcard(char16_t c) { return c == u'*' || c == u'?'; }

}  // namespace

DevicePath DevicePath::Parent() const {
  DevicePath parent;
  if (!parts.empty()) parent.parts.assign(parts.begin(), parts.end() - 1);
  return parent;
}

std::u16string DevicePath::Text() const {
  if (parts.empty()) return u"\\";
  size_t length = 0;
  for (const auto& part : parts) length += 1 + part.size();
  std::u16string text;
  text.reserve(length);
  for (const auto& part : parts) {
    text += u'\\';
    text += part;
  }
  return text;
}

Status ParsePath(std::u16string_view text, Wildcards wildcards,
                 DevicePath* out) {
  *out = DevicePath();
  if (text.size() >= kMaxPath) return Status::kNameTooLong;
  if (text.empty()) return Status::kPathNotFound;
  // Where the last component ends: wildcards may only stand in that one.
  size_t last_end = text.size();
  while (last_end > 0 && IsSeparator(text[last_end - 1])) --last_end;
  size_t separators = 0;
  for (char16_t c : text) separators += IsSeparator(c);
  out->parts.reserve(separators + 1);
  out->trailing_separator = IsSeparator(text.back());
  for (size_t start = 0; start < last_end;) {
    size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    if (end == start) {
      ++start;
      continue;
    }
    std::u16string_view part = text.substr(start, end - start);
    const bool last = end == last_end;
    bool wildcard = false;
    for (char16_t c : part) {
      if (IsForbidden(c)) return Status::kInvalidName;
      wildcard |= IsWildcard(c);
    }
    if (wildcard && !(last && wildcards == Wildcards::kAllowInLast)) {
      return Status::kInvalidName;
    }
    start = end + 1;
    if (part == u".") continue;
    if (part == u"..") {
      if (!out->parts.empty()) out->parts.pop_back();
      continue;
    }
    // The device is silent here; desktop Windows (Wine) drops trailing
    // dots from every name on the way and trailing spaces too from the
    // last, so "\App\dot." is "\App\dot"; a name of them alone is
    // dropped as "." is. A pattern keeps its own.
    if (!wildcard) {
      size_t keep = part.size();
      while (keep > 0 &&
             (part[keep - 1] == u'.' || (last && part[keep - 1] == u' '))) {
        --keep;
      }
      part = part.substr(0, keep);
      if (part.empty()) continue;
    }
    out->parts.emplace_back(part);
  }
  return Status::kOk;
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x178) return 0xFF;  // Ÿ, whose lower case is in Latin-1
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A alternates upper/lower, with a shift at 0x139..0x148
    // and 0x179..0x17E where the upper case sits on the odd code point.
    const bool odd_upper =
        (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
      return c;
    if (odd_upper) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool HasWildcards(std::u16string_view name) {
  for (char16_t c : name) {
    if (IsWildcard(c)) return true;
  }
  return false;
}

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  if (pattern == u"*.*") pattern = u"*";
  // Iterative glob with one backtrack point: linear in practice.
  size_t n = 0, p = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace device
