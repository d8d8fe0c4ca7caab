// The MD5 digest text of test data, as the stub's CMd5 writes it.
#ifndef SELFEXTRACT_TESTS_SUPPORT_MD5_TEXT_H_
#define SELFEXTRACT_TESTS_SUPPORT_MD5_TEXT_H_

#include <string>

namespace testing_support {

// 32 lower-case hexadecimal digits, as stored in a package's record.
std::u16string Md5Text(const std::string& data);
// The same digits as narrow text, as the tools print them.
std::string Md5Hex(const std::string& data);

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_MD5_TEXT_H_
