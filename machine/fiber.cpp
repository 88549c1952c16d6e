// SPDX-License-Identifier: MIT
#include "machine/fiber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLAN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORLAN_ASAN 1
#endif
#if defined(_WIN32)
#undef VORLAN_ASAN
#endif
#if VORLAN_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if defined(__EMSCRIPTEN__)
#include <emscripten/fiber.h>
#elif defined(_WIN32)
#include <windows.h>
#else
#include <ucontext.h>
#endif
#if VORLAN_ASAN
#include <dlfcn.h>
#endif

struct Fiber {
    void (*entry)(void*);
    void* argument;
    bool finished;
    size_t stack_bytes;
#if defined(__EMSCRIPTEN__)
    // Asyncify unwinds the fiber's WebAssembly call stack into these buffers at
    // a switch and rewinds it at the next: the browser gets control back at
    // every frame boundary.
    emscripten_fiber_t self;
    emscripten_fiber_t host;
    void* stack;
    void* self_unwind;
    void* host_unwind;
#elif defined(_WIN32)
    LPVOID self;
    LPVOID host;
#else
    ucontext_t self;
    ucontext_t host;
    void* stack;
#endif
#if VORLAN_ASAN
    void* fake_stack;          // the sanitizer's bookkeeping of the stack left
    const void* host_bottom;   // the host's stack, for the switch back
    size_t host_size;
#endif
};

// A moment holds the fiber's record as bytes (fiber_save), put back over the live one.
static_assert(std::is_trivially_copyable_v<Fiber>, "a fiber's record is saved as bytes");

namespace {

Fiber* running;

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The sanitizer's wrapper of swapcontext warns of false positives on every run;
// the switches are announced to it (below), so the C library's own serves.
int switch_context(ucontext_t* from, const ucontext_t* to) {
#if VORLAN_ASAN
    using Swap = int (*)(ucontext_t*, const ucontext_t*);
    static Swap plain = [] {
        void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
        void* symbol = libc ? dlsym(libc, "swapcontext") : nullptr;
        return symbol ? reinterpret_cast<Swap>(symbol) : &swapcontext;
    }();
    return plain(from, to);
#else
    return swapcontext(from, to);
#endif
}
#endif

// The sanitizer must be told of every switch between stacks, or it takes the
// show's stack for a corrupted host stack.
inline void switching_to(Fiber* fiber, bool to_fiber, void** fake_stack) {
#if VORLAN_ASAN
    if (to_fiber)
        __sanitizer_start_switch_fiber(fake_stack, fiber->stack, fiber->stack_bytes);
    else
        __sanitizer_start_switch_fiber(fiber->finished ? nullptr : fake_stack, fiber->host_bottom, fiber->host_size);
#else
    (void)fiber, (void)to_fiber, (void)fake_stack;
#endif
}

inline void switched(Fiber* fiber, bool into_fiber, void* fake_stack) {
#if VORLAN_ASAN
    if (into_fiber)
        __sanitizer_finish_switch_fiber(fake_stack, &fiber->host_bottom, &fiber->host_size);
    else
        __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#else
    (void)fiber, (void)into_fiber, (void)fake_stack;
#endif
}

void run_entry(Fiber* fiber) {
#if VORLAN_ASAN
    // A fiber made again keeps its fake frames (detect_stack_use_after_return):
    // those of the run left behind are never freed, but nothing leaks per restart.
    switched(fiber, true, fiber->fake_stack);
#else
    switched(fiber, true, nullptr);
#endif
    fiber->entry(fiber->argument);
    fiber->finished = true;
}

#if defined(__EMSCRIPTEN__)
constexpr size_t unwind_bytes = 64 * 1024;  // the show's call stack at a frame boundary is a few calls deep

void fiber_main(void* parameter) {
    Fiber* fiber = static_cast<Fiber*>(parameter);
    run_entry(fiber);
    // An emscripten fiber's entry must never return.
    for (;;) emscripten_fiber_swap(&fiber->self, &fiber->host);
}
#elif defined(_WIN32)
void WINAPI fiber_main(LPVOID parameter) {
    Fiber* fiber = static_cast<Fiber*>(parameter);
    run_entry(fiber);
    for (;;) SwitchToFiber(fiber->host);  // a finished fiber is never resumed
}
#else
// makecontext passes int arguments only: the pointer goes in two halves.
void fiber_main(unsigned high, unsigned low) {
    Fiber* fiber = reinterpret_cast<Fiber*>((static_cast<uintptr_t>(high) << 16 << 16) | low);
    run_entry(fiber);
#if VORLAN_ASAN
    fiber->fake_stack = nullptr;  // the switch below ends the fiber's fake frames
#endif
    switching_to(fiber, false, nullptr);
    // Returning ends the context; uc_link takes the host back.
}
#endif

}  // namespace

namespace {

// The fiber's context as before its first resume; false when the system refused.
bool prepare(Fiber* fiber) {
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_init(&fiber->self, fiber_main, fiber, fiber->stack, fiber->stack_bytes, fiber->self_unwind, unwind_bytes);
    emscripten_fiber_init_from_current_context(&fiber->host, fiber->host_unwind, unwind_bytes);
    return true;
#elif defined(_WIN32)
    fiber->self = CreateFiber(fiber->stack_bytes, fiber_main, fiber);
    return fiber->self != nullptr;
#else
    if (getcontext(&fiber->self) != 0) return false;
    fiber->self.uc_stack.ss_sp = fiber->stack;
    fiber->self.uc_stack.ss_size = fiber->stack_bytes;
    fiber->self.uc_link = &fiber->host;
    const uintptr_t address = reinterpret_cast<uintptr_t>(fiber);
    makecontext(&fiber->self, reinterpret_cast<void (*)()>(fiber_main), 2, static_cast<unsigned>(address >> 16 >> 16),
                static_cast<unsigned>(address & 0xFFFFFFFFu));
    return true;
#endif
}

}  // namespace

Fiber* fiber_create(void (*entry)(void*), void* argument, size_t stack_bytes) {
    Fiber* fiber = new (std::nothrow) Fiber{};
    if (!fiber) return nullptr;
    fiber->entry = entry;
    fiber->argument = argument;
    fiber->stack_bytes = stack_bytes;
#if defined(__EMSCRIPTEN__)
    fiber->stack = std::malloc(stack_bytes);
    fiber->self_unwind = std::malloc(unwind_bytes);
    fiber->host_unwind = std::malloc(unwind_bytes);
    if (!fiber->stack || !fiber->self_unwind || !fiber->host_unwind || !prepare(fiber)) {
        std::free(fiber->stack), std::free(fiber->self_unwind), std::free(fiber->host_unwind);
        delete fiber;
        return nullptr;
    }
#elif defined(_WIN32)
    if (!prepare(fiber)) {
        delete fiber;
        return nullptr;
    }
#else
    fiber->stack = std::malloc(stack_bytes);
    if (!fiber->stack || !prepare(fiber)) {
        std::free(fiber->stack);
        delete fiber;
        return nullptr;
    }
#endif
    return fiber;
}

void fiber_restart(Fiber* fiber) {
#if defined(_WIN32)
    DeleteFiber(fiber->self);
#endif
    fiber->finished = false;
#if VORLAN_ASAN
    // The frames left there never returned: their guards are not the next run's.
    __asan_unpoison_memory_region(fiber->stack, fiber->stack_bytes);
#endif
    if (!prepare(fiber)) {
        std::fprintf(stderr, "vorlan: the show's fiber could not be made again\n");
        std::abort();
    }
}

void fiber_resume(Fiber* fiber) {
    if (fiber->finished || running) return;
    running = fiber;
    void* fake_stack = nullptr;
    switching_to(fiber, true, &fake_stack);
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_swap(&fiber->host, &fiber->self);
#elif defined(_WIN32)
    if (!fiber->host) fiber->host = ConvertThreadToFiber(nullptr);
    if (!fiber->host) fiber->host = GetCurrentFiber();
    SwitchToFiber(fiber->self);
#else
    switch_context(&fiber->host, &fiber->self);
#endif
    switched(fiber, false, fake_stack);
    running = nullptr;
}

void fiber_yield() {
    Fiber* fiber = running;
    if (!fiber) return;
#if VORLAN_ASAN
    switching_to(fiber, false, &fiber->fake_stack);
#endif
#if defined(__EMSCRIPTEN__)
    emscripten_fiber_swap(&fiber->self, &fiber->host);
#elif defined(_WIN32)
    SwitchToFiber(fiber->host);
#else
    switch_context(&fiber->self, &fiber->host);
#endif
    running = fiber;
#if VORLAN_ASAN
    __sanitizer_finish_switch_fiber(fiber->fake_stack, &fiber->host_bottom, &fiber->host_size);
#endif
}

Fiber* fiber_current() { return running; }

bool fiber_finished(const Fiber* fiber) { return fiber->finished; }

void fiber_destroy(Fiber* fiber) {
    if (!fiber) return;
#if defined(__EMSCRIPTEN__)
    std::free(fiber->stack);
    std::free(fiber->self_unwind);
    std::free(fiber->host_unwind);
#elif defined(_WIN32)
    DeleteFiber(fiber->self);
#else
    std::free(fiber->stack);
#endif
    delete fiber;
}

// ── saving a moment ──
namespace {

#if !defined(_WIN32) && (defined(__EMSCRIPTEN__) || defined(__x86_64__) || defined(__aarch64__))
#define VORLAN_FIBER_SAVE 1

// What is saved besides the stack: the fiber's own record, whole.
struct SavedHead {
    Fiber record;
    uintptr_t low;  // the saved stack's lowest address; it runs to the stack's top
#if defined(__EMSCRIPTEN__)
    size_t unwound;  // bytes of the unwound call stack
#endif
};

const unsigned char* stack_top(const Fiber* fiber) { return static_cast<const unsigned char*>(fiber->stack) + fiber->stack_bytes; }

// The lowest address the suspended fiber still uses: its stack pointer, less
// the area below it a function may use without moving it (x86-64's red zone).
uintptr_t stack_low(const Fiber* fiber) {
#if defined(__EMSCRIPTEN__)
    const uintptr_t sp = reinterpret_cast<uintptr_t>(fiber->self.stack_ptr);
#elif defined(__x86_64__)
    const uintptr_t sp = static_cast<uintptr_t>(fiber->self.uc_mcontext.gregs[REG_RSP]);
#else
    const uintptr_t sp = static_cast<uintptr_t>(fiber->self.uc_mcontext.sp);
#endif
    const uintptr_t floor = reinterpret_cast<uintptr_t>(fiber->stack);
    return sp - floor > 256 ? sp - 256 : floor;
}

#if defined(__EMSCRIPTEN__)
size_t unwound_bytes(const Fiber* fiber) {
    return static_cast<size_t>(static_cast<const unsigned char*>(fiber->self.asyncify_data.stack_ptr) -
                               static_cast<const unsigned char*>(fiber->self_unwind));
}
#endif

// The stack holds the sanitizer's poisoned guards between frames: read and
// write it as plain bytes, unseen by it.
#if VORLAN_ASAN
__attribute__((no_sanitize_address))
#endif
void copy_bytes(unsigned char* to, const unsigned char* from, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) to[i] = from[i];
}
#endif

}  // namespace

bool fiber_can_save() {
#if VORLAN_FIBER_SAVE && VORLAN_ASAN
    // With detect_stack_use_after_return the sanitizer moves the locals of
    // the frames into fake frames of its own, off the stack: a copy of the
    // stack would miss them. The flag holds for the whole process.
    static const bool fake_frames = __asan_get_current_fake_stack() != nullptr;
    return !fake_frames;
#elif VORLAN_FIBER_SAVE
    return true;
#else
    return false;
#endif
}

size_t fiber_saved_bytes(const Fiber* fiber) {
#if VORLAN_FIBER_SAVE
    if (!fiber_can_save()) return 0;
    size_t bytes = sizeof(SavedHead) + static_cast<size_t>(reinterpret_cast<uintptr_t>(stack_top(fiber)) - stack_low(fiber));
#if defined(__EMSCRIPTEN__)
    bytes += unwound_bytes(fiber);
#endif
    return bytes;
#else
    (void)fiber;
    return 0;
#endif
}

void fiber_save(const Fiber* fiber, unsigned char* out) {
#if VORLAN_FIBER_SAVE
    if (!fiber_can_save()) return;
    SavedHead head;
    std::memcpy(static_cast<void*>(&head.record), fiber, sizeof *fiber);
    head.low = stack_low(fiber);
    const size_t stack_used = static_cast<size_t>(reinterpret_cast<uintptr_t>(stack_top(fiber)) - head.low);
#if defined(__EMSCRIPTEN__)
    head.unwound = unwound_bytes(fiber);
#endif
    std::memcpy(out, &head, sizeof head);
    copy_bytes(out + sizeof head, reinterpret_cast<const unsigned char*>(head.low), stack_used);
#if defined(__EMSCRIPTEN__)
    std::memcpy(out + sizeof head + stack_used, fiber->self_unwind, head.unwound);
#endif
#else
    (void)fiber, (void)out;
#endif
}

void fiber_restore(Fiber* fiber, const unsigned char* saved) {
#if VORLAN_FIBER_SAVE
    if (!fiber_can_save()) return;
    SavedHead head;
    std::memcpy(&head, saved, sizeof head);
    const size_t stack_used = static_cast<size_t>(reinterpret_cast<uintptr_t>(stack_top(fiber)) - head.low);
#if VORLAN_ASAN
    // The guards of the frames there now are not those of the frames put back.
    __asan_unpoison_memory_region(fiber->stack, fiber->stack_bytes);
#endif
    copy_bytes(reinterpret_cast<unsigned char*>(head.low), saved + sizeof head, stack_used);
#if defined(__EMSCRIPTEN__)
    std::memcpy(fiber->self_unwind, saved + sizeof head + stack_used, head.unwound);
    fiber->self = head.record.self;
#else
    // The context's own pointers (its floating-point area) point into itself: put back in place, they hold.
    std::memcpy(static_cast<void*>(&fiber->self), &head.record.self, sizeof fiber->self);
#endif
    fiber->finished = head.record.finished;
#if VORLAN_ASAN
    fiber->fake_stack = head.record.fake_stack;
#endif
#else
    (void)fiber, (void)saved;
#endif
}
