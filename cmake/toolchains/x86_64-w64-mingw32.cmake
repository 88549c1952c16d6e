# SPDX-License-Identifier: MIT
# The media-free core for 64-bit Windows with Debian's MinGW-w64, linked
# statically (no runtime DLLs to ship or to find under wine):
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake -DVORLAN_MEDIA=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The C library's printf of long double (%Lg in run-time error reports) is MinGW's own.
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off -D__USE_MINGW_ANSI_STDIO=1 -include ${CMAKE_CURRENT_LIST_DIR}/windows_posix.h")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# clock_gettime and nanosleep (the host clock) come from winpthreads.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lwinpthread" CACHE STRING "")
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/cross_sysroot.cmake)
