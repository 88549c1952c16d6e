# SPDX-License-Identifier: MIT
# cmake -DPAGE=vorlan.1 -DKEYS=keys.man -DOUT=vorlan.1.keys -P splice_keys.cmake:
# the manual page with the controls table's entries in place of its KEYS marker line.
file(READ "${PAGE}" page)
file(READ "${KEYS}" keys)
set(marker ".\\\" KEYS:")
string(FIND "${page}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no KEYS marker line")
endif()
string(SUBSTRING "${page}" 0 ${at} before)
string(SUBSTRING "${page}" ${at} -1 rest)
string(FIND "${rest}" "\n" end)
math(EXPR end "${end} + 1")
string(SUBSTRING "${rest}" ${end} -1 after)
file(WRITE "${OUT}" "${before}${keys}${after}")
