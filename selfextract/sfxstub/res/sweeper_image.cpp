// Embeds the built sweeper.exe (SWEEPER_IMAGE, set by the build) as bytes.
#include "res/sweeper_image.h"

#define SELFEXTRACT_STRINGIFY(x) #x
#define SELFEXTRACT_PATH(x) SELFEXTRACT_STRINGIFY(x)

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global selfextract_sweeper_image\n"
    "selfextract_sweeper_image:\n"
    ".incbin \"" SELFEXTRACT_PATH(SWEEPER_IMAGE) "\"\n"
    ".global selfextract_sweeper_image_end\n"
    "selfextract_sweeper_image_end:\n"
    ".previous\n");
