// SPDX-License-Identifier: MIT
#pragma once
// Text from the user (paths, option values, a tune's bad character) made safe to
// echo on a terminal: control bytes and bytes that are not UTF-8 become \xNN, and
// a long value is cut at `cap` bytes with an ellipsis.
#include <string>
#include <string_view>

constexpr size_t echo_cap = 120;     // one echoed value
constexpr size_t message_cap = 600;  // one whole message line

std::string printable(std::string_view text, size_t cap = echo_cap);
// The value in double quotes, made printable.
std::string in_quotes(std::string_view text);
