// SPDX-License-Identifier: MIT
// The programs as a user starts them: options, errors, the headless table.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "program_runner.h"

namespace {

Outcome run(const std::string& arguments, const char* program = VORLAN_PROGRAM) {
    return run_program(program, arguments);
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
    };
    for (const Case& c : cases) {
        Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << c.arguments << ": " << outcome.output;
    }
    EXPECT_EQ(run("--frobnicate").output.find("did you mean"), std::string::npos);  // nothing near: no guess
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
    const char* bad[] = {"--start S20", "--start s-1", "--start 8x", "--start ''", "--end S", "--end 20",
                         "--start S9 --end S8", "--start 19 --end 0", "--start S3 --speed host"};
    for (const char* arguments : bad) {
        Outcome outcome = run(std::string("--headless ") + arguments);
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_EQ(lines(outcome.output), 1) << arguments << ": " << outcome.output;
    }
}

TEST(CommandLine, HeadlessStretchPrintsItsScenesOnly) {
    Outcome outcome = run("--headless --start s8 --end 9", VORLAN_ALT_PROGRAM);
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
        {"--scale", " 2", 2},     {"--scale", "2 ", 2},     {"--keys", "1", 0},     {"--keys", " 1", 2},
        {"--keys", "1 ", 2},      {"--keys", "0.5, 1", 2},  {"--keys", "+1", 2},    {"--keys", "0x1", 2},
    };
    for (const Case& c : cases) {
        const std::string arguments = std::string("--headless --end S0 ") + c.option + " '" + c.value + "'";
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
