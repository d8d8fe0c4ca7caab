// Whether a file given as --stub is a stub: it ends with a template trailer
// that holds no data. A finished package would otherwise be carried along,
// its data dead weight in the new package.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_STUB_CHECK_H_
#define SELFEXTRACT_TOOLS_SFXPACK_STUB_CHECK_H_

#include <cstdint>
#include <string>

namespace sfxpack {

// `bytes` is the file `path`. True with `image_size`, the length without
// the template trailer; false with `error` ("PATH: cause; what to do").
bool CheckStub(const std::string& path, const std::string& bytes,
               uint64_t* image_size, std::string* error);

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_STUB_CHECK_H_
