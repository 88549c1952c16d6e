// SPDX-License-Identifier: MIT
// One output file and a set of them: all kept or none, every earlier file as
// it was after any failure. The commit's hook makes a step fail, or changes a
// target just before it is looked at again.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "presenters/output_file.h"
#include "presenters/temporary_file.h"
#include "test_folder.h"

namespace fs = std::filesystem;

namespace {

// Every name in the folder, the temporary ones too, with its contents ("/" for a folder).
std::vector<std::string> listing(const Folder& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder.path)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes = entry.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
        found.push_back(entry.path().filename().string() + "=" + bytes);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Three files, the first two with earlier files, each written and finished.
struct Set {
    Folder folder;
    int descriptor;
    OutputFile files[3];
    OutputFile* pointers[3] = {&files[0], &files[1], &files[2]};
    Set() {
        std::ofstream(folder.path / "a") << "earlier a";
        std::ofstream(folder.path / "b") << "earlier b";
        descriptor = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const char* names[3] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            OutputTarget target{};
            std::string error;
            EXPECT_TRUE(output_target_check("--out", (folder.path / names[i]).string(), false, &target, &error)) << error;
            EXPECT_TRUE(output_file_open(files[i], target, descriptor, "w", &error)) << error;
            const std::string text = std::string("new ") + names[i];
            EXPECT_TRUE(output_file_write(files[i], text.data(), text.size()));
            EXPECT_TRUE(output_file_finish(files[i], &error)) << error;
        }
    }
    ~Set() { ::close(descriptor); }
};

const std::vector<std::string> before = {"a=earlier a", "b=earlier b"};
const std::vector<std::string> after = {"a=new a", "b=new b", "c=new c"};

struct Failing {
    CommitStep step;
    size_t index;
    int error;  // the errno the step fails with; 0: it only runs `act`
    void (*act)(const fs::path& folder);
};

int fail_at(CommitStep step, size_t index, void* context) {
    const auto& [failing, folder] = *static_cast<std::pair<Failing, fs::path>*>(context);
    if (step != failing.step || index != failing.index) return 0;
    if (failing.act) failing.act(folder);
    return failing.error;
}

}  // namespace

TEST(OutputFiles, TheWholeSetIsKept) {
    Set set;
    std::string error;
    ASSERT_TRUE(output_files_commit(set.pointers, 3, &error)) << error;
    EXPECT_EQ(listing(set.folder), after) << "no temporary file is left";
    for (const OutputFile& file : set.files) EXPECT_EQ(file.state, OutputFileState::committed);
}

// Any step that fails, on any file, leaves every earlier file as it was and no
// temporary file: the renames already done are taken back, the last one too.
TEST(OutputFiles, AFailedStepLeavesEveryEarlierFileAsItWas) {
    auto to_folder = [](const fs::path& folder) {  // the target changed just before it is looked at again
        fs::remove(folder / "b");
        fs::create_directory(folder / "b");
    };
    auto to_link = [](const fs::path& folder) {
        fs::remove(folder / "b");
        fs::create_symlink("a", folder / "b");
    };
    struct Case {
        const char* what;
        Failing failing;
        std::vector<std::string> left;  // the folder afterwards
        const char* said;
    };
    const Case cases[] = {
        {"the last rename fails: both renames before it go back", {CommitStep::rename, 2, EIO, nullptr}, before, "/c\" into place"},
        {"the second rename fails: the first goes back", {CommitStep::rename, 1, ENOSPC, nullptr}, before, "/b\" into place"},
        {"the first rename fails", {CommitStep::rename, 0, EACCES, nullptr}, before, "/a\" into place"},
        {"an earlier file cannot be kept aside", {CommitStep::keep_earlier, 1, EMLINK, nullptr}, before, "earlier"},
        {"a target became a folder", {CommitStep::recheck, 1, 0, to_folder}, {"a=earlier a", "b=/"}, "became a folder"},
        {"a target became a link", {CommitStep::recheck, 1, 0, to_link}, {"a=earlier a", "b=earlier a"}, "symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set set;
        std::pair<Failing, fs::path> context{c.failing, set.folder.path};
        const CommitHook hook{fail_at, &context};
        std::string error;
        EXPECT_FALSE(output_files_commit(set.pointers, 3, &error, &hook));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_NE(error.find("nothing was kept"), std::string::npos) << error;
        EXPECT_EQ(listing(set.folder), c.left);
        for (const OutputFile& file : set.files) EXPECT_NE(file.state, OutputFileState::committed);
    }
}

// A file the way back cannot put in place is said by name.
TEST(OutputFiles, AnEarlierFileThatCannotGoBackIsNamed) {
    Set set;
    std::pair<Failing, fs::path> context{{CommitStep::rename, 2, EIO, nullptr}, set.folder.path};
    const CommitHook hook{
        [](CommitStep step, size_t index, void* context) {
            if (step == CommitStep::put_back && index == 0) return EROFS;
            return fail_at(step, index, context);
        },
        &context};
    std::string error;
    EXPECT_FALSE(output_files_commit(set.pointers, 3, &error, &hook));
    EXPECT_NE(error.find("could not put back \"" + (set.folder.path / "a").string() + "\""), std::string::npos) << error;
}

// A discard removes the part in any state but committed; one that cannot be
// removed is named.
TEST(OutputFiles, ADiscardRemovesThePartOrNamesIt) {
    Folder folder;
    OutputTarget target{};
    std::string error;
    ASSERT_TRUE(output_target_check("--out", (folder.path / "x").string(), false, &target, &error)) << error;
    OutputFile file;
    ASSERT_TRUE(output_file_open(file, target, -1, "w", &error)) << error;
    EXPECT_EQ(file.part.rfind((folder.path / temporary_prefix).string(), 0), 0u) << file.part;
    std::string left;
    EXPECT_TRUE(output_file_discard(file, &left));
    EXPECT_EQ(file.state, OutputFileState::discarded);
    EXPECT_TRUE(listing(folder).empty());

    ASSERT_TRUE(output_file_open(file, target, -1, "w", &error)) << error;
    const std::string part = file.part;
    fs::remove(part);
    fs::create_directory(part);  // a name unlink cannot take away
    fs::create_directory(fs::path(part) / "in");
    EXPECT_FALSE(output_file_discard(file, &left));
    EXPECT_EQ(left, part);
}

// A failed commit whose temporary file cannot be removed (its folder made
// read-only meanwhile, here a name unlink cannot take away) names it.
TEST(OutputFiles, AFailedCommitNamesTheTemporaryFilesItCouldNotRemove) {
    Set set;
    std::pair<Failing, fs::path> context{{CommitStep::recheck, 0, EACCES, nullptr}, set.folder.path};
    const std::string part = set.files[2].part;
    fs::remove(part);
    fs::create_directories(fs::path(part) / "in");
    const CommitHook hook{fail_at, &context};
    std::string error;
    EXPECT_FALSE(output_files_commit(set.pointers, 3, &error, &hook));
    EXPECT_NE(error.find("nothing was kept; the temporary files \"" + part + "\" could not be removed"), std::string::npos)
        << error;
}
