#include "presenters/snapshot.h"

#include "presenters/temporary_file.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>


namespace {
constexpr Rgb value_colours[4] = {{0, 0, 0}, {0x55, 0xFF, 0x55}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0xFF}};
}  // namespace

bool snapshots_to(Snapshots& snapshots, const std::string& folder, std::string* error) {
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        *error = "cannot create the snapshot folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "the snapshot folder " + folder + " is not a folder";
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "the snapshot folder " + folder + " is not writable: " + std::strerror(errno);
        return false;
    }
    snapshots.folder = folder;
    return true;
}

void snapshot_event(void* context, const ShowEvent& event) {
    Snapshots& snapshots = *static_cast<Snapshots*>(context);
    if (event.kind != EventKind::scene_picture || snapshots.folder.empty() || !snapshots.failure.empty()) return;
    std::string error;
    if (!write_indexed_png(snapshots.folder + "/" + event.name + ".png", event.pixels,
                           snapshots.show_values ? value_colours : event.colours, &error))
        snapshots.failure = error;
}

bool write_indexed_png(const std::string& path, const uint8_t* pixels, const Rgb colours[4], std::string* error) {
    const std::string temporary = temporary_path_for(path);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(temporary.c_str());
        *error = "cannot encode " + path;
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, screen_width, screen_height, 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4];
    for (int i = 0; i < 4; ++i) palette[i] = png_color{colours[i].r, colours[i].g, colours[i].b};
    png_set_PLTE(png, info, palette, 4);
    png_write_info(png, info);
    png_set_packing(png);  // one byte per pixel in, two bits per pixel out
    for (int y = 0; y < screen_height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + y * screen_width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
