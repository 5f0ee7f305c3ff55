# SPDX-License-Identifier: BSD-2-Clause
# Cross build for 64-bit Windows with the mingw-w64 compilers (Debian:
# g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64):
#   cmake -S . -B build/dll64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(RO3DIZOREV_MINGW_PREFIX x86_64-w64-mingw32)

# SSE2 is part of x86-64: doubles are rounded like every other build.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-w64.cmake)
