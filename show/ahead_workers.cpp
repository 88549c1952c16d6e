// SPDX-License-Identifier: MIT
#include "show/ahead_workers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// Chooses the fork and socket half below; without it the stubs at the end compile and no worker
// starts.
#define VORLAN_AHEAD_WORKERS 1
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if VORLAN_AHEAD_WORKERS
namespace {

// A message on the socket: its length (8 bytes), then its bytes. This length
// instead says the worker has done its work and waits for the next argument.
constexpr uint64_t work_done = UINT64_MAX;

// A write may take only part of the data, so the loop goes on from where it stopped, retrying
// after a signal. False means the message may have been cut short.
bool write_all(int fd, const void* data, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const ssize_t n = write(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// End of stream counts as failure even when some bytes have arrived.
bool read_all(int fd, void* data, size_t bytes) {
    unsigned char* p = static_cast<unsigned char*>(data);
    while (bytes > 0) {
        const ssize_t n = read(fd, p, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

// Whether this process runs no thread but the caller's: only then may it fork.
bool only_thread() {
    // The kernel lists one entry per thread here, plus "." and "..", which the count skips. If the
    // folder can't be read the answer is no, so no fork is risked.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    int threads = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++threads;
    closedir(tasks);
    return threads == 1;
}

// Works on a worker already taken out of its array, or about to be. The kill comes before the
// wait, which would otherwise last until the worker ended by itself; the wait reaps the process.
void end_process(AheadWorker& w, bool kill_it) {
    if (kill_it) kill(w.pid, SIGKILL);
    close(w.fd);
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::free(w.held);
}

// The last running entry fills the gap, so order isn't kept and a caller's loop must run
// downwards.
void end_worker(AheadWorkers& workers, int i, bool kill_it) {
    end_process(workers.running[i], kill_it);
    workers.running[i] = workers.running[--workers.count];
}

// The worker's life: the work, then the next argument, until the host goes.
[[noreturn]] void serve(void (*work)(void*, int, int), void* context, int argument, int fd) {
    for (;;) {
        work(context, argument, fd);
        // Blocks here between jobs. A failed write or end of stream ends the process through
        // _exit, skipping the exit handlers inherited from the host.
        if (!write_all(fd, &work_done, sizeof work_done) || !read_all(fd, &argument, sizeof argument)) _exit(0);
    }
}

// A waiting worker of this work takes the argument.
bool hand_to_waiting(AheadWorkers& workers, void (*work)(void*, int, int), void* context, int argument) {
    // Running downwards, the entry moved into slot i has already been looked at.
    for (int i = workers.waiting_count - 1; i >= 0; --i) {
        AheadWorker w = workers.waiting[i];
        if (w.work != work || w.context != context) continue;
        workers.waiting[i] = workers.waiting[--workers.waiting_count];
        // MSG_NOSIGNAL turns a vanished worker into an error return instead of a SIGPIPE in the
        // host.
        if (send(w.fd, &argument, sizeof argument, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof argument)) {
            end_process(w, true);  // gone meanwhile
            continue;
        }
        workers.running[workers.count++] = w;
        return true;
    }
    return false;
}

}  // namespace

bool ahead_worker_start(AheadWorkers& workers, void (*work)(void*, int, int), void* context, int argument) {
    if (workers.count == max_ahead_workers) return false;
    if (hand_to_waiting(workers, work, context, argument)) return true;
    // Running and waiting together stay within max_ahead_workers, so either array can take every
    // worker when collecting moves them across.
    if (workers.count + workers.waiting_count == max_ahead_workers || !only_thread()) return false;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    const pid_t host = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]), close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // The worker: it ends with its host, and never runs the host's exit handlers or flushes its buffers.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The host may have died before prctl took effect; then no death signal would come, but
        // the parent has changed.
        if (getppid() != host) _exit(0);
        signal(SIGPIPE, SIG_DFL);
        close(ends[0]);
        serve(work, context, argument, ends[1]);
    }
    // If the host kept this end open, it could not see end of stream when the worker ends.
    close(ends[1]);
    // Only the host's end stops blocking; the worker's writes still wait while the socket is full.
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    workers.running[workers.count++] = AheadWorker{pid, ends[0], work, context, nullptr, 0, 0};
    return true;
}

bool ahead_worker_send(int fd, int count, const void* const* parts, const size_t* bytes) {
    // One length covers all parts: parts of 12 and 20 bytes send 32, then 32 bytes, 40 in all.
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) total += bytes[i];
    if (!write_all(fd, &total, sizeof total)) return false;
    for (int i = 0; i < count; ++i)
        if (!write_all(fd, parts[i], bytes[i])) return false;
    return true;
}

int ahead_workers_collect(AheadWorkers& workers, void (*on_message)(void*, const unsigned char*, size_t), void* context) {
    for (int i = workers.count - 1; i >= 0; --i) {
        AheadWorker& w = workers.running[i];
        bool ended = false;
        for (;;) {
            // Keeps at least 64 KiB free per read: the buffer starts at 256 KiB and doubles once
            // more than 192 KiB is held.
            if (w.capacity - w.held_bytes < 65536) {
                const size_t capacity = w.capacity ? w.capacity * 2 : size_t{1} << 18;
                unsigned char* grown = static_cast<unsigned char*>(std::realloc(w.held, capacity));
                if (!grown) break;  // read again later
                w.held = grown;
                w.capacity = capacity;
            }
            const ssize_t n = read(w.fd, w.held + w.held_bytes, w.capacity - w.held_bytes);
            if (n < 0 && errno == EINTR) continue;
            // EAGAIN only means nothing more for now. Even after an end, the whole messages
            // already held are still delivered below.
            if (n == 0 || (n < 0 && errno != EAGAIN)) ended = true;
            if (n <= 0) break;
            w.held_bytes += static_cast<size_t>(n);
        }
        size_t used = 0;
        bool done = false;
        for (;;) {
            uint64_t length;
            if (w.held_bytes - used < sizeof length) break;
            std::memcpy(&length, w.held + used, sizeof length);
            if (length == work_done) {
                used += sizeof length;
                done = true;  // nothing follows until it is given more
                break;
            }
            // Subtracting avoids overflow in adding a large length. With 27 bytes held, a 20-byte
            // message waits for its 28th.
            if (w.held_bytes - used - sizeof length < length) break;
            // The pointer leads into the receive buffer, which is shifted and reused afterwards,
            // so on_message must copy what it keeps.
            on_message(context, w.held + used + sizeof length, static_cast<size_t>(length));
            used += sizeof length + static_cast<size_t>(length);
        }
        if (used > 0) {
            // Moves the unfinished message to the front, where the next call continues it.
            std::memmove(w.held, w.held + used, w.held_bytes - used);
            w.held_bytes -= used;
        }
        if (done && !ended) {
            // Copied before its slot is overwritten, since w refers to that slot; its buffer goes
            // along for the next job.
            workers.waiting[workers.waiting_count++] = w;
            workers.running[i] = workers.running[--workers.count];
        } else if (ended || done) {
            end_worker(workers, i, true);
        }
    }
    return workers.count;
}

void ahead_workers_stop(AheadWorkers& workers) {
    while (workers.count > 0) end_worker(workers, workers.count - 1, true);
    while (workers.waiting_count > 0) end_process(workers.waiting[--workers.waiting_count], true);
}

#else

bool ahead_worker_start(AheadWorkers&, void (*)(void*, int, int), void*, int) { return false; }
bool ahead_worker_send(int, int, const void* const*, const size_t*) { return false; }
int ahead_workers_collect(AheadWorkers& workers, void (*)(void*, const unsigned char*, size_t), void*) { return workers.count; }
void ahead_workers_stop(AheadWorkers&) {}

#endif
