// Runs a host program to its end and captures what it printed.
#ifndef SELFEXTRACT_TESTS_SUPPORT_RUN_PROCESS_H_
#define SELFEXTRACT_TESTS_SUPPORT_RUN_PROCESS_H_

#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when killed by one
  std::string out;
  std::string err;
};

// `env` entries ("NAME=value") are added to the current environment.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {});

// A program that keeps running until Finish(): started with a pipe on its
// standard input, which Finish() closes before waiting for it.
class RunningProcess {
 public:
  RunningProcess(const std::vector<std::string>& argv,
                 const std::vector<std::string>& env);
  ~RunningProcess();
  // Reads one line of its standard output (without the line feed).
  std::string ReadLine();
  int Finish();
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// Folder of the built device programs, of the host tools (sfxpack,
// cedevice; a cross build's come from its host build), and of the test
// helper programs.
std::string BinDir();
std::string ToolDir();
std::string HelperDir();

}  // namespace testing_support

#endif  // SELFEXTRACT_TESTS_SUPPORT_RUN_PROCESS_H_
