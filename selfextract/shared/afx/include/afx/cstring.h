// CString: the class library's UTF-16 string, a plain value type.
#ifndef SELFEXTRACT_AFX_CSTRING_H_
#define SELFEXTRACT_AFX_CSTRING_H_

#include <windows.h>

#include <cstdarg>
#include <string>

class CString {
 public:
  CString() = default;
  CString(LPCWSTR text);  // NOLINT: converts like its model
  CString(LPCWSTR text, int length);
  CString(WCHAR ch, int repeat = 1);

  int GetLength() const { return static_cast<int>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty() { text_.clear(); }
  // Room for `length` characters, so that appending up to them does not
  // move the text.
  void Preallocate(int length) {
    if (length > 0) text_.reserve(static_cast<size_t>(length));
  }
  WCHAR GetAt(int index) const { return text_[static_cast<size_t>(index)]; }
  WCHAR operator[](int index) const { return GetAt(index); }
  LPCWSTR GetString() const { return text_.c_str(); }
  operator LPCWSTR() const { return text_.c_str(); }  // NOLINT

  // Negative, zero or positive as in an ordinal comparison.
  int Compare(LPCWSTR other) const;
  int Find(WCHAR ch, int start = 0) const;
  int Find(LPCWSTR sub, int start = 0) const;
  int ReverseFind(WCHAR ch) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;
  CString& MakeLower();

  // printf-style, with %s taking a UTF-16 string: flags "-" and "0", a
  // width, and the types d, i, u, x, X, c, s and %.
  void Format(LPCWSTR format, ...);
  void FormatV(LPCWSTR format, va_list args);

  CString& operator=(LPCWSTR text);
  CString& operator+=(const CString& other);
  CString& operator+=(LPCWSTR text);
  // Inline: text is built a character at a time.
  CString& operator+=(WCHAR ch) {
    text_.push_back(ch);
    return *this;
  }

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, LPCWSTR b);
  friend CString operator+(LPCWSTR a, const CString& b);
  friend CString operator+(const CString& a, WCHAR b);

  friend bool operator==(const CString& a, const CString& b) {
    return a.text_ == b.text_;
  }
  friend bool operator==(const CString& a, LPCWSTR b) {
    return a.Compare(b) == 0;
  }
  friend bool operator<(const CString& a, const CString& b) {
    return a.text_ < b.text_;
  }

 private:
  std::basic_string<WCHAR> text_;
};

#endif  // SELFEXTRACT_AFX_CSTRING_H_
