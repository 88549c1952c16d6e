// SPDX-License-Identifier: MIT
// The recorder: a few hand-made frames into each kind of file, read back with
// libavformat; and what a bad target or an interrupted recording leaves behind.
#if VORLAN_HAS_MEDIA
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "devices/speaker.h"
#include "program_runner.h"
#include "presenters/output_file.h"
#include "presenters/recorder/recorder.h"
#include "units/frame.h"

namespace {

// A special file at `path`, in the test's own folder: a character device (as
// root may make one), else a socket, which anyone can.
void make_special_file(const std::filesystem::path& path) {
    // Making a device node needs privilege, so for an ordinary user this call fails and control
    // goes on to the socket.
    if (mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0) return;
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    // The address is zeroed and the copy stops one byte short of the array, so the name stays
    // terminated.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener >= 0) {
        // Binding is what creates the socket's file. It stays on disk after the descriptor is
        // closed, so nothing has to keep listening while the program under test looks at it.
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        close(listener);
    }
}

namespace fs = std::filesystem;

constexpr int frame_count = 8;
// Indexed by pixel value 0 to 3. The same table goes into each frame and is what the lossless
// read-back is compared with, so changing an entry changes both sides together.
constexpr Rgb palette[4] = {{0, 0, 0}, {85, 255, 255}, {255, 85, 255}, {255, 255, 255}};

// A scratch folder that lives as long as the object. Its name holds the process id, so test
// processes running side by side do not meet, but two Folder objects in one process would share a
// path and the second would empty the first. Keep one alive at a time, as the loops below do by
// declaring it inside the body.
struct Folder {
    fs::path path;
    Folder() : path(fs::temp_directory_path() / ("vorlan-recorder-" + std::to_string(getpid()))) {
        // A process with the same id may have died before its destructor ran, so anything found
        // under the name is cleared first.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    // Directory order is unspecified. Callers compare against a single name or only count, and a
    // test expecting several names would have to sort them.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path)) found.push_back(entry.path().filename().string());
        return found;
    }
};

// Frame n: the left half white, the right half black, and a value-n pixel at
// (n, n); frames 4 and 5 are the same picture (a repeat).
void deliver_frames(int count) {
    // One buffer serves all frames and is rewritten for each, so a mark from the frame before
    // never survives into the next.
    static uint8_t pixels[screen_width * screen_height];
    static int16_t audio[max_audio_per_frame];
    for (int n = 0; n < count; ++n) {
        // Frame 5 draws picture 4 again, byte for byte. Other neighbours differ by their mark:
        // picture 2 has value 2 at (2, 2), while picture 3 puts value 3 on white and so shows no
        // mark at all.
        const int picture = n == 5 ? 4 : n;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) pixels[y * screen_width + x] = x < screen_width / 2 ? 3 : 0;
        // The mark sits on the diagonal, so count must not exceed screen_height or the index would
        // leave the buffer.
        pixels[picture * screen_width + picture] = static_cast<uint8_t>(picture % 4);
        // With these two pixels the very first picture holds all four palette values, which the
        // lossless probes rely on.
        pixels[100 * screen_width + 200] = 1;
        pixels[100 * screen_width + 201] = 2;
        Frame frame{};
        frame.number = n;
        // Frames join without a gap: each end is the next one's start, counted from clock 0.
        frame.start = n * frame_clocks;
        frame.end = frame.start + frame_clocks;
        frame.pixels = pixels;
        std::memcpy(frame.colours, palette, sizeof palette);
        // The count is the difference of two absolute sample positions, so the counts of
        // successive frames add up exactly to the position at the end. Rounding a per-frame length
        // instead would drift.
        frame.audio_samples =
            static_cast<int>(speaker_first_sample_at(frame.end) - speaker_first_sample_at(frame.start));
        // A square wave that flips every 40 samples: 0 to 39 are -8000, 40 to 79 are 8000, and so
        // on, starting afresh in each frame.
        for (int i = 0; i < frame.audio_samples; ++i) audio[i] = static_cast<int16_t>((i / 40 % 2) ? 8000 : -8000);
        frame.audio = audio;
        // The progress lines print this number, as in "(S3, ".
        frame.scene = 3;
        frame.last = n == count - 1;
        EXPECT_TRUE(recorder_frame(frame));
    }
}

// A recording as the outputs make one: into a file of the set, kept by its commit.
bool recording_open(OutputFile& out, const std::string& path, InputClocks expected_length, std::string* error) {
    // The steps run in order and stop at the first failure. The recorder gets both names: the path
    // the user asked for, and out.part, the file it really writes until the commit.
    OutputTarget target{};
    if (!output_target_check("--record", path, false, &target, error) || !output_file_make(out, target, -1, error))
        return false;
    if (recorder_open(RecorderOptions{path, out.part, expected_length, Look::sharp, 0, "vorlan"}, error)) return true;
    // Once the part file has been made, a recorder that will not open must not leave it behind.
    // The discard reports into its own string, so the caller still sees why the opening failed.
    std::string left;
    output_file_discard(out, &left);
    return false;
}

bool recording_keep(OutputFile& out, std::string* error) {
    OutputFile* files[] = {&out};
    // The order matters: the recorder completes its file, then the output file is finished, and
    // only then does the commit give it the final name. A failure at any step skips the rest and
    // discards the part, so the target never receives a half-made recording.
    if (!recorder_finish(true, error) || !output_file_finish(out, error) || !output_files_commit(files, 1, error)) {
        std::string left;
        output_file_discard(out, &left);
        return false;
    }
    // Said only after the commit, when the file is in place under the name being announced.
    recorder_say_wrote();
    return true;
}

bool record(const std::string& path, int frames, std::string* error) {
    OutputFile out;
    // The expected length is exactly what deliver_frames will supply, so progress ends at 100 %.
    if (!recording_open(out, path, frames * frame_clocks, error)) return false;
    deliver_frames(frames);
    return recording_keep(out, error);
}

// A file that cannot be opened reads as an empty string, so callers first make sure that it was
// written.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The defaults are what a test sees when the file cannot be opened: no codec, no size and no
// pictures, so the comparisons fail instead of passing by chance.
struct Readback {
    AVCodecID video_codec = AV_CODEC_ID_NONE, audio_codec = AV_CODEC_ID_NONE;
    int width = 0, height = 0, sample_rate = 0, channels = 0;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;
    AVRational sample_aspect{0, 1};  // of a pixel of the file
    std::vector<double> video_starts;  // seconds
    int video_packets = 0;
    double video_end = 0, audio_end = 0;  // seconds
    std::vector<uint8_t> first_picture;   // plane 0 of the first picture (a palette's: as bgr0), rows packed
    int first_picture_stride = 0;         // bytes per row of first_picture
};

// Timestamps count in the stream's own unit. With a time base of 1/1000, a packet at 50 lasting 17
// ends at 0.067 seconds.
double end_of(const AVPacket* packet, AVRational time_base) {
    return static_cast<double>(packet->pts + packet->duration) * av_q2d(time_base);
}

// Walks all packets once for timing and counts, but decodes only until the first picture is out.
// The result is plain data, so the libavformat objects can be freed before returning.
Readback read_back(const std::string& path) {
    Readback back;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) return back;
    avformat_find_stream_info(input, nullptr);
    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (video >= 0) {
        const AVCodecParameters* p = input->streams[video]->codecpar;
        back.video_codec = p->codec_id;
        back.width = p->width;
        back.height = p->height;
        back.pixel_format = static_cast<AVPixelFormat>(p->format);
        back.sample_aspect = av_guess_sample_aspect_ratio(input, input->streams[video], nullptr);
        if (back.sample_aspect.num == 0) back.sample_aspect = AVRational{1, 1};  // unset means square
        decoder = avcodec_alloc_context3(avcodec_find_decoder(p->codec_id));
        avcodec_parameters_to_context(decoder, p);
        avcodec_open2(decoder, decoder->codec, nullptr);
    }
    if (audio >= 0) {
        const AVCodecParameters* p = input->streams[audio]->codecpar;
        back.audio_codec = p->codec_id;
        back.sample_rate = p->sample_rate;
        back.channels = p->ch_layout.nb_channels;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    // Called after each packet sent and once more after the flush, because a decoder may take
    // several packets before it gives a picture. A failed receive just means to try again later.
    auto keep_first_picture = [&] {
        if (!back.first_picture.empty() || avcodec_receive_frame(decoder, picture) < 0) return;
        if (picture->format != AV_PIX_FMT_PAL8) {
            // Rows are copied with whatever padding the decoder added, so the stride is linesize,
            // which may be larger than the width. For YUV 4:2:0 plane 0 is the luma, one byte per
            // pixel.
            back.first_picture_stride = picture->linesize[0];
            back.first_picture.assign(picture->data[0], picture->data[0] + picture->linesize[0] * picture->height);
            return;
        }
        back.first_picture_stride = picture->width * 4;  // each index through its 0xAARRGGBB entry
        // For a PAL8 frame plane 0 holds the indexes and plane 1 the table of 32-bit colours.
        const uint32_t* entries = reinterpret_cast<const uint32_t*>(picture->data[1]);
        for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
                const uint32_t entry = entries[picture->data[0][y * picture->linesize[0] + x]];
                // Lowest byte first, whatever the machine's byte order: blue, green, red, then the
                // top byte. A colour whose low bits are 0x55FFFF is stored as 255, 255, 85.
                for (int shift : {0, 8, 16, 24}) back.first_picture.push_back(static_cast<uint8_t>(entry >> shift));
            }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == video) {
            ++back.video_packets;
            back.video_starts.push_back(static_cast<double>(packet->pts) * av_q2d(input->streams[video]->time_base));
            // The maximum is kept, not the last value, so the order in which packets arrive does
            // not matter.
            back.video_end = std::max(back.video_end, end_of(packet, input->streams[video]->time_base));
            // Once the first picture is kept, later packets are counted and timed but no longer
            // decoded.
            if (back.first_picture.empty() && avcodec_send_packet(decoder, packet) >= 0) keep_first_picture();
        } else if (packet->stream_index == audio) {
            back.audio_end = std::max(back.audio_end, end_of(packet, input->streams[audio]->time_base));
        }
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that no more input comes. One that holds pictures back, as
    // H.264 decoders may, releases them now.
    if (decoder && back.first_picture.empty() && avcodec_send_packet(decoder, nullptr) >= 0) keep_first_picture();
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return back;
}

// What one file extension must give when read back. The tests run over both kinds, and lossless
// also stands for "the Matroska one" where the containers differ.
struct Kind {
    const char* extension;
    AVCodecID video_codec;
    AVPixelFormat pixel_format;
    AVCodecID audio_codec;
    bool lossless;
    int width, height;        // of the video
    AVRational pixel_aspect;  // of a video pixel: either way the picture shows at 4:3
};

// The shape works out the same for both: 320 x 5 to 200 x 6 is 1600 to 1200, and 1280 x 5 to 800 x
// 6 is 6400 to 4800, each 4:3.
constexpr Kind kinds[] = {
    {".mkv", AV_CODEC_ID_ZMBV, AV_PIX_FMT_PAL8, AV_CODEC_ID_FLAC, true, 320, 200, {5, 6}},  // the frame buffer itself
    {".mp4", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, AV_CODEC_ID_AAC, false, 4 * 320, 4 * 200, {5, 6}},  // the frame buffer four times over
};

}  // namespace

TEST(Recorder, FilesHoldEveryFrameAtTheShowsRateAndSize) {
    // Frames per second. Multiplying a time in seconds by it gives a position in frames, which is
    // how the starts are checked below.
    const double show_rate = static_cast<double>(timer_hz) / frame_clocks;
    const double show_seconds = frame_count / show_rate;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        Folder folder;
        const std::string first = (folder.path / (std::string("a") + kind.extension)).string();
        const std::string second = (folder.path / (std::string("b") + kind.extension)).string();
        std::string error;
        ASSERT_TRUE(record(first, frame_count, &error)) << error;
        ASSERT_TRUE(record(second, frame_count, &error)) << error;
        // Equal bytes mean that nothing from the clock or a random source gets into the file.
        // Comparing inside EXPECT_TRUE keeps a failure from printing both files in full.
        EXPECT_TRUE(contents(first) == contents(second)) << "two recordings of the same frames differ";
        // Just the two recordings may remain. A part file left by either run would make a third
        // name.
        EXPECT_EQ(folder.names().size(), 2u) << "a temporary file was left behind";

        const Readback back = read_back(first);
        EXPECT_EQ(back.video_codec, kind.video_codec);
        EXPECT_EQ(back.pixel_format, kind.pixel_format);
        EXPECT_EQ(back.width, kind.width);
        EXPECT_EQ(back.height, kind.height);
        EXPECT_EQ(av_cmp_q(back.sample_aspect, kind.pixel_aspect), 0);
        EXPECT_EQ(av_cmp_q(av_mul_q(AVRational{back.width, back.height}, back.sample_aspect), AVRational{4, 3}), 0);
        // Every picture starts on a frame boundary (Matroska: to the millisecond); a
        // repeated one is not stored again, the one before lasts two frames.
        for (double start : back.video_starts)
            EXPECT_NEAR(start * show_rate, std::round(start * show_rate), 0.04) << "a picture between frames";  // ms
        EXPECT_EQ(back.video_packets, frame_count - 1);  // frame 5 repeats 4
        // Guards the two indexed reads that follow. Seven pictures start at frames 0, 1, 2, 3, 4,
        // 6 and 7, so entry 4 is frame 4 and entry 5 is already frame 6.
        ASSERT_GT(back.video_starts.size(), 5u);
        EXPECT_NEAR(back.video_starts[4] * show_rate, 4, 0.04);
        EXPECT_NEAR(back.video_starts[5] * show_rate, 6, 0.04);
        // The last picture's duration has to reach the end of the show, not stop at its own start.
        EXPECT_NEAR(back.video_end, show_seconds, 0.002);
        // The sound may end up to one frame away from the picture, since audio codecs work in
        // blocks that need not match a frame.
        EXPECT_NEAR(back.audio_end, back.video_end, 1 / show_rate);
        EXPECT_EQ(back.audio_codec, kind.audio_codec);
        EXPECT_EQ(back.sample_rate, audio_rate);
        EXPECT_EQ(back.channels, 1);

        ASSERT_FALSE(back.first_picture.empty());
        const int stride = back.first_picture_stride;
        if (kind.lossless) {
            // Every CGA pixel is its palette colour, exactly.
            struct Probe { int x, y, value; };
            // Taken from frame 0: its mark at (0, 0), plain white at (1, 1), the two coloured
            // pixels, and 159 and 160 on either side of the seam between the halves.
            const Probe probes[] = {{0, 0, 0}, {1, 1, 3}, {200, 100, 1}, {201, 100, 2}, {159, 199, 3}, {160, 0, 0}};
            for (const Probe& probe : probes) {
                // Four bytes per pixel in the order blue, green, red, so they are read backwards
                // to compare with r, g, b.
                const uint8_t* bgr0 = &back.first_picture[probe.y * stride + probe.x * 4];
                const Rgb want = palette[probe.value];
                ASSERT_EQ((std::vector<int>{bgr0[2], bgr0[1], bgr0[0]}), (std::vector<int>{want.r, want.g, want.b}))
                    << "pixel (" << probe.x << ", " << probe.y << ")";
            }
        } else {
            // Limited-range luma: white 235, black 16, in the middle of each half.
            EXPECT_NEAR(back.first_picture[(kind.height / 2) * stride + kind.width / 4], 235, 3);
            EXPECT_NEAR(back.first_picture[(kind.height / 2) * stride + kind.width * 3 / 4], 16, 3);
        }
    }
}

TEST(Recorder, BadTargetsAreRefusedBeforeTheShow) {
    Folder folder;
    // A folder whose name has an accepted extension, so looking at the extension alone would let
    // it through.
    fs::create_directories(folder.path / "taken.mkv");
    const std::string base = folder.path.string();
    struct Case {
        std::string path;
        bool accepted;
    };
    const Case cases[] = {
        {base + "/show.mkv", true},
        {base + "/SHOW.MP4", true},
        {base + "/no/such/folder/show.mkv", false},
        {base + "/show.avi", false},
        {base + "/show", false},
        {base + "/taken.mkv", false},  // a folder
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(recorder_check_target(c.path, &error), c.accepted) << c.path;
        if (!c.accepted) {
            EXPECT_NE(error.find(c.path), std::string::npos) << "the message names the path: " << error;
        }
    }
    // Checking must leave no trace, not even for the two accepted paths: only the folder made
    // above is there.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"taken.mkv"});
}

TEST(Recorder, InterruptedRecordingLeavesTheFolderAsItWas) {
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        Folder folder;
        const fs::path target = folder.path / (std::string("show") + kind.extension);
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the recording starts.
        std::ofstream(target) << "an older recording";
        std::string error;
        OutputFile out;
        // Opened with an expected length of 0, which the recorder has to accept.
        ASSERT_TRUE(recording_open(out, target.string(), 0, &error)) << error;
        deliver_frames(3);
        // Passing false abandons the recording. That counts as success, so it still returns true
        // and sets no failure.
        EXPECT_TRUE(recorder_finish(false, &error)) << error;
        std::string left;
        EXPECT_TRUE(output_file_discard(out, &left)) << left;
        EXPECT_EQ(folder.names(), std::vector<std::string>{target.filename().string()});
        // The frames went into the part file and no commit ran, so the older file keeps its
        // contents.
        EXPECT_EQ(contents(target), "an older recording");
    }
}
TEST(Recorder, OffATerminalSaysEveryTenthAndWhatItWrote) {
    Folder folder;
    const std::string path = (folder.path / "show.mkv").string();
    constexpr int frames = 20;  // a twentieth a frame: every tenth is reached exactly once
    std::string error;
    testing::internal::CaptureStderr();  // a pipe, not a terminal
    // The result is only stored here and asserted after the capture has ended, so a failure does
    // not leave stderr redirected for later tests.
    const bool recorded = record(path, frames, &error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(recorded) << error;
    // This local hides the function lines() from program_runner.h within the test.
    std::vector<std::string> lines;
    std::istringstream stream(said);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    // Ten progress lines and the closing one. The loop and lines[10] below index on the strength
    // of this count.
    ASSERT_EQ(lines.size(), 11u) << said;
    const double frame_seconds = static_cast<double>(frame_clocks) / timer_hz;
    for (int tenth = 1; tenth <= 10; ++tenth) {
        char want[96];
        std::snprintf(want, sizeof want, "vorlan: recording %d %% (S3, %.1f s of %.1f s)", tenth * 10,
                      2 * tenth * frame_seconds, frames * frame_seconds);
        EXPECT_EQ(lines[tenth - 1], want);
    }
    char closing[64];
    // The size is that of the committed file in units of a million bytes. The 0:00.3 fits 20
    // frames and must change if that count does.
    std::snprintf(closing, sizeof closing, ": %.1f MB, 0:00.3", static_cast<double>(fs::file_size(path)) / 1e6);
    EXPECT_EQ(lines[10], "vorlan: wrote " + path + closing);
}

// --end S8 records up to S8's end, inside a last frame that S9 has begun.
TEST(Recorder, TheLastProgressLineNamesTheLastSceneRecorded) {
    Folder folder;
    const Outcome outcome =
        run_program(VORLAN_ALT_PROGRAM, "--start S7 --end S8 --record " + (folder.path / "s.mkv").string());
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // Finds where the final line's text begins, then compares from there, so a failure shows the
    // whole output with whatever scene was named instead.
    const size_t last = outcome.output.find("recording 100 %");
    ASSERT_NE(last, std::string::npos) << outcome.output;
    const std::string want = "recording 100 % (S8, ";
    EXPECT_EQ(outcome.output.compare(last, want.size(), want), 0) << outcome.output;
}

TEST(Recorder, BadRecordScalesAreRefusedBeforeTheShow) {
    Folder folder;
    struct Case {
        const char* arguments;
        const char* file;
    };
    // Out of range on both sides, not a number, not whole, joined with the crt look, and given for
    // a Matroska file.
    const Case bad[] = {{"--record-scale 0", "show.mp4"},   {"--record-scale 9", "show.mp4"},
                        {"--record-scale -1", "show.mp4"},  {"--record-scale two", "show.mp4"},
                        {"--record-scale 2.5", "show.mp4"}, {"--record-scale 3 --look crt", "show.mp4"},
                        {"--record-scale 9", "show.mkv"}};
    for (const auto& [arguments, file] : bad) {
        const std::string target = " --record " + (folder.path / file).string();
        const Outcome outcome = run_program(VORLAN_ALT_PROGRAM, arguments + target);
        // A bad command line exits with 2, unlike the missing recorder module further down, which
        // exits with 1.
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_NE(outcome.output.find("--record-scale"), std::string::npos) << arguments << ": " << outcome.output;
    }
    const Outcome alone = run_program(VORLAN_ALT_PROGRAM, "--headless --record-scale 2");  // nothing to scale
    EXPECT_EQ(alone.status, 2) << alone.output;
    // None of the refused runs may have created its target or a part file.
    EXPECT_TRUE(folder.names().empty());
}

// Chapters from the scene beginnings and the subtitle track from the captions,
// in the file's own time (from its first frame), read back with libavformat.
TEST(Recorder, ScenesAreChaptersAndCaptionsASubtitleTrack) {
    // 8 frames from show time 5 frames on, as a stretch: S3 begins at the first frame,
    // "A / B" is printed 100 clocks into the second, S4 begins with the fifth, the text
    // is gone 2000 clocks into the sixth, and "C" shows from the seventh to the end.
    const InputClocks origin = 5 * frame_clocks;
    struct Said {
        int frame;          // before this frame of the file is handed over
        InputClocks after;  // clocks into it
        EventKind kind;
        int scene;
        const char* text;
    };
    const Said said[] = {
        {0, 0, EventKind::scene_begin, 3, nullptr}, {1, 100, EventKind::caption, 3, "A\nB"},
        {4, 0, EventKind::scene_begin, 4, nullptr}, {5, 2000, EventKind::caption, 4, ""},
        {6, 0, EventKind::caption, 4, "C"},
    };
    const double second = static_cast<double>(timer_hz);
    const double frame_seconds = frame_clocks / second;
    struct Chapter {
        double start, end;
        const char* title;
    };
    const Chapter chapters[] = {{0, 4 * frame_seconds, "S3 dot-pair sweep over the transition's band and bars"},
                                {4 * frame_seconds, 8 * frame_seconds, "S4 greeting rows between two lines"}};
    struct Text {
        double start, end;
        std::vector<std::string> words;
    };
    // Each from the start of the frame whose picture shows the change.
    const Text texts[] = {{frame_seconds, 5 * frame_seconds, {"A", "B"}}, {6 * frame_seconds, 8 * frame_seconds, {"C"}}};
    // MP4's timed text marks the time without words with empty samples: before
    // "A / B", between it and "C", and one of no length closing the track.
    struct Gap {
        double start, length;
    };
    const std::vector<Gap> mp4_gaps = {{0, frame_seconds}, {5 * frame_seconds, frame_seconds}, {8 * frame_seconds, 0}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.extension);
        Folder folder;
        const std::string path = (folder.path / (std::string("s") + kind.extension)).string();
        std::string error;
        OutputFile out;
        ASSERT_TRUE(recording_open(out, path, 8 * frame_clocks, &error)) << error;
        // Kept over both kinds, so on the second pass the marks are already set and every picture
        // repeats. Nothing here counts pictures.
        static uint8_t pixels[screen_width * screen_height];
        static int16_t audio[max_audio_per_frame];
        for (int n = 0; n < 8; ++n) {
            // Events go to the recorder before the frame they fall in, even those that happen
            // partway through it. Delivered after the frame, they would come too late for its
            // picture.
            for (const Said& one : said) {
                if (one.frame != n) continue;
                ShowEvent event{};
                event.kind = one.kind;
                event.at = origin + n * frame_clocks + one.after;
                event.scene = one.scene;
                event.name = one.text;
                recorder_event(nullptr, event);
            }
            pixels[n] = 3;
            Frame frame{};
            // Number and start are both shifted by the same 5 frames, so they agree with the event
            // times.
            frame.number = 5 + n;
            frame.start = origin + n * frame_clocks;
            frame.end = frame.start + frame_clocks;
            frame.pixels = pixels;
            std::memcpy(frame.colours, palette, sizeof palette);
            frame.audio = audio;
            frame.audio_samples = static_cast<int>(speaker_first_sample_at(frame.end) - speaker_first_sample_at(frame.start));
            frame.scene = n < 4 ? 3 : 4;
            frame.last = n == 7;
            ASSERT_TRUE(recorder_frame(frame));
        }
        ASSERT_TRUE(recording_keep(out, &error)) << error;

        AVFormatContext* input = nullptr;
        ASSERT_GE(avformat_open_input(&input, path.c_str(), nullptr, nullptr), 0);
        ASSERT_GE(avformat_find_stream_info(input, nullptr), 0);
        // Must hold before the loop, which uses the same index for the expected chapters.
        ASSERT_EQ(input->nb_chapters, 2u);
        for (unsigned i = 0; i < input->nb_chapters; ++i) {
            const AVChapter* chapter = input->chapters[i];
            // The tolerance of 1.5 ms leaves room for times rounded to the millisecond.
            EXPECT_NEAR(chapter->start * av_q2d(chapter->time_base), chapters[i].start, 0.0015) << i;
            EXPECT_NEAR(chapter->end * av_q2d(chapter->time_base), chapters[i].end, 0.0015) << i;
            const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
            ASSERT_NE(title, nullptr);
            EXPECT_STREQ(title->value, chapters[i].title);
        }
        const int subtitles = av_find_best_stream(input, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
        ASSERT_GE(subtitles, 0) << "no subtitle track";
        EXPECT_EQ(input->streams[subtitles]->codecpar->codec_id,
                  kind.lossless ? AV_CODEC_ID_SUBRIP : AV_CODEC_ID_MOV_TEXT);
        const AVRational time_base = input->streams[subtitles]->time_base;
        // Every stream must carry the default flag, except data streams, the type under which an
        // MP4 chapter track can read back.
        for (unsigned i = 0; i < input->nb_streams; ++i)
            EXPECT_TRUE(input->streams[i]->disposition & AV_DISPOSITION_DEFAULT || input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_DATA)
                << "stream " << i << ": each kind's one track is the default";
        AVPacket* packet = av_packet_alloc();
        size_t seen = 0;
        std::vector<Gap> gaps;
        while (av_read_frame(input, packet) >= 0) {
            const std::string data(reinterpret_cast<const char*>(packet->data), packet->size);
            // A timed-text sample without words is only its zero length bytes, so a packet holding
            // nothing but NULs is a gap. The set needs the explicit length 1: built from the bare
            // literal it would be empty, and any byte would count as a word.
            if (packet->stream_index == subtitles && data.find_first_not_of(std::string("\0", 1)) == std::string::npos)
                gaps.push_back({packet->pts * av_q2d(time_base), packet->duration * av_q2d(time_base)});
            if (packet->stream_index == subtitles && data.find_first_not_of(std::string("\0", 1)) != std::string::npos) {
                EXPECT_EQ(data.find('<'), std::string::npos) << "plain words, no markup: " << data;
                // Stops an unexpected extra caption before it indexes past the expected ones.
                ASSERT_LT(seen, std::size(texts)) << data;
                const Text& want = texts[seen++];
                EXPECT_NEAR(packet->pts * av_q2d(time_base), want.start, 0.0015);
                EXPECT_NEAR((packet->pts + packet->duration) * av_q2d(time_base), want.end, 0.0015);
                size_t at = 0;
                for (const std::string& word : want.words) {
                    // Each search starts where the last word was found, so the words must appear
                    // in order: "B" is looked for from the position of "A" on.
                    at = data.find(word, at);
                    EXPECT_NE(at, std::string::npos) << word << " in " << data;
                }
            }
            av_packet_unref(packet);
        }
        // Catches captions that never came, which the loop alone would not notice.
        EXPECT_EQ(seen, std::size(texts));
        const std::vector<Gap> want_gaps = kind.lossless ? std::vector<Gap>{} : mp4_gaps;
        ASSERT_EQ(gaps.size(), want_gaps.size());
        for (size_t i = 0; i < gaps.size(); ++i) {
            // Much tighter than the caption check: a gap rounded to whole milliseconds would not
            // pass.
            EXPECT_NEAR(gaps[i].start, want_gaps[i].start, 1e-6) << "gap " << i;
            EXPECT_NEAR(gaps[i].length, want_gaps[i].length, 1e-6) << "gap " << i;
        }
        av_packet_free(&packet);
        avformat_close_input(&input);
    }
}

// The programs open the recorder's module only for --record; without a usable
// one they say so in one line, exit 1 at once and write nothing, and the rest of
// the program still works. A module is a whole regular file of this build, or
// it is never mapped.
TEST(Recorder, AProgramWithoutItsModuleSaysSoAndWritesNothing) {
    Folder folder;
    fs::create_directories(folder.path / "bin");
    const fs::path program = folder.path / "bin" / "vorlan-alt";
    // A copy is run, so that the test decides what lies beside the program without touching the
    // build folder.
    fs::copy_file(VORLAN_ALT_PROGRAM, program);
    const fs::path built = fs::path(VORLAN_ALT_PROGRAM).parent_path();
    const fs::path module = folder.path / "bin" / "vorlan-recorder.so";
    struct Case {
        const char* what;
        void (*make)(const fs::path& module, const fs::path& built);  // what lies beside the program under the module's name
        const char* said;
    };
    const Case cases[] = {
        {"none", [](const fs::path&, const fs::path&) {}, "needs the recorder module, which the package vorlan-recorder installs"},
        {"not a library", [](const fs::path& m, const fs::path&) { std::ofstream(m) << "not a library"; },
         "is not a whole shared library"},
        {"cut short", [](const fs::path& m, const fs::path& b) {
             fs::copy_file(b / "vorlan-recorder.so", m);
             fs::resize_file(m, fs::file_size(m) / 2);
         }, "is not a whole shared library"},
        {"a FIFO", [](const fs::path& m, const fs::path&) { mkfifo(m.c_str(), 0644); }, "is not a regular file"},
        {"a device", [](const fs::path& m, const fs::path&) { make_special_file(m); }, "is not a regular file"},
        {"another build's", [](const fs::path& m, const fs::path& b) { fs::copy_file(b / "vorlan-recorder-foreign.so", m); },
         "is from another build of vorlan (its layout 0123456789abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the case before, whatever type of file it made. The copies below do not
        // overwrite, so a leftover would make them throw.
        fs::remove(module);
        c.make(module, built);
        // Opening a FIFO that nobody writes to can block for good. If that happens timeout ends
        // the program and returns a status other than 1, so the test fails instead of hanging.
        const Outcome outcome =
            run_program("timeout 30", program.string() + " --record " + (folder.path / "show.mkv").string() + " --end S0");
        EXPECT_EQ(outcome.status, 1) << outcome.output;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << outcome.output;
        // Standard error is part of the output, so this one line is everything the program
        // printed.
        EXPECT_EQ(lines(outcome.output), 1) << outcome.output;
        EXPECT_FALSE(fs::exists(folder.path / "show.mkv"));
    }
    fs::remove(module);
    fs::copy_file(built / "vorlan-recorder.so", module);
    EXPECT_EQ(run_program(program.c_str(), "--record " + (folder.path / "show.mkv").string() + " --end S0").status, 0)
        << "the build's own module, beside a copy of its program";
    EXPECT_EQ(run_program(program.c_str(), "--headless --end S0 --speed 4096").status, 0);

    // Installed, the program looks in its library folder first: another
    // build's module there is refused though this build's lies beside it, and
    // this build's there is used though another's lies beside it.
    const fs::path library = (folder.path / "bin" / VORLAN_RECORDER_MODULE_FROM_PROGRAM).lexically_normal();
    // rfind from position 0 is a "starts with" test. Outside this prefix the folders made next
    // would land elsewhere and outlive the test's cleanup.
    ASSERT_EQ(library.string().rfind(folder.path.string(), 0), 0u) << "the library folder, inside the test's own";
    fs::create_directories(library);
    fs::copy_file(built / "vorlan-recorder-foreign.so", library / "vorlan-recorder.so");
    Outcome outcome = run_program(program.c_str(), "--record " + (folder.path / "show.mkv").string() + " --end S0");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    // The macro is a string literal and joins with the text after it, so the message must name the
    // module in the library folder, not the good one beside the program.
    EXPECT_NE(outcome.output.find(VORLAN_RECORDER_MODULE_FROM_PROGRAM "/vorlan-recorder.so\" is from another build"),
              std::string::npos) << outcome.output;
    // Now the two places are swapped: the foreign module goes beside the program and the matching
    // one into the library folder. Each old file is removed before its replacement is copied in.
    fs::remove(module);
    fs::copy_file(built / "vorlan-recorder-foreign.so", module);
    fs::remove(library / "vorlan-recorder.so");
    fs::copy_file(built / "vorlan-recorder.so", library / "vorlan-recorder.so");
    outcome = run_program(program.c_str(), "--record " + (folder.path / "show.mkv").string() + " --end S0");
    EXPECT_EQ(outcome.status, 0) << outcome.output;
}
#endif
