// ParallelMd5: a queue of ranges and a thread per core that reads each
// range with pread (the file position stays the caller's) and hashes it.
#include "sfxpack/parallel_md5.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "md5.h"

namespace sfxpack {

namespace {

// Each pread asks for at most this many bytes, and each worker's buffer is sized to it, so one
// worker holds 1 MiB however large its ranges are.
constexpr size_t kChunk = 1 << 20;

// Reads the range in chunks at explicit offsets. For example, a 2.5 MiB range takes reads of 1
// MiB, 1 MiB and 0.5 MiB. A size of zero hashes no data at all.
std::optional<std::u16string> Digest(int fd, uint64_t offset, uint64_t size,
                                     std::vector<char>& buffer) {
  CMd5 md5;
  while (size > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size, kChunk));
    const ssize_t n =
        ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    // An interrupted read is retried at the same offset.
    if (n < 0 && errno == EINTR) continue;
    // A zero return is end of file before the range is used up, so the range cannot be read whole
    // and there is no digest.
    if (n <= 0) return std::nullopt;
    md5.Update(reinterpret_cast<const BYTE*>(buffer.data()),
               static_cast<UINT>(n));
    offset += static_cast<uint64_t>(n);
    size -= static_cast<uint64_t>(n);
  }
  return std::u16string(md5.FinalHex().GetString());
}

}  // namespace

ParallelMd5::ParallelMd5(int fd, unsigned threads) : fd_(fd) {
  // hardware_concurrency may report 0, so at least one worker is started.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { Work(); });
}

ParallelMd5::~ParallelMd5() { Stop(); }

void ParallelMd5::Add(uint64_t offset, uint64_t size) {
  {
    device::MutexLock lock(&mutex_);
    // The job's index is the slot reserved under the same lock, so the k-th Add owns digests_[k]
    // whichever thread hashes it.
    jobs_.push_back(Job{digests_.size(), offset, size});
    digests_.emplace_back();
  }
  ready_.Signal();
}

std::vector<std::optional<std::u16string>> ParallelMd5::Finish() {
  // Workers leave only once the queue is empty, so after Stop every slot holds its result.
  Stop();
  device::MutexLock lock(&mutex_);
  return std::move(digests_);
}

void ParallelMd5::Stop() {
  {
    device::MutexLock lock(&mutex_);
    closing_ = true;
  }
  // Every waiting worker must wake to see closing_.
  ready_.SignalAll();
  for (std::thread& t : threads_) t.join();
  // Clearing makes the destructor's second Stop join nothing, rather than joining threads that
  // were already joined.
  threads_.clear();
}

void ParallelMd5::Work() {
  std::vector<char> buffer(kChunk);
  device::MutexLock lock(&mutex_);
  for (;;) {
    while (!closing_ && jobs_.empty()) ready_.Wait(&mutex_);
    // Jobs still queued are finished before a worker exits.
    if (jobs_.empty()) return;  // closing, and nothing left
    const Job job = jobs_.front();
    jobs_.pop_front();
    // The lock is dropped while reading and hashing, so other workers and Add are not held up.
    lock.Unlock();
    auto digest = Digest(fd_, job.offset, job.size, buffer);
    lock.Lock();
    digests_[job.index] = std::move(digest);
  }
}

}  // namespace sfxpack
