# Toolchain: 32-bit ARM Linux (armel: ARMv5TE, soft float), the nearest
# Debian has to the devices' cores, with Debian's cross compilers
# (g++-arm-linux-gnueabi).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TOOLCHAIN_PREFIX arm-linux-gnueabi)

set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++)

set(SELFEXTRACT_TARGET_ROOT /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${SELFEXTRACT_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Target programs run under qemu-arm, and so do the device programs they
# start: the emulator hands itself down as the device's interpreter, with
# the cross toolchain's libraries as the programs' root.
find_program(SELFEXTRACT_QEMU qemu-arm)
if(SELFEXTRACT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env QEMU_LD_PREFIX=${SELFEXTRACT_TARGET_ROOT}
      SELFEXTRACT_INTERPRETER=${SELFEXTRACT_QEMU} ${SELFEXTRACT_QEMU})
endif()
