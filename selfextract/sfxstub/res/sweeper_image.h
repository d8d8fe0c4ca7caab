// The built cleanup helper, embedded byte for byte.
#ifndef SELFEXTRACT_SFXSTUB_RES_SWEEPER_IMAGE_H_
#define SELFEXTRACT_SFXSTUB_RES_SWEEPER_IMAGE_H_

extern "C" const unsigned char selfextract_sweeper_image[];
extern "C" const unsigned char selfextract_sweeper_image_end[];

#endif  // SELFEXTRACT_SFXSTUB_RES_SWEEPER_IMAGE_H_
