#pragma once
// The show's key test: takes the oldest waiting key, if any. Never waits.
bool key_waiting();
