// A forwarding device for tests: passes every call to the device it wraps,
// except the ones it was told to fail, and can report a chosen free space.
#ifndef SELFEXTRACT_DEVICE_FAULT_DEVICE_H_
#define SELFEXTRACT_DEVICE_FAULT_DEVICE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/forwarding_device.h"
#include "device/mutex.h"

namespace device {

enum class Op {
  kOpen,
  kRead,
  kWrite,
  kGetInfo,
  kSetAttributes,
  kDelete,
  kCreateDirectory,
  kRemoveDirectory,
  kList,
  kFreeSpace,
  kCount
};

class FaultDevice : public ForwardingDevice {
 public:
  using ForwardingDevice::ForwardingDevice;

  // Fails the `nth` call of `op` from now on (1 = the next one) with
  // `status`; when `sticky`, every call after it fails as well. A read
  // or write that fails delivers no bytes.
  void FailNth(Op op, int nth, Status status, bool sticky = false);
  // Fails the `nth` device call of any kind from now on (1 = the next
  // one), file reads and writes included; when `sticky`, every call after
  // it fails as well.
  void FailNthCall(int nth, Status status, bool sticky = false);
  // Lets every call of `op` through again.
  void Clear(Op op);
  // Reports `bytes` as the free space of every path.
  void SetFreeSpace(uint64_t bytes);
  int faults_fired() const;
  int calls(Op op) const;
  // Every call of any kind so far.
  int total_calls() const;

  // A device call: its kind and the device path it named (for reads and
  // writes, the open file's).
  struct Call {
    Op op;
    std::u16string path;
  };
  // The calls that were made to fail, in order.
  std::vector<Call> fired() const;
  // Keeps a log of every call from now on, so that a test can tell what
  // the Nth call of a run is.
  void LogCalls();
  std::vector<Call> call_log() const;

  Status Open(const DevicePath& path, uint32_t access, uint32_t share,
              Disposition disposition, std::unique_ptr<File>* file,
              bool* existed) override;
  Status GetInfo(const DevicePath& path, FileInfo* info) override;
  Status SetAttributes(const DevicePath& path, uint32_t attributes) override;
  Status DeleteFile(const DevicePath& path) override;
  Status CreateDirectory(const DevicePath& path) override;
  Status RemoveDirectory(const DevicePath& path) override;
  Status List(const DevicePath& directory,
              std::vector<FileInfo>* entries) override;
  Status FreeSpace(const DevicePath& path, uint64_t* free_bytes) override;

  // The injected status for this call of `op` on `path`, or kOk to pass
  // it on. A path's text is made only for a call that is logged or fails.
  Status Check(Op op, const DevicePath& path);

 private:
  struct Rule {
    int countdown = 0;  // calls still to pass before the failure
    Status status = Status::kOk;
    bool sticky = false;
    bool armed = false;
  };

  mutable Mutex rules_lock_;
  std::array<Rule, static_cast<size_t>(Op::kCount)> rules_
      GUARDED_BY(rules_lock_){};
  std::array<int, static_cast<size_t>(Op::kCount)> calls_
      GUARDED_BY(rules_lock_){};
  Rule any_call_ GUARDED_BY(rules_lock_);
  int total_calls_ GUARDED_BY(rules_lock_) = 0;
  std::vector<Call> fired_ GUARDED_BY(rules_lock_);
  bool log_calls_ GUARDED_BY(rules_lock_) = false;
  std::vector<Call> call_log_ GUARDED_BY(rules_lock_);
  std::optional<uint64_t> free_bytes_ GUARDED_BY(rules_lock_);
};

}  // namespace device

#endif  // SELFEXTRACT_DEVICE_FAULT_DEVICE_H_
