# SPDX-License-Identifier: MIT
# What both cross toolchains share, after each has set CMAKE_FIND_ROOT_PATH:
# libraries, headers and packages from the target's root only, programs from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# CLI11 is header-only and not in the cross root: the host's copy, alone
# (the rest of the host's headers must not leak in).
if(EXISTS /usr/include/CLI/CLI.hpp AND NOT EXISTS ${CMAKE_BINARY_DIR}/cli11-include/CLI)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/cli11-include)
  file(CREATE_LINK /usr/include/CLI ${CMAKE_BINARY_DIR}/cli11-include/CLI SYMBOLIC)
endif()
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/cli11-include)
