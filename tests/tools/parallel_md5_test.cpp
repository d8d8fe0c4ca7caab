// Digests of ranges computed on several threads: the same texts, in the
// same order, whatever the number of threads, and a package made with
// them is the same byte for byte from run to run.
#include "sfxpack/parallel_md5.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "support/md5_text.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Md5Text;

// The fixture adds nothing of its own; dir_, the folder the test files go in, comes from
// TempFolderTest.
class ParallelMd5Test : public testing_support::TempFolderTest {};

TEST_F(ParallelMd5Test, DigestsInTheOrderGivenWhateverTheThreads) {
  std::mt19937 random(7);
  // A fixed seed gives the same bytes each run, and 5 MiB plus 3 bytes leaves the file's end off
  // any MiB boundary.
  std::string data(5 * (1 << 20) + 3, '\0');
  for (char& c : data) c = static_cast<char>(random());
  const std::string path = dir_ + "/data";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before it is opened.
  std::ofstream(path, std::ios::binary) << data;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct Range {
    uint64_t offset, size;
  };
  const uint64_t mib = 1 << 20;
  // Empty, small, around the read chunk, the whole file, unaligned.
  const Range kRanges[] = {{0, 0},           {5, 1},           {0, mib - 1},
                           {0, mib},         {1, mib},         {7, 2 * mib + 1},
                           {0, data.size()}, {data.size(), 0}, {3 * mib, 9}};
  // Each thread count hashes the same ranges; the results must match the text digests and keep the
  // order of the Add calls.
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    sfxpack::ParallelMd5 hasher(fd, threads);
    for (const Range& r : kRanges) hasher.Add(r.offset, r.size);
    // Starting two bytes before the end, three bytes runs one past it; this and the range that
    // starts beyond the end must give no digest.
    hasher.Add(data.size() - 2, 3);  // runs past the end
    hasher.Add(data.size() + 10, 1);
    const auto digests = hasher.Finish();
    ASSERT_EQ(digests.size(), std::size(kRanges) + 2);
    for (size_t i = 0; i < std::size(kRanges); ++i) {
      ASSERT_TRUE(digests[i].has_value()) << i;
      // substr at an offset equal to the size yields an empty string, so the range {data.size(),
      // 0} expects the empty text's digest.
      EXPECT_EQ(*digests[i],
                Md5Text(data.substr(kRanges[i].offset, kRanges[i].size)))
          << i;
    }
    EXPECT_FALSE(digests[std::size(kRanges)].has_value());
    EXPECT_FALSE(digests[std::size(kRanges) + 1].has_value());
  }
  ::close(fd);
}

TEST_F(ParallelMd5Test, PackagesOfManyEntriesAreReproducible) {
  std::mt19937 random(11);
  for (int i = 0; i < 60; ++i) {
    // Every seventh file is empty; of the others, those at a multiple of five get up to 3 MiB and
    // the rest under 5000 bytes.
    const size_t size =
        i % 7 == 0 ? 0 : random() % (i % 5 == 0 ? 3 << 20 : 5000);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    fs::create_directories(dir_ + "/in/d" + std::to_string(i % 4));
    std::ofstream(
        dir_ + "/in/d" + std::to_string(i % 4) + "/f" + std::to_string(i),
        std::ios::binary)
        << data;
  }
  for (const char* out : {"/1.exe", "/2.exe"}) {
    const auto r = testing_support::RunTool(
        "sfxpack", {"create", "-o", dir_ + out, dir_ + "/in/=\\App\\"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both packages in full.
  EXPECT_TRUE(testing_support::FileText(dir_ + "/1.exe") ==
              testing_support::FileText(dir_ + "/2.exe"));
  const auto verify =
      testing_support::RunTool("sfxpack", {"verify", dir_ + "/1.exe"});
  EXPECT_EQ(verify.exit_code, 0) << verify.out << verify.err;
}

}  // namespace
