# Cross build for aarch64 Linux, the programs only:
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DEVOLVE_TESTS=OFF -DEVOLVE_BENCH=OFF
set(EVOLVE_CROSS_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
