// SPDX-License-Identifier: MIT
// Writes vorlan's icons from the program's own drawing (presenters/icon.h): the
// PNGs of the hicolor theme's sizes and a scalable SVG, one square per cell of
// the icon's grid with crisp edges.
//
//   vorlan_icons DIR           writes DIR/hicolor/NxN/apps/vorlan.png and DIR/hicolor/scalable/apps/vorlan.svg
//   vorlan_icons --check DIR   exit 1 when a file there differs from what it would write:
//                              pixels for the PNGs (another zlib may pack them differently), bytes for the SVG
//
// `cmake --build BUILD --target icons` remakes packaging/icons/; the test icon_files checks it.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/font.h"
#include "presenters/icon.h"

namespace {

constexpr int png_sizes[] = {16, 32, 48, 64, 128, 256};  // the sizes desktops look for first
constexpr int svg_size = 256;                            // its nominal width and height

std::vector<uint8_t> drawn(int size) {
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    icon_draw(size, glyph, rgba.data());
    return rgba;
}

std::string png_path(const std::string& dir, int size) {
    const std::string n = std::to_string(size);
    return dir + "/hicolor/" + n + "x" + n + "/apps/vorlan.png";
}
std::string svg_path(const std::string& dir) { return dir + "/hicolor/scalable/apps/vorlan.svg"; }

png_image image_of(int size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(size);
    image.height = png_uint_32(size);
    image.format = PNG_FORMAT_RGBA;
    return image;
}

// One rect for each run of one colour along a row, stretched down over the rows
// below that have the same run; in the grid's own units (one cell = 1).
std::string svg_text() {
    const std::vector<uint8_t> cells = drawn(icon_cells);
    auto colour_at = [&](int x, int y) { return &cells[size_t(y * icon_cells + x) * 4]; };
    auto differs = [&](int x, int y, const uint8_t* colour) {
        return x < 0 || x >= icon_cells || std::memcmp(colour_at(x, y), colour, 4);
    };
    // Row y holds exactly the run x .. x + width - 1 of this colour.
    auto same_run = [&](int x, int y, int width, const uint8_t* colour) {
        for (int i = 0; i < width; ++i)
            if (differs(x + i, y, colour)) return false;
        return differs(x - 1, y, colour) && differs(x + width, y, colour);
    };
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- SPDX-License-Identifier: MIT -->\n"
        << "<!-- vorlan's icon, written by tools/icons.cpp from presenters/icon.cpp: the show's own v -->\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << svg_size << "\" height=\"" << svg_size
        << "\" viewBox=\"0 0 " << icon_cells << ' ' << icon_cells << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < icon_cells; ++y)
        for (int x = 0; x < icon_cells;) {
            const uint8_t* colour = colour_at(x, y);
            int width = 1;
            while (x + width < icon_cells && !std::memcmp(colour, colour_at(x + width, y), 4)) ++width;
            const bool continues_above = y > 0 && same_run(x, y - 1, width, colour);
            if (colour[3] != 0 && colour[3] != 0xFF) {
                std::fprintf(stderr, "vorlan_icons: a translucent cell at %d,%d: the SVG holds opaque cells only\n", x, y);
                std::exit(1);
            }
            if (colour[3] == 0xFF && !continues_above) {
                int height = 1;
                while (y + height < icon_cells && same_run(x, y + height, width, colour)) ++height;
                char hex[8];
                std::snprintf(hex, sizeof hex, "#%02X%02X%02X", colour[0], colour[1], colour[2]);
                svg << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << width << "\" height=\"" << height
                    << "\" fill=\"" << hex << "\"/>\n";
            }
            x += width;
        }
    svg << "</svg>\n";
    return svg.str();
}

bool write_all(const std::string& dir) {
    namespace fs = std::filesystem;
    for (int size : png_sizes) {
        const std::string path = png_path(dir, size);
        fs::create_directories(fs::path(path).parent_path());
        png_image image = image_of(size);
        const std::vector<uint8_t> rgba = drawn(size);
        if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
            std::fprintf(stderr, "vorlan_icons: cannot write %s: %s\n", path.c_str(), image.message);
            return false;
        }
        std::printf("wrote %s\n", path.c_str());
    }
    const std::string path = svg_path(dir);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << svg_text();
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool png_same(const std::string& path, int size) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    if (image.width != png_uint_32(size) || image.height != png_uint_32(size)) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
    return pixels == drawn(size);
}

int check_all(const std::string& dir) {
    std::vector<std::string> differ;
    for (int size : png_sizes)
        if (!png_same(png_path(dir, size), size)) differ.push_back(png_path(dir, size));
    std::ifstream svg(svg_path(dir), std::ios::binary);
    std::ostringstream committed;
    committed << svg.rdbuf();
    if (!svg.is_open() || committed.str() != svg_text()) differ.push_back(svg_path(dir));
    if (differ.empty()) {
        std::printf("vorlan_icons: the icons in %s are what the program draws\n", dir.c_str());
        return 0;
    }
    std::printf("vorlan_icons: these differ from what the program draws now (cmake --build BUILD --target icons remakes them):\n");
    for (const std::string& path : differ) std::printf("  %s\n", path.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--check")) return write_all(argv[1]) ? 0 : 1;
    if (argc == 3 && !std::strcmp(argv[1], "--check")) return check_all(argv[2]);
    std::fprintf(stderr, "usage: vorlan_icons DIR | vorlan_icons --check DIR\n");
    return 2;
}
