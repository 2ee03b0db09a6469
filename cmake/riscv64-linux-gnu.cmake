# Cross build for riscv64 Linux, the programs only:
#   cmake -S . -B build-riscv64 -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake -DEVOLVE_TESTS=OFF -DEVOLVE_BENCH=OFF
set(EVOLVE_CROSS_ARCH riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux-gnu.cmake)
