// SPDX-License-Identifier: MIT
// What the programs do with their output targets: refused up front with one line
// and nothing written, or written whole; never a device, FIFO or folder replaced.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#include "app/outputs.h"
#include "app/run_result.h"
#include "program_runner.h"
#include "test_folder.h"
#include "show/run.h"
#include "state/constants.h"

namespace {

Outcome run(const std::string& arguments, const char* program = VORLAN_ALT_PROGRAM, bool stderr_too = true) {
    return run_program(program, arguments, stderr_too);
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void make_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool make_socket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return made;
}

}  // namespace

// Each refused target: exit 1, one line naming why, nothing written, whatever
// was there before still there and the same.
TEST(OutputTargets, RefusedBeforeTheShowWithNothingWritten) {
    struct Case {
        const char* what;          // the target's kind, made in the folder as "target"
        const char* option;        // the output aimed at it
        const char* said;          // in the message
    };
    const Case cases[] = {
        {"fifo", "--wav", "a FIFO"},          {"fifo", "--trace", "a FIFO"},
        {"fifo", "--record", "a FIFO"},       {"socket", "--wav", "a socket"},
        {"folder", "--wav", "a folder"},      {"folder", "--trace", "a folder"},
        {"folder", "--record", "a folder"},   {"missing", "--wav", "does not exist"},
        {"missing", "--trace", "does not exist"}, {"missing", "--snapshots", "does not exist"},
        {"missing", "--record", "does not exist"}, {"file", "--snapshots", "not a folder"},
        {"device", "--wav", "a character device"}, {"device", "--trace", "a character device"},
        {"readonly", "--wav", "cannot replace"},   {"readonly", "--trace", "cannot replace"},
        {"link-to-fifo", "--wav", "a FIFO"},
        {"fifo", "--keys-out", "a FIFO"},     {"folder", "--keys-out", "a folder"},
        {"missing", "--keys-out", "does not exist"}, {"readonly", "--keys-out", "cannot replace"},
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::string what = c.what;
        std::string target = folder / (std::string(c.option) == "--record" ? "target.mkv" : "target");
        if (what == "fifo") ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
        if (what == "socket") ASSERT_TRUE(make_socket(target));
        if (what == "folder") fs::create_directory(target);
        if (what == "missing") target = folder / "no-such-folder/target.mkv";
        if (what == "file" || what == "readonly") make_file(target, "earlier");
        if (what == "readonly") chmod(target.c_str(), 0444);
        if (what == "device" && mknod(target.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) continue;  // not root
        if (what == "readonly" && access(target.c_str(), W_OK) == 0) continue;  // root writes anything
        if (what == "link-to-fifo") {
            ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
            fs::create_symlink(folder / "fifo", target);
        }
        const std::vector<std::string> before = folder.names();
        const Outcome outcome = run(std::string("--headless ") + c.option + " " + target);
        const std::string label = std::string(c.option) + " at " + c.what + ": " + outcome.output;
        EXPECT_EQ(outcome.status, 1) << label;
        EXPECT_EQ(lines(outcome.output), 1) << label;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << label;
        EXPECT_EQ(folder.names(), before) << label;
        if (what == "file" || what == "readonly") EXPECT_EQ(read_all(target), "earlier") << label;
        struct stat info {};
        if (what == "device") EXPECT_TRUE(lstat(target.c_str(), &info) == 0 && S_ISCHR(info.st_mode)) << label;
        if (what == "fifo") EXPECT_TRUE(lstat(target.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) << label;
    }
}

// Two outputs on one file, by any name: a bad option (2), found before anything runs.
TEST(OutputTargets, TwoOutputsOnOneFileAreRefused) {
    Folder folder;
    make_file(folder / "old.wav", "earlier");
    fs::create_symlink(folder / "old.wav", folder / "link.wav");
    fs::create_hard_link(folder / "old.wav", folder / "hard.wav");
    const std::string pairs[] = {
        "--wav " + folder / "a.mkv" + " --record " + folder / "a.mkv",
        "--wav " + folder / "new.wav" + " --trace " + folder.path.string() + "/./new.wav",
        "--wav " + folder / "old.wav" + " --trace " + folder / "link.wav",
        "--wav " + folder / "old.wav" + " --trace " + folder / "hard.wav",
        "--trace " + folder / "link.wav" + " --record " + folder / "old.wav",
        "--keys-out " + folder / "hard.wav" + " --wav " + folder / "old.wav",
    };
    for (const std::string& pair : pairs) {
        const Outcome outcome = run("--headless " + pair);
        EXPECT_EQ(outcome.status, 2) << pair << ": " << outcome.output;
        EXPECT_NE(outcome.output.find("the same file"), std::string::npos) << pair << ": " << outcome.output;
    }
    EXPECT_EQ(read_all(folder / "old.wav"), "earlier");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"hard.wav", "link.wav", "old.wav"}));
}

// --keys-out writes the run's keys as a --keys list, each time in the fewest
// decimals that name its clock again (a clock is 0.84 us: never more than 7), and
// that list replays the run: the same trace. Kept with the other outputs or not at all.
TEST(KeysOut, TheRunsKeysAsAListThatReplaysIt) {
    struct Case {
        const char* keys;      // given to --keys
        const char* written;   // --keys-out's file
    };
    const Case cases[] = {
        {"0.5,2,50.25", "0.5,2,50.25\n"},
        {"0.33333333,1.0000008,50.5", "0.333333,1.000001,50.5\n"},  // 397 727 and 1 193 183 clocks
        {"0.0000004,0.0000005", "0,0.000001\n"},                    // 0.48 and 0.6 clocks: 0 and 1
        {"", "\n"},                                                  // no key: an empty list
    };
    for (const Case& c : cases) {
        Folder folder;
        const std::string keys = std::string("--keys '") + c.keys + "'";
        const std::string stretch = "--headless --start S3 --end S4 ";
        Outcome outcome = run(stretch + keys + " --keys-out " + folder / "keys.txt" + " --trace " + folder / "a.jsonl");
        ASSERT_EQ(outcome.status, 0) << c.keys << ": " << outcome.output;
        const std::string written = read_all(folder / "keys.txt");
        EXPECT_EQ(written, c.written) << c.keys;
        const std::string list = written.substr(0, written.find('\n'));
        outcome = run(stretch + "--keys '" + list + "' --trace " + folder / "b.jsonl");
        ASSERT_EQ(outcome.status, 0) << list << ": " << outcome.output;
        EXPECT_EQ(read_all(folder / "a.jsonl"), read_all(folder / "b.jsonl")) << c.keys << " replayed as " << list;
    }
    // A run refused for another output writes no keys either, and leaves the earlier file.
    Folder folder;
    make_file(folder / "keys.txt", "earlier");
    const Outcome outcome = run("--headless --keys-out " + folder / "keys.txt" + " --trace " + folder / "missing/a.jsonl");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(read_all(folder / "keys.txt"), "earlier");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"keys.txt"}));
}

// A list of 4 096 keys, the most --keys takes, and a key pressed live: the run
// keeps 4 096 (one limit for a list and a run), and --keys-out's list of them
// replays.
TEST(KeysOut, AFullListAndALiveKeyStillMakeAListThatReplays) {
    constexpr int most_in_a_list = 4096;
    std::vector<InputClocks> keys;
    for (int i = 0; i < most_in_a_list; ++i) keys.push_back(InputClocks{1000} * (i + 1));
    MachineOptions options;
    options.keys = keys.data();
    options.key_count = most_in_a_list;
    Show* show = show_create(vorlan_alt_constants, options);
    ASSERT_NE(show, nullptr);
    EXPECT_FALSE(press_live_key(show, 5'000'000));
    const InputClocks* kept = nullptr;
    const int count = show_keys(show, &kept);
    EXPECT_EQ(count, most_in_a_list);
    const std::string list = keys_list(kept, count);
    show_destroy(show);
    const Outcome outcome = run("--headless --end S0 --keys " + list);
    EXPECT_EQ(outcome.status, 0) << outcome.output.substr(0, 300);
}

#ifdef VORLAN_HAS_MEDIA
// A signal while the window opens on an X server that never answers (a
// listening socket nobody reads): the program ends at once with 128 + N, says
// so in one line, and its temporary file is gone.
TEST(Signals, EndTheRunAtOnceWhileTheWindowOpens) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    int display = 20;
    for (; display < 64; ++display) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + display));  // X's display N listens at 6000 + N
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    ASSERT_LT(display, 64) << "no free port for a silent X server";
    ASSERT_EQ(listen(server, 4), 0);
    Folder folder, said;
    const pid_t child = fork();
    if (child == 0) {
        const std::string where = "127.0.0.1:" + std::to_string(display);
        setenv("DISPLAY", where.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        freopen((said / "err").c_str(), "w", stderr);
        execl(VORLAN_ALT_PROGRAM, "vorlan-alt", "--wav", (folder / "show.wav").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The temporary file is there once the run waits for the window.
    for (int tries = 0; tries < 6000 && folder.names().empty(); ++tries) usleep(10000);
    ASSERT_FALSE(folder.names().empty()) << "no temporary file in a minute";
    kill(child, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int tries = 0; tries < 3000 && ended == 0; ++tries) {  // at once: a second at most, thirty allowed for a busy host
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(server);
    ASSERT_NE(ended, 0) << "the program went on waiting for the display";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(read_all(said / "err"), "vorlan-alt: stopped by SIGTERM; no output was kept, earlier files are as they were\n");
    EXPECT_TRUE(folder.names().empty()) << "left: " << folder.names().front();
}
#endif

// Each way a run can end has the status the help's list gives it; where more
// than one holds, the show's report, then the signal, then the mistake, then
// the output.
TEST(ExitStatus, EachResultHasTheStatusTheHelpLists) {
    const std::string help = run("--help", VORLAN_ALT_PROGRAM, false).output;
    struct Case {
        const char* what;
        RunResult result;
        int status;
        const char* listed;  // the help's line for it
    };
    const Case cases[] = {
        {"the show's end", {.complete = true}, 0, "  0    the show ended"},
        {"the window closed before the end", {.window_closed = true}, 0, "  0    the show ended, or the window was closed"},
        {"an output failed", {.output_failed = true}, 1, "  1    an output could not be written"},
        {"a start after the end, found by the run", {.bad_command_line = true}, 2, "  2    a mistake on the command line"},
        {"a run-time error report", {.show_status = 3}, 3, "  3    the show stopped with a run-time error report"},
        {"Ctrl+C", {.stopped_by = SIGINT}, 130, "  128+N  stopped by signal N (130: Ctrl+C)"},
        {"a signal after an output failed", {.stopped_by = SIGTERM, .output_failed = true}, 143, "  128+N  stopped by signal N"},
        {"a signal after the last frame", {.complete = true, .stopped_by = SIGTERM}, 0, "  0    the show ended"},
        {"the report over a signal", {.stopped_by = SIGINT, .show_status = 3}, 3, "  3    the show stopped"},
        {"a mistake over a failed output", {.bad_command_line = true, .output_failed = true}, 2, "  2    a mistake"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exit_status(c.result), c.status) << c.what;
        EXPECT_NE(help.find(c.listed), std::string::npos) << c.what << ": the help lists no \"" << c.listed << "\"";
    }
}

// Limits that used to pass in silence: each a bad option with its reason.
TEST(OutputTargets, SilentLimitsAreBadOptions) {
    std::string keys = "0";
    for (int i = 1; i <= 4096; ++i) keys += "," + std::to_string(i % 100);
    struct Case {
        std::string arguments;
        const char* said;
    };
    const Case cases[] = {
        {"--headless --record ''", "empty"},      {"--headless --wav ''", "empty"},
        {"--headless --trace ''", "empty"},       {"--headless --snapshots ''", "empty"},
        {"--headless --fullscreen", "--fullscreen"}, {"--record /tmp/x.mkv --fullscreen", "--fullscreen"},
        {"--headless --speed 1e-12", "outside"},  {"--headless --speed 1e-300", "outside"},
        {"--headless --speed 5000", "outside"},   {"--headless --speed 0.01", "outside"},
        {"--headless --keys " + keys, "more than 4096"},
#ifdef VORLAN_HAS_MEDIA
        {"--screenshots ''", "empty"},            {"--headless --screenshots shots", "no window"},
        {"--record /tmp/x.mkv --screenshots shots", "no window"},
#endif
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments.substr(0, 80) << ": " << outcome.output;
        EXPECT_NE(outcome.output.find(c.said), std::string::npos) << c.arguments.substr(0, 80) << ": " << outcome.output;
    }
    EXPECT_EQ(run("--headless --speed 0.015625 --keys 0.1").status, 0);  // the bounds themselves are fine
}

// A start past the show's end is a bad command line at every speed: at speed 1
// the scenes' times are known before the run, at the others the run finds it
// out; either way nothing is written.
TEST(OutputTargets, AStartAfterTheEndIsRefusedAtEverySpeed) {
    for (const char* speed : {"1", "2", "1/2", "4096"}) {
        Folder folder;
        const Outcome outcome =
            run(std::string("--headless --speed ") + speed + " --start f999999999 --wav " + folder / "show.wav");
        EXPECT_EQ(outcome.status, 2) << speed << ": " << outcome.output;
        EXPECT_NE(outcome.output.find("--start f999999999 is after the end of the show"), std::string::npos)
            << speed << ": " << outcome.output;
        EXPECT_TRUE(folder.names().empty()) << speed;
    }
}

// The user's bytes never reach the terminal raw, nor at any length; CLI11's
// messages included.
TEST(OutputTargets, EchoedValuesAreEscapedAndCapped) {
    const std::string long_value(100000, 'x');
    // popen's shell is sh: the bytes come from printf.
    const std::string cases[] = {
        "--headless --speed \"$(printf '\\033[31mred\\007')\"",
        "--headless --keys \"$(printf '1,\\033]0;title\\007')\"",
        "--headless --scale \"$(printf '\\033[2J')\"",
        "--headless --wav \"$(printf '/no/such/\\033[31m\\377.wav')\"",
        "--headless --speed " + long_value,
        "--headless --wav /no/such/" + long_value,
    };
    for (const std::string& arguments : cases) {
        const Outcome outcome = run(arguments);
        const std::string label = arguments.substr(0, 60);
        EXPECT_NE(outcome.status, 0) << label;
        for (char c : outcome.output) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << label;
        EXPECT_EQ(outcome.output.find('\xff'), std::string::npos) << label;
        EXPECT_LT(outcome.output.size(), 1000u) << label;
    }
}

// A symlink to an earlier file: the file gets the new WAV, the link stays a link.
// The trace to standard output, and a trace kept only at a complete end.
TEST(OutputTargets, LinksAreFollowedAndOutputsAreWholeOrAbsent) {
    Folder folder;
    make_file(folder / "real.wav", "earlier");
    fs::create_symlink("real.wav", folder / "link.wav");
    const Outcome outcome = run("--headless --wav " + folder / "link.wav" + " --trace " + folder / "show.jsonl");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(fs::is_symlink(folder / "link.wav"));
    EXPECT_EQ(read_all(folder / "real.wav").substr(0, 4), "RIFF");
    const std::string trace = read_all(folder / "show.jsonl");
    EXPECT_NE(trace.find("{\"event\":\"end\""), std::string::npos);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"link.wav", "real.wav", "show.jsonl"}));

    const Outcome piped = run("--headless --trace -", VORLAN_ALT_PROGRAM, false);
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.output == trace);  // the same events, and the scene table kept off standard output
}

namespace {

// A shell command's exit status (popen's shell: sh).
int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> temporary_files(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.' && name.find(".part-") != std::string::npos) found.push_back(name);
    }
    return found;
}

}  // namespace

// One file reached by two outputs under any names: a bad command line (2)
// before anything is written, the earlier file as it was.
TEST(OutputTargets, OneFileUnderAnyNameIsRefusedBeforeTheShow) {
    Folder folder;
    fs::create_directory(folder / "shots");
    make_file(folder / "shots/S3.png", "earlier");
    fs::create_hard_link(folder / "shots/S3.png", folder / "picture.jsonl");
    const std::string cases[] = {
        "--wav /proc/self/fd/1 --trace - >" + folder / "out.jsonl",
        "--trace " + folder / "x" + " --snapshots " + folder / "x",
        "--wav " + folder / "shots/S0.png" + " --snapshots " + folder / "shots",
        "--trace " + folder / "picture.jsonl" + " --snapshots " + folder / "shots/",
        "--wav " + folder / "shots/S0-transition.png" + " --snapshots " + folder / "shots",
    };
    for (const std::string& arguments : cases) {
        // The error stream to a file of its own: standard output may be the case's.
        Outcome outcome{shell("{ " + std::string(VORLAN_ALT_PROGRAM) + " --headless " + arguments + "; } 2>" + folder / "said"), {}};
        outcome.output = read_all(folder / "said");
        fs::remove(folder / "said");
        EXPECT_EQ(outcome.status, 2) << arguments << ": " << outcome.output;
        EXPECT_NE(outcome.output.find("the same file"), std::string::npos) << arguments << ": " << outcome.output;
        EXPECT_EQ(read_all(folder / "shots/S3.png"), "earlier") << arguments;
        EXPECT_EQ(fs::exists(folder / "x"), false) << arguments;
        EXPECT_TRUE(temporary_files(folder.path).empty()) << arguments;
    }
}

#ifdef VORLAN_HAS_MEDIA  // a build without libpng writes no pictures
// Every picture a run writes is looked at before the show: a link or a folder
// of that name stops the run at once, and the pictures already there stay.
TEST(OutputTargets, EveryPictureNameIsCheckedBeforeTheShow) {
    Folder written;
    ASSERT_EQ(run("--headless --snapshots " + written / "shots").status, 0);
    std::vector<std::string> pictures;
    for (const auto& entry : fs::directory_iterator(written.path / "shots")) pictures.push_back(entry.path().filename().string());
    ASSERT_EQ(pictures.size(), 23u);  // S0..S19 and the three transitions' pictures
    for (const std::string& picture : pictures) {
        for (const bool as_link : {true, false}) {
            Folder folder;
            fs::create_directory(folder / "shots");
            make_file(folder / "shots/S0.png", "earlier");  // replaced first, were the refusal late
            const std::string odd = folder / ("shots/" + picture);
            if (picture == "S0.png") continue;
            if (as_link) fs::create_symlink("S0.png", odd);
            else fs::create_directory(odd);
            const Outcome outcome = run("--headless --snapshots " + folder / "shots");
            EXPECT_EQ(outcome.status, 1) << picture << ": " << outcome.output;
            EXPECT_NE(outcome.output.find(picture), std::string::npos) << outcome.output;
            EXPECT_EQ(read_all(folder / "shots/S0.png"), "earlier") << picture;
            EXPECT_EQ(fs::directory_iterator(folder / "shots") == fs::directory_iterator(), false);
            EXPECT_EQ(std::distance(fs::directory_iterator(folder / "shots"), fs::directory_iterator()), 2) << picture;
        }
    }
}
#endif

// A target name of any legal length has a temporary name that fits; files a
// killed run left, or anyone's files of such names, are neither in the way nor removed.
TEST(OutputTargets, TemporaryNamesFitAndLeftoversStayUntouched) {
    Folder folder;
    const std::string longest(255 - 4, 'n');  // NAME_MAX with ".wav"
    make_file(folder / ".vorlan.part-000000000000", "someone's");
    make_file(folder / ".t.jsonl.part-1", "a killed run's");  // an older build's name, its PID reused
    const Outcome outcome = run("--headless --wav " + folder / (longest + ".wav") + " --trace " + folder / "t.jsonl");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(read_all(folder / (longest + ".wav")).substr(0, 4), "RIFF");
    EXPECT_EQ(read_all(folder / ".vorlan.part-000000000000"), "someone's");
    EXPECT_EQ(read_all(folder / ".t.jsonl.part-1"), "a killed run's");
    EXPECT_EQ(folder.names().size(), 4u);
}

// Closed standard descriptors take nothing: a WAV made with the error stream
// closed is the one made without, and a trace for a closed standard output is
// refused before the show with the earlier WAV kept.
TEST(OutputTargets, ClosedStandardDescriptorsChangeNoOutput) {
    Folder folder;
    const std::string program = VORLAN_ALT_PROGRAM;
    ASSERT_EQ(shell(program + " --headless --wav " + folder / "closed.wav" + " --trace " + folder / "closed.jsonl" + " 2>&- >&-"), 0);
    ASSERT_EQ(shell(program + " --headless --wav " + folder / "open.wav" + " --trace " + folder / "open.jsonl" + " >/dev/null 2>&1"), 0);
    EXPECT_TRUE(read_all(folder / "closed.wav") == read_all(folder / "open.wav"));
    EXPECT_TRUE(read_all(folder / "closed.jsonl") == read_all(folder / "open.jsonl"));
    make_file(folder / "earlier.wav", "earlier");
    EXPECT_EQ(shell(program + " --headless --wav " + folder / "earlier.wav" + " --trace - >&- 2>/dev/null"), 1);
    EXPECT_EQ(read_all(folder / "earlier.wav"), "earlier");
    EXPECT_TRUE(temporary_files(folder.path).empty());
}
