// The cleanup helper's resources: the countdown dialog and the icon.
#include "res/resource.h"
#include "win32/resource_table.h"

namespace {

// The language tag the whole table carries, passed as its first value.
const WORD kGermanGermany = 1031;

// One dialog, its static text and "Reboot now" button, and the IDR_MAINFRAME icon.
const win32::ResourceTable kResources = {
    kGermanGermany,
    {{IDD_REBOOT_DIALOG,
      0,
      0,
      130,
      51,
      WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
      WS_EX_CAPTIONOKBTN | WS_EX_APPWINDOW | WS_EX_CLIENTEDGE,
      TEXT(""),
      TEXT("System"),
      8,
      {{IDC_COUNTDOWN_TEXT, TEXT("Static"), TEXT("Rebooting in 9 Minutes..."),
        3, 3, 124, 27,
        SS_CENTER | SS_CENTERIMAGE | WS_CHILD | WS_VISIBLE | WS_BORDER |
            WS_GROUP,
        0},
       {IDC_REBOOT_NOW, TEXT("Button"), TEXT("Reboot now"), 3, 33, 124, 15,
        BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP,
        WS_EX_STATICEDGE}}}},
    {},
    {{IDR_MAINFRAME, {32, 16}, 256}},
    {}};

// A namespace-scope object whose constructor hands the table to SetProgramResources during static
// initialization.
struct Register {
  Register() { win32::SetProgramResources(&kResources); }
} g_register;

}  // namespace
