// A whole install over a device that fails its Nth call, for every N until
// no fault fires, the failure once and from then on: each run must end
// with a documented result, close every handle, and leave the device as
// that failure allows and no worse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "device/fault_device.h"
#include "device/utf.h"
#include "sfxstub/package_fixture.h"
#include "win32/internal.h"

namespace {

using device::FaultDevice;
using device::Op;
using device::Status;
using testing_support::kZeroDigest;
using testing_support::Md5Text;
using testing_support::RawPackage;

namespace fs = std::filesystem;

struct Entry {
  std::u16string name;
  std::string host;  // its host path below the device folder
  std::string data;
  bool verified;
  std::optional<std::string> before;  // what the device holds there first
};

std::string Big() {
  std::string data(0x100000 + 777, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  return data;
}

// In extraction order: the stub installs the last record first.
const Entry kEntries[] = {
    {u"\\Program Files\\App\\big.bin", "Program Files/App/big.bin", Big(), true,
     std::nullopt},
    {u"\\A\\B\\C\\nested.txt", "A/B/C/nested.txt", "nested, not verified",
     false, std::nullopt},
    {u"\\Windows\\old.dll", "Windows/old.dll", "the new library", true,
     "the old library"},
};
// The delete list: a file and a tree.
const char* const kDeleted[] = {"Data/gone.txt", "Data/tree/a.txt",
                                "Data/tree/sub/b.txt"};

// Where the run stood when the fault hit, found from a clean run's log.
enum class Phase { kTrailer, kDeleteList, kReopen, kEntry };

struct Step {
  Phase phase;
  int entry = -1;  // kEntry: position in extraction order
  Op op;
  std::u16string path;
  bool after_copy = false;  // kEntry: the call reads the file back
};

class InstallFaultSweepTest : public testing_support::PackageTest {
 protected:
  void Lay() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_)) {
      fs::remove_all(e.path(), ec);
    }
    RawPackage p;
    p.delete_list = "\\Data\\gone.txt| \\Data\\tree |";
    // Records in reverse, so that the first of kEntries is the last record.
    for (int i = std::size(kEntries) - 1; i >= 0; --i) {
      const Entry& e = kEntries[i];
      p.Add(e.name, e.data, e.verified ? Md5Text(e.data) : kZeroDigest);
    }
    WriteHost("pkg.exe", p.Build());
    for (const char* path : kDeleted) WriteHost(path, "delete me");
    MakeDir("Data/tree/empty");
    for (const Entry& e : kEntries) {
      if (e.before) WriteHost(e.host, *e.before);
    }
  }

  // Classifies every call of a clean run.
  std::vector<Step> Steps(const std::vector<FaultDevice::Call>& log) {
    std::vector<Step> steps;
    Phase phase = Phase::kTrailer;
    int entry = -1;
    int opens_of_target = 0;
    for (const auto& call : log) {
      const bool package = call.path == u"\\pkg.exe";
      if (phase == Phase::kTrailer && !package) phase = Phase::kDeleteList;
      if (phase == Phase::kDeleteList && package && call.op == Op::kOpen) {
        phase = Phase::kReopen;
      } else if (call.op == Op::kFreeSpace) {
        phase = Phase::kEntry;
        ++entry;
        opens_of_target = 0;
      }
      Step step{phase, entry, call.op, call.path};
      if (phase == Phase::kEntry && call.op == Op::kOpen &&
          call.path == kEntries[entry].name) {
        ++opens_of_target;
      }
      step.after_copy = opens_of_target > 1;
      steps.push_back(step);
    }
    return steps;
  }

  bool Holds(const Entry& e, const std::string& data) const {
    return Exists(e.host) && ReadHost(e.host) == data;
  }
  bool Untouched(const Entry& e) const {
    return e.before ? Holds(e, *e.before) : !Exists(e.host);
  }
  bool DeletesDone() const {
    return !Exists("Data/gone.txt") && !Exists("Data/tree");
  }
  bool DeletesUndone() const {
    for (const char* path : kDeleted) {
      if (ReadHost(path) != "delete me") return false;
    }
    return Exists("Data/tree/empty");
  }

  // The result a fault at `step` must give.
  int ExpectedResult(const Step& step, bool sticky) const {
    switch (step.phase) {
      case Phase::kTrailer:
        return step.op == Op::kOpen ? SFX_OPEN_FAILED : SFX_READ_FAILED;
      case Phase::kDeleteList:
        // Nothing fails the delete phase; a lasting fault then keeps the
        // package from being opened again.
        return sticky ? SFX_INVALID_HANDLE : SFX_OK;
      case Phase::kReopen:
        return SFX_INVALID_HANDLE;
      case Phase::kEntry:
        break;
    }
    const Entry& e = kEntries[step.entry];
    const bool on_package = step.path == u"\\pkg.exe";
    if (step.op == Op::kFreeSpace) return SFX_NO_SPACE;
    if (step.after_copy) return SFX_CHECKSUM_ERROR;  // read back for MD5
    if (step.op == Op::kRead && on_package) {
      return e.verified ? SFX_CHECKSUM_ERROR : SFX_READ_FAILED;
    }
    if (step.op == Op::kWrite) {
      return e.verified ? SFX_CHECKSUM_ERROR : SFX_WRITE_FAILED;
    }
    if (step.op == Op::kOpen || step.op == Op::kCreateDirectory) {
      return SFX_CREATE_FAILED;
    }
    // A failed existence test or deletion of the old file is not reported;
    // only a lasting fault shows, when the file cannot be created.
    return sticky ? SFX_CREATE_FAILED : SFX_OK;
  }

  // The device after a run that ended with `result` at `step`.
  void CheckDevice(const Step& step, bool sticky, int result) {
    if (result == SFX_OK) {
      for (const Entry& e : kEntries) EXPECT_TRUE(Holds(e, e.data)) << e.host;
    }
    switch (step.phase) {
      case Phase::kTrailer:
        EXPECT_TRUE(DeletesUndone());
        for (const Entry& e : kEntries) EXPECT_TRUE(Untouched(e)) << e.host;
        return;
      case Phase::kDeleteList:
        CheckDeleteRemains(step, sticky);
        if (sticky) {
          for (const Entry& e : kEntries) EXPECT_TRUE(Untouched(e)) << e.host;
        }
        return;
      case Phase::kReopen:
        EXPECT_TRUE(DeletesDone());
        for (const Entry& e : kEntries) EXPECT_TRUE(Untouched(e)) << e.host;
        return;
      case Phase::kEntry:
        break;
    }
    EXPECT_TRUE(DeletesDone());
    if (result == SFX_OK) return;
    // The entries before the failing one are in place, those after it are
    // not attempted.
    for (int i = 0; i < static_cast<int>(std::size(kEntries)); ++i) {
      const Entry& e = kEntries[i];
      if (i < step.entry) {
        EXPECT_TRUE(Holds(e, e.data)) << e.host;
      } else if (i > step.entry) {
        EXPECT_TRUE(Untouched(e)) << e.host;
      }
    }
    const Entry& e = kEntries[step.entry];
    switch (result) {
      case SFX_NO_SPACE:
        EXPECT_TRUE(Untouched(e)) << e.host;
        break;
      case SFX_CREATE_FAILED:
        // The old file is gone if its deletion went through, kept if not.
        EXPECT_TRUE(!Exists(e.host) || Untouched(e)) << e.host;
        break;
      default: {
        // A copy that stopped leaves the bytes written so far; a file read
        // back in vain is complete.
        ASSERT_TRUE(Exists(e.host)) << e.host;
        const std::string held = ReadHost(e.host);
        EXPECT_EQ(held, e.data.substr(0, held.size())) << e.host;
        if (step.after_copy) {
          EXPECT_EQ(held.size(), e.data.size());
        }
      }
    }
  }

  // A fault in the delete phase leaves at most the part of the list that
  // the failed call was working on: a listed item it named, or the rest of
  // the folder it was emptying.
  void CheckDeleteRemains(const Step& step, bool sticky) {
    std::string hit = device::Utf16ToUtf8Lossy(step.path).substr(1);
    std::replace(hit.begin(), hit.end(), '\\', '/');
    const bool listed = hit == "Data/gone.txt" || hit == "Data/tree";
    const std::string scope =
        listed ? hit : fs::path(hit).parent_path().generic_string();
    for (const char* path : kDeleted) {
      if (!Exists(path)) continue;
      EXPECT_EQ(ReadHost(path), "delete me") << path;
      if (sticky) continue;  // the rest of the phase failed as well
      EXPECT_TRUE(std::string(path).starts_with(scope))
          << path << " stayed after a fault on " << hit;
    }
  }
};

TEST_F(InstallFaultSweepTest, EveryCallFailsInTurn) {
  Lay();
  FaultDevice clean(host_.get());
  clean.LogCalls();
  Install(&clean, u"\\pkg.exe");
  {
    CSfxArchive archive(CString(u"\\pkg.exe"));
    ASSERT_EQ(archive.ExtractAll(CString(), nullptr), SFX_OK);
  }
  const std::vector<Step> steps = Steps(clean.call_log());
  ASSERT_GT(steps.size(), 20u);
  std::set<int> results_seen;

  for (bool sticky : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(testing::Message()
                   << "call " << n
                   << (sticky ? ", and every one after it" : ""));
      Lay();
      FaultDevice faults(host_.get());
      faults.FailNthCall(n, Status::kIoError, sticky);
      Install(&faults, u"\\pkg.exe");
      int result;
      {
        CSfxArchive archive(CString(u"\\pkg.exe"));
        result = archive.ExtractAll(CString(), nullptr);
      }
      EXPECT_EQ(win32::OpenHandleCount(win32::HandleKind::kFile), 0u);
      EXPECT_EQ(win32::OpenHandleCount(win32::HandleKind::kFind), 0u);
      const auto fired = faults.fired();
      if (fired.empty()) {
        EXPECT_EQ(result, SFX_OK);
        EXPECT_EQ(n, static_cast<int>(steps.size()) + 1);
        for (const Entry& e : kEntries) EXPECT_TRUE(Holds(e, e.data));
        EXPECT_TRUE(DeletesDone());
        break;
      }
      ASSERT_LE(n, static_cast<int>(steps.size()));
      const Step& step = steps[n - 1];
      ASSERT_EQ(fired[0].op, step.op);
      ASSERT_EQ(fired[0].path, step.path);
      SCOPED_TRACE(testing::Message()
                   << "phase " << static_cast<int>(step.phase) << ", entry "
                   << step.entry << ", op " << static_cast<int>(step.op)
                   << " on " << device::Utf16ToUtf8Lossy(step.path));
      EXPECT_EQ(result, ExpectedResult(step, sticky));
      CheckDevice(step, sticky, result);
      results_seen.insert(result);
      if (HasFailure()) return;
    }
  }
  // The sweep went down every way out that a device fault can cause.
  for (int code :
       {SFX_OPEN_FAILED, SFX_READ_FAILED, SFX_INVALID_HANDLE, SFX_NO_SPACE,
        SFX_CREATE_FAILED, SFX_WRITE_FAILED, SFX_CHECKSUM_ERROR}) {
    EXPECT_TRUE(results_seen.count(code)) << code;
  }
}

}  // namespace
