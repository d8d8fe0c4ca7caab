// Random installs compared across platforms: each seed's scenario runs on
// every platform (the emulated device built for x86-64 and for ARM, Wine
// with the 64-bit and the 32-bit Windows build), and the device trees and
// each program's journal must agree with the first platform's, but for the
// differences that docs/platforms.md allows. A platform that cannot run
// fails the run. A difference prints the seed, the scenario and where the
// packages and devices were kept, and one command reproduces it.
//
//   compare_platforms [--seeds N] [--first SEED] [--seed SEED]...
//                     [--platforms NAME,...] [--work DIR]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platforms/known_differences.h"
#include "platforms/package_generator.h"
#include "platforms/platform.h"
#include "platforms/story.h"
#include "support/run_process.h"
#include "support/temp_folder.h"
#include "wine/wine_session.h"

namespace {

namespace fs = std::filesystem;
using platforms::Outcome;
using platforms::Platform;
using platforms::Scenario;

// Filled from the command line: seeds in the order given, platform names as listed after
// --platforms, and the work folder, which stays empty until main makes a temporary one.
struct Options {
  std::vector<uint64_t> seeds;
  std::vector<std::string> platforms;
  std::string work;
};

// Prints the message and the usage to stderr and returns 2, the exit status main uses for wrong
// usage, so callers can return its result directly.
int Usage(const std::string& message) {
  std::fprintf(stderr,
               "compare_platforms: %s\n"
               "usage: compare_platforms [--seeds N] [--first SEED] "
               "[--seed SEED]... [--platforms NAME,...] [--work DIR]\n",
               message.c_str());
  return 2;
}

// Accepts only base-10 text that strtoull consumes to its end: an empty string or trailing
// characters such as "12x" give false, and *value is written either way.
bool ParseSeed(const std::string& text, uint64_t* value) {
  char* end = nullptr;
  *value = std::strtoull(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

// Builds the platforms in this order, and main keeps that order when choosing, so the first
// platform chosen from this list becomes the one every other platform is compared against.
std::vector<std::unique_ptr<Platform>> AllPlatforms() {
  std::vector<std::unique_ptr<Platform>> all;
  all.push_back(
      platforms::MakeEmulatedDevice("device-x64", testing_support::BinDir()));
  all.push_back(
      platforms::MakeEmulatedDevice("device-armel", SELFEXTRACT_ARMEL_BIN));
  for (const char* arch : {"x64", "x86"}) {
    all.push_back(
        platforms::MakeWine(*testing_support::WinePlatform::Named(arch)));
  }
  return all;
}

// The story as the comparison reads it: the table's rewrites applied, the
// countdown's texts as far as its timing allows.
platforms::Story Read(const Outcome& outcome, const std::string& platform,
                      const platforms::KnownDifferences& known) {
  platforms::Story story = platforms::StoryOf(outcome.events);
  // Every journal line of every program goes through the table's rewrites for this platform before
  // any comparison, so a row rewrites only the platforms it lists.
  for (auto& [prog, lines] : story) {
    for (std::string& line : lines) {
      line = known.Rewrite(platform, "journal", line);
    }
  }
  platforms::CountdownFirstTextOnly(&story);
  return story;
}

// The differences between two platforms' runs, one line each; those the
// table allows go to `allowed`.
std::vector<std::string> Differences(const Platform& a, const Outcome& x,
                                     const Platform& b, const Outcome& y,
                                     const platforms::KnownDifferences& known,
                                     std::vector<std::string>* allowed) {
  std::vector<std::string> out;
  // Each difference found is offered to the table with both platform names; a matching allowance
  // moves it into allowed, tagged with the row's reason, and otherwise it is reported.
  auto judge = [&](const std::string& in, const std::string& line) {
    if (const auto* row = known.Allowing(a.name(), b.name(), in, line)) {
      allowed->push_back(line + " (allowed: " + row->why + ")");
    } else {
      out.push_back(line);
    }
  };
  for (const auto& d : tools::CompareTrees(x.tree, y.tree, true)) {
    judge("tree", tools::Describe(d));
  }
  // Both stories are read with their own platform's rewrites, so a line that each platform writes
  // differently can be made equal before the lines are compared.
  const platforms::Story first = Read(x, a.name(), known);
  const platforms::Story second = Read(y, b.name(), known);
  // The union of program names, so a program journaled on only one platform is still compared,
  // against an empty list.
  std::set<std::string> programs;
  for (const auto& [prog, lines] : first) programs.insert(prog);
  for (const auto& [prog, lines] : second) programs.insert(prog);
  for (const std::string& prog : programs) {
    const auto i = first.find(prog);
    const auto j = second.find(prog);
    const std::vector<std::string> none;
    const auto& p = i == first.end() ? none : i->second;
    const auto& q = j == second.end() ? none : j->second;
    // Walks to the longer list's length and pads the shorter one with "(nothing)": for example, 3
    // events against 2 equal ones reports "prog: event 3: 'x' / '(nothing)'".
    const size_t n = std::max(p.size(), q.size());
    for (size_t k = 0; k < n; ++k) {
      const std::string u = k < p.size() ? p[k] : "(nothing)";
      const std::string v = k < q.size() ? q[k] : "(nothing)";
      if (u == v) continue;
      judge("journal", prog + ": event " + std::to_string(k + 1) + ": '" + u +
                           "' / '" + v + "'");
      break;  // the rest of a program's story follows from its first change
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  uint64_t count = 10, first = 1;
  bool counted = false;
  // Each option with a value takes the next argument through value(); a missing value or an
  // unparsable seed falls through to the final else and ends with usage status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    uint64_t n = 0;
    if (arg == "--seeds" && value(&v) && ParseSeed(v, &n)) {
      count = n;
      counted = true;
    } else if (arg == "--first" && value(&v) && ParseSeed(v, &n)) {
      first = n;
      counted = true;
    } else if (arg == "--seed" && value(&v) && ParseSeed(v, &n)) {
      options.seeds.push_back(n);
    } else if (arg == "--platforms" && value(&v)) {
      // Splits at every comma and keeps empty pieces: "a,,b" gives a, "", b, and a trailing comma
      // gives a final "", which later fails the check that every name matched a platform.
      size_t start = 0;
      while (start <= v.size()) {
        const size_t comma = std::min(v.find(',', start), v.size());
        options.platforms.push_back(v.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (arg == "--work" && value(&v)) {
      options.work = v;
    } else if (arg == "-h" || arg == "--help") {
      std::printf(
          "usage: compare_platforms [--seeds N] [--first SEED] [--seed "
          "SEED]... [--platforms NAME,...] [--work DIR]\n\n"
          "Runs each seed's random install on every platform and compares\n"
          "the device trees and journals. Default: 10 seeds from 1, every\n"
          "platform (device-x64, device-armel, wine-x64, wine-x86).\n"
          "Exit status: 0 every platform agreed, 1 a difference, 2 wrong\n"
          "usage or a platform that cannot run.\n");
      return 0;
    } else {
      return Usage("unknown or incomplete option " + arg);
    }
  }
  // The range from --first and --seeds is added when no --seed was given or when either range
  // option was; for example, --seed 7 --first 3 runs 7 and then 3 through 12.
  if (options.seeds.empty() || counted) {
    for (uint64_t k = 0; k < count; ++k) options.seeds.push_back(first + k);
  }

  platforms::KnownDifferences known;
  std::string error;
  // The table is loaded once and shared read-only by every seed's comparison; a missing or
  // malformed table ends with status 2 before any platform runs.
  if (!known.Load(testing_support::FileText(SELFEXTRACT_PLATFORMS_DOC),
                  &error)) {
    std::fprintf(stderr, "compare_platforms: %s: %s\n",
                 SELFEXTRACT_PLATFORMS_DOC, error.c_str());
    return 2;
  }
  std::vector<std::unique_ptr<Platform>> all = AllPlatforms();
  std::vector<Platform*> chosen;
  for (auto& p : all) {
    if (options.platforms.empty() ||
        std::find(options.platforms.begin(), options.platforms.end(),
                  p->name()) != options.platforms.end()) {
      chosen.push_back(p.get());
    }
  }
  // Fewer than two platforms leave nothing to compare, and with --platforms every listed name must
  // have matched, so a misspelt or repeated name is rejected here.
  if (chosen.size() < 2 || (!options.platforms.empty() &&
                            chosen.size() != options.platforms.size())) {
    return Usage(
        "name two or more of device-x64, device-armel, wine-x64, "
        "wine-x86");
  }
  // A platform that cannot run fails the comparison: it would pass
  // without having compared anything.
  std::vector<std::string> missing;
  // The missing pieces of all chosen platforms are gathered first, so a single run reports every
  // one of them at once.
  for (Platform* p : chosen) {
    for (const std::string& line : p->Missing()) missing.push_back(line);
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "compare_platforms: cannot run every platform:\n");
    for (const std::string& line : missing) {
      std::fprintf(stderr, "  %s\n", line.c_str());
    }
    return 2;
  }
  // Only a folder made here is removed at the end, and only when every seed agreed; a folder named
  // by --work is left in place.
  const bool made_work = options.work.empty();
  if (made_work) {
    std::string pattern =
        (fs::temp_directory_path() / "compare-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then holds the path of the
    // folder it created.
    if (!::mkdtemp(pattern.data())) return Usage("no temporary folder");
    options.work = pattern;
    // Wine may run as another user, who must reach the devices inside.
    fs::permissions(options.work, fs::perms::owner_all | fs::perms::group_exec |
                                      fs::perms::others_exec);
  }

  const auto started = std::chrono::steady_clock::now();
  int failed_seeds = 0;
  size_t runs = 0, allowed_count = 0;
  // The scenario depends only on the seed, so the same seed gives the same scenario on every
  // platform and when the run is reproduced later.
  for (const uint64_t seed : options.seeds) {
    const Scenario scenario = platforms::GenerateScenario(seed);
    const std::string seed_dir = options.work + "/seed-" + std::to_string(seed);
    std::vector<Platform*> here;
    for (Platform* p : chosen) {
      // A scenario with a free-space limit runs only on the platforms that can impose one; the
      // others are left out of this seed entirely.
      if (!scenario.free_bytes || p->LimitsFreeSpace()) here.push_back(p);
    }
    std::vector<Outcome> outcomes(here.size());
    std::vector<std::string> errors(here.size());
    std::vector<bool> ran(here.size());
    // Every platform is prepared in turn on this thread before any run starts; the runs then go in
    // parallel, one thread each, and each writes into index i of the result vectors.
    for (Platform* p : here) {
      const std::string work = seed_dir + "/" + p->name();
      fs::create_directories(work);
      p->Prepare(scenario, work);
    }
    {
      std::vector<std::thread> threads;
      for (size_t i = 0; i < here.size(); ++i) {
        threads.emplace_back([&, i] {
          const std::string work = seed_dir + "/" + here[i]->name();
          ran[i] = here[i]->Run(scenario, work, &outcomes[i], &errors[i]);
          // The run's output is saved beside its device whether or not the run succeeded, so a
          // differing seed keeps it for inspection.
          std::ofstream(work + "/output.txt") << outcomes[i].output;
        });
      }
      for (auto& t : threads) t.join();
    }
    // Counts the platforms actually run, which can be fewer than chosen when the free-space filter
    // drops some.
    runs += here.size();
    std::vector<std::string> report, allowed;
    for (size_t i = 0; i < here.size(); ++i) {
      if (!ran[i]) report.push_back(here[i]->name() + ": " + errors[i]);
    }
    // Compares only when every platform ran, and each platform only with here[0], so three
    // platforms give two comparisons, not three.
    for (size_t i = 1; i < here.size() && report.empty(); ++i) {
      for (const std::string& line : Differences(
               *here[0], outcomes[0], *here[i], outcomes[i], known, &allowed)) {
        report.push_back(here[i]->name() + " against " + here[0]->name() +
                         ": " + line);
      }
    }
    // Allowed differences are only counted for the summary; their lines are not printed.
    allowed_count += allowed.size();
    if (report.empty()) {
      std::error_code ec;
      // An agreeing seed's folder is removed and any error ignored; a differing seed keeps its
      // folder for the report below.
      fs::remove_all(seed_dir, ec);
      continue;
    }
    ++failed_seeds;
    std::printf("seed %llu: the platforms differ\n",
                static_cast<unsigned long long>(seed));
    for (const std::string& line : report) std::printf("  %s\n", line.c_str());
    std::printf("scenario:\n%s", platforms::DescribeScenario(scenario).c_str());
    for (size_t i = 0; i < here.size(); ++i) {
      // A scenario without entries writes no package files.
      if (scenario.entries.empty()) break;
      const std::string package = seed_dir + "/" + here[i]->name() + ".exe";
      // Each platform's package is built with the stub from that platform's own bin folder.
      std::ofstream(package, std::ios::binary)
          << platforms::BuildPackage(scenario, here[i]->bin() + "/sfxstub.exe");
      std::printf("  package for %s: %s\n", here[i]->name().c_str(),
                  package.c_str());
    }
    std::printf("  devices and journals: %s/<platform>\n", seed_dir.c_str());
    std::printf("reproduce: scripts/compare-platforms --seed %llu\n",
                static_cast<unsigned long long>(seed));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  std::printf(
      "compare_platforms: %zu seeds, %zu runs on %zu platforms, %zu allowed "
      "differences, %d seeds differ, %.1f s\n",
      options.seeds.size(), runs, chosen.size(), allowed_count, failed_seeds,
      seconds);
  if (failed_seeds == 0 && made_work) {
    std::error_code ec;
    fs::remove_all(options.work, ec);
  }
  // Exit status 1 when any seed differed; the earlier returns give 2 for wrong usage, a bad table
  // or a platform that cannot run.
  return failed_seeds == 0 ? 0 : 1;
}
