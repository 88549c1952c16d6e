#pragma once
// PNG pictures of the frame buffer: indexed, four palette entries holding the
// colours displayed at that moment, pixel index = frame-buffer value 0..3.
#include <cstdint>
#include <string>

#include "units/events.h"
#include "units/frame.h"

struct Snapshots {
    std::string folder;    // DIR: pictures go to DIR/NAME.png
    bool show_values;      // palette entries that tell the four pixel values apart (black, green, red, white)
    std::string failure;   // the first picture that could not be written; the host ends the show
};

// Makes the folder when missing. False with a message when it cannot be written.
bool snapshots_to(Snapshots& snapshots, const std::string& folder, std::string* error);
// An observer writing a picture for every scene_picture event (the scenes' ends, the transitions).
void snapshot_event(void* snapshots, const ShowEvent& event);
inline Observer snapshot_observer(Snapshots* snapshots) { return Observer{snapshot_event, snapshots}; }
bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error);
