// The help texts of cedevice.
#include "cedevice/help.h"

#include "cedevice/compare.h"

namespace cedevice {

namespace {

// The options shared by run and install: CommandHelp appends this after each of those commands'
// own text, so a change here shows in both helps. Its "Exit status" list must agree with the one
// in kUsage.
const char kRunOptions[] =
    "Options:\n"
    "  --root DIR               the device's folder (default ./device)\n"
    "  --journal FILE           write every event as JSON Lines\n"
    "  --clock-scale N          device time runs N times faster (default 1\n"
    "                           on a terminal, 100 without one)\n"
    "  --press BUTTON[@SECONDS] press BUTTON, by its text or its number as\n"
    "                           the screen shows it (1 the first), in the\n"
    "                           next window that shows it, SECONDS device\n"
    "                           seconds after the window appears\n"
    "  --key enter|escape@SECONDS  a key to the foreground window\n"
    "  --reboot restarts|returns   what a restart request does (default\n"
    "                           restarts: every program ends)\n"
    "  --free-bytes N           the device reports N free bytes\n"
    "  --timeout SECONDS        real seconds; then every program is ended and\n"
    "                           the run fails. Default: none on a terminal,\n"
    "                           300 when standard input is not a terminal;\n"
    "                           0 waits for ever\n"
    "  --power-cut N            cut the power just before the Nth call that\n"
    "                           changes the device (create, write, delete,\n"
    "                           attribute change, folder made or removed),\n"
    "                           counted across every program: all end at\n"
    "                           once, and the run ends with status 0;\n"
    "                           0 only counts the calls\n"
    "  --interpreter PROGRAM    run the device's programs through PROGRAM.\n"
    "                           Default: programs built for another machine\n"
    "                           (an ARM stub on x86-64) run under qemu for\n"
    "                           it, found on PATH, with QEMU_LD_PREFIX set to\n"
    "                           the cross libraries below /usr when the\n"
    "                           host has none of its own\n"
    "  --wait-for-input         without a terminal, leave message boxes open\n"
    "                           for the script (or the timeout) instead of\n"
    "                           answering them\n"
    "  --quiet                  print the outcome's line alone\n"
    "  --all                    list every file change (default: the first\n"
    "                           20 and a count of the rest)\n"
    "  -h, --help               show this help\n"
    "An option's value may also follow it as --option=value; -- ends the\n"
    "options.\n"
    "\n"
    "On a terminal, windows are drawn as boxes; Enter and Escape go to the\n"
    "foreground window, and 1 to 9 press its buttons. NO_COLOR or TERM=dumb\n"
    "print each window once as plain text instead. A press or key that\n"
    "was never delivered is a warning in the summary and the journal.\n"
    "\n"
    "Without a terminal (standard input is not one), cedevice answers a\n"
    "message box that no --press claims (and no --key is given) as a user\n"
    "would: Enter, its default button, one device second after it shows.\n"
    "The journal has an \"answer\" event with \"auto\": true, and the\n"
    "summary lists the answers.\n"
    "\n"
    "The device must be made with cedevice init, and one cedevice at a time\n"
    "uses it: another is refused at once (status 1). SIGINT and SIGTERM\n"
    "end the device's programs, journal an \"interrupted\" event, print the\n"
    "summary so far and exit 130 or 143.\n"
    "\n"
    "The summary's first line is the outcome. Exit status:\n"
    "  0  installed (the stub handed over to the cleanup helper), or every\n"
    "     program ended without a failure\n"
    "  1  timed out, or a program crashed or could not start; the device,\n"
    "     package, journal or standard output cannot be used\n"
    "  2  wrong usage\n"
    "  3  the installation failed: the stub showed its \"Result\" message\n";

// init takes only --root, so its help is complete on its own and gets no kRunOptions appended.
const char kInitHelp[] =
    "usage: cedevice init [--root DIR]\n"
    "\n"
    "Makes a device folder DIR (default ./device) with \\Windows, \\Temp,\n"
    "\\Program Files and \\My Documents. An existing device is kept as it is.\n"
    "\n"
    "  --root DIR  the device's folder\n"
    "  -h, --help  show this help\n";

// Ends with an empty line so that, with kRunOptions appended, "Options:" stands apart from the
// description.
const char kRunHelp[] =
    "usage: cedevice run [OPTIONS] DEVICE-PATH [COMMAND-LINE]\n"
    "\n"
    "Starts the device program at DEVICE-PATH (such as \\Temp\\setup.exe,\n"
    "a file inside the device folder) with COMMAND-LINE, and supervises\n"
    "every program that starts on the device until the device restarts or\n"
    "every program has ended. The device must exist (cedevice init).\n"
    "\n";

// Ends with an empty line for the same reason as kRunHelp, since kRunOptions is appended to it
// too. Its promises (a "package" event per package, the sequence stopping at the first failure)
// must match what the install command does.
const char kInstallHelp[] =
    "usage: cedevice install [OPTIONS] HOST-PACKAGE...\n"
    "\n"
    "Copies the package HOST-PACKAGE (a host file, made with sfxpack\n"
    "create) to \\Temp on the device (made if missing) and runs it, as\n"
    "'cedevice run' does. The device must exist (cedevice init).\n"
    "\n"
    "Several packages rehearse a sequence of installs: each is copied and\n"
    "run after the restart that ended the one before, and the first that\n"
    "does not install stops the sequence (the rest are reported as not\n"
    "run). --press, --key and --timeout apply to each package;\n"
    "--power-cut counts across the whole sequence. One journal holds it\n"
    "all, with a \"package\" event before each; the summary gives each\n"
    "package's outcome and file changes, and the exit status is that of\n"
    "the first package that did not install.\n"
    "\n";

}  // namespace

// Outside the anonymous namespace, so it has external linkage; it has no options list of its own
// and points to 'cedevice COMMAND --help'. The exit statuses summed up in its last lines repeat
// those in kRunOptions and kCompareHelp, so all three must change together.
const char kUsage[] =
    "usage: cedevice init [--root DIR]\n"
    "       cedevice run [OPTIONS] DEVICE-PATH [COMMAND-LINE]\n"
    "       cedevice install [OPTIONS] HOST-PACKAGE...\n"
    "       cedevice compare DEVICE1 DEVICE2 [--json]\n"
    "       cedevice --version\n"
    "\n"
    "init     makes a device folder with \\Windows, \\Temp, \\Program Files "
    "and\n"
    "         \\My Documents\n"
    "run      starts the device program at DEVICE-PATH with COMMAND-LINE and\n"
    "         supervises every program that starts on the device until the\n"
    "         device restarts or every program has ended\n"
    "install  copies each HOST-PACKAGE to \\Temp on the device and runs it,\n"
    "         one after the other\n"
    "compare  lists the differences of two devices\n"
    "\n"
    "Run 'cedevice COMMAND --help' for the options of a command.\n"
    "Exit status: 0 installed or every program ended, 1 timed out or a\n"
    "program crashed, 2 wrong usage, 3 the installation failed;\n"
    "compare: 0 equal, 1 different, 2 trouble.\n";

// Picks the help text by the command's exact, case-sensitive name. run and install are built by
// concatenation on each call, so each returns its own usage followed by the shared options. Any
// other name, such as "Run" or "", gives the empty string.
std::string CommandHelp(const std::string& command) {
  if (command == "init") return kInitHelp;
  if (command == "run") return std::string(kRunHelp) + kRunOptions;
  if (command == "install") return std::string(kInstallHelp) + kRunOptions;
  if (command == "compare") return kCompareHelp;
  return "";
}

}  // namespace cedevice
