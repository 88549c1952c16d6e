// SPDX-License-Identifier: MIT
#pragma once
// The X display's loss (server gone, connection killed) or the window destroyed
// under the program (an X error on it). Xlib's own handlers print their raw
// messages and exit, leaving the host's temporary files behind; `lost` is called
// instead, with the reason in a few words, to clean up, say why in one line and exit.
void watch_x_display(void (*lost)(const char* why));
