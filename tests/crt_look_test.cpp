// SPDX-License-Identifier: MIT
// The tube (--look crt, crt-curved) on the CPU: as bright as the flat picture,
// every pixel of the picture inside its face, the border colour around it and
// dark beyond, no beat between the lines at the usual window sizes, the same
// on every thread; and the page's shader text is the reference's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "devices/screen.h"
#include "presenters/crt_look.h"
#include "state/constants.h"
#include "show/run.h"

namespace {

struct Face {
    int w, h;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
};

Face through_tube(const uint8_t* pixels, const Rgb colours[4], bool curved, int w, int h) {
    Face face{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    crt_look_face(pixels, colours, curved, w, h, face.rgb.data(), w);
    return face;
}

int channel(uint32_t rgb, int c) { return (rgb >> (16 - 8 * c)) & 255; }
double level(uint32_t rgb) { return (channel(rgb, 0) + channel(rgb, 1) + channel(rgb, 2)) / 3.0; }
double level(const Rgb& c) { return (c.r + c.g + c.b) / 3.0; }

// The window sizes people use, and the 4:3 face each one shows.
struct WindowSize {
    int w, h, face_w, face_h;
};
constexpr WindowSize window_sizes[] = {{640, 480, 640, 480}, {1024, 768, 1024, 768}, {1280, 960, 1280, 960}, {1920, 1080, 1440, 1080}};

std::vector<uint8_t> flat_picture(uint8_t value) { return std::vector<uint8_t>(screen_width * screen_height, value); }

}  // namespace

// A flat colour through the tube is as bright, on average over the picture's
// part of the face (the middle 90 % each way), as the colour itself.
TEST(CrtLook, FlatColoursKeepTheirBrightness) {
    struct Case {
        const char* name;
        Rgb colour;
    };
    const Case cases[] = {{"grey", {170, 170, 170}},    {"blue", {0, 0, 170}},         {"dark grey", {85, 85, 85}},
                          {"cyan", {85, 255, 255}},    {"magenta", {255, 85, 255}},    {"white", {255, 255, 255}},
                          {"brown", {170, 85, 0}},      {"yellow", {255, 255, 85}}};
    const std::vector<uint8_t> pixels = flat_picture(1);
    for (const Case& c : cases)
        for (bool curved : {false, true}) {
            const Rgb colours[4] = {c.colour, c.colour, c.colour, c.colour};
            const Face face = through_tube(pixels.data(), colours, curved, 1280, 960);
            double sum[3] = {0, 0, 0};
            int count = 0;
            for (int y = 96; y < 864; ++y)  // inside the picture, clear of the corners
                for (int x = 128; x < 1152; ++x, ++count)
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += channel(face.at(x, y), ch);
            const int wanted[3] = {c.colour.r, c.colour.g, c.colour.b};
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(sum[ch] / count, wanted[ch], 0.10 * wanted[ch] + 0.5)
                    << c.name << (curved ? " curved" : "") << ", channel " << ch;
        }
}

// Even white keeps the lines and the mask (it is not lifted flat to 255), and
// a bright colour's lines are brighter than its own level: the gaps' light is
// given back, not lost.
TEST(CrtLook, WhiteKeepsItsPatternAndLinesShineAboveTheirLevel) {
    const std::vector<uint8_t> pixels = flat_picture(1);
    for (const Rgb colour : {Rgb{255, 255, 255}, Rgb{170, 170, 170}, Rgb{85, 85, 85}}) {
        const Rgb colours[4] = {colour, colour, colour, colour};
        const Face face = through_tube(pixels.data(), colours, false, 1280, 960);
        int darkest = 255, brightest = 0;
        for (int y = 400; y < 440; ++y)
            for (int x = 600; x < 640; ++x) {
                darkest = std::min(darkest, channel(face.at(x, y), 1));
                brightest = std::max(brightest, channel(face.at(x, y), 1));
            }
        EXPECT_LT(darkest, colour.g * 0.95) << "level " << int{colour.g};
        EXPECT_GE(brightest, std::min(250.0, colour.g * 1.2)) << "level " << int{colour.g};
    }
}

// Light per CGA line of a flat colour, at each window size: every line's light
// (its window rows, each weighted by how much of it lies in the line) within
// ±5 % of the mean, so no beat runs down the picture; at sizes with room for it
// (four window rows a line or more) the gap between a dark colour's lines is
// clearly darker.
TEST(CrtLook, NoBeatFromLineToLine) {
    const std::vector<uint8_t> pixels = flat_picture(1);
    for (const Rgb grey : {Rgb{170, 170, 170}, Rgb{85, 85, 85}})
    for (const WindowSize& size : window_sizes) {
        const Rgb colours[4] = {grey, grey, grey, grey};
        const Face face = through_tube(pixels.data(), colours, false, size.face_w, size.face_h);
        std::vector<double> row(face.h);
        for (int y = 0; y < face.h; ++y) {
            double sum = 0;
            for (int x = face.w / 2 - 60; x < face.w / 2 + 60; ++x) sum += level(face.at(x, y));
            row[y] = sum / 120;
        }
        // The picture's lines: 90 % of the face's height, centred.
        const double top = face.h * 0.05, pitch = face.h * 0.9 / 200;
        std::vector<double> lines;
        for (int line = 2; line < 198; ++line) {  // clear of the face's top and bottom edge
            const double a = top + line * pitch, b = a + pitch;
            double light = 0;
            for (int y = static_cast<int>(a); y < static_cast<int>(std::ceil(b)); ++y)
                light += row[y] * (std::min(b, y + 1.0) - std::max(a, static_cast<double>(y)));
            lines.push_back(light / pitch);
        }
        double mean = 0;
        for (double l : lines) mean += l / lines.size();
        const auto [lo, hi] = std::minmax_element(lines.begin(), lines.end());
        EXPECT_GT(*lo, mean * 0.95) << size.w << "x" << size.h << ", level " << int{grey.g};
        EXPECT_LT(*hi, mean * 1.05) << size.w << "x" << size.h << ", level " << int{grey.g};
        if (pitch >= 4 && grey.g < 128) {  // a bright beam fills its gaps: the dark levels show them most
            const auto [dark, bright] = std::minmax_element(row.begin() + face.h / 2, row.begin() + face.h / 2 + 10);
            EXPECT_LT(*dark, *bright * 0.7) << size.w << "x" << size.h << ": the gaps between lines show";
        }
    }
}

// The picture's four corner pixels, alone and white, show at full light in the
// matching corner of the face in crt and crt-curved, at every window size: the
// rounded corners take nothing of the picture. Around the picture the face
// shows the border colour, and beyond the face's rounded corner the dark case.
TEST(CrtLook, WholePictureInsideTheFaceWithItsBorder) {
    std::vector<uint8_t> pixels = flat_picture(0);
    for (int y : {0, screen_height - 1})
        for (int x : {0, screen_width - 1}) pixels[y * screen_width + x] = 1;
    const Rgb colours[4] = {{0, 0, 170}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    for (const WindowSize& size : window_sizes)
        for (bool curved : {false, true}) {
            const Face face = through_tube(pixels.data(), colours, curved, size.face_w, size.face_h);
            const std::string what = std::to_string(size.w) + "x" + std::to_string(size.h) + (curved ? " curved" : "");
            int brightest[2][2] = {};  // by quadrant: the most red seen (the border is blue only)
            for (int y = 0; y < face.h; ++y)
                for (int x = 0; x < face.w; ++x) {
                    int& b = brightest[y * 2 / face.h][x * 2 / face.w];
                    b = std::max(b, channel(face.at(x, y), 0));
                }
            for (int qy = 0; qy < 2; ++qy)
                for (int qx = 0; qx < 2; ++qx) EXPECT_GE(brightest[qy][qx], 200) << what << ", corner " << qx << qy;
            // Half way between the face's edge and the picture's, on the middle
            // row: the border's blue; the face's very corner: black.
            const uint32_t border = face.at(static_cast<int>(face.w * 0.025), face.h / 2);
            EXPECT_EQ(channel(border, 0), 0) << what;
            EXPECT_GT(channel(border, 2), 100) << what;
            EXPECT_EQ(face.at(0, 0), 0u) << what;
            EXPECT_EQ(face.at(face.w - 1, face.h - 1), 0u) << what;
        }
}

// The shadow mask: along a line of white, each primary has its own dots (a
// column where it leads the other two) every third window pixel, and the
// neighbouring triads sit in staggered rows.
TEST(CrtLook, ShadowMaskOfStaggeredTriads) {
    const std::vector<uint8_t> pixels = flat_picture(1);
    const Rgb white{170, 170, 170};  // below white, where the pattern is deepest
    const Rgb colours[4] = {white, white, white, white};
    const Face face = through_tube(pixels.data(), colours, false, 1280, 960);
    const int y = 481;
    for (int x = 600; x < 612; ++x) {
        const uint32_t rgb = face.at(x, y);
        const int own = x % 3;
        for (int other = 0; other < 3; ++other)
            if (other != own) EXPECT_GT(channel(rgb, own), channel(rgb, other)) << "column " << x;
    }
    // Triads 3 pixels wide: the one beside is dimmer on this row and brighter on the next.
    EXPECT_NE(level(face.at(600, y)) > level(face.at(603, y)), level(face.at(600, y + 1)) > level(face.at(603, y + 1)));
}

TEST(CrtLook, BlackStaysBlack) {
    const std::vector<uint8_t> pixels = flat_picture(0);
    const Rgb colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    for (bool curved : {false, true}) {
        const Face face = through_tube(pixels.data(), colours, curved, 640, 480);
        for (uint32_t rgb : face.rgb) ASSERT_EQ(rgb, 0u);
    }
}

TEST(CrtLook, CurvedFaceBendsThePictureAndKeepsItsMiddle) {
    std::vector<uint8_t> pixels = flat_picture(0);
    for (int y = 0; y < screen_height; ++y) pixels[y * screen_width] = 1;  // the left column lit
    const Rgb colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
    const Face flat = through_tube(pixels.data(), colours, false, 1280, 960);
    const Face curved = through_tube(pixels.data(), colours, true, 1280, 960);
    auto leftmost_lit = [](const Face& f, int y) {
        for (int x = 0; x < f.w / 2; ++x)
            if (level(f.at(x, y)) > 40) return x;
        return -1;
    };
    // Flat, the column is straight; curved, it bows in towards the corners.
    EXPECT_EQ(leftmost_lit(flat, 120), leftmost_lit(flat, 480));
    EXPECT_GT(leftmost_lit(curved, 120), leftmost_lit(curved, 480));
    const Face flat_middle = through_tube(flat_picture(1).data(), colours, false, 1280, 960);
    const Face curved_middle = through_tube(flat_picture(1).data(), colours, true, 1280, 960);
    EXPECT_EQ(flat_middle.at(640, 480), curved_middle.at(640, 480));
}

TEST(CrtLook, WorkersOnThreadsDrawTheSamePicture) {
    static uint8_t pixels[screen_width * screen_height];
    for (int i = 0; i < screen_width * screen_height; ++i) pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) % 4);
    const Rgb colours[4] = {{0, 0, 170}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};
    std::vector<std::vector<uint32_t>> pictures(3, std::vector<uint32_t>(crt_out_width * crt_out_height));
    std::vector<std::thread> threads;
    for (auto& p : pictures) threads.emplace_back([&p, &colours] { crt_look_draw(pixels, colours, false, p.data(), crt_out_width); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(pictures[0], pictures[1]);
    EXPECT_EQ(pictures[0], pictures[2]);
}

// Every scene's end picture through the tube at 1280 x 960: its mean level where
// the face shows the picture (not the overscan: inside the middle 90 % each way,
// bent outwards by 1 + 0.045 |n|^2 in crt-curved) within 10 % of the sharp
// picture's (the same picture, each pixel a block). Prints the figures.
TEST(CrtLook, EveryScenesEndPictureAsBrightAsSharp) {
    Show* show = show_create(vorlan_constants, MachineOptions{});
    ASSERT_NE(show, nullptr);
    std::vector<uint8_t> kept(screen_width * screen_height);
    Rgb kept_colours[4] = {};
    int kept_scene = -1;
    auto compare = [&](int scene) {
        double sharp = 0;
        for (uint8_t p : kept) sharp += level(kept_colours[p & 3]) / kept.size();
        double tube[2] = {0, 0};
        for (bool curved : {false, true}) {
            const Face face = through_tube(kept.data(), kept_colours, curved, 1280, 960);
            double sum = 0;
            int count = 0;
            for (int y = 0; y < face.h; ++y)
                for (int x = 0; x < face.w; ++x) {
                    const double nx = (x + 0.5) / face.w * 2 - 1, ny = (y + 0.5) / face.h * 2 - 1;
                    const double bend = curved ? 1 + 0.045 * (nx * nx + ny * ny) : 1;
                    if (std::abs(nx * bend) >= 0.9 || std::abs(ny * bend) >= 0.9) continue;
                    sum += level(face.at(x, y));
                    ++count;
                }
            tube[curved] = sum / count;
        }
        std::printf("S%-2d end picture: sharp %6.1f, crt %6.1f (%+5.1f %%), crt-curved %6.1f (%+5.1f %%)\n", scene, sharp,
                    tube[0], sharp > 0 ? 100 * (tube[0] / sharp - 1) : 0.0, tube[1], sharp > 0 ? 100 * (tube[1] / sharp - 1) : 0.0);
        for (double t : tube) EXPECT_NEAR(t, sharp, 0.10 * sharp + 0.5) << "S" << scene;
    };
    while (const Frame* frame = show_next_frame(show)) {
        if (kept_scene >= 0 && frame->scene != kept_scene) compare(kept_scene);
        std::copy(frame->pixels, frame->pixels + kept.size(), kept.begin());
        std::copy(frame->colours, frame->colours + 4, kept_colours);
        kept_scene = frame->scene;
        if (frame->last) break;
    }
    compare(kept_scene);
    show_destroy(show);
}

// ---- the tube's exact bytes ----
// The tube's output is the recordings' picture and the reference the window's
// and the page's shaders are held to, so every byte of it stays as it is however
// the drawing is sped up. These digests (FNV-1a 64 of the output words, row
// after row) are those of the formula evaluated pixel by pixel, in order, as it
// was first written: the pictures below cover the four palettes, all sixteen
// border colours, text, random pixels and the show's own pictures, straight
// and curved, at the recordings' face and at the windows' sizes (odd ones too).

namespace {

uint64_t face_digest(const Face& face, uint64_t hash = 14695981039346656037ull) {
    for (uint32_t word : face.rgb) hash = (hash ^ word) * 1099511628211ull;
    return hash;
}

struct Picture {
    std::vector<uint8_t> pixels;
    Rgb colours[4];
};

uint32_t next_random(uint32_t& state) { return state = state * 1664525u + 1013904223u; }

// The colours a program sets with COLOR background, palette.
void colours_of(int background, int palette, Rgb out[4]) {
    Screen screen;
    screen_reset(screen);
    screen_select_graphics(screen);
    screen_set_colors(screen, background, palette);
    displayed_colours(screen, out);
}

// Random values 0..3 everywhere: every pair of neighbours, in every colour.
Picture random_picture(uint32_t seed, int background, int palette) {
    Picture p{std::vector<uint8_t>(screen_width * screen_height), {}};
    for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(next_random(seed) >> 30);
    colours_of(background, palette, p.colours);
    return p;
}

// Lines of the font's text (pixel value 3) over stripes of values 1 and 2, as the text scenes draw.
Picture text_picture(int background, int palette) {
    Screen screen;
    screen_reset(screen);
    screen_select_graphics(screen);
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if ((y / 16) % 3 == 2) screen.pixels[y][x] = static_cast<uint8_t>(1 + (x / 7 + y) % 2);
    const char* words = "VORLAN  The quick brown fox 0123456789 !?*+-=/";
    for (int row = 1; row <= text_rows; row += 2) {
        screen.cursor_row = row;
        screen.cursor_column = 1;
        for (int column = 0; column < text_columns; ++column)
            screen_draw_character(screen, static_cast<uint8_t>(words[(row * 7 + column) % 46]));
    }
    Picture p{std::vector<uint8_t>(&screen.pixels[0][0], &screen.pixels[0][0] + screen_width * screen_height), {}};
    colours_of(background, palette, p.colours);
    return p;
}

// Value 0 with the picture's outermost rows and columns lit in turn by 1, 2, 3
// and a few lone pixels: where the picture meets its border.
Picture edge_picture(int background, int palette) {
    Picture p{std::vector<uint8_t>(screen_width * screen_height, 0), {}};
    for (int x = 0; x < screen_width; ++x) {
        p.pixels[x] = static_cast<uint8_t>(1 + x % 3);
        p.pixels[(screen_height - 1) * screen_width + x] = static_cast<uint8_t>(1 + (x + 1) % 3);
    }
    for (int y = 0; y < screen_height; ++y) {
        p.pixels[y * screen_width] = static_cast<uint8_t>(1 + (y + 2) % 3);
        p.pixels[y * screen_width + screen_width - 1] = static_cast<uint8_t>(1 + y % 3);
    }
    for (int i = 1; i < 40; ++i) p.pixels[(i * 5) * screen_width + i * 8] = static_cast<uint8_t>(i % 4);
    colours_of(background, palette, p.colours);
    return p;
}

// The sets of pictures: the palettes in both intensities; every border colour.
std::vector<Picture> palette_pictures() {
    std::vector<Picture> set;
    for (int bright : {0, 8})
        for (int palette : {0, 1}) {
            set.push_back(random_picture(static_cast<uint32_t>(17 + bright + palette), 1 + bright, palette));
            set.push_back(text_picture(bright, palette));
        }
    return set;
}
std::vector<Picture> border_pictures() {
    std::vector<Picture> set;
    for (int background = 0; background < 16; ++background) set.push_back(edge_picture(background, background % 2));
    return set;
}

struct DigestCase {
    const char* set;
    int w, h;
    bool curved;
    uint64_t digest;
};

}  // namespace

TEST(CrtLook, SameBytesAsTheFormulaPixelByPixel) {
    const std::vector<Picture> palettes = palette_pictures(), borders = border_pictures();
    const std::vector<Picture> random_one = {random_picture(5, 1, 1)};
    const DigestCase cases[] = {
        {"palettes", 1600, 1200, false, 0x89cbbf5210110ccdull},
        {"palettes", 1600, 1200, true, 0x232303d14ff8b1acull},
        {"palettes", 640, 480, false, 0xf6d0d9d71d4f2207ull},
        {"palettes", 640, 480, true, 0x875537dca969e400ull},
        {"palettes", 1000, 750, false, 0xcdfec669e4c847f4ull},
        {"palettes", 1000, 750, true, 0xc8bf8536e202cd43ull},
        {"palettes", 1280, 960, false, 0x71421f3ad81d3d2cull},
        {"palettes", 1280, 960, true, 0xf530c32bff37cd2bull},
        {"palettes", 1920, 1080, false, 0x452a768184c22badull},
        {"palettes", 1920, 1080, true, 0x463d1c7a87818baeull},
        {"palettes", 1001, 751, false, 0x414c4eb65676c281ull},
        {"palettes", 1001, 751, true, 0xf7aec0bfefe4776full},
        {"palettes", 1440, 1080, false, 0xc75147c00c8a3d46ull},
        {"palettes", 1440, 1080, true, 0x281fcc54e82c1a24ull},
        {"borders", 1600, 1200, false, 0xa1d409e87289510dull},
        {"borders", 1600, 1200, true, 0xd99edab1f2ff2c55ull},
        {"borders", 640, 480, false, 0x941d919d45ddcd5dull},
        {"borders", 640, 480, true, 0x3a3c4b3ab1f05cfdull},
        {"borders", 1000, 750, false, 0x7c8474ce90c69a25ull},
        {"borders", 1000, 750, true, 0xaaedf5f3eab656c5ull},
        {"borders", 1280, 960, false, 0x84b3ed541f1b739dull},
        {"borders", 1280, 960, true, 0xeb8bf43dd4f9d7bdull},
        {"borders", 1920, 1080, false, 0x4b77c33243923d5dull},
        {"borders", 1920, 1080, true, 0x4a057d9f0b2b197dull},
        {"borders", 1001, 751, false, 0xf50542787e9d23bdull},
        {"borders", 1001, 751, true, 0xc0ad1a8f9aba2d4dull},
        {"borders", 1440, 1080, false, 0x9289d2fffca06bedull},
        {"borders", 1440, 1080, true, 0xc44b5eaa9d0a9aa5ull},
        {"random", 1600, 1200, false, 0x98b9db2b6cfad07full},
        {"random", 1600, 1200, true, 0x17917e20210b2bccull},
        {"random", 320, 200, false, 0x28eb32d9cf555ea1ull},
        {"random", 320, 200, true, 0xf5d16de045ed50a1ull},
        {"random", 7, 5, false, 0x19df1473c4065ca4ull},
        {"random", 7, 5, true, 0xd898741508d320a4ull},
        {"random", 1, 1, false, 0x49b4194d8c384433ull},
        {"random", 1, 1, true, 0x49b4194d8c384433ull},
        {"random", 3, 600, false, 0x99d965ce427bbcd5ull},
        {"random", 3, 600, true, 0xf7550a0a34b085d4ull},
        {"random", 1200, 2, false, 0xbfdd0fe6c953e126ull},
        {"random", 1200, 2, true, 0xfadb9e896e03f726ull},
    };
    for (const DigestCase& c : cases) {
        const std::string set = c.set;
        const std::vector<Picture>& pictures = set == "palettes" ? palettes : set == "borders" ? borders : random_one;
        uint64_t digest = 14695981039346656037ull;
        for (const Picture& p : pictures)
            digest = face_digest(through_tube(p.pixels.data(), p.colours, c.curved, c.w, c.h), digest);
        EXPECT_EQ(digest, c.digest) << c.set << " at " << c.w << "x" << c.h << (c.curved ? " curved" : "") << ": "
                                    << std::hex << digest;
    }
}

// Drawn into a wider buffer (rows `stride` words apart), the face's rows are
// the same and the words between them are left as they were.
TEST(CrtLook, RowsApartLeaveTheRestAlone) {
    const Picture p = random_picture(9, 3, 0);
    struct Case {
        int w, h, stride;
        bool curved;
    };
    for (const Case& c : {Case{640, 480, 641, false}, Case{640, 480, 700, true}, Case{1001, 751, 1024, false},
                          Case{1001, 751, 1003, true}}) {
        const Face alone = through_tube(p.pixels.data(), p.colours, c.curved, c.w, c.h);
        constexpr uint32_t untouched = 0xdeadbeefu;
        std::vector<uint32_t> wide(static_cast<size_t>(c.stride) * c.h + 7, untouched);
        crt_look_face(p.pixels.data(), p.colours, c.curved, c.w, c.h, wide.data(), c.stride);
        int wrong = 0, spoilt = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.stride; ++x) {
                const uint32_t word = wide[static_cast<size_t>(y) * c.stride + x];
                if (x < c.w) wrong += word != alone.at(x, y);
                else spoilt += word != untouched;
            }
        for (size_t i = static_cast<size_t>(c.stride) * c.h; i < wide.size(); ++i) spoilt += wide[i] != untouched;
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " stride " << c.stride << (c.curved ? " curved" : "");
        EXPECT_EQ(spoilt, 0) << c.w << "x" << c.h << " stride " << c.stride << (c.curved ? " curved" : "");
    }
}

// Faces of several sizes, straight and curved, drawn in turn on four threads at
// once: each the same as when it is drawn alone.
TEST(CrtLook, FacesOfSeveralSizesAtOnce) {
    const Picture p = text_picture(1, 1);
    struct Size {
        int w, h;
        bool curved;
    };
    const Size sizes[] = {{640, 480, false}, {640, 480, true}, {1001, 751, true}, {320, 240, false}, {1280, 960, true}};
    std::vector<Face> alone;
    for (const Size& s : sizes) alone.push_back(through_tube(p.pixels.data(), p.colours, s.curved, s.w, s.h));
    int wrong[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (size_t i = 0; i < std::size(sizes); ++i) {
                    const size_t at = (i + static_cast<size_t>(t)) % std::size(sizes);
                    const Size& s = sizes[at];
                    wrong[t] += through_tube(p.pixels.data(), p.colours, s.curved, s.w, s.h).rgb != alone[at].rgb;
                }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

// The show's own pictures, as recorded (the recordings' face, straight and
// curved): each scene's 50th frame and its last.
TEST(CrtLook, ShowsPicturesKeepTheirBytes) {
    struct SceneDigest {
        int scene;
        uint64_t digest;
    };
    const SceneDigest wanted[] = {
        {0, 0x34646836147de043ull}, {1, 0xa7f3b0b511dd30fdull}, {2, 0xb84b0f0846fc5fdfull},
        {3, 0xdfeb5b7028bb30fdull}, {4, 0xef12492cc06847afull}, {5, 0xb3f5c9efdcb36a26ull},
        {6, 0x305bb032a3f48072ull}, {7, 0x8314eccd7a8d9d2dull}, {8, 0x60cd9e7548e05675ull},
        {9, 0x5d00dac724766ffcull}, {10, 0xa056091e1f526ae1ull}, {11, 0x3198dbabbeff8fedull},
        {12, 0xaf3cf37f90d74071ull}, {13, 0x7449f1ffd677ddabull}, {14, 0x579fd332a91a8daeull},
        {15, 0x62793de9b895bd2dull}, {16, 0xca4358b56de8db7aull}, {17, 0x239b82153605832dull},
        {19, 0x1a272f8bdd5c8e25ull},
    };  // no frame of the run is handed over while S18 runs
    Show* show = show_create(vorlan_constants, MachineOptions{});
    ASSERT_NE(show, nullptr);
    std::vector<uint8_t> end(screen_width * screen_height);
    Rgb end_colours[4] = {};
    int scene = -1, frames_in_scene = 0;
    size_t seen = 0;
    uint64_t digest = 0;
    auto through_both = [&digest](const uint8_t* pixels, const Rgb colours[4]) {
        for (bool curved : {false, true})
            digest = face_digest(through_tube(pixels, colours, curved, crt_out_width, crt_out_height), digest);
    };
    auto scene_ends = [&] {
        through_both(end.data(), end_colours);
        ASSERT_LT(seen, std::size(wanted)) << "S" << scene;
        EXPECT_EQ(scene, wanted[seen].scene);
        EXPECT_EQ(digest, wanted[seen].digest) << "S" << scene << ": " << std::hex << digest;
        ++seen;
    };
    while (const Frame* frame = show_next_frame(show)) {
        if (frame->scene != scene) {
            if (scene >= 0) scene_ends();
            scene = frame->scene;
            frames_in_scene = 0;
            digest = 14695981039346656037ull;
        }
        if (++frames_in_scene == 50) through_both(frame->pixels, frame->colours);
        std::copy(frame->pixels, frame->pixels + end.size(), end.begin());
        std::copy(frame->colours, frame->colours + 4, end_colours);
        if (frame->last) break;
    }
    scene_ends();
    EXPECT_EQ(seen, std::size(wanted));
    show_destroy(show);
}

TEST(CrtLook, LookNames) {
    EXPECT_EQ(look_named("crt"), Look::crt);
    EXPECT_EQ(look_named("crt-curved"), Look::crt_curved);
    EXPECT_EQ(look_named("sharp"), Look::sharp);
    EXPECT_EQ(look_named("crtt"), Look::sharp);
}
