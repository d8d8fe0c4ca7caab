// FaultDevice: counts calls per kind and fails the chosen ones.
#include "device/fault_device.h"

namespace device {

namespace {

class FaultFile : public File {
 public:
  FaultFile(FaultDevice* owner, std::unique_ptr<File> base, DevicePath path)
      : owner_(owner), base_(std::move(base)), path_(std::move(path)) {}

  Status ReadAt(uint64_t offset, void* buffer, uint32_t count,
                uint32_t* done) override {
    *done = 0;
    if (Status s = owner_->Check(Op::kRead, path_); s != Status::kOk) return s;
    return base_->ReadAt(offset, buffer, count, done);
  }
  Status WriteAt(uint64_t offset, const void* buffer, uint32_t count,
                 uint32_t* done) override {
    *done = 0;
    if (Status s = owner_->Check(Op::kWrite, path_); s != Status::kOk) return s;
    return base_->WriteAt(offset, buffer, count, done);
  }
  Status Size(uint64_t* size) override { return base_->Size(size); }

 private:
  FaultDevice* owner_;
  std::unique_ptr<File> base_;
  DevicePath path_;
};

// Counts one call against `rule`; true when it is to fail.
bool Fires(bool* armed, int* countdown, bool sticky) {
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
  std::lock_guard lock(mutex_);
  rules_[static_cast<size_t>(op)] = Rule{nth - 1, status, sticky, true};
}

void FaultDevice::FailNthCall(int nth, Status status, bool sticky) {
  std::lock_guard lock(mutex_);
  any_call_ = Rule{nth - 1, status, sticky, true};
}

void FaultDevice::Clear(Op op) {
  std::lock_guard lock(mutex_);
  rules_[static_cast<size_t>(op)] = Rule{};
}

void FaultDevice::SetFreeSpace(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  free_bytes_ = bytes;
}

int FaultDevice::faults_fired() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(fired_.size());
}

std::vector<FaultDevice::Call> FaultDevice::fired() const {
  std::lock_guard lock(mutex_);
  return fired_;
}

void FaultDevice::LogCalls() {
  std::lock_guard lock(mutex_);
  log_calls_ = true;
}

std::vector<FaultDevice::Call> FaultDevice::call_log() const {
  std::lock_guard lock(mutex_);
  return call_log_;
}

int FaultDevice::total_calls() const {
  std::lock_guard lock(mutex_);
  return total_calls_;
}

int FaultDevice::calls(Op op) const {
  std::lock_guard lock(mutex_);
  return calls_[static_cast<size_t>(op)];
}

Status FaultDevice::Check(Op op, const DevicePath& path) {
  std::lock_guard lock(mutex_);
  ++calls_[static_cast<size_t>(op)];
  ++total_calls_;
  if (log_calls_) call_log_.push_back(Call{op, path.Text()});
  // Both rules count this call, whichever of them fires.
  Rule& rule = rules_[static_cast<size_t>(op)];
  const bool by_kind = Fires(&rule.armed, &rule.countdown, rule.sticky);
  const bool by_number =
      Fires(&any_call_.armed, &any_call_.countdown, any_call_.sticky);
  if (!by_kind && !by_number) return Status::kOk;
  fired_.push_back(Call{op, path.Text()});
  return by_kind ? rule.status : any_call_.status;
}

Status FaultDevice::Open(const DevicePath& path, uint32_t access,
                         uint32_t share, Disposition disposition,
                         std::unique_ptr<File>* file, bool* existed) {
  file->reset();
  *existed = false;
  if (Status s = Check(Op::kOpen, path); s != Status::kOk) return s;
  std::unique_ptr<File> base;
  const Status s =
      base_->Open(path, access, share, disposition, &base, existed);
  if (s == Status::kOk)
    *file = std::make_unique<FaultFile>(this, std::move(base), path);
  return s;
}

Status FaultDevice::GetInfo(const DevicePath& path, FileInfo* info) {
  if (Status s = Check(Op::kGetInfo, path); s != Status::kOk) return s;
  return base_->GetInfo(path, info);
}

Status FaultDevice::SetAttributes(const DevicePath& path, uint32_t attributes) {
  if (Status s = Check(Op::kSetAttributes, path); s != Status::kOk) return s;
  return base_->SetAttributes(path, attributes);
}

Status FaultDevice::DeleteFile(const DevicePath& path) {
  if (Status s = Check(Op::kDelete, path); s != Status::kOk) return s;
  return base_->DeleteFile(path);
}

Status FaultDevice::CreateDirectory(const DevicePath& path) {
  if (Status s = Check(Op::kCreateDirectory, path); s != Status::kOk) return s;
  return base_->CreateDirectory(path);
}

Status FaultDevice::RemoveDirectory(const DevicePath& path) {
  if (Status s = Check(Op::kRemoveDirectory, path); s != Status::kOk) return s;
  return base_->RemoveDirectory(path);
}

Status FaultDevice::List(const DevicePath& directory,
                         std::vector<FileInfo>* entries) {
  entries->clear();
  if (Status s = Check(Op::kList, directory); s != Status::kOk) return s;
  return base_->List(directory, entries);
}

Status FaultDevice::FreeSpace(const DevicePath& path, uint64_t* free_bytes) {
  if (Status s = Check(Op::kFreeSpace, path); s != Status::kOk) return s;
  {
    std::lock_guard lock(mutex_);
    if (free_bytes_) {
      *free_bytes = *free_bytes_;
      return Status::kOk;
    }
  }
  return base_->FreeSpace(path, free_bytes);
}

}  // namespace device
