// The pieces under HostDevice: the kernel's resolution and its walk give
// the same answers; the state the device's programs share survives a
// program that dies holding it, goes with the last program, and keeps a
// free-space budget within a MiB of the truth; and the way a device keeps
// its rules is chosen as asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "device/host_device.h"
#include "device/resolver.h"
#include "device/shared_state.h"
#include "device/unique_fd.h"
#include "support/temp_folder.h"

namespace device {
namespace {

namespace fs = std::filesystem;

class HostLayerTest : public testing_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    root_ = dir_ + "/device";
    fs::create_directories(root_);
    root_fd_.reset(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(root_fd_.valid());
  }

  std::string root_;
  UniqueFd root_fd_;
};

TEST_F(HostLayerTest, TheWalkAnswersAsTheKernelDoes) {
  fs::create_directories(root_ + "/a/b");
  std::ofstream(root_ + "/a/b/f.txt") << "f";
  fs::create_directories(dir_ + "/outside");
  std::ofstream(dir_ + "/outside/secret") << "s";
  fs::create_directory_symlink(dir_ + "/outside", root_ + "/a/link");
  fs::create_symlink(dir_ + "/outside/secret", root_ + "/a/lf");
  struct Case {
    const char* path;
    int flags;
    bool opens;
    bool refused_as_link;  // ELOOP, or ENOTDIR from the walk
  } cases[] = {
      {"", O_RDONLY | O_DIRECTORY, true, false},
      {"a/b/f.txt", O_RDONLY, true, false},
      {"a/link/secret", O_RDONLY, false, true},
      {"a/link", O_RDONLY | O_DIRECTORY, false, true},
      {"a/lf", O_RDONLY, false, true},
      {"a/lf", O_PATH | O_NOFOLLOW, true, false},  // the link itself
      {"a/none/f.txt", O_RDONLY, false, false},
  };
  for (bool walk : {false, true}) {
    const Resolver resolver(root_fd_.get(), walk);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (walk ? " (walk)" : " (openat2)"));
      errno = 0;
      UniqueFd fd(resolver.Open(c.path, c.flags));
      EXPECT_EQ(fd.valid(), c.opens) << std::strerror(errno);
      if (!c.opens) {
        EXPECT_EQ(errno == ELOOP || errno == ENOTDIR || errno == EXDEV,
                  c.refused_as_link)
            << std::strerror(errno);
      }
    }
    UniqueFd made(
        resolver.Open("a/b/new.txt", O_RDWR | O_CREAT | O_EXCL, 0644));
    EXPECT_TRUE(made.valid());
    EXPECT_EQ(resolver.Open("a/b/new.txt", O_RDWR | O_CREAT | O_EXCL, 0644),
              -1);
    EXPECT_EQ(errno, EEXIST);
    // No file is made through a link to a folder outside.
    EXPECT_EQ(resolver.Open("a/link/made", O_RDWR | O_CREAT, 0644), -1);
    EXPECT_FALSE(fs::exists(dir_ + "/outside/made"));
    fs::remove(root_ + "/a/b/new.txt");
  }
}

TEST_F(HostLayerTest, AProgramThatDiesHoldingTheLockCostsNothing) {
  std::string why;
  auto state = SharedState::Attach(root_fd_.get(), &why);
  if (!state) GTEST_SKIP() << "no shared state here: " << why;
  const uint32_t names_before = state->NameChanges();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string ignored;
    auto mine = SharedState::Attach(root_fd_.get(), &ignored);
    if (!mine) ::_exit(1);
    SharedState::Lock lock(*mine);
    mine->Hold(SharingKey(u"\\held.txt"), kAccessRead, 0);
    const char c = 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::kill(child, SIGKILL);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  ::close(ready[0]);
  ::close(ready[1]);
  // Not held for ever; what the dead program held is free, and every
  // program reads its names again.
  ::alarm(30);
  {
    SharedState::Lock lock(*state);
    EXPECT_EQ(state->CanOpen(SharingKey(u"\\held.txt"), kAccessRead, 0),
              Status::kOk);
    EXPECT_EQ(state->CanDelete(SharingKey(u"\\held.txt")), Status::kOk);
  }
  ::alarm(0);
  EXPECT_NE(state->NameChanges(), names_before);
}

TEST_F(HostLayerTest, TheStateGoesWithTheLastProgram) {
  struct stat st;
  ASSERT_EQ(::fstat(root_fd_.get(), &st), 0);
  char path[128];
  std::snprintf(path, sizeof path, "/dev/shm/selfextract-device-%llx-%llx",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::string error;
  auto first = HostDevice::Create(root_, {}, &error);
  ASSERT_TRUE(first) << error;
  if (first->IsFallback()) GTEST_SKIP() << "the fallback keeps no state";
  EXPECT_TRUE(fs::exists(path));
  auto second = HostDevice::Create(root_, {}, &error);
  ASSERT_TRUE(second) << error;
  first.reset();
  EXPECT_TRUE(fs::exists(path));  // the second still uses it
  second.reset();
  EXPECT_FALSE(fs::exists(path));
}

// Free space is asked of the host once and then kept as a budget of the
// device's own writes, counted in whole blocks: 600 files of 1 KiB take
// 2.4 MiB of it, not 0.6. (Other programs of the host may write meanwhile,
// so the budget is checked against the device's own writes.)
TEST_F(HostLayerTest, TheFreeSpaceBudgetCountsWholeBlocks) {
  std::string error;
  auto device = HostDevice::Create(root_, {}, &error);
  ASSERT_TRUE(device) << error;
  if (device->IsFallback()) GTEST_SKIP() << "the fallback asks every time";
  DevicePath root_path;
  uint64_t before = 0;
  ASSERT_EQ(device->FreeSpace(root_path, &before), Status::kOk);
  const std::string kilobyte(1024, 'k');
  for (int i = 0; i < 600; ++i) {
    DevicePath path;
    ParsePath(u"\\f" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                  std::u16string(1, static_cast<char16_t>(u'a' + i / 26)),
              Wildcards::kReject, &path);
    std::unique_ptr<File> file;
    bool existed;
    ASSERT_EQ(device->Open(path, kAccessWrite, 0, Disposition::kCreateNew,
                           &file, &existed),
              Status::kOk);
    uint32_t done = 0;
    ASSERT_EQ(file->WriteAt(0, kilobyte.data(), 1024, &done), Status::kOk);
  }
  uint64_t after = 0;
  ASSERT_EQ(device->FreeSpace(root_path, &after), Status::kOk);
  EXPECT_EQ(before - after, 600u * 4096u);
  // A deletion gives its blocks back.
  DevicePath first;
  ParsePath(u"\\faa", Wildcards::kReject, &first);
  ASSERT_EQ(device->DeleteFile(first), Status::kOk);
  uint64_t freed = 0;
  ASSERT_EQ(device->FreeSpace(root_path, &freed), Status::kOk);
  EXPECT_EQ(freed - after, 4096u);
}

TEST_F(HostLayerTest, TheWayOfKeepingTheRulesIsChosenAsAsked) {
  std::string error;
  HostDevice::Options fallback;
  fallback.fallback = true;
  auto forced = HostDevice::Create(root_, fallback, &error);
  ASSERT_TRUE(forced) << error;
  EXPECT_TRUE(forced->IsFallback());
  const char* env = std::getenv(kFallbackEnv);
  const bool env_forces = env && *env && std::string(env) != "0";
  ::setenv(kFallbackEnv, "1", 1);
  auto by_env = HostDevice::Create(root_, {}, &error);
  ASSERT_TRUE(by_env) << error;
  EXPECT_TRUE(by_env->IsFallback());
  ::setenv(kFallbackEnv, "0", 1);
  auto usual = HostDevice::Create(root_, {}, &error);
  ASSERT_TRUE(usual) << error;
  // Where robust mutexes or /dev/shm are missing (qemu-user), the fallback
  // is the only way.
  std::string why;
  if (SharedState::Attach(root_fd_.get(), &why)) {
    EXPECT_FALSE(usual->IsFallback());
  }
  if (env_forces) {
    ::setenv(kFallbackEnv, env, 1);
  } else {
    ::unsetenv(kFallbackEnv);
  }
}

}  // namespace
}  // namespace device
