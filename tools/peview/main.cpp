// peview: shows what a Windows program file holds (format, imported
// DLLs, resources, decoded dialogs, strings and icon groups), or writes one
// resource's bytes to standard output; for the checks of the Windows build.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "peview/pe_file.h"

namespace {

// Printed to standard output for --help and to standard error for a wrong argument count.
const char kUsage[] =
    "usage: peview FILE\n"
    "       peview FILE TYPE NAME > OUT\n"
    "The first form lists the file's format, the DLLs it imports and its\n"
    "resources (type, name, language, size) with dialogs, strings and icon\n"
    "groups decoded. The second writes the data of resource TYPE/NAME (a\n"
    "number or a name such as IDR_EXE) to standard output.\n";

// The names printed in listings, which are also the names argv[2] is matched against. A type with
// one of these numbers must be selected by its name, for example GROUP_ICON rather than 14. Any
// other number is shown in decimal, and a named type by its text.
std::string TypeName(const peview::ResourceKey& type) {
  if (type.named) return type.text;
  switch (type.id) {
    case 3:
      return "ICON";
    case 5:
      return "DIALOG";
    case 6:
      return "STRING";
    case 14:
      return "GROUP_ICON";
    case 24:
      return "MANIFEST";
    default:
      return std::to_string(type.id);
  }
}

// Prints one header line, then one line per import, then one line per resource. Each DIALOG,
// STRING and GROUP_ICON resource is followed by its decoded lines, indented two spaces. Subsystem
// values other than 2 and 3 print as "other".
void List(const peview::PeFile& pe) {
  std::printf("format %s machine 0x%x subsystem %s\n",
              pe.pe32_plus ? "PE32+" : "PE32", pe.machine,
              pe.subsystem == 2 ? "windows"
                                : (pe.subsystem == 3 ? "console" : "other"));
  for (const std::string& dll : pe.imports)
    std::printf("import %s\n", dll.c_str());
  for (const peview::Resource& r : pe.resources) {
    const std::string type = TypeName(r.type);
    std::printf("resource %s %s %u size %zu\n", type.c_str(),
                r.name.Show().c_str(), r.language, r.data.size());
    std::vector<std::string> lines;
    if (type == "DIALOG") lines = peview::DescribeDialog(r.data);
    // A string block's numeric name is its block number, which the decoder needs to give each
    // string its id.
    if (type == "STRING")
      lines = peview::DescribeStringBlock(r.name.id, r.data);
    if (type == "GROUP_ICON") lines = {peview::DescribeIconGroup(r.data)};
    for (const std::string& line : lines) std::printf("  %s\n", line.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // --help or -h as the first argument prints usage whatever else follows.
  if (argc >= 2 &&
      (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Exit status 2 means wrong usage; 1 is used below for an unreadable file, a damaged file or a
  // missing resource.
  if (argc != 2 && argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "peview: %s: cannot be read\n", argv[1]);
    return 1;
  }
  // The whole file is read into memory, since every read is an offset into it.
  const std::string bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  try {
    const peview::PeFile pe = peview::ReadPeFile(bytes);
    if (argc == 2) {
      List(pe);
      return 0;
    }
    // The first resource in tree order whose type and name match wins. Language is not compared,
    // so of several languages only the first is written.
    for (const peview::Resource& r : pe.resources) {
      if (TypeName(r.type) == argv[2] && r.name.Show() == argv[3]) {
        std::fwrite(r.data.data(), 1, r.data.size(), stdout);
        return 0;
      }
    }
    std::fprintf(stderr, "peview: %s: no resource %s %s\n", argv[1], argv[2],
                 argv[3]);
    return 1;
  } catch (const peview::Malformed& e) {
    std::fprintf(stderr, "peview: %s: not a readable program file: %s\n",
                 argv[1], e.what());
    return 1;
  }
}
