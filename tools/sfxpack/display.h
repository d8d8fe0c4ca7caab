// Text of the package directory for the tools' output.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_DISPLAY_H_
#define SELFEXTRACT_TOOLS_SFXPACK_DISPLAY_H_

#include <string>
#include <string_view>

#include "afx/cstring.h"

namespace sfxpack {

inline std::u16string Text(const CString& s) { return s.GetString(); }
// A delete-list item, stored in Windows-1252.
std::u16string FromCp1252(std::string_view item);
// UTF-8 for a terminal; unpaired surrogates become U+FFFD.
std::string Show(std::u16string_view text);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_DISPLAY_H_
