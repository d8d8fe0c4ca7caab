// rcgen: the reading of resource scripts, the errors it gives for what it
// does not support, and the icon facts it takes from .ico files.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "rcgen/script.h"
#include "support/temp_folder.h"

namespace {

// One script with each statement the parser is expected to read: include lines, LANGUAGE, an ICON,
// a DIALOG with styles, a doubled quote and a \n escape, a STRINGTABLE with and without the comma,
// and a data resource of a custom type carrying MOVEABLE.
const char kScript[] = R"(// a program's resources
#include "seam/platform.h"
#include "res/resource.h"

LANGUAGE 0x07, 0x01  /* German (Germany) */

IDR_MAINFRAME ICON "app.ico"

IDD_MAIN DIALOG DISCARDABLE 0, 0, 129, 17
STYLE WS_POPUP | (WS_VISIBLE | DS_MODALFRAME)
EXSTYLE WS_EX_APPWINDOW
CAPTION "Say ""hi""\n"
FONT 8, "System"
BEGIN
  CONTROL "Text", IDC_TEXT, "Static", SS_LEFT | WS_GROUP,
          3, 3, 123, -11, WS_EX_STATICEDGE
  CONTROL "Go", 1001, "Button", BS_PUSHBUTTON, 3, 33, 124, 15
END

STRINGTABLE
BEGIN
  130 "10"
  IDS_OTHER, "two\tparts"
END

IDR_SWEEPER IDR_EXE MOVEABLE "sweeper.exe"
)";

TEST(RcgenParse, ReadsEveryStatementTheProgramsUse) {
  rcgen::Script script;
  std::string error;
  ASSERT_TRUE(rcgen::ParseScript(kScript, "app.rc", &script, &error)) << error;
  // Include lines are kept whole, as written, for the generated output.
  EXPECT_EQ(script.includes,
            (std::vector<std::string>{"#include \"seam/platform.h\"",
                                      "#include \"res/resource.h\""}));
  // The language numbers stay the text of the script, not converted values.
  EXPECT_EQ(script.primary_language, "0x07");
  EXPECT_EQ(script.sub_language, "0x01");

  ASSERT_EQ(script.dialogs.size(), 1u);
  const rcgen::Dialog& d = script.dialogs[0];
  EXPECT_EQ(d.id, "IDD_MAIN");
  // The four coordinates are strings, so adding them concatenates: "0" + "0" + "129" + "17" gives
  // "0012917".
  EXPECT_EQ(d.x + d.y + d.cx + d.cy, "0012917");
  EXPECT_EQ(d.style, "WS_POPUP | (WS_VISIBLE | DS_MODALFRAME)");
  EXPECT_EQ(d.ex_style, "WS_EX_APPWINDOW");
  // The doubled quote reads as one quote and the \n escape as a line feed.
  EXPECT_EQ(d.caption, "Say \"hi\"\n");
  EXPECT_TRUE(d.has_caption);
  EXPECT_TRUE(d.has_font);
  EXPECT_EQ(d.font, "System");
  EXPECT_EQ(d.point_size, "8");
  ASSERT_EQ(d.controls.size(), 2u);
  EXPECT_EQ(d.controls[0].text, "Text");
  EXPECT_EQ(d.controls[0].id, "IDC_TEXT");
  EXPECT_EQ(d.controls[0].window_class, "Static");
  EXPECT_EQ(d.controls[0].style, "SS_LEFT | WS_GROUP");
  // A negative number stays text, sign included.
  EXPECT_EQ(d.controls[0].cy, "-11");
  EXPECT_EQ(d.controls[0].ex_style, "WS_EX_STATICEDGE");
  EXPECT_EQ(d.controls[1].id, "1001");
  // A control without an extended style has an empty one.
  EXPECT_EQ(d.controls[1].ex_style, "");

  ASSERT_EQ(script.strings.size(), 2u);
  EXPECT_EQ(script.strings[0].id, "130");
  EXPECT_EQ(script.strings[0].text, "10");
  EXPECT_EQ(script.strings[1].id, "IDS_OTHER");
  EXPECT_EQ(script.strings[1].text, "two\tparts");

  ASSERT_EQ(script.icons.size(), 1u);
  EXPECT_EQ(script.icons[0].id, "IDR_MAINFRAME");
  EXPECT_EQ(script.icons[0].file, "app.ico");
  ASSERT_EQ(script.data.size(), 1u);
  // The type is the second word and the id the first; MOVEABLE is accepted between the type and
  // the file.
  EXPECT_EQ(script.data[0].type, "IDR_EXE");
  EXPECT_EQ(script.data[0].id, "IDR_SWEEPER");
  EXPECT_EQ(script.data[0].file, "sweeper.exe");
}

// What the generator does not support is refused with the script's name,
// the line and the reason, never skipped: a skipped resource would be
// missing on one platform only.
TEST(RcgenParse, RefusesWhatItCannotCarryOver) {
  // Each case is a script and a piece of the error it must give; a script that ends early reports
  // the line after its last line feed, 3 for two lines.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"#define IDD 1\n", "x.rc:1: only #include"},
      {"\n#ifdef X\n", "x.rc:2: only #include"},
      {"1 MENU \"m\"\n", "x.rc:1: MENU resources are not supported"},
      {"\"NAME\" ICON \"a.ico\"\n", "x.rc:1: named resources"},
      {"LANGUAGE 7, 1\nLANGUAGE 9, 1\n", "x.rc:2: one LANGUAGE"},
      {"129 IDR_EXE\nBEGIN 1 END\n", "x.rc:2: a resource of type IDR_EXE"},
      {"1 DIALOG 0, 0, 10\nBEGIN\nEND\n", "x.rc:2: expected ','"},
      {"1 DIALOG 0, 0, 1, 1\nMENU 2\nBEGIN\nEND\n",
       "x.rc:2: unsupported dialog statement 'MENU'"},
      {"1 DIALOG 0, 0, 1, 1\nBEGIN\n LTEXT \"a\", 1, 0, 0, 1, 1\nEND\n",
       "x.rc:3: only CONTROL"},
      {"1 DIALOG 0,0,1,1\nBEGIN\n CONTROL \"a\", 1, 0x82, 0, 0,0,1,1\nEND\n",
       "x.rc:3: expected the control's class as a string"},
      {"1 DIALOG 0,0,1,1\nSTYLE WS_POPUP | NOT WS_VISIBLE\nBEGIN\nEND\n",
       "x.rc:2: NOT in a style"},
      {"STRINGTABLE\nBEGIN\n 1 \"open\nEND\n", "x.rc:3: unterminated string"},
      {"STRINGTABLE\nBEGIN\n 1 \"a\\q\"\nEND\n", "x.rc:3: unknown escape"},
      {"1 DIALOG 0,0,1,1\nBEGIN\n", "x.rc:3: expected END"},
      {"STRINGTABLE\nBEGIN\n 1 \"a\"\n", "x.rc:4: expected END"},
      {"1 DIALOG 0,0,(1,1\nBEGIN\nEND\n", "x.rc:1: expected ')'"},
  };
  for (const auto& c : cases) {
    rcgen::Script script;
    std::string error;
    EXPECT_FALSE(rcgen::ParseScript(c.script, "x.rc", &script, &error))
        << c.script;
    // Only the piece has to appear, so the rest of the message may change.
    EXPECT_NE(error.find(c.error), std::string::npos)
        << c.script << "\ngave: " << error;
  }
}

// Writes .ico files into dir_ and runs the parse and then the emit on a script.
class RcgenEmitTest : public testing_support::TempFolderTest {
 protected:
  // An .ico with one directory entry per (width, bits per pixel).
  void WriteIcon(const std::string& name,
                 const std::vector<std::pair<int, int>>& images) {
    // The six-byte header holds 16-bit little-endian fields: reserved 0, type 1 for an icon, and
    // the image count.
    std::string data = {0, 0, 1, 0, static_cast<char>(images.size()), 0};
    for (const auto& [width, bits] : images) {
      // Each 16-byte entry takes width and height from width, planes 1 and the bit count at bytes
      // 6 and 7; size and offset stay zero, so no image data follows.
      const char entry[16] = {
          static_cast<char>(width), static_cast<char>(width), 0, 0, 1, 0,
          static_cast<char>(bits)};
      data.append(entry, 16);
    }
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
  }
  bool Emit(const std::string& text, std::string* out, std::string* error) {
    rcgen::Script script;
    // The search list starts with a folder the test never creates, so files are found only through
    // the second folder, dir_.
    return rcgen::ParseScript(text, "t.rc", &script, error) &&
           rcgen::EmitTable(script, "t.rc", {dir_ + "/none", dir_}, out, error);
  }
};

// The bit count becomes the colour count, 8 bits to 256, 4 to 16 and 32 to 0; widths keep the
// directory's order, and a width byte of 0 reads as 256.
TEST_F(RcgenEmitTest, TakesIconSizesAndColoursFromTheIconFile) {
  const struct {
    std::vector<std::pair<int, int>> images;
    const char* entry;
  } cases[] = {
      {{{32, 8}, {16, 8}}, "{IDR_MAINFRAME, {32, 16}, 256}"},
      {{{48, 4}}, "{IDR_MAINFRAME, {48}, 16}"},
      {{{0, 32}, {16, 32}}, "{IDR_MAINFRAME, {256, 16}, 0}"},
  };
  for (const auto& c : cases) {
    // Each case rewrites the same file before emitting.
    WriteIcon("a.ico", c.images);
    std::string out, error;
    ASSERT_TRUE(Emit("IDR_MAINFRAME ICON \"a.ico\"\n", &out, &error)) << error;
    EXPECT_NE(out.find(c.entry), std::string::npos) << out;
  }
}

// A file not found is named as the script wrote it; a file found but unreadable is named by its
// full path in dir_.
TEST_F(RcgenEmitTest, NamesTheFileAndLineOfWhatItCannotRead) {
  WriteIcon("mixed.ico", {{32, 8}, {16, 4}});
  std::ofstream(dir_ + "/text.ico") << "not an icon";
  const struct {
    const char* script;
    std::string error;
  } cases[] = {
      {"\n1 ICON \"gone.ico\"\n", "t.rc:2: gone.ico: not found"},
      {"1 ICON \"mixed.ico\"\n",
       "t.rc:1: " + dir_ + "/mixed.ico: images of different colour depths"},
      {"1 ICON \"text.ico\"\n",
       "t.rc:1: " + dir_ + "/text.ico: not an icon file"},
      {"\n\n129 IDR_EXE \"gone.exe\"\n", "t.rc:3: gone.exe: not found"},
  };
  for (const auto& c : cases) {
    std::string out, error;
    EXPECT_FALSE(Emit(c.script, &out, &error)) << c.script;
    // Here the whole message must match, not a piece of it.
    EXPECT_EQ(error, c.error) << c.script;
  }
}

TEST_F(RcgenEmitTest, EmbedsDataFilesAndKeepsTheResourceCompilersStyles) {
  std::ofstream(dir_ + "/tool.exe") << "MZ";
  std::string out, error;
  ASSERT_TRUE(
      Emit("#include \"res/resource.h\"\n"
           "LANGUAGE 0x07, 0x01\n"
           "129 IDR_EXE \"tool.exe\"\n"
           "1 DIALOG 0,0,1,1\nSTYLE WS_POPUP\nFONT 8, \"System\"\n"
           "CAPTION \"T\"\n"
           "BEGIN\n CONTROL \"a\\\\b\", 2, \"Static\", SS_LEFT, 0,0,1,1\n"
           "END\n",
           &out, &error))
      << error;
  // LANGUAGE 0x07, 0x01 becomes the sublanguage shifted ten bits above the primary, 0x0407; the
  // data file goes in through an assembler .incbin with its path in escaped quotes; the script's
  // control text a\\b, one escaped backslash, comes out as the C++ literal TEXT("a\\b").
  const char* expected[] = {
      "#include \"res/resource.h\"\n",
      "static_cast<WORD>(((0x01) << 10) | (0x07))",
      ".incbin \\\"\" \"",
      "/tool.exe\" \"\\\"\\n\"",
      "{TEXT(\"IDR_EXE\"), 129, selfextract_resource_0,",
      // A FONT sets DS_SETFONT, a CAPTION WS_CAPTION; every control is a
      // visible child.
      "(WS_POPUP) | DS_SETFONT | WS_CAPTION",
      "TEXT(\"System\"), 8",
      "TEXT(\"a\\\\b\")",
      "WS_CHILD | WS_VISIBLE | (SS_LEFT)",
  };
  // Each fragment only has to appear somewhere in the output.
  for (const char* text : expected) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\nin:\n" << out;
  }
}

}  // namespace
