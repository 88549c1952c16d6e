// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "presenters/screenshot.h"
#include "presenters/snapshot.h"

namespace {

// Checks picture files by writing them to a temporary directory and reading them back, as raw
// bytes and through libpng. Each test that writes owns a Folder, whose directory lasts as long as
// the object. One test picture and one set of four colours serve as input throughout, so expected
// pixels can be computed from them. Screenshots are checked as enlarged RGB under names that avoid
// existing files, the snapshot as a 320 by 200 palette image.
struct Folder {
    std::string path;
    Folder() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/vorlan-screenshot-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    // Also runs when a failed ASSERT returns early from the test, so the directory goes with
    // whatever was written in it.
    ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture with every pixel value, in a pattern that shows a misplaced block.
std::vector<uint8_t> test_picture() {
    std::vector<uint8_t> pixels(screen_width * screen_height);
    // Values run in threes across and shift by one on each row: x 7, y 2 gives (2 + 2) % 4 = 0.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) pixels[y * screen_width + x] = static_cast<uint8_t>((x / 3 + y) % 4);
    return pixels;
}

// All four differ, so a wrong pixel value always shows up as a wrong colour.
constexpr Rgb colours[4] = {{0, 0, 0xAA}, {0x55, 0xFF, 0xFF}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0xFF}};

}  // namespace

TEST(Screenshot, NamesTellTheProgramTheSceneAndTheShowTime) {
    // The time goes in as timer clocks and comes out as seconds with three decimals; the scene is
    // padded to two digits.
    EXPECT_EQ(screenshot_name("vorlan", 8, 123456 * timer_hz / 1000), "vorlan-S08-123.456s.png");
    EXPECT_EQ(screenshot_name("vorlan-alt", 19, 0), "vorlan-alt-S19-0.000s.png");
}

TEST(Screenshot, IsThePictureAt4To3InExactBlocksAndNeverReplacesAFile) {
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::vector<uint8_t> pixels = test_picture();
    const std::string name = "vorlan-S03-1.000s.png";
    {
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // the screenshot is written.
        std::ofstream(folder.path + "/" + name) << "earlier";
    }
    std::string path, error;
    ASSERT_TRUE(screenshot_write(folder.path, name, pixels.data(), colours, &path, &error)) << error;
    EXPECT_EQ(path, folder.path + "/vorlan-S03-1.000s-2.png");
    EXPECT_EQ(read_bytes(folder.path + "/" + name), "earlier");
    std::string again;
    ASSERT_TRUE(screenshot_write(folder.path, name, pixels.data(), colours, &again, &error)) << error;
    EXPECT_EQ(again, folder.path + "/vorlan-S03-1.000s-3.png");
    EXPECT_EQ(read_bytes(path), read_bytes(again));

    png_image image{};
    // libpng's simplified reader needs a zeroed structure with its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 1600u);
    EXPECT_EQ(image.height, 1200u);
    // Asks for three bytes per pixel, and must come before PNG_IMAGE_SIZE, which computes the
    // buffer size from the format.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    int wrong = 0;
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x) {
            // Each source pixel is a block 5 wide and 6 tall: output x 7, y 13 comes from source x
            // 1, y 2.
            const Rgb& c = colours[pixels[(y / 6) * screen_width + x / 5]];
            const uint8_t* got = &rgb[(y * 1600 + x) * 3];
            wrong += got[0] != c.r || got[1] != c.g || got[2] != c.b;
        }
    EXPECT_EQ(wrong, 0);

    // Nothing left behind under a temporary name.
    int files = 0;
    for (const std::string& n : {name, std::string("vorlan-S03-1.000s-2.png"), std::string("vorlan-S03-1.000s-3.png")}) {
        struct stat info {};
        files += ::stat((folder.path + "/" + n).c_str(), &info) == 0;
    }
    EXPECT_EQ(files, 3);
    // ls -A also lists hidden names, so a total of three, with the three known files present,
    // leaves room for no other.
    EXPECT_EQ(std::system(("test $(ls -A '" + folder.path + "' | wc -l) = 3").c_str()), 0);
}

TEST(Screenshot, AFolderThatCannotBeMadeIsReportedInOneLine) {
    Folder folder;
    std::ofstream(folder.path + "/file") << "not a folder";
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // the user's permissions.
    const std::string under_a_file = folder.path + "/file/shots";
    const std::vector<uint8_t> pixels = test_picture();
    std::string path, error;
    EXPECT_FALSE(screenshot_write(under_a_file, "a.png", pixels.data(), colours, &path, &error));
    EXPECT_NE(error.find(under_a_file + "/a.png"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST(Screenshot, AMissingFolderIsMade) {
    Folder folder;
    const std::vector<uint8_t> pixels = test_picture();
    std::string path, error;
    ASSERT_TRUE(screenshot_write(folder.path + "/shots", "a.png", pixels.data(), colours, &path, &error)) << error;
    EXPECT_EQ(path, folder.path + "/shots/a.png");
}

TEST(Snapshot, KeepsItsPixelValuesAndSaysTheirAspectIs5To6) {
    Folder folder;
    const std::vector<uint8_t> pixels = test_picture();
    const std::string path = folder.path + "/S3.png";
    std::string error;
    ASSERT_TRUE(write_indexed_png(path, pixels.data(), colours, &error)) << error;
    const std::string bytes = read_bytes(path);
    // pHYs: 6 pixels per unit across, 5 down, unit unknown: each pixel 5 wide to 6 tall.
    const std::string phys("pHYs\0\0\0\6\0\0\0\5\0", 13);
    // The chunk data contains zero bytes, so the search string has an explicit length: 4 for the
    // name, 4 for each count and 1 for the unit, 13 in all.
    EXPECT_NE(bytes.find(phys), std::string::npos);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    // The colour map flag tells that the file stores palette indexes and not RGB.
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP);
    // png_image_finish_read would release the reader, but only the header is read here, so it must
    // be freed by hand.
    png_image_free(&image);
}
