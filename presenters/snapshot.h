// SPDX-License-Identifier: MIT
#pragma once
// PNG pictures of the frame buffer: indexed, four palette entries holding the
// colours displayed at that moment, pixel index = frame-buffer value 0..3.
#include <cstdint>
#include <string>
#include <vector>

#include "presenters/output_file.h"
#include "units/events.h"
#include "units/frame.h"

struct Snapshots {
    std::string folder;    // DIR: pictures go to DIR/NAME.png
    bool show_values;      // palette entries that tell the four pixel values apart (black, green, red, white)
    std::string failure;   // the first picture that could not be written; the host ends the show
    // The set is kept whole or not at all: each picture waits under a temporary
    // name until the show has ended well.
    std::vector<OutputFile> pending;   // each picture written so far, finished
    OutputTarget folder_target;        // the folder's identity, that of every picture's target
    bool made_folder;                  // DIR did not exist before this run
    unsigned long long made_device, made_inode;  // the folder this run made: only that one is removed again
    int folder_descriptor = -1;  // DIR held open by the host: pictures go there even if DIR is moved meanwhile
};

// Makes the folder when missing (its target checked first). False with a message
// when it cannot be written.
bool snapshots_to(Snapshots& snapshots, const std::string& folder, std::string* error);
// After the pictures were committed or discarded: the folder removed again when
// this run made it and nothing was kept in it.
void snapshots_close(Snapshots& snapshots);
// An observer writing a picture for every scene_picture event (the scenes' ends, the transitions).
void snapshot_event(void* snapshots, const ShowEvent& event);
inline Observer snapshot_observer(Snapshots* snapshots) { return Observer{snapshot_event, snapshots}; }
bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error);
