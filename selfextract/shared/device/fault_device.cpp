// FaultDevice: counts calls per kind and fails the chosen ones.
#include "device/fault_device.h"

namespace device {

namespace {

// Wraps a file opened through the device so that each read and write is checked against the
// device's rules, under the path it was opened by, before being forwarded.
class FaultFile : public ForwardingFile {
 public:
  FaultFile(FaultDevice* owner, std::unique_ptr<File> base, DevicePath path)
      : ForwardingFile(std::move(base)),
        owner_(owner),
        path_(std::move(path)) {}

  Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                uint32_t* done) override {
    *done = 0;
    // A failed check reports nothing transferred, since done was set to 0 first.
    if (Status s = owner_->Check(Op::kRead, path_); s != Status::kOk) return s;
    return ForwardingFile::ReadAt(offset, buffer, count, done);
  }
  Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) override {
    *done = 0;
    if (Status s = owner_->Check(Op::kWrite, path_); s != Status::kOk) return s;
    return ForwardingFile::WriteAt(offset, buffer, count, done);
  }

 private:
  FaultDevice* owner_;
  DevicePath path_;
};

// Counts one call against `rule`; true when it is to fail.
bool Fires(bool* armed, int* countdown, bool sticky) {
  // An unarmed rule never fires and counts nothing. The countdown holds the calls still allowed
  // through, and at zero the call fails. A non-sticky rule then disarms, while a sticky one fails
  // every later call.
  if (!*armed) return false;
  if (*countdown > 0) {
    --*countdown;
    return false;
  }
  if (!sticky) *armed = false;
  return true;
}

}  // namespace

void FaultDevice::FailNth(Op op, int nth, Status status, bool sticky) {
  MutexLock lock(&rules_lock_);
  // A countdown of nth - 1 makes the nth call fail: nth 3 lets two calls through and fails the
  // third, and nth 1 fails the next call. This replaces any earlier rule for that kind.
  rules_[static_cast<size_t>(op)] = Rule{nth - 1, status, sticky, true};
}

void FaultDevice::FailNthCall(int nth, Status status, bool sticky) {
  MutexLock lock(&rules_lock_);
  // A single rule over calls of every kind, counted apart from the per-kind rules.
  any_call_ = Rule{nth - 1, status, sticky, true};
}

void FaultDevice::Clear(Op op) {
  MutexLock lock(&rules_lock_);
  // Only the per-kind rule is reset, and the any-call rule stays.
  rules_[static_cast<size_t>(op)] = Rule{};
}

void FaultDevice::SetFreeSpace(uint64_t bytes) {
  MutexLock lock(&rules_lock_);
  free_bytes_ = bytes;
}

int FaultDevice::faults_fired() const {
  MutexLock lock(&rules_lock_);
  return static_cast<int>(fired_.size());
}

std::vector<FaultDevice::Call> FaultDevice::fired() const {
  MutexLock lock(&rules_lock_);
  return fired_;
}

void FaultDevice::LogCalls() {
  MutexLock lock(&rules_lock_);
  log_calls_ = true;
}

std::vector<FaultDevice::Call> FaultDevice::call_log() const {
  MutexLock lock(&rules_lock_);
  return call_log_;
}

int FaultDevice::total_calls() const {
  MutexLock lock(&rules_lock_);
  return total_calls_;
}

int FaultDevice::calls(Op op) const {
  MutexLock lock(&rules_lock_);
  return calls_[static_cast<size_t>(op)];
}

// Each checked call is counted, and logged when logging is on, before the rules decide, so failed
// calls also appear in the counts.
Status FaultDevice::Check(Op op, const DevicePath& path) {
  MutexLock lock(&rules_lock_);
  ++calls_[static_cast<size_t>(op)];
  ++total_calls_;
  if (log_calls_) call_log_.push_back(Call{op, path.Text()});
  // Both rules count this call, whichever of them fires.
  Rule& rule = rules_[static_cast<size_t>(op)];
  // Both Fires calls always run, so each rule's countdown advances on this call.
  const bool by_kind = Fires(&rule.armed, &rule.countdown, rule.sticky);
  const bool by_number =
      Fires(&any_call_.armed, &any_call_.countdown, any_call_.sticky);
  if (!by_kind && !by_number) return Status::kOk;
  fired_.push_back(Call{op, path.Text()});
  // When both rules fire, the call is recorded once and the per-kind status is returned.
  return by_kind ? rule.status : any_call_.status;
}

Status FaultDevice::Open(const DevicePath& path, uint32_t access,
                         uint32_t share, Disposition disposition,
                         std::unique_ptr<File>* file, bool* existed) {
  // The outputs are reset first, so a failed open leaves no file and existed false.
  file->reset();
  *existed = false;
  if (Status s = Check(Op::kOpen, path); s != Status::kOk) return s;
  std::unique_ptr<File> base;
  const Status s =
      ForwardingDevice::Open(path, access, share, disposition, &base, existed);
  // Only successful opens are wrapped, and the wrapper keeps its own copy of the path.
  if (s == Status::kOk)
    *file = std::make_unique<FaultFile>(this, std::move(base), path);
  return s;
}

Status FaultDevice::GetInfo(const DevicePath& path, FileInfo* info) {
  if (Status s = Check(Op::kGetInfo, path); s != Status::kOk) return s;
  return ForwardingDevice::GetInfo(path, info);
}

Status FaultDevice::SetAttributes(const DevicePath& path, uint32_t attributes) {
  if (Status s = Check(Op::kSetAttributes, path); s != Status::kOk) return s;
  return ForwardingDevice::SetAttributes(path, attributes);
}

Status FaultDevice::DeleteFile(const DevicePath& path) {
  if (Status s = Check(Op::kDelete, path); s != Status::kOk) return s;
  return ForwardingDevice::DeleteFile(path);
}

Status FaultDevice::CreateDirectory(const DevicePath& path) {
  if (Status s = Check(Op::kCreateDirectory, path); s != Status::kOk) return s;
  return ForwardingDevice::CreateDirectory(path);
}

Status FaultDevice::RemoveDirectory(const DevicePath& path) {
  if (Status s = Check(Op::kRemoveDirectory, path); s != Status::kOk) return s;
  return ForwardingDevice::RemoveDirectory(path);
}

Status FaultDevice::List(const DevicePath& directory,
                         std::vector<FileInfo>* entries) {
  // Cleared first, so a failed list yields no entries.
  entries->clear();
  if (Status s = Check(Op::kList, directory); s != Status::kOk) return s;
  return ForwardingDevice::List(directory, entries);
}

Status FaultDevice::FreeSpace(const DevicePath& path, uint64_t* free_bytes) {
  if (Status s = Check(Op::kFreeSpace, path); s != Status::kOk) return s;
  {
    MutexLock lock(&rules_lock_);
    // Once SetFreeSpace has been called, its value answers in place of the underlying device. The
    // lock is released before forwarding.
    if (free_bytes_) {
      *free_bytes = *free_bytes_;
      return Status::kOk;
    }
  }
  return ForwardingDevice::FreeSpace(path, free_bytes);
}

}  // namespace device
