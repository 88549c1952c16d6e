// SPDX-License-Identifier: MIT
#pragma once
// The show's key test: takes the oldest waiting key, if any. Never waits.
bool key_waiting();
// Whether the running scene tests for a key after each of its frames from now
// on: the window tells the viewer when a key will wait for a later scene instead.
void key_tests_ahead(bool ahead);
