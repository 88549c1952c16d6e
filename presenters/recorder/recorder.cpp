// SPDX-License-Identifier: MIT
#include "presenters/recorder/recorder.h"

#include "presenters/captions.h"
#include "presenters/output_target.h"
#include "presenters/scene_titles.h"
#include "presenters/temporary_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "presenters/recorder/recorder_pipeline.h"
#include "presenters/recorder/recorder_progress.h"
#include "units/frame.h"

namespace {

// The lossless file keeps the show's own 320 x 200 pixels, each marked 5:6 (a
// CGA pixel is taller than wide), so players show 4:3 and an editor gets the
// frame buffer's values and colours exactly. With --record-scale N (and always for
// the CRT looks) the video is N x 320x240 with square pixels, exactly 4:3, so
// even an editor that ignores the sample aspect shows the right shape: each CGA
// pixel N columns wide and 6N/5 rows tall, the rows nearest-neighbour (all 6N/5
// when N is a multiple of 5). The sharing file's default is the frame buffer
// four times over, 1280 x 800 marked 5:6 like the lossless file (browsers and
// players show it 4:3): H.264's cost is in its macroblocks, still or not, and
// exact 4 x 4 blocks, each chroma sample inside one CGA pixel, take a sixth fewer
// macroblocks than 1280 x 960 and a third fewer bytes for the same pictures
// (docs/performance.md).
constexpr int mp4_default_scale = 4;
constexpr int crt_scale = 5;      // the tube is drawn at 1600 x 1200
constexpr int largest_scale = 8;  // 2560 x 1920
constexpr int largest_width = 320 * largest_scale, largest_height = 240 * largest_scale;
constexpr AVRational frame_rate{static_cast<int>(timer_hz), static_cast<int>(frame_clocks)};  // 59.92 Hz
constexpr AVRational frame_period{static_cast<int>(frame_clocks), static_cast<int>(timer_hz)};

// What each known extension records.
struct Container {
    const char* extension;  // lower case, with the dot
    const char* muxer;      // libavformat short name
    const char* video_codec;
    AVPixelFormat video_format;  // of the sharp look
    AVPixelFormat crt_format;    // of the CRT looks, whose colours are not the palette's
    bool lossless;
    const char* audio_codec;
    AVSampleFormat audio_format;
    int default_scale;      // the frame buffer's own 320 x 200 at 5:6, this many times over (0: once)
    AVCodecID text_codec;   // the captions' track
};

constexpr Container containers[] = {
    // Lossless: the frame buffer's own values with its four colours as the palette
    // (the CRT looks: the RGB as drawn), the speaker's samples as rendered.
    {".mkv", "matroska", "zmbv", AV_PIX_FMT_PAL8, AV_PIX_FMT_BGR0, true, "flac", AV_SAMPLE_FMT_S16, 0, AV_CODEC_ID_SUBRIP},
    // For sharing: what browsers and phones play.
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P, false, "aac", AV_SAMPLE_FMT_FLTP,
     mp4_default_scale, AV_CODEC_ID_MOV_TEXT},
};

// ZMBV: between key pictures only the 16 x 16 blocks that differ from the picture
// before, XORed with it and deflated in one stream, so a frame costs what changed.
// Measured on the whole show (docs/performance.md): a wider motion search finds
// little in these pictures and costs eight times the time; deflate's level 6
// makes the file two thirds of level 1's for a third more time, level 9 saves 17 %
// more for four times the time.
constexpr int zmbv_key_interval = 300;  // pictures: a seek decodes at most 5 s of small deltas
constexpr int zmbv_search_range = 1;    // pixels each way
constexpr int zmbv_deflate_level = 6;
constexpr int max_conversion_workers = 3;  // the table conversion is cheap; the CRT looks want more
// x264, measured on the whole show (docs/performance.md): flat blocks with hard
// edges, most of each picture as in the one before, a few scenes of scattered new
// dots that hold most of the bytes. The fastest analysis does as well as any
// slower preset for its time: the arithmetic coder (Main profile) takes a third
// off the bytes for a few per cent more time. A constant quantiser (no rate
// control, no look-ahead), coarse for luma and ten steps finer for chroma: a dot
// of one CGA pixel is a colour more than a brightness, and with the chroma as
// coarse as the luma single dots come out in a neighbour's colour. No deblocking
// (it smears the block edges) and no B-frames, so every packet comes out in order
// and lasts until the next; a key picture every 10 s for seeking.
constexpr int x264_threads = 3;  // fixed: x264's output depends on its thread count
constexpr const char* x264_params = "cabac=1:qp=32:chroma-qp-offset=-10:bframes=0:no-deblock=1:keyint=600";
constexpr int aac_bit_rate = 128000;  // bits per second, mono: the square waves' harmonics need room
constexpr const char* aac_coder = "fast";  // a quarter of the default's time, the same bytes for square waves

// The captions' encoders read their styles from an ASS header: one plain style,
// libavcodec's own default (Arial 16, white, bottom centre), which the SubRip
// encoder writes as plain text, no <font> tag around every cue.
constexpr const char* caption_style_header =
    "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 384\r\nPlayResY: 288\r\n\r\n"
    "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
    "MarginL, MarginR, MarginV, Encoding\r\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\r\n\r\n"
    "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
// The captions' times in show time's own clocks, a finer count than any other
// track's: MP4's muxer compares the last caption's end with every later
// packet's time as counts in their own tracks' units, and a coarser count
// there takes a caption's end as passed before it is (Matroska keeps
// milliseconds whatever it is given).
constexpr AVRational caption_time_base{1, static_cast<int>(timer_hz)};
constexpr int max_caption_packet = 1024;

struct PictureWorker {
    AVFrame* picture;    // the CRT looks' bgr0 before conversion (.mp4)
    SwsContext* to_yuv;  // the CRT looks' colour converter (.mp4)
};

struct Recorder {
    const Container* container;
    int scale;                // 0: native 320 x 200; otherwise N x 320x240, or N x 320x200 when `rows_5_6`
    bool rows_5_6;            // the frame buffer's rows kept: pixels 5:6
    int width, height;        // of the video, pixels
    uint16_t column_of[largest_width];  // the CGA column each video column shows
    uint16_t row_of[largest_height];    // the CGA row each video row shows
    std::string target_path;  // the name the file gets when complete
    std::string part_path;    // where it is written meanwhile
    AVFormatContext* muxer;
    AVStream* video_stream;
    AVStream* audio_stream;
    AVCodecContext* video;    // in frame order, on the writer
    AVCodecContext* audio;
    AVStream* text_stream;
    AVCodecContext* text;     // the captions, on the writer
    int cues_written;         // the writer's: cues in the file
    PictureWorker workers[max_pipeline_workers];
    int worker_count;
    int slot_count;
    // What the workers leave in each slot for the writer:
    AVFrame* converted[max_pipeline_slots];   // the CRT looks' picture in the encoder's format
    bool prepared[max_pipeline_slots];        // the worker succeeded
    // The writer's:
    AVPacket* packet;       // from the encoders
    AVPacket* held;         // the video's latest packet: its duration ends at the next one
    AVFrame* picture;       // the sharp look's picture, kept up to date row by row
    uint8_t shown[screen_width * screen_height];  // what `picture` shows
    Rgb shown_colours[4];
    bool shown_valid;
    bool holding;
    int64_t frames_written; // pictures taken by the writer, repeated ones too
    AVFrame* sound;         // one audio encoder frame being filled
    int sound_filled;       // samples in `sound`
    int64_t next_sample;    // timestamp of `sound`, samples at 48 kHz
    std::string failure;    // the writer's first failure
    // The show thread's:
    bool given_up;          // the writer failed: frames are no longer taken
    InputClocks reached;    // show time recorded: from the first frame's start to the last one's end
    int scene;              // scene of the last frame taken
    int64_t frames;         // frames taken
    InputClocks first_start;
    RecorderProgress progress;
    CueList cues;           // begun on the show thread; the writer takes each once it has ended
    InputClocks chapter_at[show_scene_count];  // where each scene recorded began
    int chapter_scene[show_scene_count];
    int chapter_count;
};

Recorder rec;

std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void fail(const std::string& message) {
    if (rec.failure.empty()) rec.failure = message;
}

void fail_writing(int code) { fail("cannot write \"" + rec.target_path + "\": " + av_error_text(code)); }

void fail_encoding(const char* codec, int code) {
    fail(std::string("the ") + codec + " encoder failed on \"" + rec.target_path + "\": " + av_error_text(code));
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

const Container* container_for(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Container& container : containers)
        if (extension == container.extension) return &container;
    return nullptr;
}

void release() {
    if (rec.muxer) {
        if (rec.muxer->pb) avio_closep(&rec.muxer->pb);
        avformat_free_context(rec.muxer);
        rec.muxer = nullptr;
    }
    for (PictureWorker& worker : rec.workers) {
        av_frame_free(&worker.picture);
        sws_freeContext(worker.to_yuv);
        worker.to_yuv = nullptr;
    }
    for (AVFrame*& converted : rec.converted) av_frame_free(&converted);
    avcodec_free_context(&rec.video);
    avcodec_free_context(&rec.audio);
    avcodec_free_context(&rec.text);
    av_packet_free(&rec.packet);
    av_packet_free(&rec.held);
    av_frame_free(&rec.picture);
    av_frame_free(&rec.sound);
}

// ---- the pictures (on the workers) ----

Look recorder_look = Look::sharp;
int recorder_scale = 0;  // --record-scale; 0: the container's default
const char* recorder_program = "vorlan";  // names the progress lines
// What the last complete recording wrote, for recorder_say_wrote.
struct Written {
    RecorderProgress progress;
    std::string target;
    double seconds;
} recorder_written;
static_assert(crt_out_width == 320 * crt_scale && crt_out_height == 240 * crt_scale);

// Video row or column -> the CGA one it shows: nearest neighbour, the centre of
// the video pixel falling inside the CGA pixel (exact blocks when the sizes divide).
void make_maps() {
    for (int x = 0; x < rec.width; ++x)
        rec.column_of[x] = static_cast<uint16_t>((2 * x + 1) * screen_width / (2 * rec.width));
    for (int y = 0; y < rec.height; ++y)
        rec.row_of[y] = static_cast<uint16_t>((2 * y + 1) * screen_height / (2 * rec.height));
}

// The pixel values themselves, each repeated into its block, for a picture whose
// palette is the frame's four colours: only the CGA rows marked changed, each
// distinct video row once and its repeats copied.
void convert_to_values(const uint8_t* pixels, const bool changed[screen_height], AVFrame* out) {
    const int stride = out->linesize[0];
    for (int y = 0; y < rec.height; ++y) {
        if (!changed[rec.row_of[y]]) continue;
        uint8_t* row = out->data[0] + y * stride;
        if (y > 0 && rec.row_of[y] == rec.row_of[y - 1]) {
            std::memcpy(row, row - stride, static_cast<size_t>(rec.width));
            continue;
        }
        const uint8_t* source = pixels + rec.row_of[y] * screen_width;
        if (rec.width == screen_width) {
            std::memcpy(row, source, screen_width);
            continue;
        }
        for (int x = 0; x < rec.width; ++x) row[x] = source[rec.column_of[x]];
    }
}

// The palette of a PAL8 picture: 0xAARRGGBB words, the four colours first, the
// other 252 black.
void set_palette(const Rgb colours[4], AVFrame* out) {
    uint32_t* palette = reinterpret_cast<uint32_t*>(out->data[1]);
    for (int i = 0; i < 256; ++i)
        palette[i] = i < 4 ? 0xFF000000u | uint32_t{colours[i].r} << 16 | uint32_t{colours[i].g} << 8 | colours[i].b
                           : 0xFF000000u;
}

// BT.709, limited range, from the full-range RGB of the four colours. A chroma
// sample is the mean of its 2 x 2 video pixels (sited at their centre), so of up
// to four CGA pixels where a block edge falls inside it: its value is indexed by
// their four pixel values.
struct YuvTable {
    uint8_t y[4];
    uint8_t u[256], v[256];  // by value << 6 | value << 4 | value << 2 | value (top left, top right, ...)
};

uint8_t clamp_round(double value) {
    const double rounded = std::floor(value + 0.5);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
}

void make_yuv_table(const Rgb colours[4], YuvTable* table) {
    double u[4], v[4];
    for (int i = 0; i < 4; ++i) {
        const double r = colours[i].r / 255.0, g = colours[i].g / 255.0, b = colours[i].b / 255.0;
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        table->y[i] = clamp_round(16 + 219 * luma);
        u[i] = 128 + 224 * (b - luma) / 1.8556;
        v[i] = 128 + 224 * (r - luma) / 1.5748;
    }
    for (int i = 0; i < 256; ++i) {
        const int a = i >> 6, b = i >> 4 & 3, c = i >> 2 & 3, d = i & 3;
        table->u[i] = clamp_round((u[a] + u[b] + u[c] + u[d]) / 4);
        table->v[i] = clamp_round((v[a] + v[b] + v[c] + v[d]) / 4);
    }
}

// A run of equal bytes: the runs the common scales make (one, two and four
// bytes a CGA pixel) as single stores, not a library call for every pixel.
inline void fill_run(uint8_t* at, uint8_t value, int count) {
    switch (count) {
    case 1:
        *at = value;
        return;
    case 2: {
        const uint16_t run = static_cast<uint16_t>(value * 0x0101u);
        std::memcpy(at, &run, sizeof run);
        return;
    }
    case 4: {
        const uint32_t run = value * 0x01010101u;
        std::memcpy(at, &run, sizeof run);
        return;
    }
    default:
        std::memset(at, value, static_cast<size_t>(count));
    }
}

// The sharp picture straight into the encoder's planes: the palette's four
// colours through the table, only the CGA rows marked changed, each distinct
// video row once and its repeats copied.
void convert_to_yuv(const uint8_t* pixels, const Rgb colours[4], const bool changed[screen_height], AVFrame* out) {
    YuvTable table;
    make_yuv_table(colours, &table);
    const int width = rec.width;
    // Video columns a CGA pixel takes when they are whole (N x 320): a pixel's
    // value filled across them, and with N even each chroma sample inside one pixel.
    const int block = width % screen_width == 0 ? width / screen_width : 0;
    for (int y = 0; y < rec.height; ++y) {
        if (!changed[rec.row_of[y]]) continue;
        uint8_t* row = out->data[0] + y * out->linesize[0];
        if (y > 0 && rec.row_of[y] == rec.row_of[y - 1]) {
            std::memcpy(row, row - out->linesize[0], static_cast<size_t>(width));
            continue;
        }
        const uint8_t* source = pixels + rec.row_of[y] * screen_width;
        if (block > 0) {
            for (int x = 0; x < screen_width; ++x, row += block) fill_run(row, table.y[source[x] & 3], block);
            continue;
        }
        for (int x = 0; x < width; ++x) row[x] = table.y[source[rec.column_of[x]] & 3];
    }
    for (int r = 0; r < rec.height / 2; ++r) {
        const int top = rec.row_of[2 * r], bottom = rec.row_of[2 * r + 1];
        if (!changed[top] && !changed[bottom]) continue;
        uint8_t* u = out->data[1] + r * out->linesize[1];
        uint8_t* v = out->data[2] + r * out->linesize[2];
        if (r > 0 && top == rec.row_of[2 * r - 2] && bottom == rec.row_of[2 * r - 1]) {
            std::memcpy(u, u - out->linesize[1], static_cast<size_t>(width / 2));
            std::memcpy(v, v - out->linesize[2], static_cast<size_t>(width / 2));
            continue;
        }
        const uint8_t* upper = pixels + top * screen_width;
        const uint8_t* lower = pixels + bottom * screen_width;
        if (block > 0 && block % 2 == 0) {
            for (int x = 0; x < screen_width; ++x, u += block / 2, v += block / 2) {
                const int a = upper[x] & 3, c = lower[x] & 3;
                const int index = a << 6 | a << 4 | c << 2 | c;
                fill_run(u, table.u[index], block / 2);
                fill_run(v, table.v[index], block / 2);
            }
            continue;
        }
        for (int j = 0; j < width / 2; ++j) {
            const int left = rec.column_of[2 * j], right = rec.column_of[2 * j + 1];
            const int index = (upper[left] & 3) << 6 | (upper[right] & 3) << 4 | (lower[left] & 3) << 2 | (lower[right] & 3);
            u[j] = table.u[index];
            v[j] = table.v[index];
        }
    }
}

// On the writer, in frame order: the one picture brought up to this frame,
// redrawing only the rows that differ from the frame before (all of them when
// the colours changed). Most frames change a few rows.
bool update_picture(const FrameSlot& frame) {
    if (av_frame_make_writable(rec.picture) < 0) return false;
    bool changed[screen_height];
    const bool all = !rec.shown_valid || std::memcmp(frame.colours, rec.shown_colours, sizeof rec.shown_colours) != 0;
    for (int y = 0; y < screen_height; ++y)
        changed[y] = all || std::memcmp(frame.pixels + y * screen_width, rec.shown + y * screen_width, screen_width) != 0;
    if (rec.container->lossless) {
        convert_to_values(frame.pixels, changed, rec.picture);
        set_palette(frame.colours, rec.picture);
    } else {
        convert_to_yuv(frame.pixels, frame.colours, changed, rec.picture);
    }
    std::memcpy(rec.shown, frame.pixels, sizeof rec.shown);
    std::memcpy(rec.shown_colours, frame.colours, sizeof rec.shown_colours);
    rec.shown_valid = true;
    return true;
}

// The CRT looks, on the workers in any order: the tube's picture in the encoder's
// format (each depends on its frame alone). The sharp look is left to the
// writer, and a repeated picture needs nothing: the one before lasts longer.
void prepare_tube(int worker_index, int slot, const FrameSlot& frame) {
    PictureWorker& worker = rec.workers[worker_index];
    AVFrame* converted = rec.converted[slot];
    rec.prepared[slot] = frame.repeat || recorder_look == Look::sharp;
    if (rec.prepared[slot] || av_frame_make_writable(converted) < 0) return;
    AVFrame* drawn = rec.container->lossless ? converted : worker.picture;  // the lossless file keeps the RGB
    if (drawn != converted && av_frame_make_writable(drawn) < 0) return;
    crt_look_draw(frame.pixels, frame.colours, recorder_look == Look::crt_curved,
                  reinterpret_cast<uint32_t*>(drawn->data[0]), drawn->linesize[0] / 4);
    rec.prepared[slot] = drawn == converted || sws_scale(worker.to_yuv, drawn->data, drawn->linesize, 0, rec.height,
                                                         converted->data, converted->linesize) == rec.height;
}

// ---- the file (on the writer, in frame order) ----

bool write_packet(AVPacket* packet, AVRational time_base, AVStream* stream) {
    av_packet_rescale_ts(packet, time_base, stream->time_base);
    packet->stream_index = stream->index;
    int status = av_interleaved_write_frame(rec.muxer, packet);  // takes the packet's data
    if (status >= 0 && rec.muxer->pb->error < 0) status = rec.muxer->pb->error;
    if (status < 0) {
        fail_writing(status);
        return false;
    }
    return true;
}

// The video leaves out repeated pictures, so a packet lasts until the next one:
// it is held until that one comes (or the end, `end` frames), and its duration
// is the distance to it in the file's own units, so start plus duration is
// the next start exactly (Matroska counts milliseconds). MP4 takes the last
// sample's length from it; libavformat 7.1's Matroska writer keeps it as the
// block's duration where it is not one frame's (5.1's writes a video packet's
// duration nowhere: the next block's start ends it). Measured on BlockGroup
// files: mpv shows the same pictures, Chromium plays the sound alike, and
// ffmpeg's constant-rate path puts every picture on its frame, where from
// the millisecond starts alone it puts one in fifty a frame early.
bool pass_video_packet(AVPacket* packet, int64_t end) {
    if (rec.holding) {
        const AVRational file_units = rec.video_stream->time_base;
        const int64_t next = av_rescale_q(packet ? packet->pts : end, rec.video->time_base, file_units);
        av_packet_rescale_ts(rec.held, rec.video->time_base, file_units);
        rec.held->duration = next - rec.held->pts;
        rec.holding = false;
        if (!write_packet(rec.held, file_units, rec.video_stream)) return false;
    }
    if (packet) {
        av_packet_move_ref(rec.held, packet);
        rec.holding = true;
    }
    return true;
}

// frame null: flush the encoder.
bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    int status = avcodec_send_frame(codec, frame);
    while (status >= 0) {
        status = avcodec_receive_packet(codec, rec.packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status < 0) break;
        const bool written = codec == rec.video ? pass_video_packet(rec.packet, 0)
                                                : write_packet(rec.packet, codec->time_base, stream);
        if (!written) return false;
    }
    fail_encoding(codec->codec->name, status);
    return false;
}

bool write_picture(int slot, const FrameSlot& frame) {
    if (!rec.prepared[slot]) {
        fail("the " + std::string(rec.container->video_codec) + " encoder failed on \"" + rec.target_path + "\"");
        return false;
    }
    const int64_t number = rec.frames_written++;  // from 0 in the file, whatever stretch of the show it holds
    if (frame.repeat) return true;  // the picture before simply lasts longer
    AVFrame* picture = recorder_look == Look::sharp ? rec.picture : rec.converted[slot];
    if (picture == rec.picture && !update_picture(frame)) {
        fail("out of memory recording \"" + rec.target_path + "\"");
        return false;
    }
    picture->pts = number;
    return encode(rec.video, rec.video_stream, picture);
}

bool send_sound() {
    rec.sound->pts = rec.next_sample;
    rec.next_sample += rec.sound->nb_samples;
    rec.sound_filled = 0;
    return encode(rec.audio, rec.audio_stream, rec.sound);
}

// The frame's samples in encoder-sized chunks; the remainder waits for the next frame.
bool write_sound(const int16_t* samples, int count) {
    while (count > 0) {
        if (rec.sound_filled == 0) {
            const int status = av_frame_make_writable(rec.sound);
            if (status < 0) {
                fail_encoding(rec.container->audio_codec, status);
                return false;
            }
        }
        const int room = rec.sound->nb_samples - rec.sound_filled;
        const int chunk = count < room ? count : room;
        if (rec.container->audio_format == AV_SAMPLE_FMT_S16) {
            std::memcpy(reinterpret_cast<int16_t*>(rec.sound->data[0]) + rec.sound_filled, samples,
                        chunk * sizeof(int16_t));
        } else {
            float* out = reinterpret_cast<float*>(rec.sound->data[0]) + rec.sound_filled;
            for (int i = 0; i < chunk; ++i) out[i] = samples[i] * (1.0f / 32768);
        }
        rec.sound_filled += chunk;
        samples += chunk;
        count -= chunk;
        if (rec.sound_filled == rec.sound->nb_samples && !send_sound()) return false;
    }
    return true;
}

InputClocks recorded(InputClocks at) { return at > rec.first_start ? at - rec.first_start : 0; }

// Every caption that has ended by now: one packet each, from its start for its length.
bool write_cues(int closed) {
    for (; rec.cues_written < closed; ++rec.cues_written) {
        const Cue& cue = rec.cues.cues[rec.cues_written];
        const InputClocks start = recorded(cue.start), end = recorded(cue.end);
        if (end <= start) continue;
        char line[max_cue_bytes * 2 + 32] = "0,0,Default,,0,0,0,,";  // an ASS event's fields, then the text
        size_t at = std::strlen(line);
        for (const char* c = cue.text; *c && at + 3 < sizeof line; ++c) {
            if (*c == '\n') line[at++] = '\\', line[at++] = 'N';
            else line[at++] = *c;
        }
        line[at] = '\0';
        AVSubtitleRect rect{};
        rect.type = SUBTITLE_ASS;
        rect.ass = line;
        AVSubtitleRect* rects[] = {&rect};
        AVSubtitle subtitle{};
        subtitle.num_rects = 1;
        subtitle.rects = rects;
        subtitle.end_display_time = static_cast<uint32_t>(av_rescale(end - start, 1000, timer_hz));  // ms
        subtitle.pts = av_rescale_q(start, caption_time_base, AV_TIME_BASE_Q);
        uint8_t bytes[max_caption_packet];
        const int size = avcodec_encode_subtitle(rec.text, bytes, sizeof bytes, &subtitle);
        if (size < 0) {
            fail_encoding(rec.text->codec->name, size);
            return false;
        }
        if (av_new_packet(rec.packet, size) < 0) {
            fail("out of memory recording \"" + rec.target_path + "\"");
            return false;
        }
        std::memcpy(rec.packet->data, bytes, static_cast<size_t>(size));
        rec.packet->pts = rec.packet->dts = start;
        rec.packet->duration = end - start;
        rec.packet->flags |= AV_PKT_FLAG_KEY;
        if (!write_packet(rec.packet, caption_time_base, rec.text_stream)) return false;
    }
    return true;
}

// One chapter a scene recorded, from its beginning to the next one's (the first
// from the recording's start, the last to its end), named "S8 ...".
bool set_chapters(InputClocks end) {
    if (rec.chapter_count == 0) return true;
    rec.muxer->chapters = static_cast<AVChapter**>(av_calloc(rec.chapter_count, sizeof(AVChapter*)));
    if (!rec.muxer->chapters) return false;
    for (int i = 0; i < rec.chapter_count; ++i) {
        AVChapter* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) return false;
        rec.muxer->chapters[rec.muxer->nb_chapters++] = chapter;
        chapter->id = i + 1;
        chapter->time_base = AVRational{1, static_cast<int>(timer_hz)};
        chapter->start = i == 0 ? 0 : rec.chapter_at[i] - rec.first_start;
        chapter->end = (i + 1 < rec.chapter_count ? rec.chapter_at[i + 1] : end) - rec.first_start;
        if (av_dict_set(&chapter->metadata, "title", scene_chapter_name(rec.chapter_scene[i]).c_str(), 0) < 0) return false;
    }
    return true;
}

bool write_frame(int slot, const FrameSlot& frame) {
    return write_picture(slot, frame) && write_sound(frame.audio, frame.audio_samples) && write_cues(frame.cues_closed);
}

// After the last frame: the partial audio chunk, the encoders' delayed packets, the trailer.
void write_ending() {
    if (rec.sound_filled > 0) {
        rec.sound->nb_samples = rec.sound_filled;
        if (!send_sound()) return;
    }
    if (!(encode(rec.video, rec.video_stream, nullptr) && pass_video_packet(nullptr, rec.frames_written)))
        return;
    if (!encode(rec.audio, rec.audio_stream, nullptr)) return;
    const InputClocks end = rec.first_start + rec.frames_written * frame_clocks;
    cues_close(rec.cues, end);
    if (!write_cues(rec.cues.count)) return;
    if (!set_chapters(end)) return fail("out of memory recording \"" + rec.target_path + "\"");
    int status = av_write_trailer(rec.muxer);
    if (status >= 0 && rec.muxer->pb->error < 0) status = rec.muxer->pb->error;
    if (status < 0) return fail_writing(status);
    status = avio_closep(&rec.muxer->pb);
    if (status < 0) fail_writing(status);
}

// ---- opening ----

AVFrame* new_picture(AVPixelFormat format) {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    frame->format = format;
    frame->width = rec.width;
    frame->height = rec.height;
    if (av_frame_get_buffer(frame, 0) < 0) av_frame_free(&frame);
    return frame;
}

AVPixelFormat video_format() {
    return recorder_look == Look::sharp ? rec.container->video_format : rec.container->crt_format;
}

AVCodecContext* open_video_encoder(const AVCodec* codec, std::string* error) {
    AVCodecContext* video = avcodec_alloc_context3(codec);
    if (!video) return nullptr;
    video->width = rec.width;
    video->height = rec.height;
    // The frame buffer's own pixels show 5:6 (wider than tall); the scaled video's are square.
    video->sample_aspect_ratio = rec.rows_5_6 ? AVRational{5, 6} : AVRational{1, 1};
    video->pix_fmt = video_format();
    video->time_base = frame_period;
    video->framerate = frame_rate;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (rec.muxer->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (rec.container->lossless) {
        video->gop_size = video->keyint_min = zmbv_key_interval;  // ZMBV keys on keyint_min
        video->me_range = zmbv_search_range;
        video->compression_level = zmbv_deflate_level;
    } else {
        video->thread_count = x264_threads;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        video->chroma_sample_location = AVCHROMA_LOC_CENTER;  // each chroma sample the mean of its 2 x 2 pixels
        av_opt_set(video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video->priv_data, "x264-params", x264_params, 0);
    }
    const int status = avcodec_open2(video, codec, nullptr);
    if (status < 0) {
        *error = "cannot start the " + std::string(codec->name) + " encoder for \"" + rec.target_path +
                 "\": " + av_error_text(status);
        avcodec_free_context(&video);
    }
    return video;
}

bool open_video(const AVCodec* codec, std::string* error) {
    const int cpus = pipeline_cpus_usable();
    // The sharp look: the writer converts, the one worker has nothing to do.
    rec.worker_count = recorder_look == Look::sharp ? 1 : cpus < max_conversion_workers ? cpus : max_conversion_workers;
    // The sharp look's slots hold only the frames: room for the show to run ahead
    // where the encoder is slow (the dot sweeps) and for the encoder to catch up
    // where the show is (S19). The CRT looks' hold a picture each.
    rec.slot_count = recorder_look == Look::sharp ? max_pipeline_slots : 2 * rec.worker_count + 2;
    if (!(rec.video = open_video_encoder(codec, error))) return false;
    const AVPixelFormat format = video_format();
    for (int i = 0; i < rec.worker_count && recorder_look != Look::sharp && !rec.container->lossless; ++i) {
        PictureWorker& worker = rec.workers[i];
        if (!(worker.picture = new_picture(AV_PIX_FMT_BGR0))) return false;
        worker.to_yuv = sws_getContext(rec.width, rec.height, AV_PIX_FMT_BGR0, rec.width, rec.height, format,
                                       SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
        if (!worker.to_yuv) return false;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(worker.to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);  // full RGB -> limited YUV
    }
    AVFrame** pictures = recorder_look == Look::sharp ? &rec.picture : rec.converted;
    for (int i = 0; i < (recorder_look == Look::sharp ? 1 : rec.slot_count); ++i) {
        if (!(pictures[i] = new_picture(format))) return false;
        pictures[i]->colorspace = rec.video->colorspace;
        pictures[i]->color_range = rec.video->color_range;
    }
    if (!(rec.held = av_packet_alloc())) return false;

    rec.video_stream = avformat_new_stream(rec.muxer, nullptr);
    if (!rec.video_stream || avcodec_parameters_from_context(rec.video_stream->codecpar, rec.video) < 0) return false;
    rec.video_stream->time_base = frame_period;
    rec.video_stream->avg_frame_rate = frame_rate;
    rec.video_stream->r_frame_rate = frame_rate;
    rec.video_stream->sample_aspect_ratio = rec.video->sample_aspect_ratio;
    rec.video_stream->disposition = AV_DISPOSITION_DEFAULT;
    return true;
}

bool open_audio(const AVCodec* codec, std::string* error) {
    AVCodecContext* audio = rec.audio = avcodec_alloc_context3(codec);
    if (!audio) return false;
    audio->sample_rate = audio_rate;
    audio->sample_fmt = rec.container->audio_format;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->time_base = AVRational{1, audio_rate};
    audio->flags |= AV_CODEC_FLAG_BITEXACT;
    if (rec.container->audio_format == AV_SAMPLE_FMT_FLTP) {
        audio->bit_rate = aac_bit_rate;
        av_opt_set(audio->priv_data, "aac_coder", aac_coder, 0);
    }
    if (rec.muxer->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(audio, codec, nullptr);
    if (status < 0) {
        *error = "cannot start the " + std::string(codec->name) + " encoder for \"" + rec.target_path +
                 "\": " + av_error_text(status);
        return false;
    }
    rec.audio_stream = avformat_new_stream(rec.muxer, nullptr);
    if (!rec.audio_stream || avcodec_parameters_from_context(rec.audio_stream->codecpar, audio) < 0) return false;
    rec.audio_stream->time_base = audio->time_base;
    rec.audio_stream->disposition = AV_DISPOSITION_DEFAULT;

    if (!(rec.sound = av_frame_alloc())) return false;
    rec.sound->format = audio->sample_fmt;
    rec.sound->sample_rate = audio_rate;
    rec.sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 4096;
    if (av_channel_layout_copy(&rec.sound->ch_layout, &audio->ch_layout) < 0) return false;
    return av_frame_get_buffer(rec.sound, 0) >= 0;
}

bool open_text(std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(rec.container->text_codec);
    if (!codec || !(rec.text = avcodec_alloc_context3(codec))) return false;
    rec.text->time_base = caption_time_base;
    rec.text->subtitle_header = reinterpret_cast<uint8_t*>(av_strdup(caption_style_header));  // the context frees it
    if (!rec.text->subtitle_header) return false;
    rec.text->subtitle_header_size = static_cast<int>(std::strlen(caption_style_header));
    rec.text->flags |= AV_CODEC_FLAG_BITEXACT;
    if (rec.muxer->oformat->flags & AVFMT_GLOBALHEADER) rec.text->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int status = avcodec_open2(rec.text, codec, nullptr);
    if (status < 0) {
        *error = "cannot start the " + std::string(codec->name) + " encoder for \"" + rec.target_path +
                 "\": " + av_error_text(status);
        return false;
    }
    rec.text_stream = avformat_new_stream(rec.muxer, nullptr);
    if (!rec.text_stream || avcodec_parameters_from_context(rec.text_stream->codecpar, rec.text) < 0) return false;
    rec.text_stream->time_base = caption_time_base;
    av_dict_set(&rec.text_stream->metadata, "language", "eng", 0);
    av_dict_set(&rec.text_stream->metadata, "title", "the text screens", 0);
    // Each kind's one track is the default: players show the captions unasked
    // (Matroska marks none default unless told; MP4 would choose the first of each kind).
    rec.text_stream->disposition = AV_DISPOSITION_DEFAULT;
    // A caption's packet is written once it has ended, so the muxers hold the
    // pictures and sound after its start until then: Matroska's clusters must
    // come in time order, and MP4's timed text marks a gap between captions
    // with an empty sample when a later packet passes the last caption's end,
    // one of no length where the next caption was only late.
    rec.muxer->max_interleave_delta = 0;
    return true;
}

}  // namespace

void recorder_event(void*, const ShowEvent& event) {
    if (!rec.muxer || rec.given_up) return;
    if (event.kind == EventKind::caption) cues_take(rec.cues, event.at, event.name);
    if (event.kind == EventKind::scene_begin && rec.chapter_count < show_scene_count) {
        rec.chapter_at[rec.chapter_count] = event.at;
        rec.chapter_scene[rec.chapter_count++] = event.scene;
    }
}

// The show's thread: hand the frame over and go on.
bool recorder_frame(const Frame& frame) {
    if (!rec.muxer || rec.given_up) return false;
    if (rec.frames == 0) rec.first_start = frame.start;  // a stretch of the show may start anywhere
    if (!pipeline_submit(frame, rec.cues.count - (rec.cues.open ? 1 : 0))) {
        rec.given_up = true;
        return false;
    }
    rec.reached = frame.end - rec.first_start;
    // A stretch's last frame runs on into the first moment of the scene after
    // it: the progress names the last scene recorded.
    if (!frame.last || rec.frames == 0) rec.scene = frame.scene;
    ++rec.frames;
    progress_update(&rec.progress, rec.reached, rec.scene);
    return true;
}

bool recorder_check_target(const std::string& path, std::string* error) {
    const Container* container = container_for(path);
    if (!container) {
        *error = "--record \"" + path + "\": unknown kind of video file; name it .mkv (lossless) or .mp4 (for sharing)";
        return false;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        *error = "--record \"" + path + "\": is a folder";
        return false;
    }
    const std::string folder = folder_of(path);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *error = "--record \"" + path + "\": the folder \"" + folder + "\" does not exist";
        return false;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = "--record \"" + path + "\": cannot write in the folder \"" + folder + "\": " + std::strerror(errno);
        return false;
    }
    for (const char* codec : {container->video_codec, container->audio_codec}) {
        if (!avcodec_find_encoder_by_name(codec)) {
            *error = "--record \"" + path + "\": this system's libavcodec has no " + codec + " encoder";
            return false;
        }
    }
    return true;
}

bool recorder_open(const RecorderOptions& wanted, std::string* error) {
    if (rec.muxer) recorder_finish(false, nullptr);
    const std::string& path = wanted.target;
    recorder_look = wanted.look;
    recorder_scale = wanted.scale;
    recorder_program = wanted.program ? wanted.program : "vorlan";
    release();
    rec = Recorder{};
    rec.container = container_for(path);
    if (!rec.container) {
        *error = "--record \"" + path + "\": unknown kind of video file";
        return false;
    }
    rec.scale = recorder_look != Look::sharp ? crt_scale
                : recorder_scale > 0           ? recorder_scale
                                               : rec.container->default_scale;
    rec.rows_5_6 = recorder_look == Look::sharp && recorder_scale == 0;
    const int times = rec.scale == 0 ? 1 : rec.scale;
    rec.width = screen_width * times;
    rec.height = (rec.rows_5_6 ? screen_height : 240) * times;
    make_maps();
    av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter is not for the show's audience
    rec.target_path = path;
    rec.part_path = wanted.part;
    const AVCodec* video_codec = avcodec_find_encoder_by_name(rec.container->video_codec);
    const AVCodec* audio_codec = avcodec_find_encoder_by_name(rec.container->audio_codec);
    if (!video_codec || !audio_codec) {
        *error = "--record \"" + path + "\": this system's libavcodec lacks the encoders it needs";
        return false;
    }
    error->clear();
    if (avformat_alloc_output_context2(&rec.muxer, nullptr, rec.container->muxer, rec.part_path.c_str()) < 0 ||
        !(rec.packet = av_packet_alloc()) || !open_video(video_codec, error) || !open_audio(audio_codec, error) || !open_text(error)) {
        if (error->empty()) *error = "out of memory preparing \"" + path + "\"";
        release();
        return false;
    }
    rec.muxer->flags |= AVFMT_FLAG_BITEXACT;  // no version strings, no random ids: same show, same bytes
    int status = avio_open(&rec.muxer->pb, rec.part_path.c_str(), AVIO_FLAG_WRITE);
    if (status < 0) {
        *error = "cannot create \"" + rec.part_path + "\" for \"" + path + "\": " + av_error_text(status);
        release();
        return false;
    }
    AVDictionary* options = nullptr;
    if (std::strcmp(rec.container->muxer, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
    status = avformat_write_header(rec.muxer, &options);
    av_dict_free(&options);
    if (status >= 0 && rec.muxer->pb->error < 0) status = rec.muxer->pb->error;
    if (status >= 0) {
        const PipelineWork work{prepare_tube, write_frame};
        if (!pipeline_start(work, rec.worker_count, rec.slot_count, error)) status = AVERROR(EAGAIN);
    } else {
        *error = "cannot write \"" + path + "\": " + av_error_text(status);
    }
    if (status < 0) {
        release();
        return false;
    }
    progress_start(&rec.progress, recorder_program, wanted.expected_length);
    return true;
}

bool recorder_finish(bool complete, std::string* error) {
    if (!rec.muxer) {
        if (error) *error = "no recording is open";
        return false;
    }
    pipeline_finish(complete);  // every thread ends here; what follows runs on this one
    if (complete && rec.failure.empty()) write_ending();
    progress_finish(&rec.progress, rec.reached, rec.scene, complete && rec.failure.empty());
    release();
    if (!rec.failure.empty()) {
        if (error) *error = rec.failure;
        return false;
    }
    if (complete) recorder_written = Written{rec.progress, rec.target_path, static_cast<double>(rec.frames * frame_clocks) / timer_hz};
    return true;
}

void recorder_say_wrote() {
    struct stat written {};
    if (!recorder_written.target.empty() && stat(recorder_written.target.c_str(), &written) == 0)
        progress_wrote(recorder_written.progress, recorder_written.target, written.st_size, recorder_written.seconds);
}

bool recorder_check_scale(int scale, Look look, const std::string&, std::string* error) {
    if (scale < 1 || scale > largest_scale) {
        *error = "--record-scale: " + std::to_string(scale) + " is outside 1.." + std::to_string(largest_scale) +
                 " (the video is N x 320x240, square pixels)";
        return false;
    }
    if (look != Look::sharp && scale != crt_scale) {
        *error = "--record-scale: the CRT looks are drawn at 1600x1200 only (scale " +
                 std::to_string(crt_scale) + ")";
        return false;
    }
    return true;
}

bool recorder_load(std::string*) { return true; }
