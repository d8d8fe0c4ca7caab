// MD5 throughput of CMd5 over memory and of ComputeFileMd5 over a file on
// the device, next to md5sum on the same file, in one run.
//
//   BUILD/bench/md5_bench [MiB]     (default 256)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "device/host_device.h"
#include "device/process.h"
#include "md5.h"
#include "sfx_archive.h"

// The bench's own environment is handed to md5sum, so posix_spawnp searches the same PATH the
// bench was started with.
extern char** environ;

namespace {

// Best of `runs` wall-clock seconds.
double Best(int runs, const std::function<void()>& work) {
  // The start value is larger than any run takes, so the first run always replaces it; with `runs`
  // of 0 the result stays 1e9.
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void RunMd5sum(const std::string& path) {
  // md5sum prints its digest to standard output, which goes to /dev/null so printing stays out of
  // the timing.
  const int null_fd = ::open("/dev/null", O_WRONLY);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 1);
  std::string program = "md5sum";
  std::string file = path;
  char* argv[] = {program.data(), file.data(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "md5sum", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "md5_bench: cannot run md5sum\n");
    std::exit(1);
  }
  int status;
  ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(null_fd);
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument reads as 0 MiB; the default 256 gives 268435456 bytes.
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const size_t size = mib << 20;
  // mkdtemp fills in the six X's in place, so `root` must stay a writable string of the same
  // length.
  std::string root =
      (std::filesystem::temp_directory_path() / "md5-bench-XXXXXX").string();
  if (!::mkdtemp(root.data())) return 1;
  const std::string path = root + "/data.bin";

  std::vector<char> data(size);
  // A fixed seed makes every run hash the same bytes. Since size is a whole number of MiB, the
  // 8-byte steps fill every byte.
  std::mt19937_64 random(1321);
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t v = random();
    std::memcpy(&data[i], &v, 8);
  }
  std::ofstream(path, std::ios::binary)
      .write(data.data(), static_cast<std::streamsize>(size));

  std::string error;
  // The device is rooted at the temporary folder, so the device path "\data.bin" names the file
  // written just above.
  auto device = device::HostDevice::Create(root, {}, &error);
  device::ScopedDevice scope(device.get());
  CSfxArchive archive;

  CString memory_digest, file_digest;
  const double t_memory = Best(3, [&] {
    CMd5 md5;
    // Updates go in 1 MiB steps; size is a whole number of MiB, so the last step ends exactly at
    // size, and 0 MiB hashes nothing.
    for (size_t at = 0; at < size; at += 1 << 20) {
      md5.Update(reinterpret_cast<const BYTE*>(&data[at]), 1 << 20);
    }
    memory_digest = md5.FinalHex();
  });
  const double t_file = Best(
      3, [&] { file_digest = archive.ComputeFileMd5(CString(u"\\data.bin")); });
  const double t_md5sum = Best(3, [&] { RunMd5sum(path); });

  // Bytes per second in MiB: 256 MiB hashed in 0.5 s gives 512.0 MiB/s.
  auto rate = [size](double seconds) { return size / seconds / (1 << 20); };
  std::printf("input: %zu MiB, best of 3 runs each\n", mib);
  std::printf("md5sum          %8.1f MiB/s\n", rate(t_md5sum));
  // A ratio above 1 means the run was faster than md5sum on the same data.
  std::printf("CMd5 (memory)   %8.1f MiB/s  %.2fx md5sum\n", rate(t_memory),
              t_md5sum / t_memory);
  std::printf("ComputeFileMd5  %8.1f MiB/s  %.2fx md5sum\n", rate(t_file),
              t_md5sum / t_file);
  // Equal digests show that ComputeFileMd5 read back the same bytes that were hashed in memory;
  // md5sum's own digest is discarded and not compared.
  const bool same = memory_digest.Compare(file_digest) == 0;
  std::printf("digests agree: %s\n", same ? "yes" : "NO");
  std::filesystem::remove_all(root);
  return same ? 0 : 1;
}
