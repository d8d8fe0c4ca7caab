// CMd5: RFC 1321 digests and the digest text.
#include "md5.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/md5_text.h"

namespace {

using testing_support::Md5Text;

// Gives the block tests bytes that are not text: byte i is (7i + 3) mod 256, so bytes 0, 1 and 2
// are 3, 10 and 17. Because 7 is odd, the pattern repeats only every 256 bytes.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return s;
}

// Each input is hashed through Md5Text and compared with its expected lowercase hex text. The
// input is streamed into the failure message, so a mismatch names its own case.
TEST(Md5Test, Rfc1321Suite) {
  const std::pair<std::string, std::u16string> suite[] = {
      {"", u"d41d8cd98f00b204e9800998ecf8427e"},
      {"a", u"0cc175b9c0f1b6a831c399e269772661"},
      {"abc", u"900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", u"f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", u"c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       u"d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890"
       "1234567890",
       u"57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : suite)
    EXPECT_EQ(Md5Text(input), digest) << input;
}

// The lengths sit around the 64-byte MD5 block. 55 is the longest message whose 0x80 byte and
// 8-byte length still fit one block (55 + 1 + 8 = 64), so 56 needs a second padding block. 63, 64
// and 65 straddle one full block, and 1024 and 1025 cover many blocks with and without a
// remainder.
TEST(Md5Test, BlockBoundaries) {
  const std::pair<size_t, std::u16string> cases[] = {
      {55, u"52c0e574e1198de5fe3f8f11440dcb1b"},
      {56, u"46c9907fc908ee68b1e7b8e71286a518"},
      {63, u"a62f6d59e837867693f042f5b8f5a236"},
      {64, u"7160b8fb5e9e4023d549c3971fbaeead"},
      {65, u"70bd662e7aefbda85a0f7244167b7897"},
      {1024, u"a66351d9c8f941b70a02eaf9c41e69c3"},
      {1025, u"ee57403eb3428e1a0be41fad4a70b174"},
  };
  for (const auto& [n, digest] : cases)
    EXPECT_EQ(Md5Text(Pattern(n)), digest) << n;
}

TEST(Md5Test, ZeroAndSmallBytesKeepTwoDigits) {
  // a5 e0 01 32 37 3a 70 31 00 0f d9 87 a3 c9 f8 7b
  EXPECT_EQ(Md5Text("146"), u"a5e00132373a7031000fd987a3c9f87b");
}

// Splits the same 300 bytes at cuts 0, 7, ..., 294, which includes an empty first Update. Each
// split must give the one-shot digest, so a partial block buffered by one Update call has to carry
// over into the next.
TEST(Md5Test, PiecesGiveTheSameDigestAsOneUpdate) {
  const std::string data = Pattern(300);
  const std::u16string whole = Md5Text(data);
  for (size_t cut = 0; cut <= data.size(); cut += 7) {
    CMd5 md5;
    md5.Update(reinterpret_cast<const BYTE*>(data.data()),
               static_cast<UINT>(cut));
    md5.Update(reinterpret_cast<const BYTE*>(data.data()) + cut,
               static_cast<UINT>(data.size() - cut));
    EXPECT_EQ(std::u16string(md5.FinalHex().GetString()), whole) << cut;
  }
}

}  // namespace
