#include "presenters/recorder/recorder.h"

#include "presenters/output_target.h"
#include "presenters/temporary_file.h"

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
// frame buffer's colours exactly, at a small cost. The sharing file (and any CRT
// look) makes every CGA pixel a 5 x 6 block: 1600 x 1200, exactly 4:3 with
// square pixels, the smallest whole-number scale that gives 4:3, so no player
// has to resample and the pixels stay sharp; H.264 keeps flat blocks small.
constexpr int block_x = 5, block_y = 6;
constexpr AVRational frame_rate{static_cast<int>(timer_hz), static_cast<int>(frame_clocks)};  // 59.92 Hz
constexpr AVRational frame_period{static_cast<int>(frame_clocks), static_cast<int>(timer_hz)};

// What each known extension records.
struct Container {
    const char* extension;  // lower case, with the dot
    const char* muxer;      // libavformat short name
    const char* video_codec;
    AVPixelFormat video_format;
    bool intra_only;        // every picture a key frame: the workers encode them, in any order
    const char* audio_codec;
    AVSampleFormat audio_format;
    bool native_size;       // 320 x 200 at 5:6 with the sharp look; 1600 x 1200 otherwise
};

constexpr Container containers[] = {
    // Lossless: the RGB as drawn (no YUV rounding), the speaker's samples as rendered.
    {".mkv", "matroska", "ffv1", AV_PIX_FMT_BGR0, true, "flac", AV_SAMPLE_FMT_S16, true},
    // For sharing: what browsers and phones play.
    {".mp4", "mp4", "libx264", AV_PIX_FMT_YUV420P, false, "aac", AV_SAMPLE_FMT_FLTP, false},
};

constexpr int ffv1_slices = 4;         // lets players decode a picture on four cores; each slice has a CRC
constexpr int max_intra_encoders = 3;      // at 320 x 200 each holds ~10 MB (see intra_encoders_for)
constexpr int max_large_intra_encoders = 1;  // at 1600 x 1200 each holds ~290 MB: one keeps a recording under 300 MB
constexpr int max_conversion_workers = 3;  // x264 is the bottleneck; more converters only hold more pictures
constexpr int x264_threads = 3;        // fixed: x264's output depends on its thread count; each holds pictures in flight
constexpr int aac_bit_rate = 128000;   // bits per second, mono: the square waves' harmonics need room

struct PictureWorker {
    AVFrame* picture;         // bgr0 at video size
    AVCodecContext* encoder;  // intra-only containers: this worker's own encoder
    SwsContext* to_yuv;       // otherwise: its own colour converter
};

struct Recorder {
    const Container* container;
    int scale_x, scale_y;     // each CGA pixel as a block of this many video pixels
    int width, height;        // of the video, pixels
    std::string target_path;  // the name the file gets when complete
    std::string part_path;    // where it is written meanwhile
    AVFormatContext* muxer;
    AVStream* video_stream;
    AVStream* audio_stream;
    AVCodecContext* video;    // the in-order video encoder, null for intra-only containers
    AVCodecContext* audio;
    PictureWorker workers[max_pipeline_workers];
    int worker_count;
    int slot_count;
    // What the workers leave in each slot for the writer:
    AVPacket* packets[max_pipeline_slots];    // the encoded picture (intra-only)
    AVFrame* converted[max_pipeline_slots];   // the picture in the encoder's format (in-order)
    bool prepared[max_pipeline_slots];        // the worker succeeded
    // The writer's:
    AVPacket* last_packet;  // written again for a repeated picture (intra-only)
    AVPacket* packet;       // from the in-order encoders
    AVFrame* sound;         // one audio encoder frame being filled
    int sound_filled;       // samples in `sound`
    int64_t next_sample;    // timestamp of `sound`, samples at 48 kHz
    std::string failure;    // the writer's first failure
    // The show thread's:
    bool given_up;          // the writer failed: frames are no longer taken
    InputClocks reached;    // end of the last frame taken, show time
    int scene;              // scene of the last frame taken
    RecorderProgress progress;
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
        avcodec_free_context(&worker.encoder);
        sws_freeContext(worker.to_yuv);
        worker.to_yuv = nullptr;
    }
    for (int i = 0; i < max_pipeline_slots; ++i) {
        av_packet_free(&rec.packets[i]);
        av_frame_free(&rec.converted[i]);
    }
    avcodec_free_context(&rec.video);
    avcodec_free_context(&rec.audio);
    av_packet_free(&rec.last_packet);
    av_packet_free(&rec.packet);
    av_frame_free(&rec.sound);
}

// ---- the pictures (on the workers) ----

Look recorder_look = Look::sharp;
static_assert(crt_out_width == screen_width * block_x && crt_out_height == screen_height * block_y);

// The frame buffer through the palette, each pixel repeated into its block.
void draw_picture(const FrameSlot& frame, AVFrame* picture) {
    if (recorder_look != Look::sharp) {  // the same 1600 x 1200, through the tube
        crt_look_draw(frame.pixels, frame.colours, recorder_look == Look::crt_curved,
                      reinterpret_cast<uint32_t*>(picture->data[0]), picture->linesize[0] / 4);
        return;
    }
    uint32_t palette[4];  // bgr0 in memory: 0x00RRGGBB on a little-endian host
    for (int i = 0; i < 4; ++i)
        palette[i] = uint32_t{frame.colours[i].r} << 16 | uint32_t{frame.colours[i].g} << 8 | frame.colours[i].b;
    uint8_t* plane = picture->data[0];
    const int stride = picture->linesize[0];  // bytes
    for (int y = 0; y < screen_height; ++y) {
        const uint8_t* source = frame.pixels + y * screen_width;
        uint8_t* first_row = plane + y * rec.scale_y * stride;
        uint32_t* out = reinterpret_cast<uint32_t*>(first_row);
        for (int x = 0; x < screen_width; ++x) {
            const uint32_t colour = palette[source[x] & 3];
            for (int repeat = 0; repeat < rec.scale_x; ++repeat) *out++ = colour;
        }
        for (int repeat = 1; repeat < rec.scale_y; ++repeat)
            std::memcpy(first_row + repeat * stride, first_row, static_cast<size_t>(rec.width) * sizeof(uint32_t));
    }
}

// Intra-only: the whole encoding, since a key frame depends on its picture alone.
// A repeated picture is left to the writer, which writes the packet before again.
void prepare_packet(int worker_index, int slot, const FrameSlot& frame) {
    PictureWorker& worker = rec.workers[worker_index];
    AVPacket* packet = rec.packets[slot];
    av_packet_unref(packet);
    rec.prepared[slot] = frame.repeat;
    if (frame.repeat || av_frame_make_writable(worker.picture) < 0) return;
    draw_picture(frame, worker.picture);
    worker.picture->pts = frame.number;
    rec.prepared[slot] = avcodec_send_frame(worker.encoder, worker.picture) >= 0 &&
                         avcodec_receive_packet(worker.encoder, packet) >= 0 && (packet->flags & AV_PKT_FLAG_KEY);
}

// In-order encoders: only the picture in the encoder's pixel format. Same size in
// and out: swscale changes the colour model (and halves the chroma), never the size.
void prepare_conversion(int worker_index, int slot, const FrameSlot& frame) {
    PictureWorker& worker = rec.workers[worker_index];
    AVFrame* converted = rec.converted[slot];
    rec.prepared[slot] = false;
    if (av_frame_make_writable(worker.picture) < 0 || av_frame_make_writable(converted) < 0) return;
    draw_picture(frame, worker.picture);
    rec.prepared[slot] = sws_scale(worker.to_yuv, worker.picture->data, worker.picture->linesize, 0, rec.height,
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

// frame null: flush the encoder.
bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    int status = avcodec_send_frame(codec, frame);
    while (status >= 0) {
        status = avcodec_receive_packet(codec, rec.packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
        if (status >= 0 && !write_packet(rec.packet, codec->time_base, stream)) return false;
    }
    fail_encoding(codec->codec->name, status);
    return false;
}

bool write_picture(int slot, const FrameSlot& frame) {
    if (!rec.prepared[slot]) {
        fail("the " + std::string(rec.container->video_codec) + " encoder failed on \"" + rec.target_path + "\"");
        return false;
    }
    if (!rec.container->intra_only) {
        rec.converted[slot]->pts = frame.number;  // one picture per CGA frame, constant rate
        return encode(rec.video, rec.video_stream, rec.converted[slot]);
    }
    AVPacket* packet = rec.packets[slot];
    const int status = frame.repeat ? av_packet_ref(packet, rec.last_packet)
                                    : (av_packet_unref(rec.last_packet), av_packet_ref(rec.last_packet, packet));
    if (status < 0) {
        fail_encoding(rec.container->video_codec, status);
        return false;
    }
    packet->pts = packet->dts = frame.number;
    packet->duration = 1;
    return write_packet(packet, frame_period, rec.video_stream);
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

bool write_frame(int slot, const FrameSlot& frame) {
    return write_picture(slot, frame) && write_sound(frame.audio, frame.audio_samples);
}

// After the last frame: the partial audio chunk, the encoders' delayed packets, the trailer.
void write_ending() {
    if (rec.sound_filled > 0) {
        rec.sound->nb_samples = rec.sound_filled;
        if (!send_sound()) return;
    }
    if (rec.video && !encode(rec.video, rec.video_stream, nullptr)) return;
    if (!encode(rec.audio, rec.audio_stream, nullptr)) return;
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

AVCodecContext* open_video_encoder(const AVCodec* codec, std::string* error) {
    AVCodecContext* video = avcodec_alloc_context3(codec);
    if (!video) return nullptr;
    video->width = rec.width;
    video->height = rec.height;
    // A stored pixel shows block_x : block_y times as wide as tall as it is stored.
    av_reduce(&video->sample_aspect_ratio.num, &video->sample_aspect_ratio.den, block_x * rec.scale_y,
              block_y * rec.scale_x, 1 << 16);
    video->pix_fmt = rec.container->video_format;
    video->time_base = frame_period;
    video->framerate = frame_rate;
    video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (rec.muxer->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (rec.container->intra_only) {
        video->gop_size = 1;  // every picture a key frame
        video->level = 3;     // slices with CRCs
        video->slices = ffv1_slices;
        video->thread_type = FF_THREAD_SLICE;
        video->thread_count = ffv1_slices;  // one thread a slice; the result does not depend on it
    } else {
        video->thread_count = x264_threads;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        av_opt_set(video->priv_data, "preset", "veryfast", 0);
        av_opt_set(video->priv_data, "crf", "18", 0);
        av_opt_set(video->priv_data, "x264-params", "rc-lookahead=5", 0);  // fewer 1600x1200 pictures held ahead
    }
    const int status = avcodec_open2(video, codec, nullptr);
    if (status < 0) {
        *error = "cannot start the " + std::string(codec->name) + " encoder for \"" + rec.target_path +
                 "\": " + av_error_text(status);
        avcodec_free_context(&video);
    }
    return video;
}

// Each FFV1 encoder keeps a zeroed worst-case packet buffer of about 150 bytes a
// pixel (290 MB at this size), so the cores are shared by a few encoders with a
// thread per slice rather than by one encoder a core.
int intra_encoders_for(int cores) {
    const int encoders = (cores + ffv1_slices - 1) / ffv1_slices;
    const int most = rec.scale_x == 1 ? max_intra_encoders : max_large_intra_encoders;
    return encoders < most ? encoders : most;
}

bool same_parameters(const AVCodecContext* a, const AVCodecContext* b) {
    return a->extradata_size == b->extradata_size &&
           (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0);
}

bool open_video(const AVCodec* codec, std::string* error) {
    rec.worker_count = pipeline_workers_for_host();
    if (rec.container->intra_only) rec.worker_count = intra_encoders_for(rec.worker_count);
    else if (rec.worker_count > max_conversion_workers) rec.worker_count = max_conversion_workers;
    rec.slot_count = 2 * rec.worker_count + 2;
    const AVCodecContext* parameters = nullptr;
    if (!rec.container->intra_only) {
        if (!(rec.video = open_video_encoder(codec, error))) return false;
        parameters = rec.video;
    }
    for (int i = 0; i < rec.worker_count; ++i) {
        PictureWorker& worker = rec.workers[i];
        if (!(worker.picture = new_picture(AV_PIX_FMT_BGR0))) return false;
        if (rec.container->intra_only) {
            if (!(worker.encoder = open_video_encoder(codec, error))) return false;
            if (!parameters) parameters = worker.encoder;
            if (!same_parameters(parameters, worker.encoder)) {
                *error = "the " + std::string(codec->name) + " encoders disagree; cannot record \"" + rec.target_path + "\"";
                return false;
            }
        } else {
            worker.to_yuv = sws_getContext(rec.width, rec.height, AV_PIX_FMT_BGR0, rec.width, rec.height,
                                           rec.container->video_format, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT,
                                           nullptr, nullptr, nullptr);
            if (!worker.to_yuv) return false;
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(worker.to_yuv, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);  // full RGB -> limited YUV
        }
    }
    for (int i = 0; i < rec.slot_count; ++i) {
        if (rec.container->intra_only) {
            if (!(rec.packets[i] = av_packet_alloc())) return false;
        } else {
            if (!(rec.converted[i] = new_picture(rec.container->video_format))) return false;
            rec.converted[i]->colorspace = rec.video->colorspace;
            rec.converted[i]->color_range = rec.video->color_range;
        }
    }
    if (!(rec.last_packet = av_packet_alloc())) return false;

    rec.video_stream = avformat_new_stream(rec.muxer, nullptr);
    if (!rec.video_stream || avcodec_parameters_from_context(rec.video_stream->codecpar, parameters) < 0) return false;
    rec.video_stream->time_base = frame_period;
    rec.video_stream->avg_frame_rate = frame_rate;
    rec.video_stream->r_frame_rate = frame_rate;
    rec.video_stream->sample_aspect_ratio = parameters->sample_aspect_ratio;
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
    if (rec.container->audio_format == AV_SAMPLE_FMT_FLTP) audio->bit_rate = aac_bit_rate;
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

    if (!(rec.sound = av_frame_alloc())) return false;
    rec.sound->format = audio->sample_fmt;
    rec.sound->sample_rate = audio_rate;
    rec.sound->nb_samples = audio->frame_size > 0 ? audio->frame_size : 4096;
    if (av_channel_layout_copy(&rec.sound->ch_layout, &audio->ch_layout) < 0) return false;
    return av_frame_get_buffer(rec.sound, 0) >= 0;
}

}  // namespace

// The show's thread: hand the frame over and go on.
bool recorder_frame(const Frame& frame) {
    if (!rec.muxer || rec.given_up) return false;
    if (!pipeline_submit(frame)) {
        rec.given_up = true;
        return false;
    }
    rec.reached = frame.end;
    rec.scene = frame.scene;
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

bool recorder_open(const std::string& path, InputClocks expected_length, std::string* error) {
    if (rec.muxer) recorder_finish(false, nullptr);
    release();
    rec = Recorder{};
    rec.container = container_for(path);
    if (!rec.container) {
        *error = "--record \"" + path + "\": unknown kind of video file";
        return false;
    }
    const bool native = rec.container->native_size && recorder_look == Look::sharp;
    rec.scale_x = native ? 1 : block_x;
    rec.scale_y = native ? 1 : block_y;
    rec.width = screen_width * rec.scale_x;
    rec.height = screen_height * rec.scale_y;
    av_log_set_level(AV_LOG_ERROR);  // the encoders' chatter is not for the show's audience
    rec.target_path = path;
    rec.part_path = temporary_path_for(path);
    const AVCodec* video_codec = avcodec_find_encoder_by_name(rec.container->video_codec);
    const AVCodec* audio_codec = avcodec_find_encoder_by_name(rec.container->audio_codec);
    if (!video_codec || !audio_codec) {
        *error = "--record \"" + path + "\": this system's libavcodec lacks the encoders it needs";
        return false;
    }
    error->clear();
    if (avformat_alloc_output_context2(&rec.muxer, nullptr, rec.container->muxer, rec.part_path.c_str()) < 0 ||
        !(rec.packet = av_packet_alloc()) || !open_video(video_codec, error) || !open_audio(audio_codec, error)) {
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
        const PipelineWork work{rec.container->intra_only ? prepare_packet : prepare_conversion, write_frame};
        if (!pipeline_start(work, rec.worker_count, rec.slot_count, error)) status = AVERROR(EAGAIN);
    } else {
        *error = "cannot write \"" + path + "\": " + av_error_text(status);
    }
    if (status < 0) {
        release();
        std::remove(rec.part_path.c_str());
        return false;
    }
    progress_start(&rec.progress, expected_length);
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
    std::string refused;
    if (complete && rec.failure.empty() && !output_commit(rec.part_path, rec.target_path, &refused)) fail(refused);
    if (!(complete && rec.failure.empty())) std::remove(rec.part_path.c_str());
    if (!rec.failure.empty()) {
        if (error) *error = rec.failure;
        return false;
    }
    return true;
}

void recorder_set_look(Look look) { recorder_look = look; }
