// RawPackage: package bytes for tests.
#include "support/trailer_builder.h"

namespace testing_support {

// Little-endian: 0x01020304 gives the bytes 04 03 02 01.
std::string Le32(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
  return out;
}

// Each UTF-16 unit becomes two bytes, low byte first; u"\\" gives 5C 00.
std::string Utf16Le(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

void RawPackage::Add(std::u16string_view name, const std::string& contents,
                     std::u16string_view digest) {
  RawRecord record;
  // Offsets count from the start of the file, so the image is included. With the default 13-byte
  // image, the first record's offset is 13.
  record.offset = static_cast<uint32_t>(image.size() + data.size());
  record.size = static_cast<uint32_t>(contents.size());
  record.name = Utf16Le(name);
  record.digest = Utf16Le(digest);
  data += contents;
  records.push_back(record);
}

size_t RawPackage::TrailerSize() const {
  // kRecordFixedBytes counts the digest as 64 bytes, so this size matches Build only when every
  // record's digest is 64 bytes.
  size_t size = kTrailerFixedBytes + root.size() + delete_list.size();
  for (const auto& r : records) size += kRecordFixedBytes + r.name.size();
  return size;
}

std::string RawPackage::Build() const {
  // Layout, in order: image, data, each record, the delete list and its length, the count, the
  // root and its length, and last the signature.
  std::string out = image + data;
  for (const auto& r : records) {
    out += Le32(r.offset) + Le32(r.size) + r.name;
    // Any optional length that is set is written in place of the true one, so a test can store a
    // length that disagrees with the bytes.
    out += Le32(r.name_length.value_or(static_cast<uint32_t>(r.name.size())));
    out += r.digest;
  }
  out += delete_list;
  out +=
      Le32(delete_length.value_or(static_cast<uint32_t>(delete_list.size())));
  out += Le32(count.value_or(static_cast<uint32_t>(records.size())));
  out += root + Le32(root_length.value_or(static_cast<uint32_t>(root.size())));
  out += signature;
  return out;
}

}  // namespace testing_support
