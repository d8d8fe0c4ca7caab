// The packager's own writer of the package trailer, and the measure of an
// existing trailer so that a stub's template can be replaced.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_TRAILER_WRITER_H_
#define SELFEXTRACT_TOOLS_SFXPACK_TRAILER_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sfxpack {

inline constexpr std::u16string_view kSignature = u"!TALVERO_SFX!";
inline constexpr std::u16string_view kZeroDigest =
    u"00000000000000000000000000000000";
inline constexpr size_t kMaxTextBytes = 2046;
inline constexpr uint64_t kMaxPackageBytes = 0x7FFFFFFF;

struct Record {
  uint32_t offset = 0;
  uint32_t size = 0;
  std::u16string name;
  std::u16string digest;
};

struct Trailer {
  std::vector<Record> records;  // record 0 first
  std::string delete_list;      // as stored: Windows-1252, "|" between items
  std::u16string root = u"\\";
};

std::string EncodeTrailer(const Trailer& trailer);
uint64_t TrailerSize(const Trailer& trailer);

// The template trailer that the built stub carries: one empty entry
// "\dummy.txt" whose data offset is `image_size`.
Trailer TemplateTrailer(uint32_t image_size);

enum class TailKind { kNone, kTrailer, kDamaged };
// Whether `file` ends in a trailer, and how long that trailer is.
TailKind MeasureTrailer(std::string_view file, uint64_t* length);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_TRAILER_WRITER_H_
