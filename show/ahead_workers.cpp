// SPDX-License-Identifier: MIT
#include "show/ahead_workers.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#define VORLAN_AHEAD_WORKERS 1
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if VORLAN_AHEAD_WORKERS
namespace {

// A message on the pipe: its length (8 bytes), then its bytes.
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

void end_worker(AheadWorkers& workers, int i, bool kill_it) {
    AheadWorker& w = workers.running[i];
    if (kill_it) kill(w.pid, SIGKILL);
    close(w.fd);
    while (waitpid(w.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    std::free(w.held);
    workers.running[i] = workers.running[--workers.count];
}

}  // namespace

bool ahead_worker_start(AheadWorkers& workers, void (*work)(void*, int, int), void* context, int argument) {
    if (workers.count == max_ahead_workers) return false;
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t host = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]), close(ends[1]);
        return false;
    }
    if (pid == 0) {
        // The worker: it ends with its host, and never runs the host's exit handlers or flushes its buffers.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != host) _exit(0);
        signal(SIGPIPE, SIG_DFL);
        close(ends[0]);
        work(context, argument, ends[1]);
        _exit(0);
    }
    close(ends[1]);
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    workers.running[workers.count++] = AheadWorker{pid, ends[0], nullptr, 0, 0};
    return true;
}

bool ahead_worker_send(int fd, int count, const void* const* parts, const size_t* bytes) {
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
            if (w.capacity - w.held_bytes < 65536) {
                const size_t capacity = w.capacity ? w.capacity * 2 : size_t{1} << 18;
                unsigned char* grown = static_cast<unsigned char*>(std::realloc(w.held, capacity));
                if (!grown) break;  // read again later
                w.held = grown;
                w.capacity = capacity;
            }
            const ssize_t n = read(w.fd, w.held + w.held_bytes, w.capacity - w.held_bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (n < 0 && errno != EAGAIN)) ended = true;
            if (n <= 0) break;
            w.held_bytes += static_cast<size_t>(n);
        }
        size_t used = 0;
        for (;;) {
            uint64_t length;
            if (w.held_bytes - used < sizeof length) break;
            std::memcpy(&length, w.held + used, sizeof length);
            if (w.held_bytes - used - sizeof length < length) break;
            on_message(context, w.held + used + sizeof length, static_cast<size_t>(length));
            used += sizeof length + static_cast<size_t>(length);
        }
        if (used > 0) {
            std::memmove(w.held, w.held + used, w.held_bytes - used);
            w.held_bytes -= used;
        }
        if (ended) end_worker(workers, i, false);
    }
    return workers.count;
}

void ahead_workers_stop(AheadWorkers& workers) {
    while (workers.count > 0) end_worker(workers, workers.count - 1, true);
}

#else

bool ahead_worker_start(AheadWorkers&, void (*)(void*, int, int), void*, int) { return false; }
bool ahead_worker_send(int, int, const void* const*, const size_t*) { return false; }
int ahead_workers_collect(AheadWorkers& workers, void (*)(void*, const unsigned char*, size_t), void*) { return workers.count; }
void ahead_workers_stop(AheadWorkers&) {}

#endif
