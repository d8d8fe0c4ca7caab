// A resource script as rcgen reads it: the statements the programs' .rc
// files use, with every number and identifier kept as the C++ expression
// it is, so that the compiler evaluates it against the same headers the
// resource compiler uses.
#ifndef SELFEXTRACT_TOOLS_RCGEN_SCRIPT_H_
#define SELFEXTRACT_TOOLS_RCGEN_SCRIPT_H_

#include <string>
#include <vector>

namespace rcgen {

struct Control {
  std::string text, id, window_class, style, x, y, cx, cy, ex_style;
};

struct Dialog {
  std::string id, x, y, cx, cy, style, ex_style, caption, font, point_size;
  bool has_font = false;
  bool has_caption = false;
  std::vector<Control> controls;
  int line = 0;
};

struct String {
  std::string id, text;
};

// A resource whose contents come from a file: an icon, or a resource of a
// type of the script's own naming such as IDR_EXE.
struct FileResource {
  std::string type;  // empty for an icon
  std::string id;
  std::string file;  // as the script names it
  int line = 0;
};

struct Script {
  std::vector<std::string> includes;  // the #include lines, verbatim
  std::string primary_language, sub_language;
  std::vector<Dialog> dialogs;
  std::vector<String> strings;
  std::vector<FileResource> icons;
  std::vector<FileResource> data;
};

// Reads `text`, the script called `name`. False with `error` ("NAME:LINE:
// what") on anything outside the statements above.
bool ParseScript(const std::string& text, const std::string& name,
                 Script* script, std::string* error);

// The C++ source of the emulated device's resource table for `script`.
// Files named by the script are looked up in `search_dirs`, in order.
bool EmitTable(const Script& script, const std::string& name,
               const std::vector<std::string>& search_dirs, std::string* out,
               std::string* error);

}  // namespace rcgen

#endif  // SELFEXTRACT_TOOLS_RCGEN_SCRIPT_H_
