// The emulated device's runner of file_table.h's rows: a fresh tree below
// \t, the host prepared as each device-only row asks, and every row traced
// by its name.
#ifndef SELFEXTRACT_TESTS_WIN32_FILE_TABLE_RUNNER_H_
#define SELFEXTRACT_TESTS_WIN32_FILE_TABLE_RUNNER_H_

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "device/fault_device.h"
#include "device/spawn.h"
#include "support/run_process.h"
#include "support/temp_device.h"
#include "win32/file_table.h"

namespace testing_support {

// Runs the rows of file_table against a tree made fresh for each test; at most one holder program
// runs at a time, kept in program_, and a decorated device, once installed, stays installed for
// the rows that follow.
class FileTableTest : public TempDeviceTest {
 protected:
  void SetUp() override {
    TempDeviceTest::SetUp();
    // MakeTree runs only after the base SetUp has made the device; if the tree cannot be made, the
    // test stops before any row runs.
    ASSERT_TRUE(file_table::MakeTree());
  }

  void TearDown() override {
    // The program is finished, and its exit code checked, before the base fixture takes the device
    // away; a program left by a kProgramRunning row ends here.
    EndProgram();
    if (!outside_.empty()) CheckOutside();
    TempDeviceTest::TearDown();
  }

  // Check returns "" for a row that passes and the failure text otherwise, so a failing row shows
  // what differed under the trace of its name.
  void RunRows(const std::vector<file_table::Row>& rows) {
    for (const file_table::Row& row : rows) {
      SCOPED_TRACE(row.name);
      Prepare(row);
      EXPECT_EQ(file_table::Check(row, false), "");
      // A kHolder row's program ends right after its check, so its hold never reaches the next
      // row.
      if (row.setup == file_table::Setup::kHolder) EndProgram();
    }
  }

 private:
  void Prepare(const file_table::Row& row) {
    using file_table::Setup;
    // Every setup but kProgramRunning first ends any running program, so consecutive
    // kProgramRunning rows share one program, while the row after them finds none.
    if (row.setup != Setup::kProgramRunning) EndProgram();
    switch (row.setup) {
      case Setup::kNone:
        break;
      case Setup::kLinksOut:
        PlantLinksOut();
        break;
      case Setup::kDecoratedDevice:
        // The fault device wraps host_ and is made only for the first decorated row; later
        // decorated rows reuse it with the same free space.
        if (!decorated_) {
          decorated_ = std::make_unique<device::FaultDevice>(host_.get());
          decorated_->SetFreeSpace(file_table::kDecoratedFreeSpace);
          Install(decorated_.get());
        }
        break;
      case Setup::kHolder: {
        // The other program names the file in capitals: both find it.
        std::string path = file_table::Narrow(row.path);
        for (char& c : path) c = static_cast<char>(std::toupper(c));
        // The command line is path|access|share, and the program must answer "open 0" once it
        // holds the file.
        StartProgram(path + "|" + file_table::Access(row.held_access) + "|" +
                         file_table::Share(row.held_share),
                     "open 0");
        break;
      }
      case Setup::kProgramRunning:
        if (!program_) StartProgram("", "ready 0");
        break;
    }
  }

  // Copies the holder program to \bin\holder.exe and starts it there.
  void StartProgram(const std::string& command_line, const char* first_line) {
    std::filesystem::create_directories(Host("bin"));
    std::filesystem::copy_file(
        HelperDir() + "/holder", Host("bin/holder.exe"),
        std::filesystem::copy_options::overwrite_existing);
    // HostChanged is called after the copy, as after every change made on the host beside the
    // device.
    host_->HostChanged();
    program_ = std::make_unique<RunningProcess>(
        device::ProgramCommand(Host("bin/holder.exe"), command_line),
        std::vector<std::string>{"SELFEXTRACT_DEVICE=" + root_});
    EXPECT_EQ(program_->ReadLine(), first_line);
  }

  void EndProgram() {
    // Ending without a program does nothing, so TearDown and Prepare can both call it freely.
    if (!program_) return;
    EXPECT_EQ(program_->Finish(), 0);
    program_.reset();
  }

  // A folder beside the device folder, and links to it that the host
  // planted; planted again where a row removed one.
  void PlantLinksOut() {
    // The outside folder is root_ with ".outside" appended, so it sits beside the device folder;
    // it is made once per test.
    if (outside_.empty()) {
      outside_ = root_ + ".outside";
      std::filesystem::create_directories(outside_ + "/dir");
      std::ofstream(outside_ + "/secret.txt") << "secret";
      std::ofstream(outside_ + "/dir/secret.txt") << "secret";
    }
    // Only a link that a row removed is planted again; a link still present is left as it is.
    if (!Exists("t/outside-link")) {
      std::filesystem::create_symlink(outside_ + "/secret.txt",
                                      Host("t/outside-link"));
    }
    if (!Exists("t/outside-dir")) {
      std::filesystem::create_directory_symlink(outside_ + "/dir",
                                                Host("t/outside-dir"));
    }
    host_->HostChanged();
  }

  // The outside folder comes through every row untouched.
  void CheckOutside() {
    for (const char* file : {"/secret.txt", "/dir/secret.txt"}) {
      std::ifstream in(outside_ + file);
      std::string text;
      in >> text;
      EXPECT_EQ(text, "secret") << file;
    }
    EXPECT_FALSE(std::filesystem::exists(outside_ + "/dir/planted.txt"));
    EXPECT_FALSE(std::filesystem::exists(outside_ + "/dir/made"));
    // The owner write bit must still be set: no row may have made the outside file read-only
    // through a link.
    EXPECT_EQ(std::filesystem::status(outside_ + "/secret.txt").permissions() &
                  std::filesystem::perms::owner_write,
              std::filesystem::perms::owner_write);
    std::error_code ec;
    // The error code is ignored, so cleanup never fails the test.
    std::filesystem::remove_all(outside_, ec);
  }

  std::string outside_;
  std::unique_ptr<device::FaultDevice> decorated_;
  std::unique_ptr<RunningProcess> program_;
};

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_WIN32_FILE_TABLE_RUNNER_H_
