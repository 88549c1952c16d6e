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
    for (const char* option : {"--headless", "--snapshots", "--trace", "--keys", "--speed", "--record", "--wav", "--mute"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;
    for (const char* value_name : {"--record FILE", "--snapshots DIR", "--scale N", "--speed FACTOR", "--volume PERCENT",
                                   "Exit status:", "128+N"})
        EXPECT_NE(help.output.find(value_name), std::string::npos) << value_name;
#ifdef VORLAN_HAS_MEDIA
    // The window's own keys, which never reach the show.
    for (const char* key : {"--screenshots", "F1", "F11", "Alt+Enter", "Pause", "Ctrl+P", "F12", "Ctrl+Q", "Ctrl+-", "Ctrl+="})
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
