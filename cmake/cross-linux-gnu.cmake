# The cross builds for Linux on another CPU (EVOLVE_CROSS_ARCH, set by the toolchain file that
# includes this one) with Debian's g++-<arch>-linux-gnu, linked statically so that
# qemu-<arch>-static runs the programs without a root file system of that CPU.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${EVOLVE_CROSS_ARCH})
set(CMAKE_CXX_COMPILER ${EVOLVE_CROSS_ARCH}-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_FIND_ROOT_PATH /usr/${EVOLVE_CROSS_ARCH}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Header-only libraries are found among the host's headers as well.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
