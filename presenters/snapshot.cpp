// SPDX-License-Identifier: MIT
#include "presenters/snapshot.h"

#include "presenters/output_target.h"
#include "presenters/printable.h"
#include "presenters/temporary_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Writes frame-buffer pictures as four-colour PNGs in two steps: each goes to a temporary file,
// and gets its real name only on commit. For a show, snapshots_to prepares the folder,
// snapshot_event writes and queues one picture per event, and snapshots_finish renames the queue
// or, through snapshots_abort, discards it. The first write error stays in Snapshots::failure and
// turns later events away. write_indexed_png does both steps at once for a single picture.
constexpr Rgb value_colours[4] = {{0, 0, 0}, {0x55, 0xFF, 0x55}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0xFF}};

// The picture to a fresh temporary file beside `path` (its name to *part), on the disk; removed again on failure.
bool write_png_file(std::string* part, int folder, const std::string& path, const uint8_t* pixels,
                    const Rgb colours[4], std::string* error) {
    FILE* file = temporary_create_in(folder, path, "wb", part);
    // Copied before setjmp and not changed after it, so the name is still valid when a libpng
    // error jumps back.
    const std::string temporary = *part;
    if (!file) {
        *error = "cannot write " + in_quotes(path) + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Errors in the png calls below jump back here with a nonzero result and take this cleanup
    // path.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        temporary_remove(folder, temporary);
        *error = "cannot encode " + in_quotes(path);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screen_width, screen_height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4];
    for (int i = 0; i < 4; ++i) palette[i] = png_color{colours[i].r, colours[i].g, colours[i].b};
    png_set_PLTE(png, info, palette, 4);
    // More pixels per unit across than down means narrow pixels: 320 / 6 to 200 / 5 is 53.3 to 40,
    // which is 4:3.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);  // the CGA's pixels are 5:6: viewers that honour it show 4:3
    png_write_info(png, info);
    // Without it libpng would read each input byte as four pixels already packed.
    png_set_packing(png);  // one byte per pixel in, two bits per pixel out
    for (int y = 0; y < screen_height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + y * screen_width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    // EINVAL means the target cannot be synced, as with some special files, and is let through.
    // After a failed flush the sync is skipped.
    ok = ok && (fsync(fileno(file)) == 0 || errno == EINVAL);  // on the disk before the set's first rename
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        *error = "cannot write " + in_quotes(path) + ": " + std::strerror(errno);
        temporary_remove(folder, temporary);
        return false;
    }
    return true;
}

}  // namespace

bool snapshots_to(Snapshots& snapshots, const std::string& folder, std::string* error) {
    // Creating first, rather than looking first, tells for certain whether this run made the
    // folder, which decides if snapshots_abort may remove it.
    if (::mkdir(folder.c_str(), 0777) == 0) {
        snapshots.made_folder = true;
    } else if (errno != EEXIST) {
        *error = "cannot create the snapshot folder " + in_quotes(folder) + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // EEXIST is also the answer for a plain file of that name, hence the check. stat follows
    // links, so a link to a folder is accepted.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "the snapshot folder " + in_quotes(folder) + " is not a folder";
        return false;
    }
    // Write permission alone is not enough: creating an entry in a folder needs search permission
    // too.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "the snapshot folder " + in_quotes(folder) + " is not writable: " + std::strerror(errno);
        return false;
    }
    // Device and inode identify the folder itself; snapshots_abort compares them, as the name may
    // have come to mean another one.
    snapshots.made_device = info.st_dev;
    snapshots.made_inode = info.st_ino;
    // Set last: while it is empty snapshot_event ignores its events, so a folder refused above
    // gets no pictures.
    snapshots.folder = folder;
    return true;
}

void snapshot_event(void* context, const ShowEvent& event) {
    Snapshots& snapshots = *static_cast<Snapshots*>(context);
    if (event.kind != EventKind::scene_picture || snapshots.folder.empty() || !snapshots.failure.empty()) return;
    const std::string path = snapshots.folder + "/" + event.name + ".png";
    std::string part, error;
    // show_values changes the palette only; the pixel indices in the file are the same either way.
    if (!write_png_file(&part, snapshots.folder_descriptor, path, event.pixels, snapshots.show_values ? value_colours : event.colours, &error)) {
        snapshots.failure = error;
        return;
    }
    // Keeps one entry per path. The new picture is complete by now, so had its write failed, the
    // earlier one would still be queued.
    for (SnapshotFile& pending : snapshots.pending)
        if (pending.path == path) {  // the later picture of that name wins
            temporary_remove(snapshots.folder_descriptor, pending.part);
            pending.part = part;
            return;
        }
    snapshots.pending.push_back(SnapshotFile{path, part});
}

void snapshots_abort(Snapshots& snapshots) {
    // The files go before the folder, because rmdir refuses one that is not empty.
    for (const SnapshotFile& pending : snapshots.pending) temporary_remove(snapshots.folder_descriptor, pending.part);
    snapshots.pending.clear();
    // Only the folder this run made, and only when empty: never one put in its place meanwhile.
    struct stat info {};
    if (snapshots.made_folder && ::stat(snapshots.folder.c_str(), &info) == 0 && info.st_dev == snapshots.made_device &&
        info.st_ino == snapshots.made_inode)
        ::rmdir(snapshots.folder.c_str());
    // A second abort then leaves the folder alone.
    snapshots.made_folder = false;
}

bool snapshots_finish(Snapshots& snapshots, bool complete, std::string* error) {
    // Discarding an unfinished show's pictures is not a failure, so the result is true and `error`
    // stays untouched.
    if (!complete) {
        snapshots_abort(snapshots);
        return true;
    }
    bool ok = true;
    for (const SnapshotFile& pending : snapshots.pending) {
        std::string refused;
        // After the first refusal no more pictures are renamed; the loop goes on only to delete
        // their temporary files, and `error` keeps that first reason.
        if (ok && !output_commit(pending.part, pending.path, &refused)) {
            ok = false;
            if (error) *error = refused;
        }
        std::remove(pending.part.c_str());  // gone already when renamed
    }
    snapshots.pending.clear();
    return ok;
}

bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error) {
    std::string temporary;
    // -1, the default of folder_descriptor, is passed since no folder is held open here. On
    // failure the helper has already removed its temporary file.
    if (!write_png_file(&temporary, -1, path, pixels, colours, error)) return false;
    std::string refused;
    // A single picture has no set to wait for, so it takes its name at once.
    if (!output_commit(temporary, path, &refused)) {
        *error = refused;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
