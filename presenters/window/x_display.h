#pragma once
// The X display's loss (server gone, connection killed). Xlib's own handler prints
// its message and exits, leaving the host's temporary files behind; `lost` is
// called instead, to clean up, say why in one line and exit.
void watch_x_display(void (*lost)());
