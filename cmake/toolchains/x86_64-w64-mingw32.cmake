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
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CLI11 is header-only and not in the cross sysroot: the host's copy, alone
# (the rest of the host's headers must not leak in).
if(EXISTS /usr/include/CLI/CLI.hpp AND NOT EXISTS ${CMAKE_BINARY_DIR}/cli11-include/CLI)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
  file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
endif()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/cli11-include)
