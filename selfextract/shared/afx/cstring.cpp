// CString operations.
#include "afx/cstring.h"

#include <algorithm>

namespace {

// Counts characters up to the terminating zero. A null pointer counts as 0, so callers can pass
// null where an empty string is meant.
size_t Length(LPCWSTR text) {
  size_t n = 0;
  if (text) {
    while (text[n]) ++n;
  }
  return n;
}

// Writes the digits least significant first into a local array, then appends them in reverse. The
// 32 places hold the 20 decimal digits of the largest 64-bit value. Spaces go before the sign,
// zeros go after it, or spaces follow the digits when left is set, and left wins over zero.
// Example: value 42, negative, width 6, zero set: body is 3 and pad is 3, giving "-00042".
void AppendNumber(std::basic_string<WCHAR>* out, unsigned long long value,
                  bool negative, unsigned base, bool upper, bool left,
                  bool zero, int width) {
  WCHAR digits[32];
  int n = 0;
  do {
    const unsigned d = static_cast<unsigned>(value % base);
    digits[n++] = static_cast<WCHAR>(
        d < 10 ? TEXT('0') + d : (upper ? TEXT('A') : TEXT('a')) + d - 10);
    value /= base;
  } while (value != 0);
  // The sign counts toward the width, so it uses up one padding place.
  const int body = n + (negative ? 1 : 0);
  const int pad = std::max(0, width - body);
  if (!left && !zero) out->append(static_cast<size_t>(pad), TEXT(' '));
  if (negative) out->push_back(TEXT('-'));
  if (!left && zero) out->append(static_cast<size_t>(pad), TEXT('0'));
  while (n > 0) out->push_back(digits[--n]);
  if (left) out->append(static_cast<size_t>(pad), TEXT(' '));
}

}  // namespace

// A null pointer gives an empty string.
CString::CString(LPCWSTR text) : text_(text ? text : TEXT("")) {}

// A null pointer or a length of 0 or less gives an empty string. Otherwise exactly length
// characters are copied, zeros included, so the caller must supply that many.
CString::CString(LPCWSTR text, int length)
    : text_(text && length > 0
                ? std::basic_string<WCHAR>(text, static_cast<size_t>(length))
                : std::basic_string<WCHAR>()) {}

// A negative repeat count is treated as 0.
CString::CString(WCHAR ch, int repeat)
    : text_(static_cast<size_t>(std::max(repeat, 0)), ch) {}

// Null compares as the empty string, and the raw comparison is folded to -1, 0 or 1.
int CString::Compare(LPCWSTR other) const {
  const std::basic_string_view<WCHAR> rhs(other ? other : TEXT(""),
                                          Length(other));
  const int c = std::basic_string_view<WCHAR>(text_).compare(rhs);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::Find(WCHAR ch, int start) const {
  // A start at or past the end finds nothing.
  if (start < 0 || start >= GetLength()) return -1;
  const size_t at = text_.find(ch, static_cast<size_t>(start));
  return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCWSTR sub, int start) const {
  // Unlike the character search, start may equal the length, where only an empty substring can
  // match.
  if (start < 0 || start > GetLength() || sub == nullptr) return -1;
  const size_t at = text_.find(sub, static_cast<size_t>(start));
  return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(WCHAR ch) const {
  const size_t at = text_.rfind(ch);
  return at == std::basic_string<WCHAR>::npos ? -1 : static_cast<int>(at);
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// Both bounds are clamped, so out-of-range arguments give a shorter or empty result instead of
// failing. Example: on "abcdef", Mid(4, 10) clamps count to 2 and gives "ef", and Mid(9) gives "".
CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  count = std::clamp(count, 0, GetLength() - first);
  return CString(text_.data() + first, count);
}

CString CString::Left(int count) const { return Mid(0, count); }

CString CString::Right(int count) const {
  // Clamping first keeps the start position GetLength() - count from going below 0.
  count = std::clamp(count, 0, GetLength());
  return Mid(GetLength() - count, count);
}

CString& CString::MakeLower() {
  // Lowers the whole buffer in place by the platform's case rules, using the stored length rather
  // than a terminator.
  CharLowerBuffW(text_.data(), static_cast<DWORD>(text_.size()));
  return *this;
}

void CString::Format(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// Builds into a local string and replaces the text only at the end, so the format may be this
// string's own text.
void CString::FormatV(LPCWSTR format, va_list args) {
  std::basic_string<WCHAR> out;
  for (const WCHAR* p = format; p && *p; ++p) {
    if (*p != TEXT('%')) {
      out.push_back(*p);
      continue;
    }
    // Keeps the start of the directive so that an unknown one can be copied through unchanged.
    const WCHAR* directive = p++;
    bool left = false, zero = false;
    for (;; ++p) {
      if (*p == TEXT('-')) {
        left = true;
      } else if (*p == TEXT('0')) {
        zero = true;
      } else {
        break;
      }
    }
    int width = 0;
    while (*p >= TEXT('0') && *p <= TEXT('9'))
      width = width * 10 + (*p++ - TEXT('0'));
    // Size prefixes are skipped, and each integer is read as int or unsigned.
    while (*p == TEXT('l') || *p == TEXT('h'))
      ++p;  // sizes: every argument is int
    switch (*p) {
      case TEXT('d'):
      case TEXT('i'): {
        const int v = va_arg(args, int);
        const bool neg = v < 0;
        // The value is widened and then negated in unsigned arithmetic, so INT_MIN gives
        // 2147483648 without signed overflow.
        const unsigned long long mag =
            neg ? 0ull -
                      static_cast<unsigned long long>(static_cast<long long>(v))
                : static_cast<unsigned long long>(v);
        AppendNumber(&out, mag, neg, 10, false, left, zero, width);
        break;
      }
      case TEXT('u'):
      case TEXT('x'):
      case TEXT('X'): {
        const unsigned v = va_arg(args, unsigned);
        AppendNumber(&out, v, false, *p == TEXT('u') ? 10 : 16, *p == TEXT('X'),
                     left, zero, width);
        break;
      }
      case TEXT('c'): {
        const auto ch = static_cast<WCHAR>(va_arg(args, int));
        // A character fills one place and spaces fill the rest of the width, placed after it when
        // left-aligned.
        if (!left && width > 1)
          out.append(static_cast<size_t>(width - 1), TEXT(' '));
        out.push_back(ch);
        if (left && width > 1)
          out.append(static_cast<size_t>(width - 1), TEXT(' '));
        break;
      }
      case TEXT('s'): {
        LPCWSTR s = va_arg(args, LPCWSTR);
        // A null string argument prints as "(null)".
        if (!s) s = TEXT("(null)");
        const size_t n = Length(s);
        const size_t pad =
            width > static_cast<int>(n) ? static_cast<size_t>(width) - n : 0;
        if (!left) out.append(pad, TEXT(' '));
        out.append(s, n);
        if (left) out.append(pad, TEXT(' '));
        break;
      }
      case TEXT('%'):
        out.push_back(TEXT('%'));
        break;
      default:  // unknown: kept as written
        // Copies from the percent sign up to and including the unknown character. When the format
        // ended inside the directive, the pointer steps back so that the loop's increment lands on
        // the terminator and stops.
        out.append(directive,
                   static_cast<size_t>(p - directive) + (*p ? 1 : 0));
        if (!*p) --p;
        break;
    }
  }
  text_ = std::move(out);
}

CString& CString::operator=(LPCWSTR text) {
  // Null assigns the empty string.
  text_ = text ? text : TEXT("");
  return *this;
}

CString& CString::operator+=(const CString& other) {
  text_ += other.text_;
  return *this;
}

CString& CString::operator+=(LPCWSTR text) {
  // Null appends nothing.
  if (text) text_ += text;
  return *this;
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(const CString& a, LPCWSTR b) {
  CString r(a);
  r += b;
  return r;
}

CString operator+(LPCWSTR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

// Goes through the inline character append, adding exactly one character.
CString operator+(const CString& a, WCHAR b) {
  CString r(a);
  r += b;
  return r;
}
