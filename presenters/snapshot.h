// SPDX-License-Identifier: MIT
#pragma once
// PNG pictures of the frame buffer: indexed, four palette entries holding the
// colours displayed at that moment, pixel index = frame-buffer value 0..3.
#include <cstdint>
#include <string>
#include <vector>

#include "units/events.h"
#include "units/frame.h"

struct SnapshotFile {
    std::string path;  // DIR/NAME.png
    std::string part;  // the temporary file holding it, on the disk
};

struct Snapshots {
    std::string folder;    // DIR: pictures go to DIR/NAME.png
    bool show_values;      // palette entries that tell the four pixel values apart (black, green, red, white)
    std::string failure;   // the first picture that could not be written; the host ends the show
    // The set is kept whole or not at all: each picture waits under a temporary
    // name until the show has ended well.
    std::vector<SnapshotFile> pending;  // each picture written so far
    bool made_folder;                  // DIR did not exist before this run
    unsigned long long made_device, made_inode;  // the folder this run made: only that one is removed again
    int folder_descriptor = -1;  // DIR held open by the host: pictures go there even if DIR is moved meanwhile
};

// Makes the folder when missing (its target checked first). False with a message
// when it cannot be written.
bool snapshots_to(Snapshots& snapshots, const std::string& folder, std::string* error);
// Removes every temporary file, and the folder too when this run made it.
void snapshots_abort(Snapshots& snapshots);
// complete: every picture to its name; otherwise every temporary file removed, and
// the folder too when this run made it. False with a message when a rename failed.
bool snapshots_finish(Snapshots& snapshots, bool complete, std::string* error);
// An observer writing a picture for every scene_picture event (the scenes' ends, the transitions).
void snapshot_event(void* snapshots, const ShowEvent& event);
inline Observer snapshot_observer(Snapshots* snapshots) { return Observer{snapshot_event, snapshots}; }
bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error);
