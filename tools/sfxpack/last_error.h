// Words for what the device refuses in an entry's name (the last error's
// words are tools::DescribeLastError).
#ifndef SELFEXTRACT_TOOLS_SFXPACK_LAST_ERROR_H_
#define SELFEXTRACT_TOOLS_SFXPACK_LAST_ERROR_H_

#include <string>

namespace sfxpack {

// Why the device refuses `name` as a path, or "" when it takes it.
std::string NameRefusal(const std::u16string& name);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_LAST_ERROR_H_
