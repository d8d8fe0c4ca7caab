// Trailer encoding: records, delete list and its length, count, root and
// its length, signature; integers u32 little-endian, text UTF-16LE.
#include "sfxpack/trailer_writer.h"

namespace sfxpack {

namespace {

void PutU32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

void PutText(std::string* out, std::u16string_view text) {
  for (char16_t c : text) {
    out->push_back(static_cast<char>(c & 0xFF));
    out->push_back(static_cast<char>(c >> 8));
  }
}

uint32_t GetU32(std::string_view file, uint64_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    v |= static_cast<uint32_t>(static_cast<unsigned char>(file[at + i]))
         << (8 * i);
  }
  return v;
}

}  // namespace

std::string EncodeTrailer(const Trailer& trailer) {
  std::string out;
  out.reserve(TrailerSize(trailer));
  for (const Record& record : trailer.records) {
    PutU32(&out, record.offset);
    PutU32(&out, record.size);
    PutText(&out, record.name);
    PutU32(&out, static_cast<uint32_t>(record.name.size() * 2));
    std::u16string digest = record.digest;
    digest.resize(32, u'\0');  // the field is always 64 bytes
    PutText(&out, digest);
  }
  out += trailer.delete_list;
  PutU32(&out, static_cast<uint32_t>(trailer.delete_list.size()));
  PutU32(&out, static_cast<uint32_t>(trailer.records.size()));
  PutText(&out, trailer.root);
  PutU32(&out, static_cast<uint32_t>(trailer.root.size() * 2));
  PutText(&out, kSignature);
  return out;
}

uint64_t TrailerSize(const Trailer& trailer) {
  uint64_t size = 38 + trailer.root.size() * 2 + trailer.delete_list.size();
  for (const Record& record : trailer.records)
    size += 76 + record.name.size() * 2;
  return size;
}

Trailer TemplateTrailer(uint32_t image_size) {
  // One data file of the flash disk, as every delivered stub lists it.
  return Trailer{
      {Record{image_size, 0, u"\\dummy.txt", std::u16string(kZeroDigest)}},
      "\\FlashDisk\\Setup\\template.dat|",
      std::u16string(1, u'\\')};
}

TailKind MeasureTrailer(std::string_view file, uint64_t* length) {
  const uint64_t end = file.size();
  std::string signature;
  PutText(&signature, kSignature);
  if (end < signature.size() ||
      file.substr(end - signature.size()) != signature) {
    return TailKind::kNone;
  }
  auto fits = [end](uint64_t distance) { return distance <= end; };
  if (!fits(30)) return TailKind::kDamaged;
  const uint64_t root = GetU32(file, end - 30);
  if (!fits(38 + root)) return TailKind::kDamaged;
  const uint32_t count = GetU32(file, end - 34 - root);
  const uint64_t dlist = GetU32(file, end - 38 - root);
  uint64_t distance = 38 + root + dlist;
  for (uint32_t i = 0; i < count; ++i) {
    if (!fits(distance + 76)) return TailKind::kDamaged;
    distance += 76 + GetU32(file, end - distance - 68);
  }
  if (!fits(distance)) return TailKind::kDamaged;
  *length = distance;
  return TailKind::kTrailer;
}

}  // namespace sfxpack
