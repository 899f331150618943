# Cross-compiles for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu)
# against the multiarch arm64 libraries in /usr/lib/aarch64-linux-gnu. Tests run under
# qemu-aarch64 from qemu-user. Without -L it loads the multiarch libc, the same one the
# libraries were built against; the cross compiler's own sysroot has a different one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
find_program(POUNCEO_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${POUNCEO_QEMU})

# Libraries, headers and CMake packages only from the arm64 side (plus the architecture-free
# ones under /usr/share and /usr/include); programs always from this machine.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Development packages that cannot be installed for arm64 beside the host's are unpacked into
# a folder of their own (scripts/test-arm64.sh): searched first.
set(POUNCEO_ARM64_PRIVATE_ROOT "" CACHE PATH "Folder of arm64 development packages unpacked outside the system")
# try_compile projects read this file again in the same process; without the folder they would
# set the pkg-config path below without it, and later package checks would miss its packages.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES POUNCEO_ARM64_PRIVATE_ROOT)
set(pkg_config_dirs /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
if(POUNCEO_ARM64_PRIVATE_ROOT)
  list(PREPEND CMAKE_PREFIX_PATH ${POUNCEO_ARM64_PRIVATE_ROOT}/usr)
  set(pkg_config_dirs ${POUNCEO_ARM64_PRIVATE_ROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${pkg_config_dirs})
endif()

# pkg-config answers for arm64.
set(ENV{PKG_CONFIG_LIBDIR} ${pkg_config_dirs})
set(ENV{PKG_CONFIG_PATH} "")
