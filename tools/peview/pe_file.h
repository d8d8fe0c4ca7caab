// A Windows program file as peview reads it: the format, the DLLs it
// imports and its resources, every read checked against the file's size.
#ifndef SELFEXTRACT_TOOLS_PEVIEW_PE_FILE_H_
#define SELFEXTRACT_TOOLS_PEVIEW_PE_FILE_H_

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace peview {

// Thrown for a file that is not a program file or is damaged.
class Malformed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A resource type or name: a number, or a string when `text` is set.
struct ResourceKey {
  uint32_t id = 0;
  std::string text;  // UTF-8
  bool named = false;
  std::string Show() const { return named ? text : std::to_string(id); }
};

struct Resource {
  ResourceKey type, name;
  uint32_t language = 0;
  std::string data;
};

struct PeFile {
  bool pe32_plus = false;
  uint16_t machine = 0;
  uint16_t subsystem = 0;
  std::vector<std::string> imports;  // DLL names, in the file's order
  std::vector<Resource> resources;
};

PeFile ReadPeFile(const std::string& bytes);

// Decoded resources, one line each, for the checks to compare.
std::vector<std::string> DescribeDialog(const std::string& data);
std::vector<std::string> DescribeStringBlock(uint32_t block,
                                             const std::string& data);
std::string DescribeIconGroup(const std::string& data);

}  // namespace peview

#endif  // SELFEXTRACT_TOOLS_PEVIEW_PE_FILE_H_
