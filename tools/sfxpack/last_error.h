// Words for the platform's last-error numbers that the stub's messages
// carry, and for what the device refuses in an entry's name.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_LAST_ERROR_H_
#define SELFEXTRACT_TOOLS_SFXPACK_LAST_ERROR_H_

#include <cstdint>
#include <string>

namespace sfxpack {

// "2 (file not found)"; an unknown number alone.
std::string DescribeLastError(uint32_t code);

// Why the device refuses `name` as a path, or "" when it takes it.
std::string NameRefusal(const std::u16string& name);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_LAST_ERROR_H_
