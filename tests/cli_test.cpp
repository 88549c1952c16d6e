// SPDX-License-Identifier: MIT
// The programs as a user starts them: options, errors, the headless table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

Outcome run(const std::string& arguments, const char* program = VORLAN_PROGRAM) {
    return run_program(program, arguments);
}

// A folder of the test's own, for the outputs a case names; removed with all in it.
struct Folder {
    fs::path path;
    Folder() {
        char name[] = "/tmp/vorlan-cli-XXXXXX";
        path = mkdtemp(name);
    }
    ~Folder() { fs::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
    bool empty() const { return fs::is_empty(path); }
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(CommandLine, BadOptionsAreRefusedBeforeAnythingRuns) {
    const char* bad[] = {"--no-such-flag", "--speed 0", "--speed -1", "--speed fast", "--keys abc", "--keys 1,,2",
                         "--keys -3", "--scale 0", "--scale 3.5", "--volume 101", "--volume -1", "--record /tmp/vorlan-test.xyz", "--snapshot-colours pink", "--trace-frames"};
    for (const char* arguments : bad) {
        Outcome outcome = run(std::string("--headless ") + arguments);
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_EQ(lines(outcome.output), 2) << arguments << ": " << outcome.output;  // the error and a usage hint
        EXPECT_NE(outcome.output.find("--help"), std::string::npos) << arguments;
    }
}

TEST(CommandLine, MessagesSayWhatWasMeant) {
    struct Case {
        const char* arguments;
        const char* said;
    };
    const Case cases[] = {
        {"--scal 3", "did you mean --scale?"},
        {"--vol 50", "did you mean --volume?"},
        {"--hedless", "did you mean --headless?"},
        {"--trace-frame", "did you mean --trace-frames?"},
        {"--scale 3.5", "wants a whole number from 1 to 16, not \"3.5\""},
        // named values: the nearest of the list, in any case
        {"--look crtt", "--look: \"crtt\" is not sharp, crt or crt-curved; did you mean crt?"},
        {"--look CRT-Curved", "did you mean crt-curved?"},
        {"--scaling integr", "did you mean integer?"},
        {"--speaker con", "did you mean cone?"},
        {"--speaker c", "did you mean cone?"},  // the start of one name only
        {"--speed hots", "did you mean host?"},
        {"--headless --snapshots shots --snapshot-colours value", "did you mean values?"},
    };
    for (const Case& c : cases) {
        Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << c.arguments << ": " << outcome.output;
    }
    EXPECT_EQ(run("--frobnicate").output.find("did you mean"), std::string::npos);  // nothing near: no guess
    EXPECT_EQ(run("--look glass").output.find("did you mean"), std::string::npos);
}

// A word that is no option is said once, the first one as it was typed, in one line and the hint.
TEST(CommandLine, AStrayWordIsSaidOnce) {
    struct Case {
        const char* arguments;
        const char* said;
        const char* unsaid;  // a later word, never echoed
    };
    const Case cases[] = {
        {"-s 3", "unknown option \"-s\"", "\"3\""},
        {"--headless foo bar", "unexpected argument \"foo\"", "bar"},
        {"--headless --scale=3 x", "unexpected argument \"x\"", "3"},
        {"--headless -- -x y", "unexpected argument \"-x\"", "\"y\""},  // after --, even -x is a word
        {"-q --headless", "unknown option \"-q\"", "--headless:"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(lines(outcome.output), 2) << c.arguments << ": " << outcome.output;
        EXPECT_EQ(occurrences(outcome.output, c.said), 1u) << c.arguments << ": " << outcome.output;
        EXPECT_EQ(outcome.output.find(c.unsaid), std::string::npos) << c.arguments << ": " << outcome.output;
        EXPECT_EQ(outcome.output.find("not expected"), std::string::npos) << c.arguments << ": " << outcome.output;
    }
    // -s: the long names of its letter, for the one who meant one of them
    EXPECT_NE(run("-s 3").output.find("--scale"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
    Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* option :
         {"--headless", "--snapshots", "--trace", "--keys", "--keys-out", "--speed", "--record", "--wav", "--mute"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    for (const char* value_name : {"--record FILE", "--snapshots DIR", "--scale N", "--speed FACTOR", "--volume PERCENT",
                                   "Exit status:", "128+N"})
        EXPECT_NE(help.output.find(value_name), std::string::npos) << value_name;
#ifdef VORLAN_HAS_MEDIA
    // The window's own keys, which never reach the show.
    for (const char* key : {"--screenshots", "F1", "F11", "Alt+Enter", "Pause", "Ctrl+P", "F12", "Ctrl+Q", "Ctrl+-", "Ctrl+=",
                            "Left", "Right", "PgUp", "PgDn", "Home"})
        EXPECT_NE(help.output.find(key), std::string::npos) << key;
#endif
    // The limits a user meets: one voice in the WAV, and the most keys a run takes.
    EXPECT_NE(help.output.find("mono 48 kHz"), std::string::npos);
    EXPECT_NE(help.output.find("(at most 4096)"), std::string::npos);
    Outcome version = run("--version", VORLAN_ALT_PROGRAM);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("vorlan-alt ", 0), 0u) << version.output;
}

TEST(CommandLine, HeadlessRunPrintsOneRowPerScene) {
    Outcome outcome = run("--headless --keys 0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8", VORLAN_ALT_PROGRAM);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (int scene = 0; scene < 20; ++scene)
        EXPECT_NE(outcome.output.find("\nS" + std::to_string(scene) + " "), std::string::npos) << scene;
    EXPECT_NE(outcome.output.find("total"), std::string::npos);
}

TEST(CommandLine, AStretchThatIsNoneOfTheShowsIsRefusedInOneLine) {
    const char* bad[] = {"--start S20", "--start s-1", "--start 8x", "--start ''", "--end S", "--end S20",
                         "--start S9 --end S8", "--start 19 --end 0", "--start S3 --speed host",
                         // times: seconds, or minutes and two digits of seconds under 60
                         "--start 2:3", "--start 2:60", "--start 2:05x", "--start 1:2:03", "--start :30", "--start +5",
                         "--start 5s", "--start -1", "--start 1e7", "--end 2:30 --start 2:31",
                         "--start 2:30 --end 149.9",  // 150 s is in frame 8988, 149.9 s in frame 8982
                         "--start 10 --speed host",
                         // frames
                         "--start f", "--start f-1", "--start F3", "--start f1.5", "--start f100 --end f99",
                         "--end f8 --speed host"};
    for (const char* arguments : bad) {
        Outcome outcome = run(std::string("--headless ") + arguments);
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_EQ(lines(outcome.output), 1) << arguments << ": " << outcome.output;
    }
}

TEST(CommandLine, HeadlessStretchPrintsItsScenesOnly) {
    Outcome outcome = run("--headless --start s8 --end S9", VORLAN_ALT_PROGRAM);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    for (int scene = 0; scene < 20; ++scene)
        EXPECT_EQ(outcome.output.find("\nS" + std::to_string(scene) + " ") != std::string::npos, scene == 8 || scene == 9)
            << scene << ": " << outcome.output;
}

// Numbers follow one rule in every option: plain decimals, nothing around them.
// A blank before a number is refused as one after it is, and so are a sign and 0x.
TEST(CommandLine, EveryNumberFollowsOneRule) {
    struct Case {
        const char* option;
        const char* value;
        int status;  // 0: taken (the run goes on to its end), 2: refused
    };
    const Case cases[] = {
        {"--speed", "1/64", 0},   {"--speed", "3/192", 0},  {"--speed", "0.5", 0},  {"--speed", ".5", 0},
        {"--speed", "5e-1", 0},   {"--speed", " 2", 2},     {"--speed", "2 ", 2},   {"--speed", "+2", 2},
        {"--speed", "0x10", 2},   {"--speed", "1/0", 2},    {"--speed", "1/", 2},   {"--speed", "/4", 2},
        {"--speed", "inf", 2},    {"--speed", "nan", 2},    {"--speed", "1/8192", 2}, {"--volume", "50", 0},
        {"--volume", " 50", 2},   {"--volume", "50 ", 2},   {"--volume", "+50", 2}, {"--volume", "0x10", 2},
        {"--scale", " 2", 2},     {"--scale", "2 ", 2},     {"--start", " 1", 2},   {"--start", "1 ", 2},
        {"--start", "+1", 2},     {"--start", "0x1", 2},    {"--start", ".5", 0},   {"--start", "0:00.5", 0},     {"--keys", "1", 0},     {"--keys", " 1", 2},
        {"--keys", "1 ", 2},      {"--keys", "0.5, 1", 2},  {"--keys", "+1", 2},    {"--keys", "0x1", 2},
    };
    Folder folder;  // --volume acts on a sound: the WAV
    for (const Case& c : cases) {
        const std::string arguments =
            "--headless --end S0 --wav " + folder / "s.wav" + " " + c.option + " '" + c.value + "'";
        const Outcome outcome = run_program(VORLAN_ALT_PROGRAM, arguments + " >/dev/null");
        EXPECT_EQ(outcome.status, c.status) << arguments << ": " << outcome.output;
    }
    const Outcome scale = run("--headless --record /tmp/vorlan-never.mkv --record-scale ' 2'");
    EXPECT_EQ(scale.status, 2) << scale.output;
    // The rule is written where the options are.
    EXPECT_NE(run("--help").output.find("no blanks around them"), std::string::npos);
}

// The words for each kind of thing given where another is wanted.
TEST(CommandLine, EachTargetKindHasItsWord) {
    char name[] = "/tmp/vorlan-kinds-XXXXXX";
    const std::string folder = mkdtemp(name);
    std::FILE* file = std::fopen((folder + "/afile").c_str(), "w");
    std::fclose(file);
    const Outcome snapshots = run("--headless --snapshots " + folder + "/afile");
    EXPECT_EQ(snapshots.status, 1);
    EXPECT_NE(snapshots.output.find("is a regular file, not a folder"), std::string::npos) << snapshots.output;
    const Outcome wav = run("--headless --wav " + folder);
    EXPECT_EQ(wav.status, 1);
    EXPECT_NE(wav.output.find("is a folder"), std::string::npos) << wav.output;
    std::remove((folder + "/afile").c_str());
    std::remove(folder.c_str());
}

// Every option that cannot act in a run is refused, in one line that says which
// option acts there instead; --help marks each such pair on a Needs or an
// Excludes line under the option.
TEST(CommandLine, NoOptionIsTakenWhereItCannotAct) {
    Folder folder;
    const std::string recording = "--record " + folder / "r.mkv";
    struct Case {
        std::string option;  // with its value
        std::string beside;  // the run it cannot act in
        const char* said;    // what the refusal names: the option that acts there, or why none does
    };
    const Case cases[] = {
        // the window's options, where there is no window
        {"--fullscreen", "--headless", "no window"},
        {"--fullscreen", recording, "no window"},
        {"--pause", "--headless", "no window"},
        {"--pause", recording, "no window"},
        {"--at S8", "--headless", "--start begins a run there"},
        {"--at 2:23.25", recording, "--start begins a recording there"},
        {"--scale 2", "--headless", "no window"},
        {"--scale 2", recording, "--record-scale"},
        {"--scaling integer", "--headless", "no window"},
        {"--scaling integer", recording, "--record-scale"},
        {"--scaling smooth", "--look crt", "integer"},  // the tube fits its picture one way
        {"--scaling sharp", "--look crt-curved", "integer"},
        {"--screenshots " + folder / "shots", "--headless", "no window"},
        {"--screenshots " + folder / "shots", recording, "no window"},
        {"--mute", "--headless", "no audio device"},
        {"--mute", recording, "--volume 0"},
        // a picture's option without a picture, a sound's without a sound
        {"--look crt", "--headless", "--record"},
        {"--look sharp", "--headless --wav " + folder / "w.wav", "--record"},
        {"--volume 50", "--headless", "--wav"},
        {"--volume 50", "--headless --trace " + folder / "t.jsonl", "--wav"},
        {"--volume 50", "--mute", "--wav"},
        {"--speaker cone", "--headless", "--wav"},
        {"--speaker exact", "--mute --trace " + folder / "t.jsonl", "--wav"},
        // an output's options without the output
        {"--trace-frames", "--headless", "--trace"},
        {"--record-scale 2", "--headless --wav " + folder / "w.wav", "--record"},
        {"--snapshot-colours values", "--headless", "--snapshots"},
        // the cost table is all it does
        {"--cost-table", "--headless", "--headless"},
        {"--cost-table", "--keys 1", "--keys"},
        {"--cost-table", recording, "--record"},
    };
    std::set<std::string> refused;  // "--option --other" and "--option" for each case
    for (const Case& c : cases) {
        const std::string arguments = c.option + " " + c.beside;
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_EQ(lines(outcome.output), 2) << arguments << ": " << outcome.output;  // the refusal and the hint
        const std::string name = c.option.substr(0, c.option.find(' '));
        EXPECT_EQ(outcome.output.rfind("vorlan: " + name, 0), 0u) << arguments << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << arguments << ": " << outcome.output;
        refused.insert(name + " " + c.beside.substr(0, c.beside.find(' ')));
        refused.insert(name);
    }
    EXPECT_TRUE(folder.empty()) << "a refused run wrote nothing";

    // What --help marks: each option's Excludes names and Needs; every one has its case above.
    const std::string help = run("--help").output;
    const std::regex option_line(R"(^  (?:-\w,)?(--[a-z-]+))"), mark_line(R"(^ +(Needs|Excludes): (.*)$)");
    std::string option;
    std::set<std::string> marked;
    size_t at = 0;
    while (at < help.size()) {
        const size_t end = help.find('\n', at);
        const std::string line = help.substr(at, end - at);
        at = end == std::string::npos ? help.size() : end + 1;
        std::smatch m;
        if (std::regex_search(line, m, option_line)) option = m[1];
        if (!std::regex_match(line, m, mark_line)) continue;
        marked.insert(option);
        EXPECT_TRUE(refused.count(option)) << option << " is marked in --help, and no case refuses it";
        if (m[1] != "Excludes") continue;
        const std::string names = m[2];
        const std::regex option_name("--[a-z-]+");
        for (auto it = std::sregex_iterator(names.begin(), names.end(), option_name);
             it != std::sregex_iterator(); ++it)
            EXPECT_TRUE(refused.count(option + " " + it->str())) << option << " excludes " << it->str() << " in --help";
    }
    for (const Case& c : cases) {
        const std::string name = c.option.substr(0, c.option.find(' '));
        EXPECT_TRUE(marked.count(name)) << name << " is refused, and --help does not say where it acts";
    }
}

// Where they act, the same options are taken.
TEST(CommandLine, OptionsAreTakenWhereTheyAct) {
    Folder folder;
    const std::string cases[] = {
        "--headless --wav " + folder / "w.wav" + " --volume 50 --speaker cone",
        "--headless --trace " + folder / "t.jsonl" + " --trace-frames",
#ifdef VORLAN_HAS_MEDIA
        "--headless --snapshots " + folder / "shots" + " --snapshot-colours values",
        "--headless --record " + folder / "r.mp4" + " --record-scale 1 --look sharp --volume 0 --speaker cone",
#endif
    };
    for (const std::string& arguments : cases) {
        const Outcome outcome = run_program(VORLAN_ALT_PROGRAM, arguments + " --end S0");
        EXPECT_EQ(outcome.status, 0) << arguments << ": " << outcome.output;
        // --headless prints the scene table, beside a recording too
        EXPECT_NE(outcome.output.find("\nS0 "), std::string::npos) << arguments << ": " << outcome.output;
    }
    EXPECT_EQ(run("--cost-table").status, 0);
}

// The help: what an option needs or excludes on a line of its own, after what it does.
TEST(CommandLine, HelpSaysNeedsAndExcludesOnALineOfTheirOwn) {
    const std::string help = run("--help").output;
    struct Case {
        const char* option_line;  // the start of the option's line
        const char* next_line;    // the whole line under it
    };
    const Case cases[] = {
        {"  --trace-frames ", "Needs: --trace"},
        {"  --record-scale N ", "Needs: --record"},
        {"  --scale N:1..16 ", "Excludes: --headless, --record"},
    };
    for (const Case& c : cases) {
        const size_t at = help.find(c.option_line);
        ASSERT_NE(at, std::string::npos) << c.option_line << "\n" << help;
        const std::string option_line = help.substr(at, help.find('\n', at) - at);
        const size_t next = at + option_line.size() + 1;
        const std::string line = help.substr(next, help.find('\n', next) - next);
        EXPECT_EQ(line.substr(line.find_first_not_of(' ')), c.next_line) << c.option_line;
        // under the description, which begins after the name's column of blanks
        const size_t description = option_line.find_first_not_of(' ', option_line.find("  ", 2));
        EXPECT_EQ(line.find_first_not_of(' '), description) << c.option_line << "\n" << option_line << "\n" << line;
    }
    // No mark runs into an option's line.
    for (const char* mark : {"Needs:", "Excludes:"})
        for (size_t at = help.find(mark); at != std::string::npos; at = help.find(mark, at + 1))
            EXPECT_EQ(help.find_last_not_of(' ', at - 1), help.rfind('\n', at)) << help.substr(help.rfind('\n', at), 80);
}

// --start and --end as show times and frames: the frames handed over, as the
// trace numbers them. Frame n covers [n x 19 912, (n + 1) x 19 912) clocks of
// 1 193 182 a second, and a time is the frame holding its rounded clock.
TEST(CommandLine, TimesAndFramesNameTheFramesHandedOver) {
    struct Case {
        const char* arguments;
        long first, last;
    };
    const Case cases[] = {
        {"--start f100 --end f102", 100, 102},
        {"--start 2:23.25 --end 143.3", 8583, 8586},  // 170 923 321.5 clocks round up to 170 923 322; 170 982 981
        {"--start 143.25 --end 2:23.3", 8583, 8586},  // the same in the other forms
        {"--start 1.66881 --end 1.66882", 99, 100},   // frame 100 begins at 1 991 200: 1 991 194 and 1 991 206
        {"--start 0:00.5 --end f29", 29, 29},         // 596 591 clocks
        {"--start 2.2529 --end 2.2529", 135, 135},    // 2 688 119.73 clocks round to 135 x 19 912, frame 135's first
        {"--start S8 --end 141", 8391, 8449},         // S8 begins at clock 167 097 999; 141 s is 168 238 662
        {"--start f8400 --end S8", 8400, 8753},       // S8 ends at clock 174 303 498
    };
    for (const Case& c : cases) {
        const Outcome outcome =
            run_program(VORLAN_PROGRAM, std::string("--headless --trace - --trace-frames ") + c.arguments, false);
        ASSERT_EQ(outcome.status, 0) << c.arguments;
        std::vector<long> numbers;
        const std::regex frame_event(R"("event":"frame","number":(\d+))");
        for (auto it = std::sregex_iterator(outcome.output.begin(), outcome.output.end(), frame_event);
             it != std::sregex_iterator(); ++it)
            numbers.push_back(std::stol((*it)[1]));
        ASSERT_FALSE(numbers.empty()) << c.arguments;
        EXPECT_EQ(numbers.front(), c.first) << c.arguments;
        EXPECT_EQ(numbers.back(), c.last) << c.arguments;
        EXPECT_EQ(numbers.size(), static_cast<size_t>(c.last - c.first + 1)) << c.arguments << ": every frame between";
    }
}

// A scene and a frame that leave no frame between them are refused, by what the
// scenes' times are without keys: S8 of vorlan runs from clock 167 097 999 (in
// frame 8391) to 174 303 498 (in frame 8753).
TEST(CommandLine, AStretchOfNoFrameIsRefused) {
    struct Case {
        const char* arguments;
        int status;
    };
    const Case cases[] = {
        {"--start S8 --end 140", 2},     // 140 s is in frame 8389
        {"--start S8 --end 140.03", 2},  // frame 8390, just before
        {"--start S8 --end 140.04", 0},  // frame 8391: S8 begins inside it
        {"--start 146.1 --end S8", 2},   // frame 8754, after S8's end
        {"--start 146.08 --end S8", 0},  // frame 8753, S8's last
        {"--start 400", 2},              // after the show's end (311.357 s)
        {"--start S8 --end 140 --keys 60", 0},  // a key may bring S8 sooner: the run decides
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(std::string("--headless ") + c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments << ": " << outcome.output;
        if (c.status == 2) EXPECT_EQ(lines(outcome.output), 1) << c.arguments << ": " << outcome.output;
    }
}

#include "app/command_line.h"
#include "state/constants.h"

namespace {

struct ChoiceCase {
    std::vector<std::string> words;
    Look look;
    Scaling scaling;
    Speaker speaker;
    SnapshotColours colours;
};

// Every named choice is read once into its value; nothing after the command
// line compares names.
TEST(CommandLine, NamedChoicesAreReadIntoTheirValues) {
    const ChoiceCase cases[] = {
        {{}, Look::sharp, Scaling::sharp, Speaker::exact, SnapshotColours::shown},
        {{"--look", "crt-curved"}, Look::crt_curved, Scaling::sharp, Speaker::exact, SnapshotColours::shown},
        {{"--look=crt", "--scaling", "integer"}, Look::crt, Scaling::integer, Speaker::exact, SnapshotColours::shown},
        {{"--scaling", "smooth", "--speaker", "cone"}, Look::sharp, Scaling::smooth, Speaker::cone, SnapshotColours::shown},
        {{"--headless", "--snapshots", "shots", "--snapshot-colours", "values"}, Look::sharp, Scaling::sharp, Speaker::exact,
         SnapshotColours::values},
    };
    for (const ChoiceCase& c : cases) {
        std::vector<std::string> words = {"vorlan"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        Options options;
        RunOptions run;
        const std::string line = ::testing::PrintToString(c.words);
        ASSERT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data(), vorlan_constants, &options, &run), -1) << line;
        EXPECT_EQ(options.look, c.look) << line;
        EXPECT_EQ(options.scaling, c.scaling) << line;
        EXPECT_EQ(options.speaker, c.speaker) << line;
        EXPECT_EQ(options.snapshot_colours, c.colours) << line;
    }
}

}  // namespace
