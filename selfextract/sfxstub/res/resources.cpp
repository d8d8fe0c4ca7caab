// The stub's resources: the status dialog, the icon, the countdown length
// handed to the cleanup helper, and the cleanup helper itself.
#include "res/resource.h"
#include "res/sweeper_image.h"
#include "win32/resource_table.h"

namespace {

const WORD kGermanGermany = 1031;

const win32::ResourceTable kResources = {
    kGermanGermany,
    {{IDD_STATUS_DIALOG,
      0,
      0,
      129,
      17,
      WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
      WS_EX_CAPTIONOKBTN | WS_EX_APPWINDOW | WS_EX_CLIENTEDGE,
      TEXT(""),
      TEXT("System"),
      8,
      {{IDC_STATUS_TEXT, TEXT("Static"), TEXT("Text"), 3, 3, 123, 11,
        SS_LEFT | SS_NOTIFY | WS_CHILD | WS_VISIBLE | WS_GROUP,
        WS_EX_STATICEDGE}}}},
    {{IDS_REBOOT_SECONDS, TEXT("10")}},
    {{IDR_MAINFRAME, {32, 16}, 256}},
    {{TEXT("IDR_EXE"), IDR_SWEEPER, selfextract_sweeper_image,
      static_cast<size_t>(selfextract_sweeper_image_end -
                          selfextract_sweeper_image)}}};

struct Register {
  Register() { win32::SetProgramResources(&kResources); }
} g_register;

}  // namespace
