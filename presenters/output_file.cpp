// SPDX-License-Identifier: MIT
#include "presenters/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "presenters/printable.h"
#include "presenters/temporary_file.h"

// Takes output files from a temporary part to their final names, so that a run's set replaces its
// targets together. A part is created beside its target, filled through the stream or by another
// writer under its name, then flushed to disk by finish, and only then handed to the commit, which
// does not check the state itself. The state field decides what each later call may still do, and
// the first write error stays in the file until finish reports it. Discard is the common exit for
// failures.
bool output_file_open(OutputFile& out, const OutputTarget& target, int folder, const char* mode, std::string* error) {
    out = OutputFile{};
    out.target = target;
    out.folder = folder;
    out.file = temporary_create_in(folder, target.path, mode, &out.part);
    if (!out.file) {
        *error = "cannot create a temporary file beside " + in_quotes(target.given) + ": " + std::strerror(errno);
        out.state = OutputFileState::discarded;
        return false;
    }
    out.state = OutputFileState::writing;
    return true;
}

// The null stream left in the writing state is what tells finish that the part was written by name
// and must be reopened to be synced.
bool output_file_make(OutputFile& out, const OutputTarget& target, int folder, std::string* error) {
    if (!output_file_open(out, target, folder, "wb", error)) return false;
    std::fclose(out.file);
    out.file = nullptr;
    return true;
}

bool output_file_write(OutputFile& out, const void* bytes, size_t count) {
    // After one failed write the later ones are refused, so nothing is appended after a gap and
    // the first error is the one kept.
    if (!out.file || !out.failure.empty()) return false;
    if (std::fwrite(bytes, 1, count, out.file) == count) return true;
    out.failure = "cannot write " + in_quotes(out.target.given) + ": " + std::strerror(errno);
    return false;
}

bool output_file_finish(OutputFile& out, std::string* error) {
    // A kept write error does not stop here while the state is writing: the stream must still be
    // closed and the part removed below.
    if (out.state != OutputFileState::writing) {
        *error = out.failure.empty() ? in_quotes(out.target.given) + " is not open" : out.failure;
        return false;
    }
    int failure = 0;
    FILE* file = out.file;
    // Cleared before the close, so the discard further down cannot close the same stream twice.
    out.file = nullptr;
    if (file) {
        // ferror sets no errno, so EIO stands in when errno is 0; otherwise the failure would read
        // as success.
        if (std::fflush(file) != 0 || std::ferror(file)) failure = errno ? errno : EIO;
        // EINVAL means the file's kind cannot be synced, which does not count as lost data.
        if (!failure && fsync(fileno(file)) != 0 && errno != EINVAL) failure = errno;
        // The close runs even after a failure, since it frees the stream, but the first errno is
        // the one reported.
        if (std::fclose(file) != 0 && !failure) failure = errno;
    } else {
#ifndef _WIN32
        // Written by name: on the disk before any rename all the same.
        const int descriptor = out.folder >= 0 ? openat(out.folder, out.part.substr(out.part.rfind('/') + 1).c_str(), O_RDONLY | O_CLOEXEC)
                                               : ::open(out.part.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0 || (fsync(descriptor) != 0 && errno != EINVAL)) failure = errno;
        if (descriptor >= 0) ::close(descriptor);
#endif
    }
    if (out.failure.empty() && failure) out.failure = "writing " + in_quotes(out.target.given) + " failed: " + std::strerror(failure);
    if (!out.failure.empty()) {
        *error = out.failure;
        std::string ignored;
        output_file_discard(out, &ignored);
        if (!ignored.empty()) *error += "; " + in_quotes(ignored) + " could not be removed";
        return false;
    }
    out.state = OutputFileState::finished;
    return true;
}

bool output_file_discard(OutputFile& out, std::string* left) {
    // A committed part is now the target and must not be touched; a repeated discard does nothing,
    // which lets the commit discard its whole set after any failure.
    if (out.state == OutputFileState::committed || out.state == OutputFileState::discarded) return true;
    if (out.file) std::fclose(out.file);
    out.file = nullptr;
    out.state = OutputFileState::discarded;
    if (temporary_remove(out.folder, out.part)) return true;
    *left += (left->empty() ? "" : ", ") + out.part;
    return false;
}

namespace {

int hooked(const CommitHook* hook, CommitStep step, size_t index) {
    return hook ? hook->before(step, index, hook->context) : 0;
}

// The earlier file at `path` under a second, temporary name: "" when there is none.
bool keep_earlier(const std::string& path, int refused, std::string* keep, std::string* error) {
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link counts as an earlier file even when it
    // points nowhere.
    if (lstat(path.c_str(), &info) != 0) return true;
#ifndef _WIN32
    // A hook's refusal skips the loop and is then reported through errno like a real link failure.
    errno = refused;
    for (int attempt = 0; attempt < 16 && !refused; ++attempt) {
        *keep = temporary_path_for(path);
        // A hard link copies no data and leaves the target in place; the later rename replaces
        // only the target's name. A name already taken brings a fresh one, up to 16 tries.
        if (link(path.c_str(), keep->c_str()) == 0) return true;
        if (errno != EEXIST) break;
    }
    *error = "cannot keep the earlier " + in_quotes(path) + " until the new one is in place: " + std::strerror(errno) +
             "; nothing was kept";
    keep->clear();
    return false;
#else
    (void)refused, (void)keep, (void)error;
    return true;
#endif
}

void sync_folder(int folder) {
#ifndef _WIN32
    if (folder >= 0) fsync(folder);  // the renames themselves on the disk; a folder that cannot is no failure
#else
    (void)folder;
#endif
}

int renamed_or_errno(int refused, const std::string& from, const std::string& to) {
    if (refused) return refused;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool output_files_commit(OutputFile* const* files, size_t count, std::string* error, const CommitHook* hook) {
    std::vector<std::string> keep(count);  // each earlier file under a temporary name, until the set is in place
    // Always returns false, so each failing step can clean up and leave in one statement.
    auto drop_all = [&] {
        std::string left;
        for (size_t i = 0; i < count; ++i) {
            output_file_discard(*files[i], &left);
            temporary_remove(files[i]->folder, keep[i]);
        }
        if (!left.empty()) *error += "; the temporary files " + in_quotes(left) + " could not be removed";
        return false;
    };
    for (size_t i = 0; i < count; ++i) {
        const int refused = hooked(hook, CommitStep::recheck, i);
        if (refused) *error = in_quotes(files[i]->target.given) + ": " + std::strerror(refused) + "; nothing was kept";
        // The refusal is tested first, so its message is not overwritten by the recheck.
        if (refused || !output_target_recheck(files[i]->target, error)) return drop_all();
    }
    // Every link is made before the first rename, so a failure here leaves all targets untouched.
    for (size_t i = 0; i < count; ++i)
        if (!keep_earlier(files[i]->target.path, hooked(hook, CommitStep::keep_earlier, i), &keep[i], error)) return drop_all();
    for (size_t i = 0; i < count; ++i) {
        OutputFile& file = *files[i];
        const int failure = renamed_or_errno(hooked(hook, CommitStep::rename, i), file.part, file.target.path);
        if (failure == 0) {
            file.state = OutputFileState::committed;
            temporary_release(file.part);
            continue;
        }
        *error = "cannot rename the finished " + in_quotes(file.target.given) + " into place: " + std::strerror(failure) +
                 "; nothing was kept, earlier files are as they were";
        // If the third rename fails (i = 2), files 0 and 1 are undone here, while file 2, still
        // finished, loses its part in drop_all.
        for (size_t j = 0; j < i; ++j) {  // the way back
            const int refused = hooked(hook, CommitStep::put_back, j);
            const std::string& path = files[j]->target.path;
            // Without a kept name the new file is removed; with one, a single rename puts the
            // earlier file over the new one.
            const int back = keep[j].empty() ? (refused ? refused : std::remove(path.c_str()) == 0 ? 0 : errno)
                                             : renamed_or_errno(refused, keep[j], path);
            if (back) *error += "; could not put back " + in_quotes(path) + ": " + std::strerror(back);
            else keep[j].clear();
            files[j]->state = OutputFileState::discarded;  // its part is gone: it was the target for a moment
        }
        return drop_all();
    }
    for (size_t i = 0; i < count; ++i) {
        // Removing the kept name before the sync lets one sync cover both the rename and the
        // removal. Errors here no longer undo the commit.
        temporary_remove(files[i]->folder, keep[i]);
        sync_folder(files[i]->folder);
    }
    return true;
}
