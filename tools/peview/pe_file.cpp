// Reading of the PE headers, the import table, the resource tree and the
// resource formats the programs use.
#include "peview/pe_file.h"

#include <cstdio>

namespace peview {
namespace {

// Little-endian reads over a borrowed string, each one checked against its size; a read out of
// range throws Malformed. Only a reference is held, so the string must outlive the Bytes. Example:
// bytes 0x34 0x12 at `at` give U16(at) = 0x1234.
class Bytes {
 public:
  explicit Bytes(const std::string& data) : data_(data) {}
  size_t Size() const { return data_.size(); }
  uint32_t U8(size_t at) const { return Byte(at); }
  uint32_t U16(size_t at) const { return Byte(at) | Byte(at + 1) << 8; }
  uint32_t U32(size_t at) const { return U16(at) | U16(at + 2) << 16; }
  std::string Slice(size_t at, size_t count) const {
    // Written as count > size - at rather than at + count > size, so a huge count cannot wrap
    // around and pass.
    if (at > data_.size() || count > data_.size() - at) {
      throw Malformed("data outside the file");
    }
    return data_.substr(at, count);
  }
  // A NUL-terminated 8-bit string.
  std::string CString(size_t at) const {
    // A string that runs to the end of the data without a NUL throws through Byte instead of
    // returning what it has.
    std::string out;
    for (;; ++at) {
      const char c = static_cast<char>(Byte(at));
      if (c == 0) return out;
      out += c;
    }
  }

 private:
  uint32_t Byte(size_t at) const {
    if (at >= data_.size()) throw Malformed("read past the end");
    return static_cast<unsigned char>(data_[at]);
  }
  const std::string& data_;
};

// Encodes a value below 0x10000 in one to three bytes; the callers pass only 16-bit units.
// Example: 0xE9 becomes 0xC3 0xA9.
void AppendUtf8(uint32_t ch, std::string* out) {
  if (ch < 0x80) {
    *out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    *out += static_cast<char>(0xC0 | ch >> 6);
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | ch >> 12);
    *out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

// One row of the section table, filled from offsets 12, 8, 20 and 16 of its 40-byte entry.
struct Section {
  uint32_t address, size, raw_offset, raw_size;
};

// Read fills sections_ before anything else, because Offset maps every RVA through them.
// resource_base_ must be set before Key or Entries is used, since both add it to the offsets in
// the resource tree.
class Image {
 public:
  explicit Image(const std::string& data) : b_(data) {}

  PeFile Read() {
    PeFile pe;
    if (b_.Size() < 0x40 || b_.U16(0) != 0x5A4D)
      throw Malformed("no MZ header");
    // The offset of the NT headers, stored at 0x3C; it is checked through the signature read that
    // follows.
    const size_t nt = b_.U32(0x3C);
    if (b_.U32(nt) != 0x00004550) throw Malformed("no PE signature");
    pe.machine = static_cast<uint16_t>(b_.U16(nt + 4));
    const uint32_t sections = b_.U16(nt + 6);
    const uint32_t optional_size = b_.U16(nt + 20);
    // The optional header follows the 4-byte signature and the 20-byte file header.
    const size_t opt = nt + 24;
    const uint32_t magic = b_.U16(opt);
    if (magic != 0x10B && magic != 0x20B)
      throw Malformed("unknown optional header");
    pe.pe32_plus = magic == 0x20B;
    pe.subsystem = static_cast<uint16_t>(b_.U16(opt + 68));
    // The directory count sits 4 bytes before the first directory; both lie 16 bytes further on in
    // PE32+.
    const size_t directories = opt + (pe.pe32_plus ? 112 : 96);
    const uint32_t directory_count = b_.U32(opt + (pe.pe32_plus ? 108 : 92));
    const size_t table = opt + optional_size;
    for (uint32_t i = 0; i < sections; ++i) {
      const size_t s = table + 40 * i;
      sections_.push_back(
          {b_.U32(s + 12), b_.U32(s + 8), b_.U32(s + 20), b_.U32(s + 16)});
    }
    // Directories are 8 bytes each (RVA, then size), so entry 1 (imports) is at +8 and entry 2
    // (resources) at +16. The count check keeps a short table from being read past its end, and an
    // RVA of 0 means the directory is absent.
    if (directory_count > 1 && b_.U32(directories + 8) != 0) {
      ReadImports(b_.U32(directories + 8), &pe);
    }
    if (directory_count > 2 && b_.U32(directories + 16) != 0) {
      resource_base_ = Offset(b_.U32(directories + 16));
      ReadResourceTree(&pe);
    }
    return pe;
  }

 private:
  // Finds the section whose extent, the larger of its virtual and raw sizes, holds the RVA.
  // Example: address 0x1000, raw_offset 0x400, RVA 0x1010 gives 0x410. An RVA that lies in the
  // part of a section without file data stops the search and throws.
  size_t Offset(uint32_t rva) const {
    for (const Section& s : sections_) {
      const uint32_t extent = s.size > s.raw_size ? s.size : s.raw_size;
      if (rva >= s.address && rva - s.address < extent) {
        if (rva - s.address >= s.raw_size) break;
        return s.raw_offset + (rva - s.address);
      }
    }
    throw Malformed("address outside every section");
  }

  // Descriptors are 20 bytes long; the list ends at one whose name and the field after it are both
  // 0. The 4096 cap bounds the loop even when the table has no such terminator.
  void ReadImports(uint32_t rva, PeFile* pe) {
    for (size_t d = Offset(rva);; d += 20) {
      const uint32_t name = b_.U32(d + 12);
      if (name == 0 && b_.U32(d + 16) == 0) return;
      pe->imports.push_back(b_.CString(Offset(name)));
      if (pe->imports.size() > 4096) throw Malformed("endless import table");
    }
  }

  // With the high bit clear the field is a numeric id. With it set, the low 31 bits are an offset
  // from the resource section to a 16-bit length followed by that many UTF-16 units; for example
  // 0x80000010 reads the name at resource_base_ + 0x10.
  ResourceKey Key(uint32_t field) const {
    ResourceKey key;
    if (!(field & 0x80000000u)) {
      key.id = field;
      return key;
    }
    const size_t at = resource_base_ + (field & 0x7FFFFFFFu);
    const uint32_t length = b_.U16(at);
    key.named = true;
    for (uint32_t i = 0; i < length; ++i)
      AppendUtf8(b_.U16(at + 2 + 2 * i), &key.text);
    return key;
  }

  // Calls `visit(key, offset, is_directory)` for each entry of a directory.
  template <typename Visit>
  void Entries(size_t at, Visit visit) const {
    // Named and numbered entries are counted together; the 8-byte entries follow the 16-byte
    // directory header. In the target, the high bit marks a subdirectory and the low bits are an
    // offset from the resource section.
    const uint32_t count = b_.U16(at + 12) + b_.U16(at + 14);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t e = at + 16 + 8 * i;
      const uint32_t target = b_.U32(e + 4);
      visit(Key(b_.U32(e)), resource_base_ + (target & 0x7FFFFFFFu),
            (target & 0x80000000u) != 0);
    }
  }

  // The tree is walked as type, then name, then language, and a leaf at any other depth throws. A
  // leaf's first word is an RVA, so unlike the tree's own offsets it goes through Offset.
  // Resources keep tree order, and a named language keeps id 0.
  void ReadResourceTree(PeFile* pe) {
    Entries(resource_base_, [&](const ResourceKey& type, size_t names,
                                bool dir) {
      if (!dir) throw Malformed("resource type without a directory");
      Entries(names, [&](const ResourceKey& name, size_t langs, bool dir2) {
        if (!dir2) throw Malformed("resource name without a directory");
        Entries(langs, [&](const ResourceKey& lang, size_t entry, bool dir3) {
          if (dir3) throw Malformed("resource tree deeper than three levels");
          Resource r{type, name, lang.id,
                     b_.Slice(Offset(b_.U32(entry)), b_.U32(entry + 4))};
          pe->resources.push_back(std::move(r));
          if (pe->resources.size() > 65536)
            throw Malformed("endless resources");
        });
      });
    });
  }

  Bytes b_;
  std::vector<Section> sections_;
  size_t resource_base_ = 0;
};

// Lowercase hexadecimal with a 0x prefix; a uint32_t fits the buffer.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// Escapes double quotes and backslashes and writes a newline as \n, so that each decoded line
// stays a single line; other bytes pass through.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

// A dialog template's string or ordinal at `*at`, moved past it.
std::string SzOrOrdinal(const Bytes& b, size_t* at) {
  // A first word of 0xFFFF means a numeric ordinal in the next word, and 4 bytes are consumed.
  // Ordinals 0x80 to 0x82 print as the class names shown, and any other as "#N". Otherwise a
  // NUL-terminated UTF-16 string follows, so a lone 0 word gives "".
  const uint32_t first = b.U16(*at);
  if (first == 0xFFFF) {
    const uint32_t ordinal = b.U16(*at + 2);
    *at += 4;
    switch (ordinal) {
      case 0x80:
        return "BUTTON";
      case 0x81:
        return "EDIT";
      case 0x82:
        return "STATIC";
      default:
        return "#" + std::to_string(ordinal);
    }
  }
  std::string out;
  for (;;) {
    const uint32_t ch = b.U16(*at);
    *at += 2;
    if (ch == 0) return out;
    AppendUtf8(ch, &out);
  }
}

}  // namespace

// The Image borrows bytes only for the call; every resource's data is copied out by Slice.
PeFile ReadPeFile(const std::string& bytes) { return Image(bytes).Read(); }

std::vector<std::string> DescribeDialog(const std::string& data) {
  const Bytes b(data);
  // A template whose first two words are 1 and 0xFFFF is reported as DIALOGEX without being
  // decoded.
  if (b.U16(0) == 1 && b.U16(2) == 0xFFFF) return {"DIALOGEX (not decoded)"};
  std::vector<std::string> lines;
  // Fixed header: style at 0, exstyle at 4, control count at 8, then x, y, cx and cy as signed
  // 16-bit values at 10 to 16. The variable fields start at 18.
  const uint32_t style = b.U32(0);
  const uint32_t count = b.U16(8);
  size_t at = 18;
  const std::string menu = SzOrOrdinal(b, &at);
  const std::string window_class = SzOrOrdinal(b, &at);
  const std::string title = SzOrOrdinal(b, &at);
  std::string line = "style " + Hex(style) + " exstyle " + Hex(b.U32(4)) +
                     " at " + std::to_string(static_cast<int16_t>(b.U16(10))) +
                     "," + std::to_string(static_cast<int16_t>(b.U16(12))) +
                     " size " +
                     std::to_string(static_cast<int16_t>(b.U16(14))) + "x" +
                     std::to_string(static_cast<int16_t>(b.U16(16))) +
                     " menu " + Quoted(menu) + " class " +
                     Quoted(window_class) + " title " + Quoted(title);
  if (style & 0x40) {  // DS_SETFONT
    const uint32_t points = b.U16(at);
    at += 2;
    line +=
        " font " + std::to_string(points) + " " + Quoted(SzOrOrdinal(b, &at));
  }
  lines.push_back(line);
  for (uint32_t i = 0; i < count; ++i) {
    // Each control item starts on a 4-byte boundary; for example at = 37 becomes 40, and 40 stays
    // 40.
    at = (at + 3) & ~static_cast<size_t>(3);
    const uint32_t item_style = b.U32(at), item_ex = b.U32(at + 4);
    const int x = static_cast<int16_t>(b.U16(at + 8));
    const int y = static_cast<int16_t>(b.U16(at + 10));
    const int cx = static_cast<int16_t>(b.U16(at + 12));
    const int cy = static_cast<int16_t>(b.U16(at + 14));
    const uint32_t id = b.U16(at + 16);
    at += 18;
    const std::string item_class = SzOrOrdinal(b, &at);
    const std::string text = SzOrOrdinal(b, &at);
    // Creation data: a size word that counts itself, or 0 for none.
    const uint32_t extra = b.U16(at);
    // A size of 6, for example, moves at by 6 in total, size word included.
    at += extra == 0 ? 2 : extra;
    lines.push_back("control " + std::to_string(id) + " " + item_class + " " +
                    Quoted(text) + " style " + Hex(item_style) + " exstyle " +
                    Hex(item_ex) + " at " + std::to_string(x) + "," +
                    std::to_string(y) + " size " + std::to_string(cx) + "x" +
                    std::to_string(cy));
  }
  return lines;
}

// A block holds 16 strings, each a 16-bit length followed by that many UTF-16 units. String i of
// block n gets id (n - 1) * 16 + i, so index 3 of block 2 is string 19. Empty strings print
// nothing but still use their 2-byte length.
std::vector<std::string> DescribeStringBlock(uint32_t block,
                                             const std::string& data) {
  const Bytes b(data);
  std::vector<std::string> lines;
  size_t at = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    const uint32_t length = b.U16(at);
    std::string text;
    for (uint32_t c = 0; c < length; ++c)
      AppendUtf8(b.U16(at + 2 + 2 * c), &text);
    at += 2 + 2 * length;
    if (length > 0) {
      lines.push_back("string " + std::to_string((block - 1) * 16 + i) + " " +
                      Quoted(text));
    }
  }
  return lines;
}

// The image count is at offset 4, with 14-byte entries from offset 6. A width or height byte of 0
// stands for 256; the bit count is at entry offset 6. Example: "images 16x16x32bit 256x256x32bit".
std::string DescribeIconGroup(const std::string& data) {
  const Bytes b(data);
  const uint32_t count = b.U16(4);
  std::string line = "images";
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 6 + 14 * i;
    const uint32_t w = b.U8(e), h = b.U8(e + 1), bits = b.U16(e + 6);
    line += " " + std::to_string(w ? w : 256) + "x" +
            std::to_string(h ? h : 256) + "x" + std::to_string(bits) + "bit";
  }
  return line;
}

}  // namespace peview
