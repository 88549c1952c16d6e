// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "show/ahead_workers.h"
#include "units/host_clock.h"

#if defined(__linux__)
#include <unistd.h>
#endif

namespace {

// Each message: the argument the worker was given, and the process that worked on it.
struct Reply {
    int argument;
    int pid;
};

void reply(void*, int argument, int fd) {
#if defined(__linux__)
    const Reply r{argument, getpid()};
    const void* parts[] = {&r};
    const size_t bytes[] = {sizeof r};
    ahead_worker_send(fd, 1, parts, bytes);
#else
    (void)argument, (void)fd;
#endif
}

void take(void* context, const unsigned char* message, size_t bytes) {
    ASSERT_EQ(bytes, sizeof(Reply));
    Reply r;
    std::memcpy(&r, message, sizeof r);
    static_cast<std::vector<Reply>*>(context)->push_back(r);
}

// Collects until no worker is working (a worker's work here is one short message).
std::vector<Reply> replies(AheadWorkers& workers) {
    std::vector<Reply> got;
    const int64_t give_up = host_clock_ns() + 60'000'000'000;
    while (ahead_workers_collect(workers, take, &got) > 0 && host_clock_ns() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return got;
}

// A worker done waits for the next start of its work and takes it, forked once;
// another context's work is another fork; stopping ends the waiting ones too.
TEST(AheadWorkers, AWorkerDoneTakesTheNextStartOfItsWork) {
    AheadWorkers workers{};
    int context = 0, other = 0;
    if (!ahead_worker_start(workers, reply, &context, 1)) GTEST_SKIP() << "no worker processes on this system";
    const std::vector<Reply> first = replies(workers);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].argument, 1);
    EXPECT_EQ(workers.waiting_count, 1);

    ASSERT_TRUE(ahead_worker_start(workers, reply, &context, 2));
    EXPECT_EQ(workers.waiting_count, 0);
    ASSERT_TRUE(ahead_worker_start(workers, reply, &other, 3));
    std::vector<Reply> next = replies(workers);
    ASSERT_EQ(next.size(), 2u);
    if (next[0].argument != 2) std::swap(next[0], next[1]);
    EXPECT_EQ(next[0].argument, 2);
    EXPECT_EQ(next[0].pid, first[0].pid);  // the same process, not a fork
    EXPECT_EQ(next[1].argument, 3);
    EXPECT_NE(next[1].pid, first[0].pid);
    EXPECT_EQ(workers.waiting_count, 2);

    ahead_workers_stop(workers);
    EXPECT_EQ(workers.count + workers.waiting_count, 0);
    for (const Reply& r : next) EXPECT_NE(kill(r.pid, 0), 0) << "worker " << r.pid << " still there";
}

// While another thread runs the host forks nothing; a waiting worker still takes work.
TEST(AheadWorkers, NoForkWhileAnotherThreadRuns) {
    AheadWorkers workers{};
    int context = 0;
    if (!ahead_worker_start(workers, reply, &context, 1)) GTEST_SKIP() << "no worker processes on this system";
    ASSERT_EQ(replies(workers).size(), 1u);
    std::promise<void> release;
    std::thread other([done = release.get_future()]() mutable { done.wait(); });
    EXPECT_TRUE(ahead_worker_start(workers, reply, &context, 2));  // the one waiting
    EXPECT_FALSE(ahead_worker_start(workers, reply, &context, 3));  // no fork
    release.set_value();
    other.join();
    const std::vector<Reply> got = replies(workers);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].argument, 2);
    ahead_workers_stop(workers);
}

}  // namespace
