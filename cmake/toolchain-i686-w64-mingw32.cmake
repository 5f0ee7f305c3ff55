# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 32-bit Windows with the mingw-w64 compilers (Debian:
# g++-mingw-w64-i686, binutils-mingw-w64-i686):
#   cmake -S . -B build/dll -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(RO3DIZOREV_MINGW_PREFIX i686-w64-mingw32)

# Doubles in SSE2 registers, rounded like every other build; the x87 unit
# would keep extended precision between operations.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
