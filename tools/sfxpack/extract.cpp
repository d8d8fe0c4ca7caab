// sfxpack extract: installs a package into a host folder treated as a
// device, with the stub's own driver.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "device/fault_device.h"
#include "sfxpack/commands.h"
#include "sfxpack/display.h"
#include "sfxpack/interrupts.h"
#include "common/last_error_words.h"
#include "sfxpack/last_error.h"
#include "sfxpack/package_view.h"

namespace sfxpack {

namespace {

const char kHelp[] =
    "usage: sfxpack extract PACKAGE -C DIR [--apply-deletes] [--quiet] [--]\n"
    "\n"
    "Installs PACKAGE into the host folder DIR as into a device: an entry\n"
    "named \\a\\b.txt becomes DIR/a/b.txt, and each file is verified against\n"
    "its digest. DIR is made, once PACKAGE has been read, if it is missing.\n"
    "A failure names the entry, the stub's message and code, and the last\n"
    "error. Interrupted (SIGINT, SIGTERM), it removes DIR if it made DIR,\n"
    "and exits 130 or 143.\n"
    "\n"
    "  -C, --directory DIR\n"
    "                   the folder that stands for the device's root\n"
    "  --apply-deletes  apply the package's delete list inside DIR (it is\n"
    "                   skipped otherwise)\n"
    "  -q, --quiet      no progress and no closing line\n"
    "  --               what follows is PACKAGE, even if it begins with -\n"
    "  -h, --help       show this help\n";

// The driver reports through a plain function: its state lives here.
struct Progress {
  bool terminal = false;
  bool apply_deletes = false;
  device::FaultDevice* mask = nullptr;
  bool masking = false;
  int total = 0;
  int done = 0;
  // The entry being extracted: the driver's own, alive until it returns.
  const SfxEntry* current = nullptr;
} g_progress;

void Draw(const std::string& text) {
  if (!g_progress.terminal) return;
  const int width = 24;
  const int filled =
      g_progress.total ? width * g_progress.done / g_progress.total : 0;
  std::fprintf(stderr, "\r\033[K[%s%s] %d/%d %s",
               std::string(filled, '#').c_str(),
               std::string(width - filled, '-').c_str(), g_progress.done,
               g_progress.total, text.c_str());
  std::fflush(stderr);
}

void OnProgress(const SfxEntry* entry, LPCWSTR text) {
  if (text) {
    // The delete phase: unless asked to apply it, every listed item is
    // made to look absent, so nothing of the list is touched.
    if (!g_progress.apply_deletes) {
      g_progress.mask->FailNth(device::Op::kGetInfo, 1,
                               device::Status::kNotFound,
                               /*sticky=*/true);
      g_progress.masking = true;
    }
    Draw(Show(text));
    return;
  }
  if (g_progress.masking) {
    g_progress.mask->Clear(device::Op::kGetInfo);
    g_progress.masking = false;
  }
  ++g_progress.done;
  g_progress.current = entry;
  if (g_progress.terminal) Draw(Show(Text(entry->strName)));
}

}  // namespace

int RunExtract(const std::vector<std::string>& given) {
  const std::vector<std::string> args =
      SplitOptionValues(given, {"--directory"});
  std::string package, folder;
  bool apply_deletes = false;
  bool quiet = false;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_done || arg.empty() || arg[0] != '-') {
      if (!package.empty()) {
        return UsageError("extract", "unexpected argument " + arg);
      }
      package = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (arg == "-C" || arg == "--directory") {
      if (i + 1 >= args.size()) {
        return UsageError("extract", arg + " needs a folder");
      }
      folder = args[++i];
    } else if (arg == "--apply-deletes") {
      apply_deletes = true;
    } else if (arg == "-q" || arg == "--quiet") {
      quiet = true;
    } else {
      return UsageError("extract", "unexpected argument " + arg);
    }
  }
  if (package.empty()) return UsageError("extract", "no PACKAGE given");
  if (folder.empty()) {
    return UsageError("extract", "no folder to install into (-C DIR)");
  }

  // Read the package before anything is made: a file that is no package
  // leaves no empty folder behind.
  PackageView view;
  CSfxArchive peek;
  if (int status = ReadPackageOrFail(package, false, &view, &peek);
      status >= 0) {
    return status;
  }
  // The outermost folder this makes goes again on an interrupt; a folder
  // that was there before stays, with all it held.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path made;
  for (fs::path p = fs::absolute(folder, ec).lexically_normal();
       !p.empty() && !fs::exists(fs::symlink_status(p, ec));
       p = p.parent_path()) {
    made = p;
    if (p == p.parent_path()) break;
  }
  MakeRemovedOnInterrupt(made.string(), [&] {
    fs::create_directories(folder, ec);
    return true;
  });
  if (ec) return Fail(kExitBad, folder + ": " + ec.message());
  std::string error;
  auto target = device::HostDevice::Create(folder, {}, &error);
  if (!target) return Fail(kExitBad, error);
  device::FaultDevice mask(target.get());
  view.ShowOn(&mask);

  g_progress.total = peek.m_nEntryCount;
  g_progress.terminal = !quiet && ::isatty(STDERR_FILENO);
  g_progress.apply_deletes = apply_deletes;
  g_progress.mask = &mask;

  CSfxArchive archive(view.device_path());
  SetLastError(ERROR_SUCCESS);
  const int result = archive.ExtractAll(CString(), OnProgress);
  const DWORD last_error = GetLastError();
  if (g_progress.terminal) {
    std::fprintf(stderr, "\r\033[K");
    if (result == SFX_OK) {
      std::fprintf(stderr, "installed %d file%s into %s%s\n", g_progress.total,
                   g_progress.total == 1 ? "" : "s", folder.c_str(),
                   peek.m_deleteList.empty() || apply_deletes
                       ? ""
                       : " (delete list skipped: --apply-deletes applies it)");
    }
  }
  if (result == SFX_OK) return kExitOk;
  // The stub's words and code stay; what the tool knows besides follows.
  std::string message = package + ": ";
  const std::u16string current =
      g_progress.current ? Text(g_progress.current->strName) : u"";
  if (!current.empty()) message += Show(current) + ": ";
  message += DescribeResult(result) + "; last error " +
             tools::DescribeLastError(last_error);
  if (!current.empty()) {
    const std::string refusal = NameRefusal(current);
    if (!refusal.empty()) message += "; " + refusal;
  }
  return Fail(kExitBad, message);
}

}  // namespace sfxpack
