// SPDX-License-Identifier: MIT
#pragma once
// Processes that work ahead for a run on other cores. Each is a fork of the
// host at the moment it starts, so it holds the run at the very addresses the
// run has here: the moments it makes (the fiber's stack included) are this
// run's, and it sends them back through a socket as messages. A worker that
// has done its work waits for more: the next start with the same work and
// context goes to it, so a host that starts its workers early never forks
// again; it holds the run as it was at its fork, so a host whose run changed
// in what the work reads stops its workers first. A fork happens only while the host has no other thread (a thread's
// locks would stay held in the child): started later, none start. Linux
// only; elsewhere none start. A worker dies with its host.
#include <cstddef>

constexpr int max_ahead_workers = 16;

struct AheadWorker {
    int pid;
    int fd;  // the host's end of the socket: messages in, the next argument out
    void (*work)(void* context, int argument, int fd);
    void* context;
    unsigned char* held;  // bytes read and not yet a whole message
    size_t held_bytes;
    size_t capacity;
};

struct AheadWorkers {
    AheadWorker running[max_ahead_workers];
    int count;
    AheadWorker waiting[max_ahead_workers];  // done, ready for the next start of their work
    int waiting_count;
};

// A worker that runs work(context, argument, fd): one waiting with this work
// and context, or a fork; false when none could start.
bool ahead_worker_start(AheadWorkers& workers, void (*work)(void* context, int argument, int fd), void* context,
                        int argument);
// Inside a worker: sends one message of the `count` parts given, whole. False once the host is gone.
bool ahead_worker_send(int fd, int count, const void* const* parts, const size_t* bytes);
// Reads what the workers sent so far, without waiting: each whole message goes
// to on_message. Workers done wait, those that ended are reaped. The number still working.
int ahead_workers_collect(AheadWorkers& workers, void (*on_message)(void* context, const unsigned char* message, size_t bytes),
                          void* context);
// Ends every worker now, waiting ones too; what they had not sent is lost.
void ahead_workers_stop(AheadWorkers& workers);
