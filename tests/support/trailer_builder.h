// Builds package files for tests byte by byte, from the format alone and
// independently of sfxpack's writer, with fields that can be set to
// anything, the hostile included.
//
// It does not include selfextract/sfxstub/package_format.h on purpose: its
// figures are written out again below, so a wrong constant in the product
// cannot pass by agreeing with itself.
#ifndef SELFEXTRACT_TESTS_SUPPORT_TRAILER_BUILDER_H_
#define SELFEXTRACT_TESTS_SUPPORT_TRAILER_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The trailer without its root, delete list and records: the delete list's
// length, the count, the root's length and the 26-byte signature.
inline constexpr size_t kTrailerFixedBytes = 38;
// A record without its name: offset, size, name length and 64-byte digest.
inline constexpr size_t kRecordFixedBytes = 76;
// The template trailer that the delivered sfxstub.exe ends with.
inline constexpr size_t kStubTrailerBytes = 166;
inline constexpr std::u16string_view kSignature = u"!TALVERO_SFX!";

std::string Le32(uint32_t value);
std::string Utf16Le(std::u16string_view text);

struct RawRecord {
  uint32_t offset = 0;
  uint32_t size = 0;
  std::string name;                     // stored bytes
  std::string digest;                   // stored bytes, normally 64
  std::optional<uint32_t> name_length;  // default: name.size()
};

struct RawPackage {
  std::string image = "MZ-stub-image";  // the bytes before the data
  std::string data;                     // the data area
  std::vector<RawRecord> records;
  std::string delete_list;
  std::string root = Utf16Le(u"\\");
  std::string signature = Utf16Le(kSignature);
  std::optional<uint32_t> count, delete_length, root_length;

  // Adds a record for `contents` appended to the data area.
  void Add(std::u16string_view name, const std::string& contents,
           std::u16string_view digest);
  std::string Build() const;
  size_t TrailerSize() const;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_TRAILER_BUILDER_H_
