// SPDX-License-Identifier: MIT
// The known-good show, pinned: both programs' scene ends, frame counts, per-frame
// picture digests, sound and trace, as the build whose pictures an independent
// model confirmed made them. A change of one bit in any frame or sample fails
// here and names the first scene that differs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a program once without a display, boils its trace and WAV file down to hashes and compares
// them with pinned values. run_show reads the trace first, because the scene starts found there
// decide which scene a frame or a sound sample belongs to. expect_pinned then looks for the first
// scene that differs, checks the hashes of the whole show and, after a failure, prints the new
// values as source text. Times in the trace count ticks of timer_hz, and first_sample_at turns
// them into WAV sample numbers.
constexpr int scenes = 20;
constexpr int64_t timer_hz = 1193182;
constexpr int64_t wav_rate = 48000;
constexpr size_t wav_header = 44;

// FNV-1a in 64 bits, where the multiplication wraps by the rules of unsigned arithmetic. Data
// added in pieces hashes the same as in one go, but the order of the bytes counts.
struct Fnv {
    uint64_t hash = 14695981039346656037ull;
    void add(const void* data, size_t size) {
        auto bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    void add_u64(uint64_t value) {
        unsigned char bytes[8];
        // Lowest byte first whatever the host's byte order, so the pinned hashes hold on any
        // machine.
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
        add(bytes, 8);
    }
};

struct SceneResult {
    uint64_t end_digest = 0;   // frame buffer when the scene's body ended
    int64_t frames = -1;       // frames of a timed scene, -1 for the others
    uint64_t frames_digest = 0;  // the per-frame picture digests of the frames starting in the scene
    uint64_t sound_digest = 0;   // the WAV samples inside the scene's span
    bool operator==(const SceneResult&) const = default;
};

struct ShowResult {
    SceneResult scene[scenes];
    uint64_t frames_digest;  // the whole per-frame digest sequence
    int64_t frame_count;
    uint64_t wav_digest;     // every byte of the WAV file
    uint64_t trace_digest;   // every byte of the trace with frames
};

// A file that cannot be opened reads as an empty string, so a missing output shows up as differing
// hashes.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t first_sample_at(int64_t t) { return (t * wav_rate + timer_hz - 1) / timer_hz; }

ShowResult run_show(const char* program) {
    char folder[] = "/tmp/vorlan-golden-XXXXXX";
    // mkdtemp writes the folder's real name over the X's, so the array must be writable and the
    // paths can be built only afterwards.
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string trace_path = std::string(folder) + "/show.jsonl";
    const std::string wav_path = std::string(folder) + "/show.wav";
    const std::string command = std::string(program) + " --headless --volume 100 --trace " + trace_path + " --trace-frames --wav " +
                                wav_path + " >/dev/null";
    // std::system returns a wait status, not the exit code, hence the two macros.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const std::string trace = read_file(trace_path);
    const std::string wav = read_file(wav_path);
    std::remove(trace_path.c_str());
    std::remove(wav_path.c_str());
    // rmdir removes only an empty folder, so both files have to go first.
    rmdir(folder);

    ShowResult result{};
    int64_t start[scenes] = {}, end[scenes] = {};
    struct FrameLine {
        int64_t start;
        uint64_t digest;
    };
    // Frames are just collected here and shared out among the scenes once the whole trace is read
    // and the scene starts are known.
    std::vector<FrameLine> frames;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        int64_t number, from, to, count;
        int scene;
        uint64_t digest;
        // The literal text fixes the event name and the order of the fields; a line of another
        // kind stops matching early and converts fewer than three numbers.
        if (std::sscanf(line.c_str(), "{\"event\":\"frame\",\"number\":%" SCNd64 ",\"start\":%" SCNd64 ",\"end\":%" SCNd64,
                        &number, &from, &to) == 3 &&
            std::sscanf(line.c_str() + line.find("\"digest\":"), "\"digest\":\"%" SCNx64, &digest) == 1) {
            frames.push_back({from, digest});
        } else if (std::sscanf(line.c_str(), "{\"event\":\"scene\",\"scene\":\"S%d\",\"start\":%" SCNd64 ",\"end\":%" SCNd64,
                               &scene, &from, &to) == 3 && scene >= 0 && scene < scenes) {
            start[scene] = from;
            end[scene] = to;
            // Looked for separately because a scene line may lack this field; frames then keeps
            // its -1.
            const size_t at = line.find("\"frames\":");
            if (at != std::string::npos && std::sscanf(line.c_str() + at, "\"frames\":%" SCNd64, &count) == 1)
                result.scene[scene].frames = count;
            std::sscanf(line.c_str() + line.find("\"digest\":"), "\"digest\":\"%" SCNx64, &result.scene[scene].end_digest);
        }
    }
    auto scene_of = [&](int64_t t) {
        // Searching from the last scene down finds the latest one that has started by t, which
        // relies on starts rising with the scene number. Times before S1 fall to S0.
        for (int s = scenes - 1; s > 0; --s)
            if (t >= start[s]) return s;
        return 0;
    };

    // A scene that gets no frames keeps the hash's starting value, not 0.
    Fnv whole, per_scene[scenes];
    for (const FrameLine& frame : frames) {
        whole.add_u64(frame.digest);
        per_scene[scene_of(frame.start)].add_u64(frame.digest);
    }
    result.frames_digest = whole.hash;
    result.frame_count = static_cast<int64_t>(frames.size());
    for (int s = 0; s < scenes; ++s) result.scene[s].frames_digest = per_scene[s].hash;

    Fnv wav_all, sound[scenes];
    wav_all.add(wav.data(), wav.size());
    result.wav_digest = wav_all.hash;
    // The size test comes first because the subtraction is unsigned and would wrap for a file
    // shorter than its header. A sample takes two bytes.
    const int64_t samples = wav.size() > wav_header ? static_cast<int64_t>(wav.size() - wav_header) / 2 : 0;
    int scene = 0;
    // Samples come in time order, so scene only moves forward; the inner loop can step over
    // several scenes at once if they hold no sample.
    for (int64_t n = 0; n < samples; ++n) {
        while (scene + 1 < scenes && n >= first_sample_at(start[scene + 1])) ++scene;
        sound[scene].add(wav.data() + wav_header + 2 * n, 2);
    }
    for (int s = 0; s < scenes; ++s) result.scene[s].sound_digest = sound[s].hash;

    // The pinned trace is the known-good build's, from before captions were traced.
    Fnv trace_all;
    std::istringstream trace_lines(trace);
    for (std::string line; std::getline(trace_lines, line);) {
        // rfind from position 0 can match only at the start of the line.
        if (line.rfind("{\"event\":\"caption\"", 0) == 0) continue;
        // getline dropped the line end; it goes back in so that the hash covers it.
        line += '\n';
        trace_all.add(line.data(), line.size());
    }
    result.trace_digest = trace_all.hash;
    (void)end;
    return result;
}

// What the known-good build made (regenerate only for a change that is meant to alter the show).
struct Pinned {
    SceneResult scene[scenes];
    uint64_t frames_digest;
    int64_t frame_count;
    uint64_t wav_digest;
    uint64_t trace_digest;
};

#include "golden_values.inc"

std::string as_source(const ShowResult& r) {
    std::ostringstream out;
    char line[160];
    out << "{{\n";
    for (const SceneResult& s : r.scene) {
        // The longest line, with a 20-character count, stays under 100 characters and so fits the
        // buffer. The fields follow the member order of Pinned.
        std::snprintf(line, sizeof line, "  {0x%016" PRIx64 "ull, %" PRId64 ", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull},\n",
                      s.end_digest, s.frames, s.frames_digest, s.sound_digest);
        out << line;
    }
    std::snprintf(line, sizeof line, "}, 0x%016" PRIx64 "ull, %" PRId64 ", 0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull}",
                  r.frames_digest, r.frame_count, r.wav_digest, r.trace_digest);
    out << line;
    return out.str();
}

void expect_pinned(const char* program, const Pinned& pinned) {
    const ShowResult actual = run_show(program);
    int first_differing = -1;
    const char* what = "";
    for (int s = 0; s < scenes && first_differing < 0; ++s) {
        const SceneResult &a = actual.scene[s], &p = pinned.scene[s];
        // The order of these tests decides which difference is named when a scene has several;
        // what is null only for a scene that matches.
        what = a.end_digest != p.end_digest         ? "its end picture"
               : a.frames != p.frames               ? "its frame count"
               : a.frames_digest != p.frames_digest ? "a frame's picture"
               : a.sound_digest != p.sound_digest   ? "its sound"
                                                    : nullptr;
        if (what) first_differing = s;
    }
    if (first_differing >= 0) ADD_FAILURE() << program << ": S" << first_differing << " differs first, in " << what;
    // These checks also catch what belongs to no scene, such as a change in the WAV header.
    EXPECT_EQ(actual.frame_count, pinned.frame_count) << program;
    EXPECT_EQ(actual.frames_digest, pinned.frames_digest) << program << ": the per-frame digest sequence";
    EXPECT_EQ(actual.wav_digest, pinned.wav_digest) << program << ": the WAV bytes";
    EXPECT_EQ(actual.trace_digest, pinned.trace_digest) << program << ": the trace bytes";
    // HasFailure also counts failures raised inside run_show, so values from a failed run are
    // printed too.
    if (::testing::Test::HasFailure()) std::printf("%s now gives:\n%s\n", program, as_source(actual).c_str());
}

}  // namespace

TEST(Golden, VorlanIsTheKnownGoodShow) { expect_pinned(VORLAN_PROGRAM, golden_vorlan); }
TEST(Golden, VorlanAltIsTheKnownGoodShow) { expect_pinned(VORLAN_ALT_PROGRAM, golden_vorlan_alt); }
