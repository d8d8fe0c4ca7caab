// Build step: writes the delivered stub, the linked program image followed
// by the template trailer whose one entry points at the trailer itself.
#include <cstdio>
#include <string>

#include "common/host_file.h"
#include "package_format.h"
#include "sfxpack/trailer_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: stubtrailer IMAGE OUTPUT\n");
    return 2;
  }
  std::string image, error;
  if (!tools::ReadWholeFile(argv[1], &image, &error)) {
    std::fprintf(stderr, "stubtrailer: %s\n", error.c_str());
    return 1;
  }
  if (image.size() >= package_format::kMaxPackageBytes) {
    std::fprintf(stderr, "stubtrailer: %s: image too large\n", argv[1]);
    return 1;
  }
  const std::string trailer = sfxpack::EncodeTrailer(
      sfxpack::TemplateTrailer(static_cast<uint32_t>(image.size())));
  // The length the format gives the template is what every stub carries.
  if (trailer.size() != package_format::kTemplateTrailerBytes) {
    std::fprintf(stderr,
                 "stubtrailer: the template trailer is %zu bytes, not the "
                 "format's %u\n",
                 trailer.size(),
                 static_cast<unsigned>(package_format::kTemplateTrailerBytes));
    return 1;
  }
  const bool ok = tools::WriteAtomically(
      argv[2], 0755,
      [&](int fd, std::string* why) {
        return tools::WriteAll(fd, image.data(), image.size(), why) &&
               tools::WriteAll(fd, trailer.data(), trailer.size(), why);
      },
      &error);
  if (!ok) {
    std::fprintf(stderr, "stubtrailer: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
