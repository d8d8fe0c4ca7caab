// The runtime's lock and condition variable, annotated so that clang's
// thread-safety analysis (-Wthread-safety) checks who holds what: a member
// marked GUARDED_BY is touched only under its lock, a function marked
// REQUIRES is called only with it held.
#ifndef SELFEXTRACT_DEVICE_MUTEX_H_
#define SELFEXTRACT_DEVICE_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define SELFEXTRACT_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define SELFEXTRACT_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) SELFEXTRACT_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY SELFEXTRACT_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) SELFEXTRACT_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) SELFEXTRACT_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) \
  SELFEXTRACT_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) SELFEXTRACT_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) \
  SELFEXTRACT_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) \
  SELFEXTRACT_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) \
  SELFEXTRACT_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) SELFEXTRACT_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS \
  SELFEXTRACT_THREAD_ANNOTATION(no_thread_safety_analysis)

namespace device {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  bool TryLock() TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds `mutex` for its scope; Unlock and Lock let a caller step out of it
// for a while, as around a call that must run without the lock.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) {
    mutex_->Lock();
  }
  ~MutexLock() RELEASE() {
    if (held_) mutex_->Unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void Unlock() RELEASE() {
    held_ = false;
    mutex_->Unlock();
  }
  void Lock() ACQUIRE() {
    mutex_->Lock();
    held_ = true;
  }

 private:
  Mutex* const mutex_;
  bool held_ = true;
};

// A condition variable whose waits take the annotated Mutex. Waits may
// wake for no reason; callers test their condition again.
class CondVar {
 public:
  void Wait(Mutex* mutex) REQUIRES(mutex) {
    std::unique_lock lock(mutex->mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  template <typename Clock, typename Duration>
  void WaitUntil(Mutex* mutex,
                 const std::chrono::time_point<Clock, Duration>& deadline)
      REQUIRES(mutex) {
    std::unique_lock lock(mutex->mutex_, std::adopt_lock);
    cv_.wait_until(lock, deadline);
    lock.release();
  }
  template <typename Rep, typename Period>
  void WaitFor(Mutex* mutex, const std::chrono::duration<Rep, Period>& span)
      REQUIRES(mutex) {
    std::unique_lock lock(mutex->mutex_, std::adopt_lock);
    cv_.wait_for(lock, span);
    lock.release();
  }
  void Signal() { cv_.notify_one(); }
  void SignalAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_MUTEX_H_
