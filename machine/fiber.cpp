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
#if !defined(__x86_64__)
#error "the show's fiber switch on Windows is written for x86-64"
#endif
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
    // The stack pointers of the two sides while the other runs: each side's
    // registers are pushed just above its own (switch_stack below).
    void* self;
    void* host;
    void* stack;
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
}  // namespace

// Windows x64's own switch, so that a fiber's whole state is its stack and one
// pointer (the system's fibers keep their registers where a moment cannot
// reach). It pushes what a Windows x64 function must keep (rbx, rbp, rdi, rsi,
// r12-r15, xmm6-xmm15, the MXCSR and x87 control words: the long double
// figures' precision) and the thread's stack bounds in its TEB (base, limit,
// deallocation stack: the system checks frames against them), stores the stack
// pointer through its first argument, loads its second and pops what that
// side pushed.
extern "C" void vorlan_switch_stack(void** save_sp, void* load_sp);
// A new fiber's first switch returns here, with the fiber in rbx.
extern "C" void vorlan_fiber_start();
extern "C" [[noreturn]] void vorlan_fiber_main(Fiber* fiber);

asm(R"(
    .text
    .globl vorlan_switch_stack
    .p2align 4
vorlan_switch_stack:
    pushq %rbp
    pushq %rbx
    pushq %rdi
    pushq %rsi
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $168, %rsp
    movaps %xmm6, 0(%rsp)
    movaps %xmm7, 16(%rsp)
    movaps %xmm8, 32(%rsp)
    movaps %xmm9, 48(%rsp)
    movaps %xmm10, 64(%rsp)
    movaps %xmm11, 80(%rsp)
    movaps %xmm12, 96(%rsp)
    movaps %xmm13, 112(%rsp)
    movaps %xmm14, 128(%rsp)
    movaps %xmm15, 144(%rsp)
    stmxcsr 160(%rsp)
    fnstcw 164(%rsp)
    pushq %gs:0x08
    pushq %gs:0x10
    pushq %gs:0x1478
    movq %rsp, (%rcx)
    movq %rdx, %rsp
    popq %gs:0x1478
    popq %gs:0x10
    popq %gs:0x08
    movaps 0(%rsp), %xmm6
    movaps 16(%rsp), %xmm7
    movaps 32(%rsp), %xmm8
    movaps 48(%rsp), %xmm9
    movaps 64(%rsp), %xmm10
    movaps 80(%rsp), %xmm11
    movaps 96(%rsp), %xmm12
    movaps 112(%rsp), %xmm13
    movaps 128(%rsp), %xmm14
    movaps 144(%rsp), %xmm15
    ldmxcsr 160(%rsp)
    fldcw 164(%rsp)
    addq $168, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    ret

    .globl vorlan_fiber_start
    .p2align 4
vorlan_fiber_start:
    subq $32, %rsp
    movq %rbx, %rcx
    call vorlan_fiber_main
    ud2
)");

void vorlan_fiber_main(Fiber* fiber) {
    run_entry(fiber);
    for (;;) vorlan_switch_stack(&fiber->self, fiber->host);  // a finished fiber is never resumed
}

namespace {

// What vorlan_switch_stack pops, laid out as it would have pushed it, below a
// return into vorlan_fiber_start: the fiber's first resume starts it there.
struct FirstFrame {
    uint64_t deallocation_stack, stack_limit, stack_base;  // the TEB's, for this stack
    unsigned char xmm[160];
    uint32_t mxcsr;
    uint16_t fpu_control;
    uint16_t unused;
    uint64_t r15, r14, r13, r12, rsi, rdi, rbx, rbp;
    uint64_t return_address;
};
static_assert(sizeof(FirstFrame) == 24 + 168 + 64 + 8, "as vorlan_switch_stack lays it out");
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
    // At the stack's 16-aligned top: the return address 8 off a multiple of 16,
    // as a call leaves it, the xmm area 16-aligned, and vorlan_fiber_start's
    // callee's home space in the 32 bytes below the top.
    unsigned char* bottom = static_cast<unsigned char*>(fiber->stack);
    const uintptr_t top = (reinterpret_cast<uintptr_t>(bottom) + fiber->stack_bytes) & ~uintptr_t{15};
    FirstFrame* first = reinterpret_cast<FirstFrame*>(top - sizeof(FirstFrame));
    std::memset(static_cast<void*>(first), 0, sizeof *first);
    first->deallocation_stack = reinterpret_cast<uintptr_t>(bottom);
    first->stack_limit = reinterpret_cast<uintptr_t>(bottom);
    first->stack_base = top;
    // The host's floating-point modes: the show computes as on the host's own stack.
    asm volatile("stmxcsr %0" : "=m"(first->mxcsr));
    asm volatile("fnstcw %0" : "=m"(first->fpu_control));
    first->rbx = reinterpret_cast<uintptr_t>(fiber);
    first->return_address = reinterpret_cast<uintptr_t>(&vorlan_fiber_start);
    fiber->self = first;
    return true;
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
    vorlan_switch_stack(&fiber->host, fiber->self);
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
    vorlan_switch_stack(&fiber->self, fiber->host);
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
#else
    std::free(fiber->stack);
#endif
    delete fiber;
}

// ── saving a moment ──
namespace {

#if defined(__EMSCRIPTEN__) || defined(__x86_64__) || defined(__aarch64__)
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
#elif defined(_WIN32)
    const uintptr_t sp = reinterpret_cast<uintptr_t>(fiber->self);  // the registers pushed above it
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
