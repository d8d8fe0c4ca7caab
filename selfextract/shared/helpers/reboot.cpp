// RebootDevice.
#include "helpers/helpers.h"

BOOL RebootDevice() {
  // On the desktop build this only records the request and fails.
  return KernelIoControl(IOCTL_HAL_REBOOT, NULL, 0, NULL, 0, NULL);
}
