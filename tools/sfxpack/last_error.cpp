// What the device refuses in an entry's name, in words.
#include "sfxpack/last_error.h"

#include "device/path.h"

namespace sfxpack {

std::string NameRefusal(const std::u16string& name) {
  device::DevicePath path;
  // The same parse the device applies decides the answer, with wildcards refused; any status
  // besides the two named ones gets the general sentence.
  switch (device::ParsePath(name, device::Wildcards::kReject, &path)) {
    case device::Status::kOk:
      return "";
    case device::Status::kNameTooLong:
      // The count is name.size() in UTF-16 units, so a character outside the Basic Multilingual
      // Plane counts as two.
      return "the device refuses paths of 260 characters or more (this one "
             "has " +
             std::to_string(name.size()) + ")";
    case device::Status::kInvalidName:
      return "the device refuses this name: names cannot hold "
             "< > : \" | ? * or control characters";
    default:
      return "the device refuses this name";
  }
}

}  // namespace sfxpack
