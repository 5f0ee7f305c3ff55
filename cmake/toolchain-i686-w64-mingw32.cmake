# Cross build for 32-bit Windows with the mingw-w64 compilers (Debian:
# g++-mingw-w64-i686, binutils-mingw-w64-i686):
#   cmake -S . -B build/dll -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(RO3DIZOREV_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${RO3DIZOREV_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${RO3DIZOREV_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${RO3DIZOREV_MINGW_PREFIX}-windres)

# Doubles in SSE2 registers, rounded like every other build; the x87 unit
# would keep extended precision between operations.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -ffp-contract=off")

set(CMAKE_FIND_ROOT_PATH /usr/${RO3DIZOREV_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
