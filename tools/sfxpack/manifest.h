// The manifest of `sfxpack create --manifest FILE`: what to pack, one item
// a line, so that a build system can list thousands of entries without a
// command line of that length.
//
//   HOSTPATH<TAB>DEVICEPATH   an entry (HOSTDIR/<TAB>DEVICEDIR\ for a folder)
//   delete<TAB>ITEM           a delete-list item
//   # ...                     a comment; blank lines are allowed
//
// A relative HOSTPATH is taken from the manifest's own folder.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_MANIFEST_H_
#define SELFEXTRACT_TOOLS_SFXPACK_MANIFEST_H_

#include <string>
#include <vector>

namespace sfxpack {

struct ManifestLine {
  std::string where;   // "FILE:LINE", for messages
  std::string host;    // resolved; empty for a delete item
  std::string target;  // the device path, or the delete item
};

struct Manifest {
  std::vector<ManifestLine> entries;
  std::vector<ManifestLine> deletes;
};

// False with `error` ("FILE:LINE: cause") when the manifest cannot be read
// or a line is none of the forms above.
bool ReadManifest(const std::string& path, Manifest* manifest,
                  std::string* error);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_MANIFEST_H_
