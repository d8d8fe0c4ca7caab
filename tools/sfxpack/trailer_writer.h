// The packager's own writer of the package trailer, and the measure of an
// existing trailer so that a stub's template can be replaced.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_TRAILER_WRITER_H_
#define SELFEXTRACT_TOOLS_SFXPACK_TRAILER_WRITER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package_format.h"

namespace sfxpack {

// The format's fixed texts as the packager keeps text.
inline constexpr auto kSignatureUtf16 =
    package_format::Widen<char16_t>(package_format::kSignature);
inline constexpr auto kZeroDigestUtf16 =
    package_format::Widen<char16_t>(package_format::kZeroDigest);
inline constexpr std::u16string_view kSignature = kSignatureUtf16.view();
inline constexpr std::u16string_view kZeroDigest = kZeroDigestUtf16.view();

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
// Reads `count` bytes at `offset` of the file being measured.
using ReadAt = std::function<bool(uint64_t offset, void* out, size_t count)>;
// Whether a file of `size` bytes ends in a trailer, and how long that
// trailer is by the lengths it stores.
TailKind MeasureTrailer(uint64_t size, const ReadAt& read, uint64_t* length);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_TRAILER_WRITER_H_
