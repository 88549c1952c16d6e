// SPDX-License-Identifier: MIT
// Captions: how the text screens' words become timed cues, the WebVTT file of
// them, and a stretch's captions against the whole show's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "presenters/captions.h"

namespace {

namespace fs = std::filesystem;

// Checks captions at two levels. The first tests hand timed words straight to a CueList, close it,
// and compare its cues, the written times and the file's text. The last one runs both programs,
// reads their subtitle files back through contents and parse_vtt, and matches a stretch's cues
// with the whole show's, using seconds_of to compare times.
struct Said {
    InputClocks at;
    const char* text;
};
struct Expected {
    InputClocks start, end;
    std::string text;
};

// Each case plays its words in time order into a fresh list, then closes it at the end of the run.
TEST(Captions, EachLastsUntilTheNextWordsOrUntilTheTextIsGone) {
    struct Case {
        const char* name;
        std::vector<Said> said;
        InputClocks end;  // of the run
        std::vector<Expected> cues;
    };
    const Case cases[] = {
        {"one screen, to the end", {{100, "HELLO"}}, 900, {{100, 900, "HELLO"}}},
        {"the next words end it", {{100, "A"}, {400, "B"}}, 900, {{100, 400, "A"}, {400, 900, "B"}}},
        {"gone, then new words", {{100, "A"}, {300, ""}, {500, "B"}}, 900, {{100, 300, "A"}, {500, 900, "B"}}},
        {"the same words again go on", {{100, "A"}, {200, "A"}, {300, "A"}}, 900, {{100, 900, "A"}}},
        {"gone with nothing shown", {{100, ""}, {200, ""}}, 900, {}},
        {"lines kept", {{0, "ONE\nTWO"}}, 50, {{0, 50, "ONE\nTWO"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CueList list{};
        // An empty text ends the cue on show without opening another: in "gone, then new words" A
        // opens at 100 and ends at 300, and B opens only at 500.
        for (const Said& said : c.said) cues_take(list, said.at, said.text);
        // Closing gives the cue still on show its end, such as 900 for B in "the next words end
        // it".
        cues_close(list, c.end);
        // The loop below indexes both lists by this count, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(list.count, static_cast<int>(c.cues.size()));
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(list.cues[i].start, c.cues[i].start);
            EXPECT_EQ(list.cues[i].end, c.cues[i].end);
            EXPECT_EQ(list.cues[i].text, c.cues[i].text);
        }
    }
}

TEST(Captions, WebVttTimesAreFromTheFirstFrameToTheNearestMillisecond) {
    // 1 193 182 clocks a second: half a millisecond is 596.591 clocks.
    struct Case {
        InputClocks at, origin;
        const char* text;
    };
    // 3723 seconds, which is 1 h 2 min 3 s, make 4442216586 clocks. That is beyond a 32-bit int,
    // hence the LL in its product.
    const Case cases[] = {
        {0, 0, "00:00:00.000"},
        {1193182, 0, "00:00:01.000"},
        {596, 0, "00:00:00.000"},
        {597, 0, "00:00:00.001"},
        {1193182 * 61 + 1193182 / 2, 0, "00:01:01.500"},
        {1193182LL * 3723, 0, "01:02:03.000"},
        {1193182 * 5, 1193182 * 2, "00:00:03.000"},
        {100, 200, "00:00:00.000"},  // before the first frame: its start
    };
    for (const Case& c : cases) EXPECT_EQ(webvtt_time(c.at, c.origin), c.text) << c.at << " from " << c.origin;
}

// The numbers count the cues written, not the words taken: B comes second but is number 1, because
// A starts and ends at the same clock.
TEST(Captions, TheFileNumbersItsCuesAndLeavesOutThoseOfNoLength) {
    CueList list{};
    cues_take(list, 1193182, "A");
    cues_take(list, 1193182, "B");  // A lasted no time
    cues_take(list, 1193182 * 2, "C\nD");
    cues_close(list, 1193182 * 3);
    EXPECT_EQ(webvtt_text(list, 0),
              "WEBVTT\n"
              "\n1\n00:00:01.000 --> 00:00:02.000\nB\n"
              "\n2\n00:00:02.000 --> 00:00:03.000\nC\nD\n");
}

// Reads in binary so that line ends arrive unchanged. A file that can't be opened gives an empty
// string, which parse_vtt turns into no cues, and the count checks then fail.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Times stay as the file's text, 12 characters such as 00:00:01.000.
struct Cue {
    std::string from, to, text;
};

// Splits the file at its blank lines, skipping the WEBVTT header before the first. Each block must
// be a number line, a times line and then the words, and the words themselves may hold no blank
// line.
std::vector<Cue> parse_vtt(const std::string& vtt) {
    std::vector<Cue> cues;
    size_t at = vtt.find("\n\n");
    while (at != std::string::npos) {
        const size_t block = at + 2;
        const size_t end = vtt.find("\n\n", block);
        const std::string text = vtt.substr(block, end == std::string::npos ? std::string::npos : end - block);
        const size_t number_end = text.find('\n'), times_end = text.find('\n', number_end + 1);
        const std::string times = text.substr(number_end + 1, times_end - number_end - 1);
        // In "00:00:01.000 --> 00:00:02.000" the first time fills places 0 to 11 and the arrow
        // with its blanks 12 to 16, so the second starts at 17.
        cues.push_back({times.substr(0, 12), times.substr(17, 12), text.substr(times_end + 1)});
        // The blank line that ends this block also opens the next one; npos after the last block
        // ends the loop.
        at = end;
    }
    // The last block has no blank line after it, so its text still carries the file's final line
    // end.
    for (Cue& cue : cues)
        while (!cue.text.empty() && cue.text.back() == '\n') cue.text.pop_back();
    return cues;
}

// Relies on two-digit fields at fixed places: "01:02:03.000" gives 3600 + 120 + 3 = 3723.
double seconds_of(const std::string& time) {
    return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 + std::stod(time.substr(6));
}

TEST(Captions, AStretchHasTheWholeShowsCaptionsFromItsFirstFrame) {
    // The process id keeps test processes running side by side out of each other's files, and the
    // removal below clears what an earlier process with the same id left behind.
    const fs::path folder = fs::temp_directory_path() / ("vorlan-captions-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* program : {VORLAN_PROGRAM, VORLAN_ALT_PROGRAM}) {
        SCOPED_TRACE(program);
        const std::string whole = (folder / "whole.vtt").string(), stretch = (folder / "stretch.vtt").string();
        const std::string run = std::string(program) + " --headless";
        ASSERT_EQ(std::system((run + " --subtitles " + whole + " >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((run + " --start S16 --subtitles " + stretch + " >/dev/null").c_str()), 0);
        const std::vector<Cue> all = parse_vtt(contents(whole)), part = parse_vtt(contents(stretch));
        // Nine text screens: S0, S1, S2, S4, S6, S7, S8, S16 and S18, in time order, none overlapping.
        ASSERT_EQ(all.size(), 9u);
        // Comparing the times as text gives time order, because their fields have fixed widths and
        // the largest unit comes first.
        for (size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].to, all[i].from);
        EXPECT_EQ(all.front().text, "Well...\nSINCE THE\nLACK OF\nTIME & MONEY");
        EXPECT_EQ(all.back().text, "THE END");
        // From S16: its block word and the closing letters, at the same moments less S16's start.
        ASSERT_EQ(part.size(), 2u);
        // S16 is the eighth of the nine text screens, so the stretch's cue i pairs with all[7 +
        // i]. The first pair sets the shift.
        const double shift = seconds_of(all[7].from) - seconds_of(part[0].from);
        for (size_t i = 0; i < part.size(); ++i) {
            EXPECT_EQ(part[i].text, all[7 + i].text);
            // Times are rounded to the millisecond separately in each file, so the same interval
            // can come out one millisecond apart; the other half millisecond leaves room for error
            // in the doubles.
            EXPECT_NEAR(seconds_of(part[i].from) + shift, seconds_of(all[7 + i].from), 0.0015);
            EXPECT_NEAR(seconds_of(part[i].to) + shift, seconds_of(all[7 + i].to), 0.0015);
        }
        EXPECT_GT(shift, 0) << "the stretch's times are from its own first frame";
    }
    fs::remove_all(folder);
}

}  // namespace
