// Builds package files for tests byte by byte, from the format alone and
// independently of sfxpack's writer, with fields that can be set to
// anything, the hostile included.
#ifndef SELFEXTRACT_TESTS_SFXSTUB_TRAILER_BUILDER_H_
#define SELFEXTRACT_TESTS_SFXSTUB_TRAILER_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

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
  std::string signature = Utf16Le(u"!TALVERO_SFX!");
  std::optional<uint32_t> count, delete_length, root_length;

  // Adds a record for `contents` appended to the data area.
  void Add(std::u16string_view name, const std::string& contents,
           std::u16string_view digest);
  std::string Build() const;
  size_t TrailerSize() const;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SFXSTUB_TRAILER_BUILDER_H_
