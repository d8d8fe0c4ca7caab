// The package format's fixed figures, for the stub's reader and for the
// packager's writer, measure and checks: the signature, the fields' sizes
// and where a reader finds them from the end of the file, the limits, the
// marker names, and the template trailer that the built stub carries.
// docs/format.md has the format byte by byte.
//
// Standard fixed-width types only: the tools build it beside the stub, and
// the stub is built against the real <windows.h> too.
#ifndef SELFEXTRACT_SFXSTUB_PACKAGE_FORMAT_H_
#define SELFEXTRACT_SFXSTUB_PACKAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace package_format {

// Integers are u32 little-endian. Names, the root and digests are UTF-16LE
// without a terminator; the delete list is Windows-1252. The fixed texts
// below are ASCII: Widen makes them the UTF-16 type of the code at hand.
inline constexpr uint32_t kU32Bytes = 4;

// The last bytes of every package.
inline constexpr char kSignature[] = "!TALVERO_SFX!";
inline constexpr uint32_t kSignatureBytes = 2 * (sizeof kSignature - 1);

// The trailer's fields by the distance from the end of the file to their
// first byte; each lies further by the root's length in bytes.
inline constexpr uint32_t kRootLengthFromEnd = kSignatureBytes + kU32Bytes;
inline constexpr uint32_t kCountFromEnd = kRootLengthFromEnd + kU32Bytes;
inline constexpr uint32_t kDeleteLengthFromEnd = kCountFromEnd + kU32Bytes;
// A trailer without its root, delete list and records.
inline constexpr uint32_t kTrailerFixedBytes = kDeleteLengthFromEnd;

// An entry record's fields by the distance from the end of the record to
// their first byte; the size and the offset lie further by the name's
// length in bytes.
inline constexpr uint32_t kDigestChars = 32;
inline constexpr uint32_t kDigestBytes = 2 * kDigestChars;
inline constexpr uint32_t kNameLengthFromRecordEnd = kDigestBytes + kU32Bytes;
inline constexpr uint32_t kSizeFromRecordEnd =
    kNameLengthFromRecordEnd + kU32Bytes;
inline constexpr uint32_t kOffsetFromRecordEnd = kSizeFromRecordEnd + kU32Bytes;
// A record without its name.
inline constexpr uint32_t kRecordFixedBytes = kOffsetFromRecordEnd;

// The stored digest of an entry that is not verified.
inline constexpr char kZeroDigest[] = "00000000000000000000000000000000";
static_assert(sizeof kZeroDigest - 1 == kDigestChars);

// A name or the root fills the reader's buffer of 2048 bytes but for a
// UTF-16 terminator.
inline constexpr uint32_t kMaxTextBytes = 2046;
// Offsets are moves of a signed 32-bit distance.
inline constexpr uint32_t kMaxPackageBytes = 0x7FFFFFFF;

// An entry whose destination holds this is written, verified and deleted
// again.
inline constexpr char kTempMarker[] =
    "_TMPFILE_209D9926_70DD_4b53_B7D6_2A833AD34DF0_";

// The template trailer: one empty, unverified entry whose data offset is
// the trailer's own start, a delete list of one item, the root "\".
inline constexpr char kTemplateName[] = "\\dummy.txt";
inline constexpr char kTemplateDeleteList[] =
    "\\FlashDisk\\Setup\\template.dat|";
inline constexpr char kTemplateRoot[] = "\\";
inline constexpr uint32_t kTemplateTrailerBytes =
    kRecordFixedBytes + 2 * (sizeof kTemplateName - 1) +
    (sizeof kTemplateDeleteList - 1) + kTrailerFixedBytes +
    2 * (sizeof kTemplateRoot - 1);

// An ASCII text above in a UTF-16 character type (WCHAR, char16_t).
template <typename Char, size_t N>
struct WideText {
  Char text[N];  // with its terminator
  constexpr std::basic_string_view<Char> view() const { return {text, N - 1}; }
};

template <typename Char, size_t N>
constexpr WideText<Char, N> Widen(const char (&ascii)[N]) {
  WideText<Char, N> wide{};
  for (size_t i = 0; i < N; ++i)
    wide.text[i] = static_cast<Char>(static_cast<unsigned char>(ascii[i]));
  return wide;
}

}  // namespace package_format

#endif  // SELFEXTRACT_SFXSTUB_PACKAGE_FORMAT_H_
