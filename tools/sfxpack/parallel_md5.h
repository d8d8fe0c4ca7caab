// MD5 digests of byte ranges of one open file, computed on every core
// while the caller goes on; each range is read and hashed whole by one
// thread, and the digests come back in the order the ranges were given,
// so the result does not depend on the threads.
#ifndef SELFEXTRACT_TOOLS_SFXPACK_PARALLEL_MD5_H_
#define SELFEXTRACT_TOOLS_SFXPACK_PARALLEL_MD5_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/mutex.h"

namespace sfxpack {

class ParallelMd5 {
 public:
  // `fd` must stay open until Finish(); 0 threads means one per core.
  explicit ParallelMd5(int fd, unsigned threads = 0);
  ~ParallelMd5();
  ParallelMd5(const ParallelMd5&) = delete;
  ParallelMd5& operator=(const ParallelMd5&) = delete;

  // Queues the range that gives the next digest.
  void Add(uint64_t offset, uint64_t size);
  // Waits for every digest: lower-case text, or none for a range that
  // could not be read whole.
  std::vector<std::optional<std::u16string>> Finish();

 private:
  struct Job {
    size_t index;
    uint64_t offset;
    uint64_t size;
  };
  void Work() EXCLUDES(mutex_);
  void Stop() EXCLUDES(mutex_);

  const int fd_;
  device::Mutex mutex_;
  device::CondVar ready_;
  std::deque<Job> jobs_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;
  std::vector<std::optional<std::u16string>> digests_ GUARDED_BY(mutex_);
  std::vector<std::thread> threads_;
};

}  // namespace sfxpack

#endif  // SELFEXTRACT_TOOLS_SFXPACK_PARALLEL_MD5_H_
