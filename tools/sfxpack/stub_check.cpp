// The stub's trailer, read from the bytes of the file.
#include "sfxpack/stub_check.h"

#include <cstring>

#include "package_format.h"
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

namespace format = package_format;

bool CheckStub(const std::string& path, const std::string& bytes,
               uint64_t* image_size, std::string* error) {
  // Writing the test as count > size - offset keeps it from overflowing, where offset + count
  // could.
  const ReadAt read = [&bytes](uint64_t offset, void* out, size_t count) {
    if (offset > bytes.size() || count > bytes.size() - offset) return false;
    std::memcpy(out, bytes.data() + offset, count);
    return true;
  };
  const uint64_t size = bytes.size();
  // The u32 that starts `distance` bytes before the end.
  auto u32_at = [&](uint64_t distance) {
    unsigned char b[format::kU32Bytes] = {};
    // A failed read leaves b zeroed, so the value comes out as 0. MeasureTrailer has already
    // checked these same offsets.
    read(size - distance, b, sizeof b);
    // Little-endian: the bytes 01 00 00 00 give 1.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint64_t{b[3]} << 24);
  };
  uint64_t trailer = 0;
  // Only a measured trailer gets past this switch, so the walk below stays inside the file.
  switch (MeasureTrailer(size, read, &trailer)) {
    case TailKind::kNone:
      *error = path +
               ": not a stub: it does not end with a template trailer (give "
               "sfxstub.exe as built, or leave out --stub for the default)";
      return false;
    case TailKind::kDamaged:
      *error = path + ": not a stub: it ends in a damaged trailer";
      return false;
    case TailKind::kTrailer:
      break;
  }
  // A template holds records whose data is empty; a package has data.
  const uint64_t root = u32_at(format::kRootLengthFromEnd);
  // Every field before the root text lies a further `root` bytes from the end.
  const uint64_t count = u32_at(format::kCountFromEnd + root);
  uint64_t distance = format::kDeleteLengthFromEnd + root +
                      u32_at(format::kDeleteLengthFromEnd + root);
  uint64_t with_data = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t name = u32_at(distance + format::kNameLengthFromRecordEnd);
    // Counts the records whose size field is nonzero.
    with_data += u32_at(distance + format::kSizeFromRecordEnd + name) != 0;
    distance += format::kRecordFixedBytes + name;
  }
  // A trailer with no records is rejected before the data check.
  if (count == 0) {
    *error = path +
             ": not a stub: its trailer lists no entries, where a "
             "stub's template lists one empty file";
    return false;
  }
  if (with_data > 0) {
    *error = path + ": a package, not a stub (it holds " +
             std::to_string(with_data) + " of " + std::to_string(count) +
             " entries with data); give the stub it was built from, or leave "
             "out --stub for the default";
    return false;
  }
  *image_size = size - trailer;
  return true;
}

}  // namespace sfxpack
