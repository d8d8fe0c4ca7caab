// Md5Text: test data through the stub's own CMd5.
#include "support/md5_text.h"

#include "md5.h"

namespace testing_support {

std::u16string Md5Text(const std::string& data) {
  CMd5 md5;
  md5.Update(reinterpret_cast<const BYTE*>(data.data()),
             static_cast<UINT>(data.size()));
  return md5.FinalHex().GetString();
}

std::string Md5Hex(const std::string& data) {
  const std::u16string hex = Md5Text(data);
  return std::string(hex.begin(), hex.end());
}

}  // namespace testing_support
