// SPDX-License-Identifier: MIT
#include "presenters/snapshot.h"

#include "presenters/output_target.h"
#include "presenters/printable.h"
#include "presenters/temporary_file.h"

#include <png.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
// Writes frame-buffer pictures as four-colour PNGs in two steps: each goes to a temporary file,
// and gets its real name only on commit. For a show, snapshots_to prepares the folder,
// snapshot_event writes and queues one picture per event, and snapshots_finish renames the queue
// or, through snapshots_abort, discards it. The first write error stays in Snapshots::failure and
// turns later events away. write_indexed_png does both steps at once for a single picture.
constexpr Rgb value_colours[4] = {{0, 0, 0}, {0x55, 0xFF, 0x55}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0xFF}};

// The picture to `out`, a fresh temporary file beside its target, finished
// (on the disk); discarded again on failure.
bool write_png_file(OutputFile& out, const OutputTarget& target, int folder, const uint8_t* pixels,
                    const Rgb colours[4], std::string* error) {
    if (!output_file_open(out, target, folder, "wb", error)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = "cannot encode " + in_quotes(target.given);
        std::string left;
        if (!output_file_discard(out, &left)) *error += "; " + in_quotes(left) + " could not be removed";
        return false;
    }
    png_init_io(png, out.file);
    png_set_IHDR(png, info, screen_width, screen_height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4];
    for (int i = 0; i < 4; ++i) palette[i] = png_color{colours[i].r, colours[i].g, colours[i].b};
    png_set_PLTE(png, info, palette, 4);
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);  // the CGA's pixels are 5:6: viewers that honour it show 4:3
    png_write_info(png, info);
    png_set_packing(png);  // one byte per pixel in, two bits per pixel out
    for (int y = 0; y < screen_height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + y * screen_width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return output_file_finish(out, error);  // on the disk before the set's first rename
}

}  // namespace

bool snapshots_to(Snapshots& snapshots, const std::string& folder, std::string* error) {
    // Made and held with the signals held off: one that ends the run between the
    // two would leave the new folder behind (and a folder held before it is made
    // might be someone else's, emptied meanwhile).
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool made = ::mkdir(folder.c_str(), 0777) == 0;
    const int failure = errno;
    if (made) temporary_hold_folder(folder);  // removed again should a signal end the run before the show
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = failure;
    if (made) {
        snapshots.made_folder = true;
    } else if (errno != EEXIST) {
        *error = "cannot create the snapshot folder " + in_quotes(folder) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "the snapshot folder " + in_quotes(folder) + " is not a folder";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "the snapshot folder " + in_quotes(folder) + " is not writable: " + std::strerror(errno);
        return false;
    }
    snapshots.made_device = info.st_dev;
    snapshots.made_inode = info.st_ino;
    snapshots.folder = folder;
    snapshots.folder_target = OutputTarget{};
    snapshots.folder_target.folder_device = info.st_dev;  // the pictures' folder, as the commit looks for it again
    snapshots.folder_target.folder_inode = info.st_ino;
    return true;
}

void snapshot_event(void* context, const ShowEvent& event) {
    Snapshots& snapshots = *static_cast<Snapshots*>(context);
    if (event.kind != EventKind::scene_picture || snapshots.folder.empty() || !snapshots.failure.empty()) return;
    OutputTarget target = snapshots.folder_target;
    target.path = target.given = snapshots.folder + "/" + event.name + ".png";
    OutputFile picture;
    std::string error;
    if (!write_png_file(picture, target, snapshots.folder_descriptor, event.pixels,
                        snapshots.show_values ? value_colours : event.colours, &error)) {
        snapshots.failure = error;
        return;
    }
    for (OutputFile& pending : snapshots.pending)
        if (pending.target.path == target.path) {  // the later picture of that name wins
            std::string left;
            if (!output_file_discard(pending, &left)) snapshots.failure = in_quotes(left) + " could not be removed";
            pending = picture;
            return;
        }
    snapshots.pending.push_back(picture);
}

void snapshots_close(Snapshots& snapshots) {
    // Only the folder this run made, and only when empty: never one put in its place meanwhile.
    struct stat info {};
    if (snapshots.made_folder && ::stat(snapshots.folder.c_str(), &info) == 0 && info.st_dev == snapshots.made_device &&
        info.st_ino == snapshots.made_inode)
        ::rmdir(snapshots.folder.c_str());
    if (!snapshots.folder.empty()) temporary_release(snapshots.folder);
    snapshots.made_folder = false;
    snapshots.pending.clear();
}

bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error) {
    OutputFile picture;
    OutputTarget target{};
    target.path = target.given = path;
    if (!write_png_file(picture, target, -1, pixels, colours, error)) return false;
    std::string refused, left;
    if (!output_commit(picture.part, path, &refused)) {
        *error = refused;
        output_file_discard(picture, &left);
        return false;
    }
    return true;
}
