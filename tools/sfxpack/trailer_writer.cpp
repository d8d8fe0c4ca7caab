// Trailer encoding: records, delete list and its length, count, root and
// its length, signature; integers u32 little-endian, text UTF-16LE.
#include "sfxpack/trailer_writer.h"

#include <cstring>
#include <vector>

namespace sfxpack {

namespace {

namespace format = package_format;

// Writes the low byte first, so 0x01020304 becomes 04 03 02 01.
void PutU32(std::string* out, uint32_t v) {
  for (uint32_t i = 0; i < format::kU32Bytes; ++i) {
    out->push_back(static_cast<char>(v >> (8 * i)));
  }
}

template <size_t N>
std::u16string Utf16(const char (&ascii)[N]) {
  return std::u16string(format::Widen<char16_t>(ascii).view());
}

// Each code unit is written as two bytes, low byte first. No terminator is added: the length is
// stored separately.
void PutText(std::string* out, std::u16string_view text) {
  for (char16_t c : text) {
    out->push_back(static_cast<char>(c & 0xFF));
    out->push_back(static_cast<char>(c >> 8));
  }
}

// The trailer is measured field by field from the end of the file: the
// reads are served from a window read backwards, not with one call each.
class BackwardWindow {
 public:
  // The window keeps a reference to `read`, so it must not outlive it.
  explicit BackwardWindow(const ReadAt& read) : read_(read) {}

  bool Read(uint64_t at, void* out, size_t n) {
    // A read larger than the window goes straight to the file.
    if (n > kWindow) return read_(at, out, n);
    if (at < start_ || at + n > start_ + window_.size()) {
      // On a miss, the window is reloaded to end at at + n and reach back up to 64 KiB, so the
      // next reads, nearer the start of the file, hit it. For example, at = 1,000,000 and n = 4
      // give start = 934,468.
      const uint64_t start = at + n > kWindow ? at + n - kWindow : 0;
      window_.resize(static_cast<size_t>(at + n - start));
      if (!read_(start, window_.data(), window_.size())) {
        // Clearing the window keeps later reads from being served from a buffer that was only
        // partly filled.
        window_.clear();
        return false;
      }
      start_ = start;
    }
    std::memcpy(out, window_.data() + (at - start_), n);
    return true;
  }

 private:
  static constexpr size_t kWindow = 64 * 1024;
  const ReadAt& read_;
  std::vector<char> window_;
  uint64_t start_ = 0;
};

}  // namespace

std::string EncodeTrailer(const Trailer& trailer) {
  std::string out;
  // TrailerSize gives the exact length, so the string is allocated once. The two functions must
  // stay in step.
  out.reserve(TrailerSize(trailer));
  for (const Record& record : trailer.records) {
    PutU32(&out, record.offset);
    PutU32(&out, record.size);
    PutText(&out, record.name);
    // The name's length in bytes comes after the name, so a reader working from the end finds the
    // length before the text.
    PutU32(&out, static_cast<uint32_t>(record.name.size() * 2));
    std::u16string digest = record.digest;
    // A shorter digest is padded with zero characters and a longer one is cut to kDigestChars.
    digest.resize(format::kDigestChars, u'\0');  // the field's fixed size
    PutText(&out, digest);
  }
  out += trailer.delete_list;
  PutU32(&out, static_cast<uint32_t>(trailer.delete_list.size()));
  PutU32(&out, static_cast<uint32_t>(trailer.records.size()));
  PutText(&out, trailer.root);
  PutU32(&out, static_cast<uint32_t>(trailer.root.size() * 2));
  // The signature is written last; MeasureTrailer looks for it first.
  PutText(&out, kSignature);
  return out;
}

uint64_t TrailerSize(const Trailer& trailer) {
  uint64_t size = format::kTrailerFixedBytes + trailer.root.size() * 2 +
                  trailer.delete_list.size();
  for (const Record& record : trailer.records)
    size += format::kRecordFixedBytes + record.name.size() * 2;
  return size;
}

Trailer TemplateTrailer(uint32_t image_size) {
  // One data file of the flash disk, as every delivered stub lists it.
  return Trailer{{Record{image_size, 0, Utf16(format::kTemplateName),
                         std::u16string(kZeroDigest)}},
                 format::kTemplateDeleteList,
                 Utf16(format::kTemplateRoot)};
}

TailKind MeasureTrailer(uint64_t size, const ReadAt& read_at,
                        uint64_t* length) {
  BackwardWindow window(read_at);
  auto read = [&window](uint64_t at, void* out, size_t n) {
    return window.Read(at, out, n);
  };
  std::string signature;
  PutText(&signature, kSignature);
  std::string tail(signature.size(), '\0');
  // A file shorter than the signature, or one that does not end in it, has no trailer.
  if (size < signature.size() ||
      !read(size - signature.size(), tail.data(), tail.size()) ||
      tail != signature) {
    return TailKind::kNone;
  }
  // The u32 that starts `distance` bytes before the end of the file.
  auto u32_at = [&](uint64_t distance, uint64_t* value) {
    unsigned char b[format::kU32Bytes];
    // A distance below 4 would read past the end of the file, and one above `size` would read
    // before its start.
    if (distance > size || distance < sizeof b ||
        !read(size - distance, b, sizeof b)) {
      return false;
    }
    *value = b[0] | (b[1] << 8) | (b[2] << 16) | (uint64_t{b[3]} << 24);
    return true;
  };
  uint64_t root, count, dlist;
  // The root length is read first because the count and the delete list's length lie beyond the
  // root text.
  if (!u32_at(format::kRootLengthFromEnd, &root) ||
      !u32_at(format::kCountFromEnd + root, &count) ||
      !u32_at(format::kDeleteLengthFromEnd + root, &dlist)) {
    return TailKind::kDamaged;
  }
  // Each pass steps back over one record: its fixed bytes plus the name length it stores.
  uint64_t distance = format::kDeleteLengthFromEnd + root + dlist;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t name = 0;
    if (!u32_at(distance + format::kNameLengthFromRecordEnd, &name)) {
      return TailKind::kDamaged;
    }
    distance += format::kRecordFixedBytes + name;
  }
  // The whole trailer must fit in the file.
  if (distance > size) return TailKind::kDamaged;
  *length = distance;
  return TailKind::kTrailer;
}

}  // namespace sfxpack
