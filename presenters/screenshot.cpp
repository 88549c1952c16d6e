// SPDX-License-Identifier: MIT
#include "presenters/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "presenters/printable.h"
#include "presenters/temporary_file.h"

namespace {

// Enlarges a picture of values 0..3 into an RGB PNG and gives it the first free name.
// screenshot_write has the whole picture encoded under a temporary name, then offers candidate
// names one by one to link_without_replacing, so a final name never shows a half-written file. The
// helpers return the bare reason of a failure, and screenshot_write adds the path to it.
constexpr int block_w = screenshot_width / screen_width;    // 5
constexpr int block_h = screenshot_height / screen_height;  // 6
constexpr int max_tries = 1000;

bool write_rgb_png(const std::string& temporary, const uint8_t* pixels, const Rgb colours[4], std::string* error) {
    // The "x" makes the open fail when the file exists, so no other file is truncated.
    FILE* file = std::fopen(temporary.c_str(), "wbx");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Built before setjmp, so it is intact, and freed normally on return, when libpng jumps back.
    std::vector<png_byte> row(screenshot_width * 3);
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero: a failure
    // in any png call below ends in this same cleanup.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(temporary.c_str());
        *error = "the PNG encoder failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screenshot_width, screenshot_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            // The mask keeps the index within the four colours whatever the byte holds.
            const Rgb& c = colours[pixels[y * screen_width + x] & 3];
            for (int k = 0; k < block_w; ++k) {
                // Byte offset of one output pixel: x = 2, k = 3 is output column 13, so byte 39.
                png_byte* at = &row[(x * block_w + k) * 3];
                at[0] = c.r;
                at[1] = c.g;
                at[2] = c.b;
            }
        }
        // One widened row written block_h times makes the blocks' height.
        for (int k = 0; k < block_h; ++k) png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushed first, so that a full disk shows up before success is reported; the close below runs
    // whether or not this failed.
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        *error = std::strerror(errno);
        std::remove(temporary.c_str());
    }
    return ok;
}

// Gives the finished file `temporary` the name `path` unless that name is taken.
// A hard link fails when it is; a filesystem without links gets an exclusive rename.
int link_without_replacing(const std::string& temporary, const std::string& path) {
    // The link gives the file a second name; removing the temporary one leaves only `path`.
    if (::link(temporary.c_str(), path.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // RENAME_NOREPLACE also fails with EEXIST on a taken name, so the caller sees one answer for
    // both methods.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
    return errno;
}

}  // namespace

std::string screenshot_name(const char* program, int scene, InputClocks at) {
    char name[96];
    // Rounded before the split into seconds and thousandths, so 59.9996 s becomes 60000 ms,
    // "60.000", with no carry lost.
    const int64_t millis = (at * 1000 + timer_hz / 2) / timer_hz;  // to the nearest millisecond
    std::snprintf(name, sizeof name, "%s-S%02d-%" PRId64 ".%03ds.png", program, scene, millis / 1000,
                  static_cast<int>(millis % 1000));
    return name;
}

bool screenshot_write(const std::string& folder, const std::string& name, const uint8_t* pixels, const Rgb colours[4],
                      std::string* path, std::string* error) {
    if (!folder.empty()) ::mkdir(folder.c_str(), 0777);  // made at the first screenshot; refused below if it cannot be
    const std::string base = folder.empty() ? name : folder + "/" + name;
    const std::string temporary = temporary_path_for(base);
    std::string why;
    if (!write_rgb_png(temporary, pixels, colours, &why)) {
        *error = "cannot write the screenshot " + in_quotes(base) + ": " + why;
        return false;
    }
    // `name` must end in ".png": four characters are cut without a look at them.
    const std::string stem = base.substr(0, base.size() - 4);  // without ".png"
    for (int n = 1; n <= max_tries; ++n) {
        const std::string candidate = n == 1 ? base : stem + "-" + std::to_string(n) + ".png";
        const int failed = link_without_replacing(temporary, candidate);
        if (failed == 0) {
            *path = candidate;
            return true;
        }
        // Only a taken name is worth another try; any other error ends the search.
        if (failed != EEXIST) {
            ::unlink(temporary.c_str());
            *error = "cannot name the screenshot " + in_quotes(candidate) + ": " + std::strerror(failed);
            return false;
        }
    }
    ::unlink(temporary.c_str());
    *error = "no free name for the screenshot " + in_quotes(base);
    return false;
}
