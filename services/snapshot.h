#pragma once
// PNG pictures of the frame buffer: indexed, four palette entries holding the
// colours displayed at that moment, pixel index = frame-buffer value 0..3.
#include <cstdint>
#include <string>

#include "services/present.h"

// Folder for the scene-end snapshots; created when missing. False with a message when unwritable.
bool snapshots_to(const std::string& folder, std::string* error);
void snapshots_off();
// Values: palette entries that tell the four pixel values apart (black, green, red,
// white) instead of the displayed colours, for pictures whose values share a colour.
void snapshots_show_values(bool values);
// DIR/name.png of the picture now; nothing when no folder is set.
void snapshot_take(const char* name);
bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error);
